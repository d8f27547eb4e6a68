/*
 * Tests the package reader KV_Internal_PackageManager against packages built by PackageWriter and
 * written into a per-test temporary folder. Each test builds or edits a package in memory, writes
 * it to disk and opens it with OpenExisting. It then reads files back with GetFileEntryByName and
 * compares bytes, result codes, exception messages and the debug log. Edited packages are resealed
 * with SealPackage, so that the rule under test refuses them and a checksum does not. A
 * replacement nothrow array allocator lets a test refuse one block size, which reaches the
 * reader's low-memory paths; it is left out under Clang's address and thread sanitizers.
 */
#include "package.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bay_test_util.h"
#include "errortable.h"
#include "kv_common.h"
#include "package_writer.h"
#include "sim/sim_bay.h"
#include "temp_dir.h"

namespace {
// The size of the one array that the next nothrow allocations of that size cannot get; 0: none.
std::atomic<std::size_t> g_arrayThatCannotBeHad{0};
}  // namespace

// The reader allocates what it returns without throwing; this lets a test refuse it one block.
// Clang's sanitizer runtimes bring their own allocation operators, linked in statically: there
// the allocation failures are not tried.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KV_NO_ALLOCATION_FAILURES 1
#endif
#endif
#ifndef KV_NO_ALLOCATION_FAILURES
// Only the nothrow array form is replaced. A request of exactly the chosen size gets nullptr.
// Every other request goes to the throwing operator new[], and an exception it throws becomes
// nullptr, as the nothrow form requires.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    // A zero-size request is never refused, which is why 0 in the global can stand for no refusal
    // at all.
    if (size != 0 && size == g_arrayThatCannotBeHad.load(std::memory_order_relaxed)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
#endif

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;
using kvtest::PackageWriter;

// Byte i of the result is (seed + 13·i) mod 256, so seed 1 gives 1, 14, 27, … and wraps to 5 at i
// = 20. Different seeds keep files apart when their contents are compared.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// Offsets of the header fields and of the first file entry in a package from PackageWriter.
constexpr std::size_t kVersion = 0x10C, kDataEnd = 0x12C, kFileTableOffset = 0x130, kFileCount = 0x134,
                      kSecondTableOffset = 0x13C, kSecondCount = 0x144, kDataOffset = 0x148;
// The first file entry starts right after the fixed header. The entry lambda in the
// malformed-package test puts entry n at this offset plus n × 1024.
constexpr std::size_t kEntry0 = KV_PACKAGE_HEADER_SIZE;
// Offsets within one file entry, used to edit an entry's offset, size, kind and link name in
// place.
constexpr std::size_t kEntryOffset = 4, kEntrySize = 8, kEntryKind = 12, kEntryName = 0x10, kEntryLink = 0x374;

// Each test gets its own temporary folder; the helpers write bytes there, open them and look files
// up.
class PackageTest : public ::testing::Test {
protected:

    // Creates any subfolders the name contains, such as "x.DFP/firmware.ffp" in the encryption
    // test, and returns the full path.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir_ / name).string();
        std::filesystem::create_directories((dir_ / name).parent_path());
        EXPECT_TRUE(kvtest::WriteBytes(path, bytes));
        return path;
    }

    // Opens the package; "" when it opened, else the exception's message.
    static std::string OpenError(KV_Internal_PackageManager& reader, const std::string& path) {
        try {
            // A successful open must also return 0. A throw skips this check, and the KV_Exception
            // message becomes the result.
            EXPECT_EQ(reader.OpenExisting(path.c_str()), 0u);
            return "";
        } catch (const KV_Exception& e) {
            return e.Message;
        }
    }

    // Opens a fresh reader on bytes written under the given name, for tests that need only the
    // outcome.
    std::string OpenError(const Bytes& bytes, const std::string& name = "pack.ffp") {
        KV_Internal_PackageManager reader;
        return OpenError(reader, Write(name, bytes));
    }

    // On a nonzero result the reader must leave data null and length 0. On success the buffer
    // comes from the reader; it is copied and freed here with delete[], so the caller owns it.
    static Bytes Lookup(KV_Internal_PackageManager& reader, const char* name, std::uint32_t* result) {
        std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        *result = reader.GetFileEntryByName(name, &data, &length);
        if (*result != 0) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0u);
            return {};
        }
        Bytes out(data, data + length);
        delete[] data;
        return out;
    }

    // temp_ is declared before dir_, so it is constructed first and dir_ can be taken from its
    // path.
    kvtest::TempDir temp_{"kv_package_test"};
    fs::path dir_ = temp_.path();
};

// The text OpenExisting throws for any package it refuses as corrupted, with the full path quoted.
std::string CorruptedMessage(const std::string& path) {
    return "KV_PackageManager:: 153 :: ERROR: The package '" + path +
           "' appears to be corrupted. The package manager can not proceed with this package.";
}

// Two plain files: the header reports 1024 bytes of file table per file, 1176 bytes per
// second-table record, and a data size of 3000 + 17 = 3017.
TEST_F(PackageTest, OpensAndFindsFilesByExactName) {
    const Bytes a = Pattern(3000, 1), b = Pattern(17, 2);
    const std::string path = Write("pack.ffp", PackageWriter().Add("abc.1.2.vic", a).Add("ABCD1234.5.12.vic", b)
                                                   .SecondTableCount(2).Build());
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, path), "");
    EXPECT_STREQ(reader.PackagePath, path.c_str());
    EXPECT_EQ(reader.Header.FileTableSize, 2u * 1024);
    EXPECT_EQ(reader.Header.SecondTableSize, 2u * 1176);
    EXPECT_EQ(reader.Header.DataSize, 3017u);

    std::uint32_t result = 0;
    EXPECT_EQ(Lookup(reader, "abc.1.2.vic", &result), a);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Lookup(reader, "ABCD1234.5.12.vic", &result), b);
    EXPECT_EQ(result, 0u);
    // Names must match byte for byte. A different case, a missing last character, a trailing space
    // and the empty name all give the not-found result.
    for (const char* missing : {"ABC.1.2.vic", "abc.1.2.vi", "abc.1.2.vic ", ""}) {
        Lookup(reader, missing, &result);
        EXPECT_EQ(result, KV_PACKAGE_FILE_NOT_FOUND_ERROR) << missing;
    }
    try {
        std::uint8_t* data = nullptr;
        std::uint32_t length = 7;
        // A null name is not treated as a miss; it throws instead of returning a result code.
        reader.GetFileEntryByName(nullptr, &data, &length);
        FAIL() << "null name accepted";
    } catch (const KV_Exception& e) {
        EXPECT_STREQ(e.Message, "GetFileData:: 236 :: ERROR: Can not find file, invalid name supplied.");
    }
}

// A package with no files still opens, and every lookup returns not found.
TEST_F(PackageTest, EmptyFileTableOpensAndFindsNothing) {
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, Write("empty.ffp", PackageWriter().Build())), "");
    std::uint32_t result = 0;
    Lookup(reader, "ABCD1234.5.12.vic", &result);
    EXPECT_EQ(result, KV_PACKAGE_FILE_NOT_FOUND_ERROR);
}

// A null path throws code 110. An existing file of zero bytes throws 123, the same message a
// missing package ends with.
TEST_F(PackageTest, NullPathAndEmptyFile) {
    KV_Internal_PackageManager reader;
    try {
        reader.OpenExisting(nullptr);
        FAIL() << "null path accepted";
    } catch (const KV_Exception& e) {
        EXPECT_STREQ(e.Message,
                     "KV_PackageManager:: 110 :: ERROR: Can not initialize the class, invalid package name supplied.");
    }
    const std::string path = Write("empty.ffp", {});
    EXPECT_EQ(OpenError(reader, path), "KV_PackageManager:: 123 :: ERROR: Can not initialize the class, invalid "
                                       "package name: '" + path + "' supplied.");
}

// Each copy changes one spot of a good package without resealing. Each must be refused as
// corrupted, and the reader must keep no file table.
TEST_F(PackageTest, ChecksumsGuardEveryByte) {
    const Bytes good = PackageWriter().Add("f.vic", Pattern(100, 3)).Build();
    Bytes headerBit = good;
    headerBit[0] ^= 0x01;  // stored header checksum off by one bit
    Bytes lastByte = good;
    lastByte.back() ^= 0xFF;  // caught by the overall checksum
    Bytes overallOnly = good;
    overallOnly[4] ^= 0x80;  // the header checksum covers the overall one
    Bytes reserved = good;
    reserved[0x200] ^= 0x01;
    for (const Bytes* bytes : {&headerBit, &lastByte, &overallOnly, &reserved}) {
        const std::string path = Write("bad.ffp", *bytes);
        KV_Internal_PackageManager reader;
        EXPECT_EQ(OpenError(reader, path), CorruptedMessage(path));
        EXPECT_EQ(reader.FileTable, nullptr);
    }
}

// Decryption is chosen by the package's own file name. ".DFP." or ".dfp." marks it encrypted, a
// mixed case such as ".Dfp." does not, and the folders above it are ignored. An encrypted package
// read as plain, or a plain one read as encrypted, fails as corrupted.
TEST_F(PackageTest, EncryptedOnlyWhenTheFileNameSaysSo) {
    const Bytes file = Pattern(777, 9);
    const Bytes plain = PackageWriter().Add("ABCD1234.5.12.vic", file).Build();
    Bytes encrypted = plain;
    kvtest::EncryptPackage(encrypted);

    struct Case {
        const char* name;
        const Bytes* bytes;
        bool opens;
    } cases[] = {
        {"firmware.DFP.ffp", &encrypted, true},   {"firmware.dfp.FFP", &encrypted, true},
        {"x.DFP.dir_firmware.ffp", &encrypted, true}, {"firmware.Dfp.ffp", &encrypted, false},
        {"firmware.ffp", &encrypted, false},      {"firmware.DFP.ffp", &plain, false},
        // A folder named like an encrypted package says nothing of the package in it.
        {"x.DFP/firmware.ffp", &plain, true},     {"x.dfp/firmware.ffp", &encrypted, false},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, *c.bytes);
        KV_Internal_PackageManager reader;
        const std::string error = OpenError(reader, path);
        if (!c.opens) {
            EXPECT_EQ(error, CorruptedMessage(path)) << c.name;
            continue;
        }
        ASSERT_EQ(error, "") << c.name;
        std::uint32_t result = 1;
        // A package that opens must yield the original file contents, whether or not it was
        // decrypted.
        EXPECT_EQ(Lookup(reader, "ABCD1234.5.12.vic", &result), file) << c.name;
    }
}

// A version is accepted when its first two dot-separated numbers are 1 and 0, and "1.0" alone is
// enough. A single number, a non-digit part or a number too large to read is refused with code
// 189.
TEST_F(PackageTest, VersionsShareTheFirstTwoNumbers) {
    const struct {
        const char* version;
        bool accepted;
    } cases[] = {
        {"1.0.7.1", true}, {"1.0.1.11122010", true}, {"1.0", true},
        {"1.1.0.0", false}, {"2.0.1.11122010", false}, {"", false}, {"1", false}, {"1.x.0.0", false},
        {"99999999999999999999.0.0.0", false},
    };
    for (const auto& c : cases) {
        KV_Internal_PackageManager reader;
        const std::string error =
            OpenError(reader, Write("v.ffp", PackageWriter().Version(c.version).Add("f.vic", Pattern(10, 1)).Build()));
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.version;
        } else {
            EXPECT_EQ(error, "KV_PackageManager:: 189 :: ERROR: The package appears to have been created with a "
                             "different version of the PackageManager. The package manager can not proceed with "
                             "this package.")
                << c.version;
            // A refusal by version leaves the loaded tables with the reader, unlike a refusal as
            // corrupted. ReaderOpenedAgainStartsEmpty checks what lookups do afterwards.
            EXPECT_NE(reader.DataArea, nullptr);  // the tables stay with the object
        }
    }
    // A version field that fills all 32 bytes without a terminator.
    Bytes full = PackageWriter().Build();
    // Fills the whole 32-byte field with '0', then starts it with "1.". The result, "1.000…0" with
    // no terminator, reads as 1 and 0 and is accepted.
    std::memset(full.data() + kVersion, '0', 32);
    full[kVersion] = '1';
    full[kVersion + 1] = '.';
    // Resealing recomputes the checksums, so only the version field is under test.
    kvtest::SealPackage(full);
    EXPECT_EQ(OpenError(full), "");
}

// The package is 600 bytes, shorter than the header. The header bytes that the file lacks must
// read as zero in the reader's Header.
TEST_F(PackageTest, ShortPackageCountsMissingHeaderBytesAsZeros) {
    Bytes small(600, 0);
    std::memcpy(small.data() + kVersion, "1.0.1.11122010", 14);
    // Setting both the data offset and the data end to 600 makes an empty data area that ends
    // exactly at the file's end.
    kvtest::PutU32(small, kDataOffset, 600);
    kvtest::PutU32(small, kDataEnd, 600);
    // Filler in the part of the header that the file does hold, so that the header is not zeros
    // throughout.
    for (std::size_t i = 0x150; i < 600; ++i) small[i] = static_cast<std::uint8_t>(i);
    kvtest::SealPackage(small);
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, Write("small.ffp", small)), "");
    // Reads the in-memory Header as raw bytes and checks it from byte 600 to the header size.
    const auto* header = reinterpret_cast<const std::uint8_t*>(&reader.Header);
    EXPECT_TRUE(std::all_of(header + 600, header + KV_PACKAGE_HEADER_SIZE, [](std::uint8_t b) { return b == 0; }));
}

// A composite file is a head padded to 512 bytes, followed by the linked file's bytes, padded or
// cut to the composite's declared size. A missing link leaves zeros after the head, and the result
// is still 0.
TEST_F(PackageTest, CompositeFiles) {
    const Bytes head = Pattern(512, 40), linked = Pattern(1024, 50), inner = Pattern(100, 60);
    const std::string path =
        Write("c.ffp", PackageWriter()
                           .Add("body.bin", linked)
                           .AddComposite("linked.vic", head, "body.bin", 1536)
                           .AddComposite("padded.vic", head, "body.bin", 2000)
                           .AddComposite("unlinked.vic", head, "missing.bin", 1536)
                           .Add("inner.bin", inner)
                           .AddComposite("level1.bin", Pattern(20, 1), "inner.bin")
                           .AddComposite("level2.vic", Pattern(30, 2), "level1.bin", 512 + 612)
                           .Build());
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, path), "");

    // Builds the expected bytes. For example, linked.vic is 512 head bytes plus 1024 linked bytes,
    // exactly 1536, while padded.vic adds 464 zeros to reach 2000.
    auto concat = [](Bytes a, const Bytes& b, std::size_t total) {
        a.resize(512, 0);
        a.insert(a.end(), b.begin(), b.end());
        a.resize(total, 0);
        return a;
    };
    // level2.vic is its own 512-byte head followed by 612 bytes of level1.bin: level1's padded
    // 20-byte head and inner's 100 bytes, for 1124 in all.
    const struct {
        const char* name;
        Bytes expected;
    } cases[] = {
        {"linked.vic", concat(head, linked, 1536)},
        {"padded.vic", concat(head, linked, 2000)},
        {"unlinked.vic", concat(head, {}, 1536)},
        {"level2.vic", concat(Pattern(30, 2), concat(Pattern(20, 1), inner, 612), 1124)},
    };
    for (const auto& c : cases) {
        std::uint32_t result = 1;
        EXPECT_EQ(Lookup(reader, c.name, &result), c.expected) << c.name;
        EXPECT_EQ(result, 0u) << c.name;
    }
}

TEST_F(PackageTest, MalformedPackagesAreRefusedAsCorrupted) {
    // Each case breaks one rule of the layout in an otherwise good package, then reseals it.
    using Edit = std::function<void(Bytes&)>;
    // Applies one edit to a copy and reseals it, so the checksums match. Cases that do not use it
    // are built broken by PackageWriter itself.
    auto sealed = [](Bytes bytes, const Edit& edit) {
        edit(bytes);
        kvtest::SealPackage(bytes);
        return bytes;
    };
    const Bytes base = PackageWriter().Add("a.vic", Pattern(64, 1)).Add("b.vic", Pattern(64, 2)).Build();
    // Offset of a field in the file entry at the given index; entries lie 1024 bytes apart,
    // starting at the end of the header.
    auto entry = [](int index, std::size_t field) { return kEntry0 + index * 1024u + field; };
    // Builds a chain of composites above an 8-byte leaf. c1 is 512 + 8 = 520 bytes and c2 is 512 +
    // 520 = 1032, each exactly its head plus the file it links, so only the depth can make the
    // chain fail.
    auto chain = [](int length) {
        PackageWriter w;
        w.Add("leaf", Pattern(8, 1));
        for (int i = 1; i <= length; ++i) {
            w.AddComposite("c" + std::to_string(i), {}, i == 1 ? "leaf" : "c" + std::to_string(i - 1),
                           512u * i + 8);
        }
        return w.Build();
    };

    // A file count of 0x00400001 needs a table of 0x00400001 × 1024 = 0x100000400 bytes, more than
    // 32 bits hold. b.vic holds 64 bytes but is given a size of 65. An offset of 0xFFFFFFF0 plus
    // 64 wraps past zero. The sizes 511 and 611 are one short of 512 and of 512 + 100.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"shorter than 8 bytes", Bytes{1, 2, 3, 4, 5, 6, 7}},
        {"file table past the end", sealed(base, [](Bytes& b) { kvtest::PutU32(b, kFileCount, 3); })},
        {"file count overflowing", sealed(base, [](Bytes& b) { kvtest::PutU32(b, kFileCount, 0x00400001); })},
        {"file table offset past the end",
         sealed(base, [](Bytes& b) { kvtest::PutU32(b, kFileTableOffset, 0xFFFFFF00u); })},
        {"second table past the end", sealed(base, [](Bytes& b) { kvtest::PutU32(b, kSecondCount, 1); })},
        {"second table offset past the end",
         sealed(base, [](Bytes& b) { kvtest::PutU32(b, kSecondTableOffset, static_cast<std::uint32_t>(b.size() + 1)); })},
        {"data end past the end",
         sealed(base, [](Bytes& b) { kvtest::PutU32(b, kDataEnd, static_cast<std::uint32_t>(b.size() + 1)); })},
        {"data offset after data end",
         sealed(base, [](Bytes& b) { kvtest::PutU32(b, kDataOffset, kvtest::GetU32(b, kDataEnd) + 1); })},
        {"plain entry past the data area", sealed(base, [&](Bytes& b) { kvtest::PutU32(b, entry(1, kEntrySize), 65); })},
        {"plain entry offset wrapping",
         sealed(base, [&](Bytes& b) { kvtest::PutU32(b, entry(1, kEntryOffset), 0xFFFFFFF0u); })},
        {"composite smaller than its head", PackageWriter().AddComposite("c", {}, "none", 511).Build()},
        {"composite smaller than head and link",
         PackageWriter().Add("leaf", Pattern(100, 1)).AddComposite("c", {}, "leaf", 611).Build()},
        {"composite linking itself", PackageWriter().AddComposite("c", {}, "c", 4096).Build()},
        {"composites linking each other",
         PackageWriter().AddComposite("a", {}, "b", 8192).AddComposite("b", {}, "a", 4096).Build()},
        {"link chain too deep", chain(KV_PACKAGE_MAX_LINK_DEPTH + 1)},
        {"composite hidden behind a bad link", sealed(base, [&](Bytes& b) {
             // Entry 0 becomes a 600-byte composite linking b.vic, and b.vic's size is raised to
             // 1000, beyond the 128 bytes of data in the package.
             kvtest::PutU32(b, entry(0, kEntryKind), 1);
             kvtest::PutU32(b, entry(0, kEntrySize), 600);
             // Copies the name together with its terminating zero, 6 bytes.
             std::memcpy(b.data() + entry(0, kEntryLink), "b.vic", 6);
             kvtest::PutU32(b, entry(1, kEntrySize), 1000);
         })},
    };
    // Every refused package must also leave no file table with the reader.
    for (const auto& c : cases) {
        const std::string path = Write("bad.ffp", c.bytes);
        KV_Internal_PackageManager reader;
        EXPECT_EQ(OpenError(reader, path), CorruptedMessage(path)) << c.name;
        EXPECT_EQ(reader.FileTable, nullptr) << c.name;
    }
    // The deepest chain that is allowed still opens.
    EXPECT_EQ(OpenError(chain(KV_PACKAGE_MAX_LINK_DEPTH)), "");
    (void)kEntryName;
}

// Each round opens the good package and then a failing one on the same reader, then checks what is
// left of the earlier package.
TEST_F(PackageTest, ReaderOpenedAgainStartsEmpty) {
    const Bytes a = Pattern(64, 1);
    const Bytes good = PackageWriter().Add("a.vic", a).Add("b.vic", Pattern(64, 2)).Build();
    const std::string goodPath = Write("good.ffp", good);
    Bytes corrupted = good;
    kvtest::PutU32(corrupted, kFileTableOffset + 8, 0x100000);  // stored file-table size, far beyond the table
    // Flipping the last byte breaks the overall checksum, so this package is refused as corrupted
    // (153).
    corrupted.back() ^= 1;
    const std::string corruptedPath = Write("corrupted.ffp", corrupted);
    const std::string emptyPath = Write("empty.ffp", {});
    const Bytes v2 = Pattern(64, 3);
    const std::string otherVersionPath =
        Write("v2.ffp", PackageWriter().Version("2.0.0.0").Add("v2.vic", v2).SecondTableCount(1).Build());
    // Another version whose entry points past its data area.
    Bytes unsound = PackageWriter().Version("2.0.0.0").Add("v2.vic", v2).SecondTableCount(1).Build();
    // Entry 0's size of 65 runs past its 64-byte file. The package is resealed, so the open
    // reports only the version (189).
    kvtest::PutU32(unsound, kEntry0 + kEntrySize, 65);
    kvtest::SealPackage(unsound);
    const std::string unsoundPath = Write("v2-unsound.ffp", unsound);

    const struct {
        const char* name;
        const char* path;
        const char* number;
        bool keepsTables;  // a package of another version keeps its tables
        bool findsV2;      // and lookups search them when its entries are sound
    } cases[] = {
        {"null path", nullptr, ":: 110 ::", false, false},
        {"empty file", emptyPath.c_str(), ":: 123 ::", false, false},
        {"corrupted", corruptedPath.c_str(), ":: 153 ::", false, false},
        {"other version", otherVersionPath.c_str(), ":: 189 ::", true, true},
        {"other version, entry past its data", unsoundPath.c_str(), ":: 189 ::", true, false},
    };
    KV_Internal_PackageManager reader;
    std::uint32_t result = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening the good package first means each failed open starts from a reader that holds
        // a full package.
        ASSERT_EQ(OpenError(reader, goodPath), "");
        try {
            reader.OpenExisting(c.path);
            ADD_FAILURE() << "opened";
        } catch (const KV_Exception& e) {
            // Only the error number is compared, since several messages contain paths.
            EXPECT_NE(std::string(e.Message).find(c.number), std::string::npos) << e.Message;
        }
        EXPECT_EQ(reader.FileTable != nullptr, c.keepsTables);
        EXPECT_EQ(reader.SecondTable != nullptr, c.keepsTables);
        EXPECT_EQ(reader.DataArea != nullptr, c.keepsTables);
        // The stored path follows the last attempt, and becomes empty for a null path.
        EXPECT_STREQ(reader.PackagePath, c.path != nullptr ? c.path : "");
        // Nothing of the earlier package is found, and nothing is read beyond what was loaded.
        for (const char* name : {"a.vic", "no such file"}) {
            Lookup(reader, name, &result);
            EXPECT_EQ(result, KV_PACKAGE_FILE_NOT_FOUND_ERROR) << name;
        }
        // v2.vic is found only when the kept tables come from a package whose entries lie within
        // its data.
        const Bytes found = Lookup(reader, "v2.vic", &result);
        EXPECT_EQ(result, c.findsV2 ? 0u : KV_PACKAGE_FILE_NOT_FOUND_ERROR);
        EXPECT_EQ(found, c.findsV2 ? v2 : Bytes{});
    }
    // Opened once more, the reader serves the good package again; a header changed afterwards
    // does not move its lookups.
    ASSERT_EQ(OpenError(reader, goodPath), "");
    // These header fields are changed after the open. Lookups must still find a.vic and miss
    // unknown names, so they do not follow these fields.
    reader.Header.FileTableSize = 0x100000;
    reader.Header.DataSize = 0xFFFFFFFF;
    EXPECT_EQ(Lookup(reader, "a.vic", &result), a);
    Lookup(reader, "no such file", &result);
    EXPECT_EQ(result, KV_PACKAGE_FILE_NOT_FOUND_ERROR);
    // A reader that never opened a package answers not found instead of throwing.
    KV_Internal_PackageManager neverOpened;
    Lookup(neverOpened, "a.vic", &result);
    EXPECT_EQ(result, KV_PACKAGE_FILE_NOT_FOUND_ERROR);
}

// A composite file larger than any download is never allocated: it is refused as a result that
// cannot be allocated.
TEST_F(PackageTest, CompositeLargerThanAnyDownloadIsRefusedBeforeAllocation) {
    // 65536 × 512 = 33,554,432 bytes.
    constexpr std::uint32_t kLargest = 65536u * 512u;  // what DOWNLOAD MICROCODE can address
    const Bytes body = Pattern(100, 7), other = Pattern(50, 8);
    const std::string path = Write("big.ffp", PackageWriter()
                                                  .Add("body", body)
                                                  .Add("other.vic", other)
                                                  .AddComposite("four-gib.vic", {}, "body", 0xFFFFFFFFu)
                                                  .AddComposite("one-over.vic", {}, "body", kLargest + 1)
                                                  .AddComposite("inner", {}, "body", 0xFFFFFC00u)
                                                  .AddComposite("chain.vic", {}, "inner", 0xFFFFFE00u)
                                                  .AddComposite("largest.vic", {1, 2}, "inner-small", kLargest)
                                                  .AddComposite("inner-small", {3}, "body", kLargest - 512)
                                                  .Build());
    // The oversized composites do not stop the package from opening; they fail only when they are
    // looked up.
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, path), "");
    std::uint32_t result = 0;
    // chain.vic asks for 0xFFFFFE00 bytes and links inner, itself 0xFFFFFC00 bytes. Like the two
    // direct cases, it gives the low-memory result.
    for (const char* name : {"four-gib.vic", "one-over.vic", "chain.vic"}) {
        Lookup(reader, name, &result);
        EXPECT_EQ(result, KV_PACKAGE_LOW_MEMORY_ERROR) << name;
    }
    // The other files of the package stay usable, the largest composite a drive takes too.
    EXPECT_EQ(Lookup(reader, "other.vic", &result), other);
    // largest.vic is exactly kLargest bytes: head {1,2} padded to 512, then inner-small.
    // inner-small is kLargest − 512 bytes: head {3} padded to 512, then body's 100 bytes. So byte
    // 512 is 3, body starts at 1024, and the rest is zeros.
    const Bytes largest = Lookup(reader, "largest.vic", &result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(largest.size(), kLargest);
    EXPECT_EQ(largest[0], 1);
    EXPECT_EQ(largest[512], 3);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), largest.begin() + 1024));
    EXPECT_EQ(largest.back(), 0);
}

// The debug log of lookups that fail, or find a composite file whose link is missing: a
// composite file's block is had (or refused) before its link is looked up, so a lookup that
// cannot have it logs its own name alone.
TEST_F(PackageTest, LookupsLogTheirStepsInOrderOnEveryPath) {
    constexpr std::uint32_t kLargest = 65536u * 512u;
    const std::string path = Write("paths.ffp", PackageWriter()
                                                    .Add("abc.vic", {'h', 'e', 'l', 'l', 'o', 0, 'x'})
                                                    .AddComposite("mid", {'M'}, "abc.vic", 1000)
                                                    .AddComposite("top.vic", {'T'}, "mid", 2000)
                                                    .AddComposite("huge.vic", {}, "abc.vic", kLargest + 1)
                                                    .AddComposite("inner-huge", {}, "abc.vic", 0xFFFFFC00u)
                                                    .AddComposite("nested-huge.vic", {}, "inner-huge", 0xFFFFFE00u)
                                                    .AddComposite("lost.vic", {'L'}, "nowhere", 600)
                                                    .AddComposite("top-lost.vic", {'U'}, "lost.vic", 1200)
                                                    .Build());
    // blockThatCannotBeHad is the array size the replacement allocator refuses during that lookup.
    // 2000 refuses top.vic's own block, and 7 refuses the copy of abc.vic's 7 bytes. In both cases
    // only the first "Looking for" line is logged.
    const struct {
        const char* name;
        std::size_t blockThatCannotBeHad;
        std::uint32_t result;
        std::vector<std::string> lines;
    } cases[] = {
        {"nope.vic", 0, KV_PACKAGE_FILE_NOT_FOUND_ERROR, {"Looking for: nope.vic"}},
        {"abc.vic", 0, 0, {"Looking for: abc.vic", "Found, Data Length: 7", "Data : "}},
        {"huge.vic", 0, KV_PACKAGE_LOW_MEMORY_ERROR, {"Looking for: huge.vic"}},
        {"nested-huge.vic", 0, KV_PACKAGE_LOW_MEMORY_ERROR, {"Looking for: nested-huge.vic"}},
        {"top.vic", 2000, KV_PACKAGE_LOW_MEMORY_ERROR, {"Looking for: top.vic"}},
        {"abc.vic", 7, KV_PACKAGE_LOW_MEMORY_ERROR, {"Looking for: abc.vic"}},
        {"lost.vic", 0, 0, {"Looking for: lost.vic", "Looking for: nowhere", "Found Head, Data Length: 600", "Data : "}},
        {"top-lost.vic",
         0,
         0,
         {"Looking for: top-lost.vic", "Looking for: lost.vic", "Looking for: nowhere", "Found Head, Data Length: 600",
          "Data : ", "Found Head, Data Length: 1200", "Data : "}},
        {"top.vic",
         0,
         0,
         {"Looking for: top.vic", "Looking for: mid", "Looking for: abc.vic", "Found, Data Length: 7", "Data : ",
          "Found Head, Data Length: 1000", "Data : ", "Found Head, Data Length: 2000", "Data : "}},
    };
    // lost.vic and top-lost.vic show that a missing link still yields the head and result 0. Each
    // level logs its own "Found Head" line after the levels below it.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);  // the debug log file goes here
    KV_Internal_PackageManager reader;
    ASSERT_EQ(OpenError(reader, path), "");
    for (const auto& c : cases) {
#ifdef KV_NO_ALLOCATION_FAILURES
        // Without the replacement allocator no block can be refused, so those cases are skipped.
        if (c.blockThatCannotBeHad != 0) continue;
#endif
        SCOPED_TRACE(c.name);
        std::uint32_t result = 1;
        std::string out;
        {
            DebugFlagsScope flags(KV_DEBUG_PACKAGE);
            // Set only around the lookup and cleared right after it, so the test's own allocations
            // of the same size are not refused.
            g_arrayThatCannotBeHad = c.blockThatCannotBeHad;
            out = CaptureStdout([&] { Lookup(reader, c.name, &result); });
            g_arrayThatCannotBeHad = 0;
        }
        EXPECT_EQ(result, c.result);
        const std::string tag = "KV_Internal_PackageManager::GetFileEntryByName: ";
        std::vector<std::string> lines;
        // Collects the text after each occurrence of the tag, up to the line end. "Data : " lines
        // keep only the label, because the data follows on the next line.
        for (std::size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at)) {
            at += tag.size();
            lines.push_back(out.substr(at, out.find('\n', at) - at));
        }
        EXPECT_EQ(lines, c.lines);
    }
    // Restores the working directory changed above.
    fs::current_path(cwd);
}

// A path of more than 1100 characters is refused as corrupted. The message is cut to 511
// characters, and no path is stored.
TEST_F(PackageTest, OverlongPathIsRefusedWithABoundedMessage) {
    const std::string longName(1100, 'p');
    KV_Internal_PackageManager reader;
    const std::string error = OpenError(reader, (dir_ / longName).string());
    EXPECT_EQ(error.size(), 511u);
    // rfind with position 0 tests that the message starts with the prefix.
    EXPECT_EQ(error.rfind("KV_PackageManager:: 153 :: ERROR: The package '", 0), 0u);
    EXPECT_EQ(reader.PackagePath[0], '\0');
}

// The simulated platform records how long the reader sleeps. An absent package is waited for 61000
// ms in total before the open throws code 123.
TEST_F(PackageTest, MissingPackageIsWaitedForThenRefused) {
    kvsim::SimulatedPlatform sim;
    kvsim::ScopedPlatform use(sim);
    const std::string path = (dir_ / "absent.ffp").string();
    KV_Internal_PackageManager reader;
    std::string error;
    // Output written while waiting is captured and dropped.
    CaptureStdout([&] { error = OpenError(reader, path); });
    EXPECT_EQ(error, "KV_PackageManager:: 123 :: ERROR: Can not initialize the class, invalid package name: '" +
                         path + "' supplied.");
    EXPECT_EQ(sim.SleptMs(), 61000u);
}

// With flags 0, nothing goes to standard output or to Debug_Log.txt. With KV_DEBUG_PACKAGE, each
// lookup line goes to both.
TEST_F(PackageTest, DebugLogFollowsTheFlag) {
    const std::string path = Write("log.ffp", PackageWriter()
                                                  .Add("abc.1.2.vic", {'h', 'e', 'l', 'l', 'o', 0, 'x'})
                                                  .AddComposite("c.vic", {'H'}, "abc.1.2.vic")
                                                  .AddComposite("cc.vic", {'G'}, "c.vic", 1100)
                                                  .Build());
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    auto lookUpAll = [&] {
        KV_Internal_PackageManager reader;
        reader.OpenExisting(path.c_str());
        std::uint32_t result = 0;
        Lookup(reader, "abc.1.2.vic", &result);
        Lookup(reader, "c.vic", &result);
        Lookup(reader, "cc.vic", &result);
    };
    {
        DebugFlagsScope flags(0);
        EXPECT_EQ(CaptureStdout(lookUpAll), "");
        EXPECT_FALSE(fs::exists(dir_ / "Debug_Log.txt"));
    }
    std::string out;
    {
        DebugFlagsScope flags(KV_DEBUG_PACKAGE);
        out = CaptureStdout(lookUpAll);
    }
    std::ifstream in(dir_ / "Debug_Log.txt", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    fs::current_path(cwd);

    EXPECT_NE(out.find("KV_Internal_PackageManager::OpenExisting: \n"), std::string::npos);
    EXPECT_NE(out.find("     _Package.Header.HeaderCRC32: "), std::string::npos);
    // The single open runs the checksum routine twice, logging each run.
    EXPECT_EQ(CountOf(out, "KV_CalculateChecksum: \n"), 2);
    // c.vic has no declared size and is logged at 519 = 512 + 7 bytes. Its data is logged as text,
    // so only "hello" shows and the bytes after the zero do not.
    for (const char* line : {
             "] - KV_Internal_PackageManager::GetFileEntryByName: Looking for: abc.1.2.vic\n\n",
             "] - KV_Internal_PackageManager::GetFileEntryByName: Found, Data Length: 7\n\n",
             "] - KV_Internal_PackageManager::GetFileEntryByName: Data : \nhello\n\n",
             "] - KV_Internal_PackageManager::GetFileEntryByName: Found Head, Data Length: 519\n\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(CountOf(log, "Looking for: abc.1.2.vic"), 3);  // once itself, once as each link
    // A chain of two composites: the names top-down, then each level's result innermost first.
    std::size_t at = log.find("Looking for: cc.vic\n");
    for (const char* line : {"Looking for: c.vic\n", "Looking for: abc.1.2.vic\n", "Found, Data Length: 7\n",
                             "Data : \nhello\n", "Found Head, Data Length: 519\n", "Data : \nhello\n",
                             "Found Head, Data Length: 1100\n", "Data : \nH\n"}) {
        ASSERT_NE(at, std::string::npos) << line;
        // Each search starts after the previous match, so the lines must appear in this order.
        // "Data : \nH\n" is cc.vic's head 'H', with zeros after it.
        at = log.find(line, at + 1);
    }
    EXPECT_NE(at, std::string::npos);
}

}  // namespace

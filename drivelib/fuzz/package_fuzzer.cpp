// Writes arbitrary bytes as a package file and runs the package reader on it.
//
// The first input byte chooses how: bit 0 fills in both checksums first (so that the
// fuzzer reaches the layout checks instead of stopping at the checksums), bit 1 encrypts
// the package with the build's key and stores it under a ".DFP" name, bit 2 puts ".dfp" in
// the name instead (with bit 1 clear: a plain package under an encrypted name). The rest is
// the package. The reader has opened a small good package before, so that what it keeps of
// an earlier package is tried too.
//
// Run (from the build folder, seeds written by make_fuzz_seeds; two jobs of 5 million runs):
//     mkdir -p corpus && drivelib/fuzz/make_fuzz_seeds corpus
//     drivelib/fuzz/package_fuzzer -max_len=65536 -runs=5000000 -jobs=2 -workers=2 corpus
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "errortable.h"
#include "kv_common.h"
#include "package.h"
#include "package_writer.h"

namespace {

// Composite files may declare large sizes; the harness builds only results up to this size
// (larger ones up to what a drive takes would only slow the run; beyond it they are refused
// unbuilt, and those are asked for).
constexpr std::uint32_t kLargestLookup = 1u << 20;
constexpr std::uint32_t kMostLookups = 64;

const std::string& WorkDir() {
    static const std::string dir = [] {
        char pattern[] = "/dev/shm/kv_package_fuzz_XXXXXX";
        if (mkdtemp(pattern) != nullptr) return std::string(pattern);
        char fallback[] = "/tmp/kv_package_fuzz_XXXXXX";
        return std::string(mkdtemp(fallback) != nullptr ? fallback : "/tmp");
    }();
    return dir;
}

// A small good package that each reader opens before the input.
const std::string& EarlierPackage() {
    static const std::string path = [] {
        const std::string p = WorkDir() + "/earlier.ffp";
        kvtest::PackageWriter writer;
        writer.Add("leaf", kvtest::Bytes(600, 0x11)).AddComposite("ABCD1234.5.12.vic", {}, "leaf");
        if (!kvtest::WriteBytes(p, writer.Build())) __builtin_trap();
        return p;
    }();
    return path;
}

std::uint32_t LookUp(KV_Internal_PackageManager& reader, const char* name) {
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    const std::uint32_t result = reader.GetFileEntryByName(name, &data, &length);
    if (result != 0 && (data != nullptr || length != 0)) __builtin_trap();
    if (data != nullptr && length > 0) {
        // Touch the first and last byte so that a short block shows as an overflow.
        volatile std::uint8_t sink = data[0] ^ data[length - 1];
        (void)sink;
    }
    delete[] data;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = input[0];
    kvtest::Bytes package(input + 1, input + size);
    if (mode & 1) kvtest::SealPackage(package);
    const bool encrypted = (mode & 2) != 0;
    if (encrypted) kvtest::EncryptPackage(package);

    const char* name = (mode & 4) != 0 ? "/input.dfp.ffp" : encrypted ? "/input.DFP.ffp" : "/input.ffp";
    const std::string path = WorkDir() + name;
    if (!kvtest::WriteBytes(path, package)) return 0;

    KV_Internal_PackageManager reader;
    reader.OpenExisting(EarlierPackage().c_str());
    bool opened = false;
    bool otherVersion = false;
    try {
        opened = reader.OpenExisting(path.c_str()) == 0;
    } catch (const KV_Exception& e) {
        otherVersion = std::strstr(e.Message, ":: 189 ::") != nullptr;
    }
    const std::uint32_t entries = reader.FileTable ? reader.Header.FileTableSize / KV_PACKAGE_FILE_ENTRY_SIZE : 0;
    auto entryAt = [&](std::uint32_t i) {
        KV_PackageFileEntry entry;
        std::memcpy(&entry, reader.FileTable.get() + std::size_t{i} * KV_PACKAGE_FILE_ENTRY_SIZE, sizeof entry);
        return entry;
    };
    // A refused package may still hold tables (another version): lookups must stay safe, and
    // never find a file of the earlier package; only a package of another version may list it.
    if (!opened) {
        const char* earlierName = "ABCD1234.5.12.vic";
        bool listed = false;
        for (std::uint32_t i = 0; i < entries && !listed; ++i) {
            listed = strncmp(entryAt(i).Name, earlierName, sizeof KV_PackageFileEntry::Name) == 0;
        }
        if (LookUp(reader, earlierName) != KV_PACKAGE_FILE_NOT_FOUND_ERROR && !(otherVersion && listed)) {
            __builtin_trap();
        }
    }
    LookUp(reader, "no such file");
    for (std::uint32_t i = 0; i < entries && i < kMostLookups; ++i) {
        char name[sizeof KV_PackageFileEntry::Name + 1] = {};
        std::memcpy(name, entryAt(i).Name, sizeof KV_PackageFileEntry::Name);
        // A lookup returns the first entry of that name.
        std::uint32_t first = 0;
        while (strncmp(entryAt(first).Name, name, sizeof KV_PackageFileEntry::Name) != 0) ++first;
        const KV_PackageFileEntry entry = entryAt(first);
        if (entry.Kind == KV_PACKAGE_KIND_COMPOSITE && entry.Size > kLargestLookup &&
            entry.Size <= KV_PACKAGE_MAX_COMPOSITE_SIZE) {
            continue;
        }
        // A composite file larger than any drive takes is refused as a block that cannot be had
        // (a package of another version may also be one whose lookups find nothing).
        const std::uint32_t result = LookUp(reader, name);
        if (entry.Kind == KV_PACKAGE_KIND_COMPOSITE && entry.Size > KV_PACKAGE_MAX_COMPOSITE_SIZE) {
            const bool refused = result == KV_PACKAGE_LOW_MEMORY_ERROR;
            if (opened ? !refused : otherVersion && !refused && result != KV_PACKAGE_FILE_NOT_FOUND_ERROR) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

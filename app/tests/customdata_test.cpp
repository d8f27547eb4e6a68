// Custom-data blocks at the end of a file: the walk from the end, lookup, read, remove, add.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "customdata.h"
#include "platform/platform.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// A trailer as it lies in the file, built here byte by byte.
Bytes Trailer(std::uint32_t payloadSize, std::uint32_t type, const std::string& name = "BrandingBackground",
              const char* padding = "\0\0\0") {
    Bytes t(64, '\0');
    for (int i = 0; i < 4; ++i) {
        t[i] = char((payloadSize >> (8 * i)) & 0xFF);
        t[44 + i] = char((type >> (8 * i)) & 0xFF);
    }
    std::memcpy(&t[4], name.data(), std::min<std::size_t>(name.size(), 40));
    std::memcpy(&t[48], "KV_CustomData", 13);
    std::memcpy(&t[61], padding, 3);
    return t;
}

Bytes Block(const Bytes& payload, std::uint32_t type) {
    return payload + Trailer(std::uint32_t(payload.size()), type);
}

class CustomData : public testing::Test {
protected:
    std::string Write(const char* name, const Bytes& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    kvtest::TempDir dir_{"kv_customdata"};
    const Bytes lead_ = Bytes(300, 'E');  // the file as it was before any block
};

TEST_F(CustomData, FilesWithoutAReadableBlock) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no block", lead_},
        {"64-byte file made of a valid trailer", Trailer(0, 1)},
        {"tag with non-zero padding", lead_ + Bytes(10, 'p') + Trailer(10, 1, "x", "\0X\0")},
        {"payload reaching past the start", Bytes(10, 'p') + Trailer(11, 1)},
    };
    for (const Case& c : cases) {
        const std::string path = Write("file", c.bytes);
        EXPECT_TRUE(CustomData_List(path.c_str()).empty()) << c.name;
        EXPECT_EQ(ThrownText([&] { CustomData_Find(path.c_str()); }), "Custom Data with specified type not found.")
            << c.name;
        EXPECT_EQ(CustomData_Has(path.c_str()), 0) << c.name;
    }
}

TEST_F(CustomData, UnreadableFilesGiveTheirTexts) {
    const std::string missing = Path("missing");
    const std::string empty = Write("empty", "");
    const std::string program = Write("program", lead_);
    EXPECT_EQ(CustomData_Has(missing.c_str()), 0);
    EXPECT_EQ(CustomData_Has(empty.c_str()), 0);
    EXPECT_EQ(ThrownText([&] { CustomData_List(empty.c_str()); }), "Cannot open Binary File for reading");
    EXPECT_EQ(ThrownText([&] { CopyBinaryFile(missing.c_str(), Path("copy").c_str()); }),
              "Cannot open File for reading");
    EXPECT_EQ(ThrownText([&] { CustomData_Add(missing.c_str(), Path("out").c_str(), program.c_str(), "n"); }),
              "Cannot open Binary File for reading");
    EXPECT_FALSE(fs::exists(Path("copy")));
    EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(CustomData, LaterTypeOneBlockWinsAndOnlyItIsRemoved) {
    const Bytes first = lead_ + Block("first-payload", 1);
    const std::string path = Write("two", first + Block("second", 1));

    const auto list = CustomData_List(path.c_str());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].PayloadOffset, first.size());
    EXPECT_EQ(list[1].PayloadOffset, lead_.size());
    EXPECT_EQ(std::string(list[0].Trailer.Name), "BrandingBackground");

    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(CustomData_Read(path.c_str(), &bytes, &length), 0);
    const std::unique_ptr<std::uint8_t[]> owned(bytes);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), length), "second");

    ASSERT_EQ(CustomData_Remove(path.c_str(), Path("out").c_str()), 0);
    EXPECT_EQ(Read(Path("out")), first);
}

TEST_F(CustomData, RemoveKeepsABlockOfAnotherTypeThatFollows) {
    const Bytes other = Block("other-type", 7);
    const std::string path = Write("mixed", lead_ + Block("picture", 1) + other);
    const auto list = CustomData_List(path.c_str());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Trailer.Type, 7u);
    EXPECT_EQ(CustomData_Find(path.c_str()).PayloadOffset, lead_.size());

    ASSERT_EQ(CustomData_Remove(path.c_str(), path.c_str()), 0);  // in place
    EXPECT_EQ(Read(path), lead_ + other);
}

TEST_F(CustomData, ZeroBytePayloadIsAValidBlock) {
    const std::string path = Write("zero", lead_ + Trailer(0, 1));
    EXPECT_EQ(CustomData_Find(path.c_str()).PayloadOffset, lead_.size());
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 99;
    ASSERT_EQ(CustomData_Read(path.c_str(), &bytes, &length), 0);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    delete[] bytes;
}

TEST_F(CustomData, ReadWithoutAnOutParameterTouchesNothing) {
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    auto& clock = static_cast<VirtualClockPlatform&>(kvplat::Current());
    const std::uint64_t slept = clock.sleptMs;
    EXPECT_EQ(CustomData_Read(Path("missing").c_str(), nullptr, &length), -1);
    EXPECT_EQ(CustomData_Read(Path("missing").c_str(), &bytes, nullptr), -1);
    EXPECT_EQ(clock.sleptMs, slept);  // no read was tried (a missing file would be retried)
}

TEST_F(CustomData, AddReplacesTheTypeOneBlock) {
    const Bytes data(25, 'D');
    const std::string dataFile = Write("picture.png", data);
    const Bytes expected = lead_ + data + Trailer(25, 1);

    // In place: the file changes in size by the difference of the two payloads.
    const std::string inPlace = Write("inplace", lead_ + Block(Bytes(10, 'o'), 1));
    ASSERT_EQ(CustomData_Add(inPlace.c_str(), inPlace.c_str(), dataFile.c_str(), "BrandingBackground"), 0);
    EXPECT_EQ(Read(inPlace), expected);

    // To another output: the executable itself also loses its block.
    const std::string program = Write("program", lead_ + Block(Bytes(10, 'o'), 1));
    ASSERT_EQ(CustomData_Add(program.c_str(), Path("branded").c_str(), dataFile.c_str(), "BrandingBackground"), 0);
    EXPECT_EQ(Read(Path("branded")), expected);
    EXPECT_EQ(Read(program), lead_);
    EXPECT_EQ(CustomData_List(Path("branded").c_str()).size(), 1u);
}

TEST_F(CustomData, NameFieldIsCutAtFortyBytes) {
    const std::string dataFile = Write("data", "abc");
    struct Case {
        std::string name;
        std::string field;  // the 40 bytes stored
    };
    const Case cases[] = {
        {"BrandingBackground", std::string("BrandingBackground") + std::string(22, '\0')},
        {std::string(40, 'n'), std::string(40, 'n')},
        {std::string(45, 'm'), std::string(40, 'm')},
    };
    for (const Case& c : cases) {
        const std::string program = Write("program", lead_);
        ASSERT_EQ(CustomData_Add(program.c_str(), program.c_str(), dataFile.c_str(), c.name.c_str()), 0);
        const Bytes file = Read(program);
        ASSERT_EQ(file.size(), lead_.size() + 3 + 64);
        EXPECT_EQ(file.substr(lead_.size() + 3 + 4, 40), c.field) << c.name;
    }
}

TEST_F(CustomData, EmptyDataFileIsRefusedAfterTheOldBlockIsGone) {
    const std::string program = Write("program", lead_ + Block("old", 1));
    const std::string empty = Write("empty", "");
    EXPECT_EQ(ThrownText([&] { CustomData_Add(program.c_str(), Path("out").c_str(), empty.c_str(), "n"); }),
              "Cannot open Custom Data File for reading");
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_EQ(Read(program), lead_);
}

#if defined(_WIN32)

// Windows has no limit on the size of a process's files. A write comes out short there on a
// full device: under Wine, Linux's /dev/full by its Windows name; empty where there is none.
std::string FullDevice() {
    using DosName = wchar_t* (*)(const char*);
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* name = dosName != nullptr ? dosName("/dev/full") : nullptr;
    if (name == nullptr) {
        return {};
    }
    const std::u8string path = fs::path(name).u8string();
    ::HeapFree(::GetProcessHeap(), 0, name);
    return std::string(path.begin(), path.end());
}

// Holds a file open and lets others only read it, as Windows does with the file of a running
// program: it can be read but not rewritten.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : handle_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

#else

// Keeps files from growing beyond a limit for the life of the object, so that a write
// comes out short the way it does on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

#endif

TEST_F(CustomData, FailedWritesAreReported) {
    const Bytes big(5000, 'B');
    const std::string source = Write("source", big);
    const std::string data = Write("data", "picture");
    const std::string noDir = Path("no-such-dir/out");

    EXPECT_EQ(ThrownText([&] { CopyBinaryFile(source.c_str(), noDir.c_str()); }), "Cannot open File for writing");
    EXPECT_EQ(ThrownText([&] { CustomData_Add(source.c_str(), noDir.c_str(), data.c_str(), "n"); }),
              "Cannot open File for writing");
#if defined(_WIN32)
    const std::string full = FullDevice();
    if (!full.empty()) {
        EXPECT_EQ(ThrownText([&] { CopyBinaryFile(source.c_str(), full.c_str()); }), "Cannot write all bytes to File");
    }
    // The remove step rewrites the file in place; its failure is not taken for "no block". On
    // Windows it fails the way it does on the file of a program in use.
    const Bytes programBytes = big + Block("old", 1);
    const std::string program = Write("program", programBytes);
    {
        HeldOpen held(program);
        ASSERT_TRUE(held.held());
        EXPECT_EQ(ThrownText([&] { CustomData_Add(program.c_str(), Path("out").c_str(), data.c_str(), "n"); }),
                  "Cannot open File for writing");
    }
    EXPECT_EQ(Read(program), programBytes);
#else
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(ThrownText([&] { CopyBinaryFile(source.c_str(), Path("short").c_str()); }),
                  "Cannot write all bytes to File");
    }
    // The remove step rewrites the file in place; its failure is not taken for "no block".
    const std::string program = Write("program", big + Block("old", 1));
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(ThrownText([&] { CustomData_Add(program.c_str(), Path("out").c_str(), data.c_str(), "n"); }),
                  "Cannot write all bytes to File");
    }
#endif
    EXPECT_FALSE(fs::exists(Path("out")));

    const std::string small = Write("small", "0123456789");
#if defined(_WIN32)
    // Ten bytes go into the C library's buffer: the full device refuses them only when the
    // buffer is written out, as the file is closed.
    if (!full.empty()) {
        EXPECT_EQ(ThrownText([&] { CustomData_Add(small.c_str(), full.c_str(), data.c_str(), "n"); }),
                  "Cannot write all bytes to File");
    }
#else
    // The disk fills as the trailer is written: the C library takes its 64 bytes into its
    // buffer, and the failure shows only when the file is closed.
    {
        FileSizeLimit limit(20);
        EXPECT_EQ(ThrownText([&] { CustomData_Add(small.c_str(), Path("branded").c_str(), data.c_str(), "n"); }),
                  "Cannot write all bytes to File");
    }
    EXPECT_EQ(fs::file_size(Path("branded")), 20u);  // program, picture, 3 bytes of the trailer
#endif
}

}  // namespace

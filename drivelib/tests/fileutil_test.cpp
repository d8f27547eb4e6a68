/*
 * Exercises file reading, positioned writing and the debug log against the simulated platform,
 * whose virtual clock counts sleeps so that retry waits pass at once. ReadFileWithRetry retries a
 * missing file once a second until it gives up. It returns a zero-padded heap buffer that the
 * caller frees with delete[]. WriteFileAt's mode picks append, update in place or create, and its
 * result tells open failures apart from seek failures. WriteDebugLog prints each message with a
 * timestamp and appends it to a log file in the working directory, so its test moves into the
 * temporary directory and fixes the time zone.
 */
#include "fileutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bay_test_util.h"
#include "sim/sim_bay.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes; a missing file yields an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the TZ variable (null: removes it) and lets the C library take it up.
void SetTimeZone(const char* tz) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so null is passed as "".
    _putenv_s("TZ", tz != nullptr ? tz : "");
    _tzset();
#else
    if (tz != nullptr) {
        setenv("TZ", tz, 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
#endif
}

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary working directory and the simulated platform's virtual clock.
class FileUtilTest : public ::testing::Test {
protected:

    // Members initialize in declaration order: dir_ needs temp_ already built, and use_ installs
    // sim_ as the platform the library calls for the fixture's whole lifetime.
    kvtest::TempDir temp_{"kv_fileutil_test"};
    fs::path dir_ = temp_.path();
    kvsim::SimulatedPlatform sim_;
    kvsim::ScopedPlatform use_{sim_};
};

TEST_F(FileUtilTest, MissingFileIsRetriedForAMinuteThenFails) {
    const std::string path = (dir_ / "absent.vic").string();
    // A nonnull value that points at nothing, so the test can see that a failure overwrites both
    // buffer and result.
    std::uint8_t* buffer = reinterpret_cast<std::uint8_t*>(1);
    std::uint32_t length = 99;
    std::uint8_t* result = reinterpret_cast<std::uint8_t*>(1);
    const std::string out = CaptureStdout([&] { result = ReadFileWithRetry(path.c_str(), &buffer, &length); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    // One line per attempt with 0..60 seconds waited; the attempt after 61 seconds gives up.
    EXPECT_EQ(CountOf(out, "Could not open the file <" + path + ">....Retrying in 1 second...(Wait:"), 61);
    EXPECT_NE(out.find("(Wait:0.000000)\n"), std::string::npos);
    EXPECT_NE(out.find("(Wait:60.000000)\n"), std::string::npos);
    EXPECT_EQ(out.find("(Wait:61.000000)"), std::string::npos);
    // 61 sleeps of one second each, all in virtual time.
    EXPECT_EQ(sim_.SleptMs(), 61000u);
}

TEST_F(FileUtilTest, FileThatAppearsLaterIsReadOnTheNextAttempt) {
    const fs::path path = dir_ / "late.vic";
    // The hook fires on each sleep call. When the total reaches 10000 ms, at the tenth sleep, it
    // creates the file, so the eleventh attempt finds it.
    sim_.SetCallHook([&](const kvsim::Call& call) {
        if (call.kind == kvsim::Call::Kind::Sleep && sim_.SleptMs() == 10000) WriteAll(path, "late bytes");
    });
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    const std::string out = CaptureStdout([&] { ReadFileWithRetry(path.string().c_str(), &buffer, &length); });
    sim_.SetCallHook(nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "late bytes");
    EXPECT_EQ(CountOf(out, "Retrying in 1 second"), 10);
    EXPECT_EQ(sim_.SleptMs(), 10000u);
    // The library allocates the buffer with new[], so it is freed with delete[].
    delete[] buffer;
}

TEST_F(FileUtilTest, ReadsWholeFileWithZeroSlackAndRefusesEmptyOnes) {
    std::string content(100, '\0');
    for (int i = 0; i < 100; ++i) content[i] = static_cast<char>(0xFF - i);
    WriteAll(dir_ / "hundred.bin", content);
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    // The returned pointer is the same one stored through buffer.
    ASSERT_EQ(ReadFileWithRetry((dir_ / "hundred.bin").string().c_str(), &buffer, &length), buffer);
    ASSERT_EQ(length, 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 100), content);
    // At least 4096 zero bytes follow the data inside the buffer.
    for (int i = 100; i < 100 + 4096; ++i) ASSERT_EQ(buffer[i], 0) << i;
    delete[] buffer;

    WriteAll(dir_ / "empty.bin", "");
    length = 5;
    // An empty file fails like a missing one, resetting both outputs, but without waiting.
    EXPECT_EQ(ReadFileWithRetry((dir_ / "empty.bin").string().c_str(), &buffer, &length), nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ReadFileWithRetry(nullptr, &buffer, &length), nullptr);
    EXPECT_EQ(sim_.SleptMs(), 0u);  // neither is retried
}

TEST_F(FileUtilTest, WriteFileAtModes) {
    // Mode -1 updates in place and creates a missing file, 1 creates or empties the file, and any
    // other mode (0, 7) appends and ignores the offset. Origin 2 counts from the end: -1 from
    // "abcdef" lands on 'f', giving "abcdeXY".
    const struct {
        const char* name;
        const char* before;  // nullptr: no file
        int mode;
        std::int32_t offset;
        int origin;
        std::string after;
    } cases[] = {
        {"append ignores the seek", "abcdef", 0, 0, 0, "abcdefXY"},
        {"other modes append too", "abc", 7, 1, 0, "abcXY"},
        {"update in place keeps the rest", "abcdef", -1, 2, 0, "abXYef"},
        {"update from the end", "abcdef", -1, -1, 2, "abcdeXY"},
        {"update creates a missing file", nullptr, -1, 0, 0, "XY"},
        {"create empties an existing file", "abcdef", 1, 0, 0, "XY"},
        {"create past the start leaves zeros", nullptr, 1, 3, 0, std::string("\0\0\0XY", 5)},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / "target.bin";
        // Removed on each pass so every case starts from its own before state.
        fs::remove(path);
        if (c.before != nullptr) WriteAll(path, c.before);
        EXPECT_EQ(WriteFileAt(path.string().c_str(), "XY", 2, c.offset, c.origin, c.mode), 0) << c.name;
        EXPECT_EQ(ReadAll(path), c.after) << c.name;
    }
    // The result is 1 when the file cannot be opened, whether the directory is missing or the path
    // is null.
    EXPECT_EQ(WriteFileAt((dir_ / "no" / "such" / "dir.bin").string().c_str(), "XY", 2, 0, 0, 1), 1);
    EXPECT_EQ(WriteFileAt(nullptr, "XY", 2, 0, 0, 1), 1);
    // A seek before the start of the file is reported, not passed off as a write.
    EXPECT_EQ(WriteFileAt((dir_ / "seek.bin").string().c_str(), "XY", 2, -5, 0, -1), 2);
}

// Paths are UTF-8 on every system; on Windows a name outside the ANSI code page must still open.
TEST_F(FileUtilTest, PathsAreUtf8) {
    const std::u8string folderName = u8"caf\u00e9 \u65e5\u672c \u0416";
    const fs::path folder = dir_ / fs::path(folderName);
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path file = folder / fs::path(u8"\u00fcber.vic");
    const std::u8string u8Path = file.u8string();
    // Copies the UTF-8 bytes unchanged into a narrow string, the form both functions take.
    const std::string path(u8Path.begin(), u8Path.end());

    EXPECT_EQ(WriteFileAt(path.c_str(), "abc", 3, 0, 0, 1), 0);
    // Mode 0 appends to the file that mode 1 just created.
    EXPECT_EQ(WriteFileAt(path.c_str(), "XY", 2, 0, 0, 0), 0);
    EXPECT_EQ(ReadAll(file), "abcXY");  // the file carries the name as given, not a mangled one

    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    ASSERT_NE(ReadFileWithRetry(path.c_str(), &buffer, &length), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "abcXY");
    EXPECT_EQ(sim_.SleptMs(), 0u);
    delete[] buffer;
}

TEST_F(FileUtilTest, DebugLogAppendsTimeStampedLines) {
    // TZ is copied into a string because a later setenv may invalidate the pointer getenv
    // returned.
    const char* savedTz = std::getenv("TZ");
    const std::string tz = savedTz ? savedTz : "";
    // UTC0 makes the virtual clock's time print the same wherever the test runs.
    SetTimeZone("UTC0");
    const fs::path cwd = fs::current_path();
    // Debug_Log.txt goes to the working directory, so the test moves into the temporary one.
    fs::current_path(dir_);

    const std::string out = CaptureStdout([] {
        // The percent sign in the argument must come out as text and not be read as a format.
        WriteDebugLog(0, "Looking for: %s\n", "100%s_done.vic");
        WriteDebugLog(0, "second %d\n", 2);
    });
    // Each entry ends with the message's own newline plus one added by the log.
    const std::string expected =
        "[Thu 01/01/2026 00:00:00] - Looking for: 100%s_done.vic\n\n"
        "[Thu 01/01/2026 00:00:00] - second 2\n\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ReadAll(dir_ / "Debug_Log.txt"), expected);

    // Messages are cut to 10,239 characters.
    fs::remove(dir_ / "Debug_Log.txt");
    const std::string huge(20000, 'm');
    CaptureStdout([&] { WriteDebugLog(0, "%s", huge.c_str()); });
    // The cut message still gets the one added newline.
    EXPECT_EQ(ReadAll(dir_ / "Debug_Log.txt"), "[Thu 01/01/2026 00:00:00] - " + std::string(10239, 'm') + "\n");

    // Working directory and TZ are restored last; null removes TZ where it was unset before the
    // test.
    fs::current_path(cwd);
    SetTimeZone(savedTz != nullptr ? tz.c_str() : nullptr);
}

}  // namespace

#include "fileutil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace {

// Zero bytes that follow the data of every whole-file read, so that a reader may look a
// little beyond a short file without leaving the buffer.
constexpr std::uint32_t kReadSlack = 4096;
// How long a file that cannot be opened is waited for, in seconds.
constexpr double kOpenRetrySeconds = 60.0;

constexpr std::size_t kLogMessageSize = 10240;
constexpr std::size_t kLogLineSize = 10496;
constexpr const char* kDebugLogName = "Debug_Log.txt";

std::FILE* OpenForMode(const char* path, int mode) {
    if (mode == -1) {
        std::FILE* f = kvplat::OpenFile(path, "r+b");
        return f != nullptr ? f : kvplat::OpenFile(path, "w+b");
    }
    return kvplat::OpenFile(path, mode == 1 ? "w+b" : "a+b");
}

int SeekOrigin(int origin) {
    switch (origin) {
        case 1: return SEEK_CUR;
        case 2: return SEEK_END;
        default: return SEEK_SET;
    }
}

}  // namespace

std::uint8_t* ReadFileWithRetry(const char* path, std::uint8_t** buffer, std::uint32_t* length) {
    *length = 0;
    *buffer = nullptr;
    if (path == nullptr) return nullptr;

    kvplat::Platform& platform = kvplat::Current();
    const std::int64_t start = platform.Time();
    std::FILE* file = nullptr;
    for (;;) {
        file = kvplat::OpenFile(path, "rb");
        const double waited = static_cast<double>(platform.Time() - start);
        if (file != nullptr) break;
        if (waited > kOpenRetrySeconds) return nullptr;
        std::printf("Could not open the file <%s>....Retrying in 1 second...(Wait:%f)\n", path, waited);
        std::fflush(stdout);
        platform.Sleep(1000);
    }

    // The size must leave room for the slack in a 32-bit count.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || static_cast<unsigned long>(size) > std::numeric_limits<std::uint32_t>::max() - kReadSlack ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }

    const std::size_t capacity = static_cast<std::size_t>(size) + kReadSlack;
    std::uint8_t* data = new (std::nothrow) std::uint8_t[capacity];
    if (data == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    const std::size_t count = std::fread(data, 1, capacity, file);
    std::fclose(file);
    std::memset(data + count, 0, capacity - count);  // the bytes after the data are zero
    if (count == 0) {
        delete[] data;
        return nullptr;
    }
    *length = static_cast<std::uint32_t>(count);
    *buffer = data;
    return data;
}

int WriteFileAt(const char* path, const void* buffer, std::uint32_t length, std::int32_t offset, int origin,
                int mode) {
    if (path == nullptr) return 1;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 4 && file == nullptr; ++attempt) file = OpenForMode(path, mode);
    if (file == nullptr) return 1;

    bool ok = std::fseek(file, offset, SeekOrigin(origin)) == 0;
    if (ok && length > 0) ok = buffer != nullptr && std::fwrite(buffer, 1, length, file) == length;
    // A full disk often shows only when the buffered bytes are written out. They are flushed
    // before the close, whose result does not tell that failure on every C runtime.
    if (std::fflush(file) != 0) ok = false;
    if (std::fclose(file) != 0) ok = false;
    return ok ? 0 : 2;
}

void WriteDebugLog(int mode, const char* format, ...) {
    std::unique_ptr<char[]> message(new char[kLogMessageSize]());
    std::unique_ptr<char[]> line(new char[kLogLineSize]());

    const std::time_t now = static_cast<std::time_t>(kvplat::Current().Time());
    std::tm local{};
    char stamp[256] = {};
#ifdef _WIN32
    const bool haveLocal = localtime_s(&local, &now) == 0;
#else
    const bool haveLocal = localtime_r(&now, &local) != nullptr;
#endif
    if (haveLocal) std::strftime(stamp, sizeof stamp, "%a %m/%d/%Y %H:%M:%S", &local);

    va_list args;
    va_start(args, format);
    std::vsnprintf(message.get(), kLogMessageSize, format, args);
    va_end(args);
    std::snprintf(line.get(), kLogLineSize, "[%s] - %s\n", stamp, message.get());

    const std::size_t lineLength = std::strlen(line.get());
    WriteFileAt(kDebugLogName, line.get(), static_cast<std::uint32_t>(lineLength), 0, 2, mode);
    std::fputs(line.get(), stdout);
}

const char* FileNameInPath(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

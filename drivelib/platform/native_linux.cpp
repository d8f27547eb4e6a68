// Native backend for Linux. Raw disk access through the kernel is not built yet: every
// device open fails with ERROR_FILE_NOT_FOUND, so discovery finds no drive, and the
// rights check is skipped as on a Windows version before 6.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/platform.h"

namespace kvplat {
namespace {

thread_local std::uint32_t t_lastError = 0;

class LinuxFallback final : public Platform {
public:
    Handle CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        t_lastError = kErrorFileNotFound;
        return kInvalidHandle;
    }
    bool DeviceIoControl(Handle, std::uint32_t, void*, std::uint32_t, void*, std::uint32_t,
                         std::uint32_t*) override {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    std::uint32_t GetLastError() override { return t_lastError; }
    bool CancelIo(Handle) override {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    bool CloseHandle(Handle) override {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    std::uint32_t SetErrorMode(std::uint32_t mode) override { return mode_.exchange(mode); }
    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::int64_t Time() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    bool GetVersionExA(OsVersionInfo* info) override {
        // Report a version before 6: the rights check does not apply here.
        std::memset(info, 0, sizeof *info);
        info->dwOSVersionInfoSize = sizeof *info;
        info->dwMajorVersion = 5;
        info->dwMinorVersion = 1;
        return true;
    }

private:
    std::atomic<std::uint32_t> mode_{0};
};

}  // namespace

Platform& Native() {
    static LinuxFallback* const native = new LinuxFallback;  // never destroyed: threads may outlive exit()
    return *native;
}

std::FILE* OpenFile(const char* utf8Path, const char* mode) {
    return std::fopen(utf8Path, mode);
}

}  // namespace kvplat

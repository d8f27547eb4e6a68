// The Windows backend itself, as far as the machine running the tests can show it (under
// Wine: no raw disks, a token of an administrator).
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "ata.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "rights.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override { previous_ = kvplat::Install(&kvplat::Native()); }
    void TearDown() override { kvplat::Install(previous_); }

private:
    kvplat::Platform* previous_ = nullptr;
};

const char kMissingDisk[] = "\\\\.\\PHYSICALDRIVE31";

TEST_F(Win32Test, MissingDiskDoesNotOpen) {
    kvplat::Platform& p = kvplat::Native();
    const kvplat::Handle h =
        p.CreateFileA(kMissingDisk, kvplat::kGenericRead | kvplat::kGenericWrite,
                      kvplat::kFileShareRead | kvplat::kFileShareWrite, kvplat::kOpenExisting,
                      kvplat::kFileFlagNoBuffering);
    EXPECT_EQ(h, kvplat::kInvalidHandle);
    EXPECT_EQ(p.GetLastError(), kvplat::kErrorFileNotFound);
}

TEST_F(Win32Test, SendToMissingDiskReportsDeviceNotPresent) {
    KV_SATA sata(kMissingDisk);
    KV_AtaCommand command;
    std::memset(&command, 0, sizeof command);
    command.Method = 1;
    command.Protocol = 3;
    command.Flags = kKvAtaFlagDataIn;
    command.Command = 0xEC;
    command.TimeoutMs = 5000;
    command.BufferSize = 512;
    command.Buffer = command.InternalData;
    EXPECT_EQ(Send_ATA_Command(&command, &sata), 0x100001u);
    EXPECT_EQ(command.ResultCode, 0x100001u);
}

TEST_F(Win32Test, RightsCheckRunsOnTheRealToken) {
    // Ask the three queries first: a filtered administrator would be relaunched, and a
    // test must not start another copy of itself.
    kvplat::OsVersionInfo version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(kvplat::Native().GetVersionExA(&version));

    bool queriesThrew = false;
    std::int32_t inGroup = 0, runAs = 0, elevated = 0;
    try {
        inGroup = IsUserInAdminGroup();
        runAs = IsRunAsAdmin();
        elevated = IsProcessElevated();
    } catch (std::uint32_t) {
        queriesThrew = true;
    }
    if (version.dwMajorVersion >= 6 && !queriesThrew && !elevated && !runAs && inGroup) {
        GTEST_SKIP() << "a filtered administrator: the check would start the tests again";
    }

    ::testing::internal::CaptureStdout();
    const std::int32_t result = CheckElevation();
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_GE(result, 1);
    EXPECT_LE(result, 6);
    if (version.dwMajorVersion < 6) {
        EXPECT_EQ(result, 5);
        EXPECT_EQ(printed, "");
    } else if (queriesThrew) {
        EXPECT_EQ(result, 6);
        EXPECT_EQ(printed, "");
    } else {
        char line[128];
        std::snprintf(line, sizeof line, "fIsElevated: %d, fIsRunAsAdmin %d, IsUserInAdminGroup %d\n", elevated,
                      runAs, inGroup);
        EXPECT_EQ(printed, line);
        EXPECT_EQ(result, (elevated || runAs) ? 1 : 2);
    }
}

// A program file that a process may still be running from: removed once it can be, that is once
// the process has ended, waiting a while for that.
struct RemovedOnceEnded {
    fs::path file;
    ~RemovedOnceEnded() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code busy;
            fs::remove(file, busy);
            if (!busy) return;
            ::Sleep(100);
        }
    }
};

fs::path OwnFolder() {
    std::wstring self(kvplat::kMaxLongPath, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path();
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The relaunch of the rights check started from a folder named "Marké Ψ": the probe program
// (tests/relaunch_probe), copied there, runs RelaunchElevated on the Windows backend, and the
// copy must start once more. No single-byte code page holds both é and Ψ, and Wine's ANSI code
// page in the test run (1252) has no Ψ: through the ANSI calls the path comes back with "?" in
// its place and names no file. Wine carries out "runas" as a plain start.
TEST(Win32Relaunch, StartsTheProgramAgainFromAFolderOutsideTheCodePage) {
    const fs::path probe = OwnFolder() / "relaunch_probe.exe";
    ASSERT_TRUE(fs::exists(probe)) << "not built beside the tests: " << probe.string();
    const kvtest::TempDir scratch("kv_relaunch");
    const fs::path folder = scratch.path() / fs::path(u8"Marké Ψ");
    ASSERT_TRUE(fs::create_directories(folder));
    const fs::path copy = folder / "KVFlash.exe";
    // The relaunched copy is not waited for by the one that started it: its file goes once it has ended,
    // before the folder goes.
    const RemovedOnceEnded removal{copy};
    fs::copy_file(probe, copy);

    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    std::wstring commandLine = L"\"" + copy.wstring() + L"\"";
    ASSERT_TRUE(::CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process))
        << "error " << ::GetLastError();
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the first start did not end within 30 s";
    ASSERT_EQ(exitCode, 3u) << "the first start wrote: " << ReadAll(folder / "first");

    // The relaunched copy is a real process, not waited for by the one that started it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder / "second") && std::chrono::steady_clock::now() < deadline) ::Sleep(100);
    EXPECT_TRUE(fs::exists(folder / "second")) << "the relaunched copy did not start within 30 s";
}

TEST(Win32Crypto, Crc32) {
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(kvcrypto::Crc32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(kvcrypto::Crc32(kvcrypto::Crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    EXPECT_EQ(kvcrypto::Crc32(0, digits, 0), 0u);
}

TEST(Win32Crypto, Aes128CbcDecrypt) {
    // Two blocks of the published CBC-AES128 example.
    const std::uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                  0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    const std::uint8_t iv[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    std::uint8_t data[32] = {0x76, 0x49, 0xab, 0xac, 0x81, 0x19, 0xb2, 0x46, 0xce, 0xe9, 0x8e,
                             0x9b, 0x12, 0xe9, 0x19, 0x7d, 0x50, 0x86, 0xcb, 0x9b, 0x50, 0x72,
                             0x19, 0xee, 0x95, 0xdb, 0x11, 0x3a, 0x91, 0x76, 0x78, 0xb2};
    const std::uint8_t plain[32] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d, 0x7e,
                                    0x11, 0x73, 0x93, 0x17, 0x2a, 0xae, 0x2d, 0x8a, 0x57, 0x1e, 0x03,
                                    0xac, 0x9c, 0x9e, 0xb7, 0x6f, 0xac, 0x45, 0xaf, 0x8e, 0x51};
    ASSERT_TRUE(kvcrypto::Aes128CbcDecrypt(key, iv, data, sizeof data));
    EXPECT_EQ(0, std::memcmp(data, plain, sizeof plain));

    std::uint8_t odd[17] = {};
    EXPECT_FALSE(kvcrypto::Aes128CbcDecrypt(key, iv, odd, sizeof odd));
    EXPECT_TRUE(kvcrypto::Aes128CbcDecrypt(key, iv, odd, 0));
}

}  // namespace

#endif  // _WIN32

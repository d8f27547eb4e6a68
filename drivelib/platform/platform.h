// The platform layer: the one place where the drive library meets the operating system.
//
// The library is written against the Windows calls it needs (open a raw disk, send an
// ATA pass-through request, read the last error, sleep, ...). This interface offers
// exactly those operations with their Windows meanings, and each backend fills it in:
//   win32      the real Windows calls (built only for Windows),
//   simulated  the simulated drive bay (sim/), used by tests and the demo,
//   native     the Linux fallback: no raw disk access yet, every open fails with 2.
// Nothing else in the library calls the OS for these things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kvplat {

// A device handle as CreateFileA returns it; kInvalidHandle is INVALID_HANDLE_VALUE.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// Windows values used by the callers of this layer.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 0x00000001u;
inline constexpr std::uint32_t kFileShareWrite = 0x00000002u;
inline constexpr std::uint32_t kOpenExisting = 3u;
inline constexpr std::uint32_t kFileFlagNoBuffering = 0x20000000u;
inline constexpr std::uint32_t kSemFailCriticalErrors = 0x0001u;

inline constexpr std::uint32_t kIoctlAtaPassThrough = 0x0004D02Cu;
inline constexpr std::uint32_t kIoctlAtaPassThroughDirect = 0x0004D030u;

// Windows error codes that the layer's backends report.
inline constexpr std::uint32_t kErrorFileNotFound = 2u;
inline constexpr std::uint32_t kErrorAccessDenied = 5u;
inline constexpr std::uint32_t kErrorInvalidHandle = 6u;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8u;
inline constexpr std::uint32_t kErrorNotReady = 21u;
inline constexpr std::uint32_t kErrorCrc = 23u;
inline constexpr std::uint32_t kErrorGenFailure = 31u;
inline constexpr std::uint32_t kErrorInvalidParameter = 87u;
inline constexpr std::uint32_t kErrorIoDevice = 1117u;
inline constexpr std::uint32_t kErrorNoSuchDevice = 433u;

// ATA pass-through AtaFlags bits.
inline constexpr std::uint16_t kAtaFlagsDrdyRequired = 0x01;
inline constexpr std::uint16_t kAtaFlagsDataIn = 0x02;
inline constexpr std::uint16_t kAtaFlagsDataOut = 0x04;
inline constexpr std::uint16_t kAtaFlagsUseDma = 0x10;

// Header of an ATA pass-through request, laid out as the 64-bit form of the platform's
// ATA_PASS_THROUGH_EX: 48 bytes, the data follow at DataBufferOffset. In the direct form
// (IOCTL_ATA_PASS_THROUGH_DIRECT) the field at offset 24 holds the data's address.
struct AtaPassThroughEx {
    std::uint16_t Length;
    std::uint16_t AtaFlags;
    std::uint8_t PathId;
    std::uint8_t TargetId;
    std::uint8_t Lun;
    std::uint8_t ReservedAsUchar;
    std::uint32_t DataTransferLength;
    std::uint32_t TimeOutValue;
    std::uint32_t ReservedAsUlong;
    std::uint64_t DataBufferOffset;
    std::uint8_t PreviousTaskFile[8];
    std::uint8_t CurrentTaskFile[8];
};
static_assert(sizeof(AtaPassThroughEx) == 48);
static_assert(offsetof(AtaPassThroughEx, Length) == 0);
static_assert(offsetof(AtaPassThroughEx, AtaFlags) == 2);
static_assert(offsetof(AtaPassThroughEx, PathId) == 4);
static_assert(offsetof(AtaPassThroughEx, TargetId) == 5);
static_assert(offsetof(AtaPassThroughEx, Lun) == 6);
static_assert(offsetof(AtaPassThroughEx, ReservedAsUchar) == 7);
static_assert(offsetof(AtaPassThroughEx, DataTransferLength) == 8);
static_assert(offsetof(AtaPassThroughEx, TimeOutValue) == 12);
static_assert(offsetof(AtaPassThroughEx, ReservedAsUlong) == 16);
static_assert(offsetof(AtaPassThroughEx, DataBufferOffset) == 24);
static_assert(offsetof(AtaPassThroughEx, PreviousTaskFile) == 32);
static_assert(offsetof(AtaPassThroughEx, CurrentTaskFile) == 40);

// Size of the request header; the data of a request follow it.
inline constexpr std::uint32_t kAtaHeaderSize = sizeof(AtaPassThroughEx);

// ---- Rights check (start-up) --------------------------------------------------------
// OSVERSIONINFOA: 148 bytes.
struct OsVersionInfo {
    std::uint32_t dwOSVersionInfoSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OsVersionInfo) == 148);

// The current process as GetCurrentProcess() names it (a pseudo-handle).
inline constexpr Handle kCurrentProcess = -1;

// Token access rights, information classes, elevation types and impersonation level.
inline constexpr std::uint32_t kTokenDuplicate = 0x0002u;
inline constexpr std::uint32_t kTokenQuery = 0x0008u;
inline constexpr std::uint32_t kTokenElevationType = 18u;
inline constexpr std::uint32_t kTokenLinkedToken = 19u;
inline constexpr std::uint32_t kTokenElevation = 20u;
inline constexpr std::uint32_t kTokenElevationTypeDefault = 1u;
inline constexpr std::uint32_t kTokenElevationTypeFull = 2u;
inline constexpr std::uint32_t kTokenElevationTypeLimited = 3u;
inline constexpr std::uint32_t kSecurityIdentification = 1u;

// Security identifiers of the built-in Administrators group.
inline constexpr std::uint32_t kWinBuiltinAdministratorsSid = 26u;
inline constexpr std::uint32_t kSecurityMaxSidSize = 68u;
inline constexpr std::uint32_t kSecurityBuiltinDomainRid = 32u;
inline constexpr std::uint32_t kDomainAliasRidAdmins = 544u;

// The executable's path, in characters of the wide calls: the longest path they take (32,767
// characters) and its terminator. Window show state.
inline constexpr std::uint32_t kMaxLongPath = 32768u;
inline constexpr std::int32_t kSwShowNormal = 1;

// Error codes of the rights calls.
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122u;
inline constexpr std::uint32_t kErrorCancelled = 1223u;

// SID_IDENTIFIER_AUTHORITY.
struct SidIdentifierAuthority {
    std::uint8_t Value[6];
};
static_assert(sizeof(SidIdentifierAuthority) == 6);

// SHELLEXECUTEINFOW, in the layout of the build's pointer size (112 bytes for 64-bit). Its texts
// are wide: UTF-16 on Windows, where wchar_t is the system's WCHAR.
struct ShellExecuteInfoW {
    std::uint32_t cbSize;
    std::uint32_t fMask;
    Handle hwnd;
    const wchar_t* lpVerb;
    const wchar_t* lpFile;
    const wchar_t* lpParameters;
    const wchar_t* lpDirectory;
    std::int32_t nShow;
    Handle hInstApp;
    void* lpIDList;
    const wchar_t* lpClass;
    Handle hkeyClass;
    std::uint32_t dwHotKey;
    Handle hIconOrMonitor;
    Handle hProcess;
};
static_assert(sizeof(void*) != 8 || sizeof(ShellExecuteInfoW) == 112);

// ---- Messages to the user -----------------------------------------------------------
// MessageBoxA buttons and icon.
inline constexpr std::uint32_t kMbOk = 0x00000000u;
inline constexpr std::uint32_t kMbIconError = 0x00000010u;

class Platform {
public:
    virtual ~Platform() = default;

    // ---- Raw disk access -------------------------------------------------------------
    // CreateFileA without security attributes and template; kInvalidHandle on failure
    // (the reason is then in GetLastError()).
    virtual Handle CreateFileA(const char* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                               std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) = 0;
    // DeviceIoControl without an overlapped structure. Returns false on failure (reason in
    // GetLastError()). inBuffer and outBuffer may be the same block.
    virtual bool DeviceIoControl(Handle device, std::uint32_t ioControlCode, void* inBuffer,
                                 std::uint32_t inBufferSize, void* outBuffer, std::uint32_t outBufferSize,
                                 std::uint32_t* bytesReturned) = 0;
    // The calling thread's last error code.
    virtual std::uint32_t GetLastError() = 0;
    virtual bool CancelIo(Handle device) = 0;
    virtual bool CloseHandle(Handle device) = 0;
    // Returns the previous mode.
    virtual std::uint32_t SetErrorMode(std::uint32_t mode) = 0;

    // ---- Time --------------------------------------------------------------------------
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Calendar time in whole seconds, like time().
    virtual std::int64_t Time() = 0;

    // ---- Rights check --------------------------------------------------------------------
    // GetVersionExA on a record whose dwOSVersionInfoSize is set. A backend without the
    // rights queries answers like a Windows version before 6, so that no check is made.
    virtual bool GetVersionExA(OsVersionInfo* info) = 0;

    // The calls below fail by returning false (null, 0) and leave their reason in
    // GetLastError(), as on Windows. Their default implementations, for backends that
    // answer GetVersionExA below 6 and so are never asked, fail without a reason.
    //
    // OpenProcessToken; `process` is kCurrentProcess.
    virtual bool OpenProcessToken(Handle process, std::uint32_t desiredAccess, Handle* token);
    // GetTokenInformation into a buffer of `length` bytes.
    virtual bool GetTokenInformation(Handle token, std::uint32_t infoClass, void* info, std::uint32_t length,
                                     std::uint32_t* returnLength);
    // DuplicateToken: an impersonation token of the given level.
    virtual bool DuplicateToken(Handle token, std::uint32_t impersonationLevel, Handle* duplicate);
    // CloseHandle on a token handle obtained above. Kept apart from the device CloseHandle
    // so that a backend can tell token handles from device handles.
    virtual bool CloseTokenHandle(Handle token);
    // CreateWellKnownSid into `sid`; `sidSize` is in bytes, in and out.
    virtual bool CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid,
                                    std::uint32_t* sidSize);
    // AllocateAndInitializeSid; the SID is released with FreeSid.
    virtual bool AllocateAndInitializeSid(const SidIdentifierAuthority* authority, std::uint8_t subAuthorityCount,
                                          std::uint32_t subAuthority0, std::uint32_t subAuthority1,
                                          std::uint32_t subAuthority2, std::uint32_t subAuthority3,
                                          std::uint32_t subAuthority4, std::uint32_t subAuthority5,
                                          std::uint32_t subAuthority6, std::uint32_t subAuthority7, void** sid);
    // FreeSid: null on success, else the SID.
    virtual void* FreeSid(void* sid);
    // CheckTokenMembership; token 0 is the calling thread's own token.
    virtual bool CheckTokenMembership(Handle token, const void* sid, std::int32_t* isMember);
    // GetModuleFileNameW: `size` and the result count wide characters; the number copied, 0
    // on failure, `size` when the path was cut to fit. The wide call, because the ANSI one
    // puts "?" in place of every character outside the system's code page.
    virtual std::uint32_t GetModuleFileNameW(Handle module, wchar_t* fileName, std::uint32_t size);
    // GetActiveWindow: 0 when the thread has none.
    virtual Handle GetActiveWindow();
    // ShellExecuteExW.
    virtual bool ShellExecuteExW(ShellExecuteInfoW* info);

    // ---- Messages to the user ----------------------------------------------------------
    // MessageBoxA: a modal box with this text and caption, the buttons and icon of `type`,
    // owned by `window` (0: none). Returns the button pressed, 0 when no box was shown. The
    // default, for backends that show nothing to the user, shows nothing and returns 0.
    virtual std::int32_t MessageBoxA(Handle window, const char* text, const char* caption, std::uint32_t type);
};

// The platform the library uses now. The first call chooses it from the environment:
// KV_SIMULATED_DRIVES names a bay description file or holds "demo" for the built-in demo
// bay; otherwise the native backend of the build.
//
// The platforms made here (the chosen bay and each build's native backend) are created once
// and never destroyed: exit() runs the static destructors while other threads go on, and a
// worker thread may still be inside one of their calls, a one-second Sleep for instance.
Platform& Current();

// The choice that Current() makes, with the value of KV_SIMULATED_DRIVES (null when it is not
// set) and the build's native backend: the simulated bay that the value names, or `native`
// when the value is null or empty. A value that names no bay that can be made ends the
// process with 2, the reason on standard error and, through native.MessageBoxA, in a box:
// a Windows program with a window has no console, so its user would see nothing otherwise.
Platform* ChooseAtStartup(const char* simulatedDrives, Platform& native);

// Installs a platform (tests, the demo). Returns the one that was installed before; the
// caller keeps the new one alive while it is installed.
Platform* Install(Platform* platform);

// The native backend of this build (win32 on Windows, the Linux fallback elsewhere); never
// destroyed.
Platform& Native();

// fopen for a path given in UTF-8, whatever the system's code page: Windows reads the narrow
// path of fopen in the ANSI code page, so there the path goes through the wide API. Null when
// the file cannot be opened or the path is not valid UTF-8.
std::FILE* OpenFile(const char* utf8Path, const char* mode);

}  // namespace kvplat

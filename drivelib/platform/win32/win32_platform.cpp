// Windows backend of the platform layer: each operation is the Windows call of the same
// name, with the arguments the library passes. Our own records (the pass-through header,
// the version record, the shell-execute record) are checked at compile time against the
// SDK's, so that the library's layout is the one the system reads.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "platform/platform.h"

namespace kvplat {
namespace {

// ---- The pass-through request block and its codes ----------------------------------------
#define KV_SAME_FIELD(ours, sdk, field) \
    static_assert(offsetof(ours, field) == offsetof(sdk, field) && sizeof(ours::field) == sizeof(sdk::field), \
                  #field)

// Equal sizes, together with equal offset and size for every field below, let the library's header
// be handed to DeviceIoControl as the record the system reads.
static_assert(sizeof(AtaPassThroughEx) == sizeof(ATA_PASS_THROUGH_EX));
// KV_SAME_FIELD compares both offset and size of one field. The field's name is the assertion
// text, so a failing build names the field that moved.
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, Length);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, AtaFlags);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, PathId);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, TargetId);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, Lun);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, ReservedAsUchar);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, DataTransferLength);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, TimeOutValue);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, ReservedAsUlong);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, DataBufferOffset);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, PreviousTaskFile);
KV_SAME_FIELD(AtaPassThroughEx, ATA_PASS_THROUGH_EX, CurrentTaskFile);
// In the direct form the same place holds the data's address.
static_assert(sizeof(ATA_PASS_THROUGH_DIRECT) == sizeof(ATA_PASS_THROUGH_EX));
// In the direct form the caller writes the data's address at offset 24, where the buffered form
// keeps the data's offset from the header's start.
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer) == offsetof(AtaPassThroughEx, DataBufferOffset));
// Results are read back from CurrentTaskFile at offset 40 in both forms, so one reading of the
// returned header serves either request.
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile) == offsetof(AtaPassThroughEx, CurrentTaskFile));

// Callers build requests with the library's constants and never with the SDK's, so each value must
// equal the system's.
static_assert(kIoctlAtaPassThrough == IOCTL_ATA_PASS_THROUGH);
static_assert(kIoctlAtaPassThroughDirect == IOCTL_ATA_PASS_THROUGH_DIRECT);
static_assert(kAtaFlagsDrdyRequired == ATA_FLAGS_DRDY_REQUIRED && kAtaFlagsDataIn == ATA_FLAGS_DATA_IN &&
              kAtaFlagsDataOut == ATA_FLAGS_DATA_OUT && kAtaFlagsUseDma == ATA_FLAGS_USE_DMA);

// These are the access, share and open values that callers pass straight through CreateFileA
// below.
static_assert(kGenericRead == GENERIC_READ && kGenericWrite == GENERIC_WRITE);
static_assert(kFileShareRead == FILE_SHARE_READ && kFileShareWrite == FILE_SHARE_WRITE);
static_assert(kOpenExisting == OPEN_EXISTING && kFileFlagNoBuffering == FILE_FLAG_NO_BUFFERING);
static_assert(kSemFailCriticalErrors == SEM_FAILCRITICALERRORS);
// Callers compare GetLastError() against these codes, and this backend returns the system's own
// codes unchanged.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorInvalidHandle == ERROR_INVALID_HANDLE && kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY &&
              kErrorNotReady == ERROR_NOT_READY && kErrorCrc == ERROR_CRC && kErrorGenFailure == ERROR_GEN_FAILURE &&
              kErrorInvalidParameter == ERROR_INVALID_PARAMETER && kErrorIoDevice == ERROR_IO_DEVICE);

// ---- The rights records and codes ----------------------------------------------------------
static_assert(sizeof(OsVersionInfo) == sizeof(OSVERSIONINFOA));
// These checks make the cast in GetVersionExA below valid.
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, dwOSVersionInfoSize);
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, dwMajorVersion);
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, dwMinorVersion);
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, dwBuildNumber);
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, dwPlatformId);
KV_SAME_FIELD(OsVersionInfo, OSVERSIONINFOA, szCSDVersion);

// The authority is copied byte by byte in AllocateAndInitializeSid, so only its size has to match.
static_assert(sizeof(SidIdentifierAuthority) == sizeof(SID_IDENTIFIER_AUTHORITY));

// The wide texts are the SDK's WCHAR strings.
static_assert(sizeof(wchar_t) == sizeof(WCHAR) && std::is_same_v<LPCWSTR, const wchar_t*>);
// hIconOrMonitor is not compared by name. dwHotKey and hProcess sit at the same places, so the
// member between them spans the same bytes.
static_assert(sizeof(ShellExecuteInfoW) == sizeof(SHELLEXECUTEINFOW));
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, cbSize);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, fMask);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, hwnd);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpVerb);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpFile);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpParameters);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpDirectory);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, nShow);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, hInstApp);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpIDList);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, lpClass);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, hkeyClass);
KV_SAME_FIELD(ShellExecuteInfoW, SHELLEXECUTEINFOW, dwHotKey);
static_assert(offsetof(ShellExecuteInfoW, hProcess) == offsetof(SHELLEXECUTEINFOW, hProcess));

// The token rights, information classes and elevation types reach the system as plain numbers
// through the casts in the token calls.
static_assert(kTokenQuery == TOKEN_QUERY && kTokenDuplicate == TOKEN_DUPLICATE);
static_assert(kTokenElevationType == TokenElevationType && kTokenLinkedToken == TokenLinkedToken &&
              kTokenElevation == TokenElevation);
static_assert(kTokenElevationTypeDefault == TokenElevationTypeDefault &&
              kTokenElevationTypeFull == TokenElevationTypeFull &&
              kTokenElevationTypeLimited == TokenElevationTypeLimited);
static_assert(kSecurityIdentification == SecurityIdentification);
static_assert(kWinBuiltinAdministratorsSid == WinBuiltinAdministratorsSid);
static_assert(kSecurityMaxSidSize == SECURITY_MAX_SID_SIZE);
static_assert(kSecurityBuiltinDomainRid == SECURITY_BUILTIN_DOMAIN_RID &&
              kDomainAliasRidAdmins == DOMAIN_ALIAS_RID_ADMINS);
static_assert(kSwShowNormal == SW_SHOWNORMAL);
static_assert(kErrorInsufficientBuffer == ERROR_INSUFFICIENT_BUFFER && kErrorCancelled == ERROR_CANCELLED);
// TOKEN_ELEVATION is four bytes and TOKEN_LINKED_TOKEN holds one handle. So a caller may pass a
// uint32_t or a Handle as the GetTokenInformation buffer.
static_assert(sizeof(TOKEN_ELEVATION) == sizeof(std::uint32_t) && sizeof(TOKEN_LINKED_TOKEN) == sizeof(Handle));
// isMember and the SID sizes are copied between BOOL/DWORD and the library's integer types without
// change of width.
static_assert(sizeof(BOOL) == sizeof(std::int32_t) && sizeof(DWORD) == sizeof(std::uint32_t));

// ---- The message box's codes ---------------------------------------------------------------
static_assert(kMbOk == MB_OK && kMbIconError == MB_ICONERROR);

#undef KV_SAME_FIELD

// Handle is intptr_t, as wide as a pointer, so the value survives the round trip. kCurrentProcess
// (-1) becomes the pointer value -1, the process pseudo-handle.
HANDLE ToWin(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle FromWin(HANDLE h) { return reinterpret_cast<Handle>(h); }

// Has no state of its own. Every override forwards to the system call of the same name and adds no
// further system call. The thread's last error is therefore the one that call left.
class Win32Platform final : public Platform {
public:
    Handle CreateFileA(const char* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
        // No security attributes and no template file, as the interface promises.
        HANDLE h = ::CreateFileA(path, desiredAccess, shareMode, nullptr, creationDisposition, flagsAndAttributes,
                                 nullptr);
        // The failure value is mapped to kInvalidHandle explicitly rather than through FromWin.
        return h == INVALID_HANDLE_VALUE ? kInvalidHandle : FromWin(h);
    }
    bool DeviceIoControl(Handle device, std::uint32_t ioControlCode, void* inBuffer, std::uint32_t inBufferSize,
                         void* outBuffer, std::uint32_t outBufferSize, std::uint32_t* bytesReturned) override {
        // The local counter is always passed, so a caller may give null for bytesReturned and
        // still make a synchronous call.
        DWORD returned = 0;
        const BOOL ok = ::DeviceIoControl(ToWin(device), ioControlCode, inBuffer, inBufferSize, outBuffer,
                                          outBufferSize, &returned, nullptr);
        if (bytesReturned != nullptr) *bytesReturned = returned;
        return ok != FALSE;
    }
    std::uint32_t GetLastError() override { return ::GetLastError(); }
    bool CancelIo(Handle device) override { return ::CancelIo(ToWin(device)) != FALSE; }
    bool CloseHandle(Handle device) override { return ::CloseHandle(ToWin(device)) != FALSE; }
    std::uint32_t SetErrorMode(std::uint32_t mode) override { return ::SetErrorMode(mode); }

    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
    std::int64_t Time() override { return static_cast<std::int64_t>(std::time(nullptr)); }

    // The caller sets dwOSVersionInfoSize beforehand. The layout checks above make the record
    // readable as OSVERSIONINFOA.
    bool GetVersionExA(OsVersionInfo* info) override {
        return ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)) != FALSE;
    }
    bool OpenProcessToken(Handle process, std::uint32_t desiredAccess, Handle* token) override {
        HANDLE h = nullptr;
        const BOOL ok = ::OpenProcessToken(ToWin(process), desiredAccess, &h);
        *token = ok ? FromWin(h) : 0;
        return ok != FALSE;
    }
    bool GetTokenInformation(Handle token, std::uint32_t infoClass, void* info, std::uint32_t length,
                             std::uint32_t* returnLength) override {
        DWORD returned = 0;
        const BOOL ok = ::GetTokenInformation(ToWin(token), static_cast<TOKEN_INFORMATION_CLASS>(infoClass), info,
                                              length, &returned);
        *returnLength = returned;
        return ok != FALSE;
    }
    bool DuplicateToken(Handle token, std::uint32_t impersonationLevel, Handle* duplicate) override {
        HANDLE h = nullptr;
        const BOOL ok =
            ::DuplicateToken(ToWin(token), static_cast<SECURITY_IMPERSONATION_LEVEL>(impersonationLevel), &h);
        *duplicate = ok ? FromWin(h) : 0;
        return ok != FALSE;
    }
    // A token handle is closed the same way as a device handle here, yet it keeps its own entry
    // point in the interface.
    bool CloseTokenHandle(Handle token) override { return ::CloseHandle(ToWin(token)) != FALSE; }
    bool CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid,
                            std::uint32_t* sidSize) override {
        // sidSize is in and out: whatever the call writes into the DWORD, including a needed size
        // when the buffer is short, reaches the caller.
        DWORD size = *sidSize;
        const BOOL ok = ::CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(sidType),
                                             const_cast<PSID>(domainSid), sid, &size);
        *sidSize = size;
        return ok != FALSE;
    }
    bool AllocateAndInitializeSid(const SidIdentifierAuthority* authority, std::uint8_t subAuthorityCount,
                                  std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                  std::uint32_t s4, std::uint32_t s5, std::uint32_t s6, std::uint32_t s7,
                                  void** sid) override {
        // The authority is copied into the SDK's record rather than cast from the library's.
        SID_IDENTIFIER_AUTHORITY a;
        std::memcpy(a.Value, authority->Value, sizeof a.Value);
        PSID result = nullptr;
        const BOOL ok = ::AllocateAndInitializeSid(&a, subAuthorityCount, s0, s1, s2, s3, s4, s5, s6, s7, &result);
        *sid = ok ? result : nullptr;
        return ok != FALSE;
    }
    // FreeSid returns null on success, otherwise the SID that was given.
    void* FreeSid(void* sid) override { return ::FreeSid(sid); }
    bool CheckTokenMembership(Handle token, const void* sid, std::int32_t* isMember) override {
        BOOL member = FALSE;
        // Token 0 becomes a null HANDLE, which checks the calling thread's own token.
        const BOOL ok = ::CheckTokenMembership(ToWin(token), const_cast<PSID>(sid), &member);
        *isMember = member;
        return ok != FALSE;
    }
    // Module 0 becomes a null HMODULE, the executable itself. The result counts wide characters
    // and equals size when the path was cut.
    std::uint32_t GetModuleFileNameW(Handle module, wchar_t* fileName, std::uint32_t size) override {
        return ::GetModuleFileNameW(reinterpret_cast<HMODULE>(module), fileName, size);
    }
    // A thread with no active window gets 0.
    Handle GetActiveWindow() override { return FromWin(::GetActiveWindow()); }
    bool ShellExecuteExW(ShellExecuteInfoW* info) override {
        // Same layout (checked above); copied member by member rather than cast.
        SHELLEXECUTEINFOW sei;
        // Zeroing first leaves every member that is not copied below, the output members included,
        // at zero for the call.
        std::memset(&sei, 0, sizeof sei);
        sei.cbSize = info->cbSize;
        sei.fMask = info->fMask;
        sei.hwnd = reinterpret_cast<HWND>(info->hwnd);
        sei.lpVerb = info->lpVerb;
        sei.lpFile = info->lpFile;
        sei.lpParameters = info->lpParameters;
        sei.lpDirectory = info->lpDirectory;
        sei.nShow = info->nShow;
        sei.lpIDList = info->lpIDList;
        sei.lpClass = info->lpClass;
        sei.hkeyClass = reinterpret_cast<HKEY>(info->hkeyClass);
        sei.dwHotKey = info->dwHotKey;
        // The SDK keeps hIcon and hMonitor in one place, so writing hIcon sets whichever of the
        // two the caller meant.
        sei.hIcon = ToWin(info->hIconOrMonitor);
        const BOOL ok = ::ShellExecuteExW(&sei);
        // Only the two output members are copied back. The caller reads hInstApp and hProcess from
        // its own record.
        info->hInstApp = reinterpret_cast<Handle>(sei.hInstApp);
        info->hProcess = FromWin(sei.hProcess);
        return ok != FALSE;
    }
    std::int32_t MessageBoxA(Handle window, const char* text, const char* caption, std::uint32_t type) override {
        // Returns the pressed button's identifier, or 0 when the box could not be shown.
        return ::MessageBoxA(reinterpret_cast<HWND>(window), text, caption, type);
    }
};

}  // namespace

Platform& Native() {
    // Win32Platform holds no state, so this single instance serves all threads. It is made on the
    // first call and never destroyed.
    static Win32Platform* const native = new Win32Platform;  // never destroyed: threads may outlive exit()
    return *native;
}

}  // namespace kvplat

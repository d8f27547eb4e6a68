// Administrator-rights check made at start-up. Each query obtains what it needs, releases
// it on every path, and reports a failing call by throwing that call's Win32 error code
// (a std::uint32_t); CheckElevation turns any such exception into result 6.
#include "rights.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace {

using kvplat::Handle;

// Holds the error of the first failing call of a query; later calls are skipped.
struct FirstFailure {
    bool failed = false;
    std::uint32_t error = 0;

    // Records the failure of a call that returned `ok` == false; returns `ok`.
    bool check(kvplat::Platform& p, bool ok) {
        if (!ok && !failed) {
            failed = true;
            error = p.GetLastError();
        }
        return ok;
    }
    void throwIfFailed() const {
        if (failed) throw static_cast<std::uint32_t>(error);
    }
};

}  // namespace

std::int32_t IsUserInAdminGroup() {
    kvplat::Platform& p = kvplat::Current();
    FirstFailure f;
    Handle processToken = 0;
    Handle tokenToCheck = 0;
    std::int32_t isMember = 0;

    if (f.check(p, p.OpenProcessToken(kvplat::kCurrentProcess, kvplat::kTokenQuery | kvplat::kTokenDuplicate,
                                      &processToken))) {
        kvplat::OsVersionInfo version;
        std::memset(&version, 0, sizeof version);
        version.dwOSVersionInfoSize = sizeof version;
        bool ok = f.check(p, p.GetVersionExA(&version));

        if (ok && version.dwMajorVersion >= 6) {
            // A filtered token hides the Administrators membership; its linked token is
            // the full token of the same logon.
            std::uint32_t elevationType = 0;
            std::uint32_t length = 0;
            ok = f.check(p, p.GetTokenInformation(processToken, kvplat::kTokenElevationType, &elevationType,
                                                  sizeof elevationType, &length));
            if (ok && elevationType == kvplat::kTokenElevationTypeLimited) {
                Handle linked = 0;
                ok = f.check(p, p.GetTokenInformation(processToken, kvplat::kTokenLinkedToken, &linked,
                                                      sizeof linked, &length));
                if (ok) tokenToCheck = linked;
            }
        }
        // A membership test needs an impersonation token.
        if (ok && tokenToCheck == 0) {
            ok = f.check(p, p.DuplicateToken(processToken, kvplat::kSecurityIdentification, &tokenToCheck));
        }
        if (ok) {
            unsigned char adminSid[kvplat::kSecurityMaxSidSize];
            std::uint32_t sidSize = sizeof adminSid;
            ok = f.check(p, p.CreateWellKnownSid(kvplat::kWinBuiltinAdministratorsSid, nullptr, adminSid, &sidSize));
            if (ok) f.check(p, p.CheckTokenMembership(tokenToCheck, adminSid, &isMember));
        }
    }

    if (processToken != 0) p.CloseTokenHandle(processToken);
    if (tokenToCheck != 0) p.CloseTokenHandle(tokenToCheck);
    f.throwIfFailed();
    return isMember;
}

std::int32_t IsRunAsAdmin() {
    kvplat::Platform& p = kvplat::Current();
    FirstFailure f;
    const kvplat::SidIdentifierAuthority ntAuthority = {{0, 0, 0, 0, 0, 5}};
    void* adminSid = nullptr;
    std::int32_t isMember = 0;

    if (f.check(p, p.AllocateAndInitializeSid(&ntAuthority, 2, kvplat::kSecurityBuiltinDomainRid,
                                              kvplat::kDomainAliasRidAdmins, 0, 0, 0, 0, 0, 0, &adminSid))) {
        // Token 0: the caller's own token, filtered or not.
        f.check(p, p.CheckTokenMembership(0, adminSid, &isMember));
    }

    if (adminSid != nullptr) p.FreeSid(adminSid);
    f.throwIfFailed();
    return isMember;
}

std::int32_t IsProcessElevated() {
    kvplat::Platform& p = kvplat::Current();
    FirstFailure f;
    Handle token = 0;
    std::uint32_t isElevated = 0;  // TOKEN_ELEVATION.TokenIsElevated

    if (f.check(p, p.OpenProcessToken(kvplat::kCurrentProcess, kvplat::kTokenQuery, &token))) {
        std::uint32_t length = 0;
        f.check(p, p.GetTokenInformation(token, kvplat::kTokenElevation, &isElevated, sizeof isElevated, &length));
    }

    if (token != 0) p.CloseTokenHandle(token);
    f.throwIfFailed();
    return static_cast<std::int32_t>(isElevated);
}

std::int32_t CheckElevation() {
    kvplat::Platform& p = kvplat::Current();

    kvplat::OsVersionInfo version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!p.GetVersionExA(&version) || version.dwMajorVersion < 6) return 5;

    std::int32_t inAdminGroup = 0;
    std::int32_t runAsAdmin = 0;
    std::int32_t elevated = 0;
    try {
        inAdminGroup = IsUserInAdminGroup();
        runAsAdmin = IsRunAsAdmin();
        elevated = IsProcessElevated();
    } catch (...) {
        return 6;
    }

    std::printf("fIsElevated: %d, fIsRunAsAdmin %d, IsUserInAdminGroup %d\n", elevated, runAsAdmin, inAdminGroup);

    if (elevated) return 1;
    if (runAsAdmin) return 1;
    if (!inAdminGroup) return 2;
    // An administrator behind a filtered token: this executable starts again, elevated.
    return RelaunchElevated();
}

std::int32_t RelaunchElevated() {
    kvplat::Platform& p = kvplat::Current();

    // The path through the wide call, so that a folder named outside the system's code page is
    // found again, in a buffer for the longest path. A path cut to fit would name another file,
    // so it counts as a path that could not be read.
    const std::unique_ptr<wchar_t[]> exePath(new (std::nothrow) wchar_t[kvplat::kMaxLongPath]());
    if (!exePath) return 6;
    const std::uint32_t length = p.GetModuleFileNameW(0, exePath.get(), kvplat::kMaxLongPath);
    if (length == 0 || length >= kvplat::kMaxLongPath) return 6;

    kvplat::ShellExecuteInfoW info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.hwnd = p.GetActiveWindow();
    info.lpVerb = L"runas";
    info.lpFile = exePath.get();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = kvplat::kSwShowNormal;
    return p.ShellExecuteExW(&info) ? 3 : 4;
}

// The simulated answers to the rights queries of the start-up check: which Windows version
// the machine reports, what the process token says, whether the executable's path can be
// read and whether a relaunch through the shell starts. The simulated platform delegates
// its rights calls here; tests set the fields directly or through a bay description's
// "rights" object (see from_json below).
//
// The token calls behave like Windows on the process token of a user with these answers:
// the membership test on the caller's own token answers `runAsAdmin`; on the linked token
// of a filtered token, or on a duplicate of the process token, it answers
// `adminGroupMember`. Handles and SIDs handed out are tracked, so that a test sees any
// that are never released.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/platform.h"

namespace kvsim {

// One relaunch request as ShellExecuteExW received it: its texts copied and turned into UTF-8
// (null = absent).
struct SimRelaunchRequest {
    std::uint32_t cbSize = 0;
    std::uint32_t fMask = 0;
    kvplat::Handle hwnd = 0;
    std::optional<std::string> verb;
    std::optional<std::string> file;
    std::optional<std::string> parameters;
    std::optional<std::string> directory;
    std::int32_t nShow = 0;
};

class SimRights {
public:
    // ---- Answers (defaults: an elevated administrator on Windows 10) ----------------------
    std::uint32_t majorVersion = 10;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 19045;
    std::uint32_t versionError = 0;  // non-zero: GetVersionExA fails with this code

    std::uint32_t elevationType = kvplat::kTokenElevationTypeFull;  // 1 default, 2 full, 3 limited
    bool elevated = true;          // TokenElevation of the process token
    bool runAsAdmin = true;        // membership of the caller's own token
    bool adminGroupMember = true;  // membership of the full (linked) or duplicated token

    // A token or SID call that fails: its name as in the platform interface
    // ("OpenProcessToken", "GetTokenInformation", "DuplicateToken", "CreateWellKnownSid",
    // "AllocateAndInitializeSid", "CheckTokenMembership"), which of its calls (1 = first,
    // 0 = every one) and the error code it leaves. Empty name: none fails.
    std::string failCall;
    std::uint32_t failNth = 0;
    std::uint32_t failError = kvplat::kErrorAccessDenied;

    // The executable's path in UTF-8; GetModuleFileNameW answers it in wide characters (UTF-16
    // where wchar_t has 16 bits, as on Windows; UTF-32 elsewhere).
    std::string moduleFileName = "C:\\Program Files\\KV Flash\\KVFlash.exe";
    std::uint32_t moduleFileNameError = 0;  // non-zero: GetModuleFileNameW fails with this code
    kvplat::Handle activeWindow = 0;
    std::uint32_t relaunchError = 0;  // non-zero: ShellExecuteExW fails with this code

    // ---- What happened -------------------------------------------------------------------
    std::vector<SimRelaunchRequest> relaunches;
    std::map<std::string, int> callCounts;  // calls made, by name
    // Token handles and SIDs handed out and not yet released.
    std::size_t OpenTokenCount() const { return openTokens_.size(); }
    std::size_t LiveSidCount() const { return liveSids_.size(); }
    // Releases of something never handed out, or released twice.
    int badReleases = 0;

    // ---- The calls; each sets `lastError` when it fails -------------------------------------
    bool GetVersionExA(kvplat::OsVersionInfo* info, std::uint32_t& lastError);
    bool OpenProcessToken(kvplat::Handle process, std::uint32_t desiredAccess, kvplat::Handle* token,
                          std::uint32_t& lastError);
    bool GetTokenInformation(kvplat::Handle token, std::uint32_t infoClass, void* info, std::uint32_t length,
                             std::uint32_t* returnLength, std::uint32_t& lastError);
    bool DuplicateToken(kvplat::Handle token, std::uint32_t impersonationLevel, kvplat::Handle* duplicate,
                        std::uint32_t& lastError);
    bool CloseTokenHandle(kvplat::Handle token, std::uint32_t& lastError);
    bool CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid, std::uint32_t* sidSize,
                            std::uint32_t& lastError);
    bool AllocateAndInitializeSid(const kvplat::SidIdentifierAuthority* authority, std::uint8_t count,
                                  const std::uint32_t subAuthorities[8], void** sid, std::uint32_t& lastError);
    void* FreeSid(void* sid);
    bool CheckTokenMembership(kvplat::Handle token, const void* sid, std::int32_t* isMember,
                              std::uint32_t& lastError);
    std::uint32_t GetModuleFileNameW(kvplat::Handle module, wchar_t* fileName, std::uint32_t size,
                                     std::uint32_t& lastError);
    kvplat::Handle GetActiveWindow() { return activeWindow; }
    bool ShellExecuteExW(kvplat::ShellExecuteInfoW* info, std::uint32_t& lastError);

private:
    enum class TokenKind { Process, Linked, Duplicate };
    struct Token {
        TokenKind kind;
        std::uint32_t access;
    };
    bool Fails(const char* call, std::uint32_t& lastError);
    kvplat::Handle NewToken(TokenKind kind, std::uint32_t access);

    std::map<kvplat::Handle, Token> openTokens_;
    kvplat::Handle nextToken_ = 0x7000;
    std::map<const void*, std::vector<unsigned char>> liveSids_;
};

// Reads a bay description's "rights" object. Keys (all optional; absent keys keep the
// defaults above):
//   "version": {"major": 10, "minor": 0, "build": 19045}  or  "versionError": 87
//   "elevationType": "default" | "full" | "limited"
//   "elevated", "runAsAdmin", "adminGroupMember": booleans
//   "fail": {"call": "DuplicateToken", "nth": 1, "error": 5}
//   "moduleFileName": "C:\\...\\KVFlash.exe" (UTF-8 text),  "moduleFileNameError": 122
//   "activeWindow": 4660
//   "relaunchError": 1223
// Throws std::runtime_error naming the key that is unknown or of the wrong kind.
void from_json(const nlohmann::json& j, SimRights& rights);

}  // namespace kvsim

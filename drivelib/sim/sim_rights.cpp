/*
 * Simulates the Windows rights calls of the start-up check from the public fields of SimRights,
 * and fills those fields from a bay description's "rights" object. Each token or SID call that can
 * be forced to fail first passes through Fails, which counts it by name, then checks its handle in
 * openTokens_ and answers from the fields. Token handles come from NewToken and SIDs from
 * liveSids_; entries leave those maps only through CloseTokenHandle and FreeSid, so what remains
 * after a test is what the code under test never released. Texts cross between the UTF-8 fields
 * and wide-character buffers through Widen and Narrow.
 */
#include "sim/sim_rights.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/sim_json_number.h"

namespace kvsim {
namespace {

// Windows error codes these calls leave: a too-short information buffer, a membership test on a
// primary token, and a token with no linked token.
constexpr std::uint32_t kErrorBadLength = 24;
constexpr std::uint32_t kErrorNoImpersonationToken = 1309;
constexpr std::uint32_t kErrorNoSuchLogonSession = 1312;

// S-1-5-32-544 in its binary form: revision, sub-authority count, authority, sub-authorities.
std::vector<unsigned char> SidBytes(const kvplat::SidIdentifierAuthority& authority, std::uint8_t count,
                                    const std::uint32_t* subAuthorities) {
    std::vector<unsigned char> sid;
    // Two bytes for revision and count plus six authority bytes make the 8, then 4 bytes for each
    // sub-authority.
    sid.reserve(8 + 4u * count);
    sid.push_back(1);
    sid.push_back(count);
    for (unsigned char b : authority.Value) sid.push_back(b);
    for (std::uint8_t i = 0; i < count; ++i) {
        // Each sub-authority is stored low byte first: b = 0 takes bits 0..7 and b = 3 bits
        // 24..31.
        for (int b = 0; b < 4; ++b) sid.push_back(static_cast<unsigned char>(subAuthorities[i] >> (8 * b)));
    }
    return sid;
}

const std::vector<unsigned char>& AdministratorsSid() {
    // Built on first use and kept for the process; CreateWellKnownSid copies this vector and
    // IsAdministratorsSid compares against it.
    static const std::vector<unsigned char> sid = [] {
        const kvplat::SidIdentifierAuthority nt = {{0, 0, 0, 0, 0, 5}};
        const std::uint32_t rids[2] = {kvplat::kSecurityBuiltinDomainRid, kvplat::kDomainAliasRidAdmins};
        return SidBytes(nt, 2, rids);
    }();
    return sid;
}

bool IsAdministratorsSid(const void* sid) {
    const auto& admins = AdministratorsSid();
    // Compares as many bytes as the Administrators SID holds, so `sid` must point to at least that
    // many readable bytes; a null pointer is never a match.
    return sid != nullptr && std::memcmp(sid, admins.data(), admins.size()) == 0;
}

// Sets the error and returns false, so that a failing branch can be written as one return
// statement.
bool Fail(std::uint32_t& lastError, std::uint32_t error) {
    lastError = error;
    return false;
}

constexpr char32_t kReplacement = 0xFFFD;
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// UTF-8 into wide characters: UTF-16 with surrogate pairs where wchar_t has 16 bits, UTF-32
// elsewhere. A byte that starts no valid sequence becomes U+FFFD.
std::wstring Widen(const std::string& text) {
    // Reads byte k as 0..255, so that bytes 0x80 and above are not sign-extended where char is
    // signed.
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
    std::wstring wide;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t lead = byte(i);
        std::size_t count = 0;  // bytes of the sequence
        char32_t least = 0;     // its smallest code point: a longer form is invalid
        char32_t c = 0;
        if (lead < 0x80) {
            count = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            count = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        // A lead byte matching none of the four forms (a continuation byte 0x80..0xBF, or
        // 0xF8..0xFF) leaves count 0 and is invalid, as is a sequence cut short by the end of the
        // text.
        bool valid = count != 0 && i + count <= text.size();
        for (std::size_t k = 1; valid && k < count; ++k) {
            // The loop stops at the first byte that is not a continuation byte.
            valid = (byte(i + k) & 0xC0) == 0x80;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms (C0 80 decodes to 0, below the least value 0x80), values past U+10FFFF
        // and surrogate code points all become one U+FFFD; only the lead byte is consumed, so the
        // following byte is decoded afresh.
        if (!valid || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = kReplacement;
            count = 1;
        }
        // Example: U+1F600 gives c - 0x10000 = 0xF600, so the high half is 0xD800 + 0x3D = 0xD83D
        // and the low half 0xDC00 + 0x200 = 0xDE00.
        if (kWideIsUtf16 && c >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
        i += count;
    }
    return wide;
}

// Wide characters (as Widen makes them) into UTF-8; a surrogate without its pair becomes U+FFFD.
std::string Narrow(const wchar_t* wide) {
    std::string text;
    const auto put = [&](char32_t bits) { text.push_back(static_cast<char>(bits)); };
    // `wide` must be null-terminated; w[1] of the last character is the terminator, so the
    // look-ahead stays inside the text.
    for (const wchar_t* w = wide; *w != L'\0'; ++w) {
        char32_t c = static_cast<char32_t>(*w);
        const char32_t next = static_cast<char32_t>(w[1]);
        // A high surrogate followed by a low one is joined and both are consumed: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++w;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacement;
        }
        // One byte below 0x80, two below 0x800, three below 0x10000, four otherwise; U+00E9
        // becomes C3 A9.
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

// The call is counted before the decision, so callCounts also includes calls that were made to
// fail. With failNth 0 every call of failCall fails; with failNth 2 only the second does and the
// third runs normally. Callers return false at once, before any handle is touched.
bool SimRights::Fails(const char* call, std::uint32_t& lastError) {
    const int n = ++callCounts[call];
    if (!failCall.empty() && failCall == call && (failNth == 0 || static_cast<std::uint32_t>(n) == failNth)) {
        lastError = failError;
        return true;
    }
    return false;
}

// Hands out 0x7000, 0x7004, 0x7008 and so on; a number is never given out twice, so a handle that
// was closed is not found again.
kvplat::Handle SimRights::NewToken(TokenKind kind, std::uint32_t access) {
    const kvplat::Handle h = nextToken_;
    nextToken_ += 4;
    openTokens_[h] = Token{kind, access};
    return h;
}

bool SimRights::GetVersionExA(kvplat::OsVersionInfo* info, std::uint32_t& lastError) {
    if (Fails("GetVersionExA", lastError)) return false;
    // A forced failure comes first, then versionError, then the size check; all three leave `info`
    // unchanged.
    if (versionError != 0) return Fail(lastError, versionError);
    // The caller must set dwOSVersionInfoSize to the exact size of OsVersionInfo; smaller or
    // larger fails.
    if (info->dwOSVersionInfoSize != sizeof *info) return Fail(lastError, kvplat::kErrorInsufficientBuffer);
    info->dwMajorVersion = majorVersion;
    info->dwMinorVersion = minorVersion;
    info->dwBuildNumber = buildNumber;
    info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    // The service-pack text is always empty.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return true;
}

bool SimRights::OpenProcessToken(kvplat::Handle process, std::uint32_t desiredAccess, kvplat::Handle* token,
                                 std::uint32_t& lastError) {
    *token = 0;
    if (Fails("OpenProcessToken", lastError)) return false;
    // Only the current-process handle is accepted. The new token keeps desiredAccess, which
    // GetTokenInformation and DuplicateToken later test for kTokenQuery and kTokenDuplicate.
    if (process != kvplat::kCurrentProcess) return Fail(lastError, kvplat::kErrorInvalidHandle);
    *token = NewToken(TokenKind::Process, desiredAccess);
    return true;
}

bool SimRights::GetTokenInformation(kvplat::Handle token, std::uint32_t infoClass, void* info,
                                    std::uint32_t length, std::uint32_t* returnLength, std::uint32_t& lastError) {
    *returnLength = 0;
    if (Fails("GetTokenInformation", lastError)) return false;
    const auto it = openTokens_.find(token);
    // `*returnLength` is 0 on these failures; once the class is known it is set to the size
    // needed, so a short buffer still reports how many bytes it wants.
    if (it == openTokens_.end()) return Fail(lastError, kvplat::kErrorInvalidHandle);
    if ((it->second.access & kvplat::kTokenQuery) == 0) return Fail(lastError, kvplat::kErrorAccessDenied);

    switch (infoClass) {
        case kvplat::kTokenElevationType:
        case kvplat::kTokenElevation: {
            std::uint32_t value = 0;
            // A linked token always reports itself elevated and of the full type; the process
            // token and its duplicates answer from `elevated` and elevationType.
            if (it->second.kind == TokenKind::Linked) {
                value = infoClass == kvplat::kTokenElevation ? 1u : kvplat::kTokenElevationTypeFull;
            } else {
                value = infoClass == kvplat::kTokenElevation ? (elevated ? 1u : 0u) : elevationType;
            }
            *returnLength = sizeof value;
            if (length < sizeof value) return Fail(lastError, kErrorBadLength);
            std::memcpy(info, &value, sizeof value);
            return true;
        }
        case kvplat::kTokenLinkedToken: {
            *returnLength = sizeof(kvplat::Handle);
            if (length < sizeof(kvplat::Handle)) return Fail(lastError, kErrorBadLength);
            // Only a filtered token of an administrator has a full token behind it here.
            if (it->second.kind != TokenKind::Process || elevationType != kvplat::kTokenElevationTypeLimited) {
                return Fail(lastError, kErrorNoSuchLogonSession);
            }
            // Each successful query makes a new linked token with query and duplicate access,
            // which the caller must close; two queries leave two open tokens.
            const kvplat::Handle linked = NewToken(TokenKind::Linked, kvplat::kTokenQuery | kvplat::kTokenDuplicate);
            std::memcpy(info, &linked, sizeof linked);
            return true;
        }
        default:
            // Any other information class fails with invalid parameter, even on a valid token.
            return Fail(lastError, kvplat::kErrorInvalidParameter);
    }
}

bool SimRights::DuplicateToken(kvplat::Handle token, std::uint32_t impersonationLevel, kvplat::Handle* duplicate,
                               std::uint32_t& lastError) {
    *duplicate = 0;
    if (Fails("DuplicateToken", lastError)) return false;
    const auto it = openTokens_.find(token);
    if (it == openTokens_.end()) return Fail(lastError, kvplat::kErrorInvalidHandle);
    if ((it->second.access & kvplat::kTokenDuplicate) == 0) return Fail(lastError, kvplat::kErrorAccessDenied);
    // Levels above 3 are refused. The duplicate gets only kTokenQuery access, so it cannot be
    // duplicated again.
    if (impersonationLevel > 3) return Fail(lastError, kvplat::kErrorInvalidParameter);
    *duplicate = NewToken(TokenKind::Duplicate, kvplat::kTokenQuery);
    return true;
}

bool SimRights::CloseTokenHandle(kvplat::Handle token, std::uint32_t& lastError) {
    // Closing a handle that was never handed out, or closing one twice, adds to badReleases. This
    // call is never counted or forced to fail.
    if (openTokens_.erase(token) == 0) {
        ++badReleases;
        return Fail(lastError, kvplat::kErrorInvalidHandle);
    }
    return true;
}

bool SimRights::CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid, std::uint32_t* sidSize,
                                   std::uint32_t& lastError) {
    if (Fails("CreateWellKnownSid", lastError)) return false;
    // Only the built-in Administrators type without a domain SID is known.
    if (sidType != kvplat::kWinBuiltinAdministratorsSid || domainSid != nullptr) {
        return Fail(lastError, kvplat::kErrorInvalidParameter);
    }
    const auto& admins = AdministratorsSid();
    const std::uint32_t needed = static_cast<std::uint32_t>(admins.size());
    // When `*sidSize` is too small, including 0 to ask for the size, the needed size is written
    // back and the call fails with insufficient buffer; the caller then calls again with that
    // size.
    if (*sidSize < needed) {
        *sidSize = needed;
        return Fail(lastError, kvplat::kErrorInsufficientBuffer);
    }
    std::memcpy(sid, admins.data(), needed);
    *sidSize = needed;
    return true;
}

bool SimRights::AllocateAndInitializeSid(const kvplat::SidIdentifierAuthority* authority, std::uint8_t count,
                                         const std::uint32_t subAuthorities[8], void** sid,
                                         std::uint32_t& lastError) {
    *sid = nullptr;
    if (Fails("AllocateAndInitializeSid", lastError)) return false;
    // Counts of 0, or above the 8 sub-authorities the array holds, are refused.
    if (count == 0 || count > 8) return Fail(lastError, kvplat::kErrorInvalidParameter);
    std::vector<unsigned char> bytes = SidBytes(*authority, count, subAuthorities);
    void* data = bytes.data();
    // Moving the vector into the map keeps its heap buffer, so `data` stays valid and is the key
    // FreeSid looks up.
    liveSids_.emplace(data, std::move(bytes));
    *sid = data;
    return true;
}

void* SimRights::FreeSid(void* sid) {
    // Returns null when the SID was live, and the same pointer back, with a bad release counted,
    // when it was not; this call is never counted or forced to fail.
    if (liveSids_.erase(sid) == 0) {
        ++badReleases;
        return sid;
    }
    return nullptr;
}

bool SimRights::CheckTokenMembership(kvplat::Handle token, const void* sid, std::int32_t* isMember,
                                     std::uint32_t& lastError) {
    *isMember = 0;
    if (Fails("CheckTokenMembership", lastError)) return false;
    bool member = false;
    if (token == 0) {
        // Token 0 stands for the caller's own token and answers runAsAdmin without any handle.
        member = runAsAdmin;
    } else {
        const auto it = openTokens_.find(token);
        if (it == openTokens_.end()) return Fail(lastError, kvplat::kErrorInvalidHandle);
        switch (it->second.kind) {
            case TokenKind::Process:
                // A primary token cannot be tested; the test needs an impersonation token.
                return Fail(lastError, kErrorNoImpersonationToken);
            case TokenKind::Linked:
                member = adminGroupMember;
                break;
            case TokenKind::Duplicate:
                // A filtered token holds the Administrators group for denying only.
                member = adminGroupMember && elevationType != kvplat::kTokenElevationTypeLimited;
                break;
        }
    }
    *isMember = member && IsAdministratorsSid(sid) ? 1 : 0;
    return true;
}

std::uint32_t SimRights::GetModuleFileNameW(kvplat::Handle module, wchar_t* fileName, std::uint32_t size,
                                            std::uint32_t& lastError) {
    // Counted by name, but never forced to fail through failCall. Its failures are checked in
    // order: a module other than 0, moduleFileNameError, then a zero size.
    ++callCounts["GetModuleFileNameW"];
    std::uint32_t error = 0;
    if (module != 0) error = kvplat::kErrorInvalidHandle;
    else if (moduleFileNameError != 0) error = moduleFileNameError;
    else if (size == 0) error = kvplat::kErrorInsufficientBuffer;
    if (error != 0) {
        lastError = error;
        return 0;
    }
    const std::wstring path = Widen(moduleFileName);
    const std::size_t length = path.size();
    // A path that fills the buffer exactly also counts as cut: with size 10 and a 10-character
    // path, 9 characters and the terminator are written, and 10 is returned with insufficient
    // buffer.
    if (length >= size) {
        // Cut to fit and terminated, as Windows does from version 6 on.
        std::copy_n(path.begin(), size - 1, fileName);
        fileName[size - 1] = L'\0';
        lastError = kvplat::kErrorInsufficientBuffer;
        return size;
    }
    // On success the terminator is copied too, the length without it is returned, and lastError is
    // left as it was.
    std::copy_n(path.c_str(), length + 1, fileName);
    return static_cast<std::uint32_t>(length);
}

bool SimRights::ShellExecuteExW(kvplat::ShellExecuteInfoW* info, std::uint32_t& lastError) {
    // Each text is copied into UTF-8 at once, so the record stays readable after the caller's
    // buffers are gone; a null pointer stays absent instead of becoming empty text.
    auto copy = [](const wchar_t* s) { return s != nullptr ? std::optional<std::string>(Narrow(s)) : std::nullopt; };
    SimRelaunchRequest r;
    r.cbSize = info->cbSize;
    r.fMask = info->fMask;
    r.hwnd = info->hwnd;
    r.verb = copy(info->lpVerb);
    r.file = copy(info->lpFile);
    r.parameters = copy(info->lpParameters);
    r.directory = copy(info->lpDirectory);
    r.nShow = info->nShow;
    // The request is recorded before the failure check, so a failed relaunch still appears in
    // relaunches.
    relaunches.push_back(std::move(r));
    if (relaunchError != 0) return Fail(lastError, relaunchError);
    return true;
}

// ---- Bay description -------------------------------------------------------------------

namespace {

[[noreturn]] void Bad(const std::string& key, const char* what) {
    throw std::runtime_error("rights: \"" + key + "\" " + what);
}

std::uint32_t U32(const nlohmann::json& j, const std::string& key) {
    // The kind is checked here because ReadWholeNumber requires a number. A negative, fractional
    // or too large value is refused with its reason, such as "4294967296 is not in 0..4294967295".
    if (!j.is_number()) Bad(key, "must be a number of 0 or more");
    std::uint32_t v = 0;
    const std::string why = ReadWholeNumber(j, v);
    if (!why.empty()) throw std::runtime_error("rights: \"" + key + "\": " + why);
    return v;
}

bool Bool(const nlohmann::json& j, const std::string& key) {
    if (!j.is_boolean()) Bad(key, "must be true or false");
    return j.get<bool>();
}

std::string Text(const nlohmann::json& j, const std::string& key) {
    if (!j.is_string()) Bad(key, "must be a text");
    return j.get<std::string>();
}

}  // namespace

// Keys are read in the object's order and each sets only its own field, so absent keys keep what
// `r` held before. An unknown key or a wrong kind throws at once, and the fields already set stay
// changed.
void from_json(const nlohmann::json& j, SimRights& r) {
    if (!j.is_object()) throw std::runtime_error("rights: must be an object");
    for (const auto& [key, value] : j.items()) {
        if (key == "version") {
            if (!value.is_object()) Bad(key, "must be an object");
            for (const auto& [k, v] : value.items()) {
                if (k == "major") r.majorVersion = U32(v, "version.major");
                else if (k == "minor") r.minorVersion = U32(v, "version.minor");
                else if (k == "build") r.buildNumber = U32(v, "version.build");
                else Bad("version." + k, "is not a known key");
            }
        } else if (key == "versionError") {
            r.versionError = U32(value, key);
        } else if (key == "elevationType") {
            const std::string t = Text(value, key);
            if (t == "default") r.elevationType = kvplat::kTokenElevationTypeDefault;
            else if (t == "full") r.elevationType = kvplat::kTokenElevationTypeFull;
            else if (t == "limited") r.elevationType = kvplat::kTokenElevationTypeLimited;
            else Bad(key, "must be \"default\", \"full\" or \"limited\"");
        } else if (key == "elevated") {
            r.elevated = Bool(value, key);
        } else if (key == "runAsAdmin") {
            r.runAsAdmin = Bool(value, key);
        } else if (key == "adminGroupMember") {
            r.adminGroupMember = Bool(value, key);
        } else if (key == "fail") {
            if (!value.is_object()) Bad(key, "must be an object");
            // Entries not given in this object fall back to every call, access denied and no call,
            // instead of keeping earlier values.
            r.failNth = 0;
            r.failError = kvplat::kErrorAccessDenied;
            r.failCall.clear();
            for (const auto& [k, v] : value.items()) {
                if (k == "call") r.failCall = Text(v, "fail.call");
                else if (k == "nth") r.failNth = U32(v, "fail.nth");
                else if (k == "error") r.failError = U32(v, "fail.error");
                else Bad("fail." + k, "is not a known key");
            }
            static const char* const kCalls[] = {"GetVersionExA",      "OpenProcessToken",
                                                 "GetTokenInformation", "DuplicateToken",
                                                 "CreateWellKnownSid", "AllocateAndInitializeSid",
                                                 "CheckTokenMembership"};
            // The name must be one of the calls that go through Fails. An absent "call" leaves
            // failCall empty, which is not in the list, so a "fail" object without "call" is
            // refused.
            if (std::find(std::begin(kCalls), std::end(kCalls), r.failCall) == std::end(kCalls)) {
                Bad("fail.call", "does not name a rights call");
            }
        } else if (key == "moduleFileName") {
            r.moduleFileName = Text(value, key);
        } else if (key == "moduleFileNameError") {
            r.moduleFileNameError = U32(value, key);
        } else if (key == "activeWindow") {
            // The value is read as 32 bits and then widened to a handle, so only handles that fit
            // 32 bits can be described.
            r.activeWindow = static_cast<kvplat::Handle>(U32(value, key));
        } else if (key == "relaunchError") {
            r.relaunchError = U32(value, key);
        } else {
            Bad(key, "is not a known key");
        }
    }
}

}  // namespace kvsim

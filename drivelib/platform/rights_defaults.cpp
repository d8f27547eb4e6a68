// Default answers of the rights calls, for backends that have none (they answer
// GetVersionExA with a version before 6, so the rights check never asks them).
// Every call fails; the backend's last error is left as it was.
#include "platform/platform.h"

namespace kvplat {

bool Platform::OpenProcessToken(Handle, std::uint32_t, Handle* token) {
    *token = 0;
    return false;
}

bool Platform::GetTokenInformation(Handle, std::uint32_t, void*, std::uint32_t, std::uint32_t* returnLength) {
    *returnLength = 0;
    return false;
}

bool Platform::DuplicateToken(Handle, std::uint32_t, Handle* duplicate) {
    *duplicate = 0;
    return false;
}

bool Platform::CloseTokenHandle(Handle) { return false; }

bool Platform::CreateWellKnownSid(std::uint32_t, const void*, void*, std::uint32_t*) { return false; }

bool Platform::AllocateAndInitializeSid(const SidIdentifierAuthority*, std::uint8_t, std::uint32_t, std::uint32_t,
                                        std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                        std::uint32_t, void** sid) {
    *sid = nullptr;
    return false;
}

void* Platform::FreeSid(void* sid) { return sid; }

bool Platform::CheckTokenMembership(Handle, const void*, std::int32_t* isMember) {
    *isMember = 0;
    return false;
}

std::uint32_t Platform::GetModuleFileNameW(Handle, wchar_t* fileName, std::uint32_t size) {
    if (size > 0) fileName[0] = L'\0';
    return 0;
}

Handle Platform::GetActiveWindow() { return 0; }

bool Platform::ShellExecuteExW(ShellExecuteInfoW*) { return false; }

}  // namespace kvplat

// Files named by UTF-8 paths on Windows: the path is turned into UTF-16 and opened through
// the wide C runtime call, so that names outside the ANSI code page open as they are.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace kvplat {
namespace {

bool Widen(const char* text, std::wstring& wide) {
    const int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (count <= 0) return false;
    wide.assign(static_cast<std::size_t>(count), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), count) != count) return false;
    wide.resize(static_cast<std::size_t>(count) - 1);  // drop the terminator counted above
    return true;
}

}  // namespace

std::FILE* OpenFile(const char* utf8Path, const char* mode) {
    std::wstring widePath;
    std::wstring wideMode;
    if (utf8Path == nullptr || mode == nullptr || !Widen(utf8Path, widePath) || !Widen(mode, wideMode)) {
        return nullptr;
    }
    return ::_wfopen(widePath.c_str(), wideMode.c_str());
}

}  // namespace kvplat

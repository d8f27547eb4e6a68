#include "kv_common.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint8_t KV_ParseDebugFlags(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);  // decimal or 0x-hex (or octal)
    if (errno != 0 || end == text || *end != '\0' || value > 0xFF) return 0;
    return static_cast<std::uint8_t>(value);
}

void KV_PrintTildes(int count) {
    for (int i = 0; i < count; ++i) std::putchar('~');
    std::putchar('\n');
}

std::uint8_t KV_DebugFlags = KV_ParseDebugFlags(std::getenv("KV_DEBUG_FLAGS"));

KV_Exception::KV_Exception() { std::memset(Message, 0, sizeof Message); }

KV_Exception::KV_Exception(const char* message) {
    std::memset(Message, 0, sizeof Message);
    if (message != nullptr) std::strncpy(Message, message, sizeof Message - 1);
}

void KV_Throw(const char* format, ...) {
    KV_Exception e;
    va_list args;
    va_start(args, format);
    std::vsnprintf(e.Message, sizeof e.Message, format, args);
    va_end(args);
    throw e;
}

/*
 * Parses the KV_DEBUG_FLAGS environment variable once, at static initialisation, into the shared
 * debug-flag byte. It also prints tilde banner lines and builds KV_Exception messages. KV_Throw
 * formats into a zeroed exception's fixed buffer and throws it by value.
 */
#include "kv_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint8_t KV_ParseDebugFlags(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    // Decimal digits (leading zeros included), or "0x"/"0X" and hex digits; nothing else, so
    // that a leading zero never turns the number octal.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    unsigned value = 0;
    // An empty digit string, such as "0x" alone, fails here. For example, "0x1F" gives 1, then
    // 1*16+15 = 31.
    bool ok = *digits != '\0';
    for (const char* p = digits; ok && *p != '\0'; ++p) {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        ok = digit >= 0;
        if (ok) {
            value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
            // Checking after every digit ends the loop before the value can overflow: "300" fails
            // at 300, and "0x100" fails at 256.
            ok = value <= 0xFF;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "KV_DEBUG_FLAGS: ignoring \"%s\": not a decimal or 0x-hex number from 0 to 255\n", text);
        return 0;
    }
    return static_cast<std::uint8_t>(value);
}

void KV_PrintTildes(int count) {
    for (int i = 0; i < count; ++i) std::putchar('~');
    std::putchar('\n');
}

// Read once at start-up, so later changes to the environment have no effect.
std::uint8_t KV_DebugFlags = KV_ParseDebugFlags(std::getenv("KV_DEBUG_FLAGS"));

KV_Exception::KV_Exception() { std::memset(Message, 0, sizeof Message); }

KV_Exception::KV_Exception(const char* message) {
    std::memset(Message, 0, sizeof Message);
    // The memset leaves the last byte zero and strncpy copies at most 511 bytes, so the message
    // always ends in a terminator.
    if (message != nullptr) std::strncpy(Message, message, sizeof Message - 1);
}

void KV_Throw(const char* format, ...) {
    KV_Exception e;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message to 511 characters plus the terminator.
    std::vsnprintf(e.Message, sizeof e.Message, format, args);
    va_end(args);
    throw e;
}

#include "validators.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {

const char kDecimalError[] = "Error parsing decimal value";
const char kHexError[] = "Error parsing hexadecimal value";

// Value of a digit character in base 16 (0-9, a-f, A-F), or 16 for any other character.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return 16;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a signed 32-bit number from the start of the text as std::stoi does: white space is
// skipped, an optional sign is read, then the digits of the base (in base 16 after an optional
// "0x" or "0X"); the rest of the text is ignored. The parsing is our own, so that every build
// reads the same numbers and throws the same texts: the C libraries differ on a "0x" that no hex
// digit follows (here the 0 is a digit, so "0x" reads 0), and on the texts of their exceptions.
std::int32_t ReadInt32(const std::string& text, unsigned base) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (base == 16 && at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        DigitValue(text[at + 2]) < 16) {
        at += 2;
    }
    // The magnitude stops growing once it is past every 32-bit value; it is then out of range
    // whatever digits follow.
    constexpr std::uint64_t kPastRange = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    const std::size_t firstDigit = at;
    for (; at < text.size() && DigitValue(text[at]) < base; ++at) {
        if (magnitude < kPastRange) {
            magnitude = magnitude * base + DigitValue(text[at]);
        }
    }
    if (at == firstDigit) {
        throw std::invalid_argument("invalid stoi argument");
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (magnitude > limit) {
        throw std::out_of_range("stoi argument out of range");
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::string ValidateDecimal(const std::string& value) {
    unsigned int number = 0;
    if (std::sscanf(value.c_str(), "%u", &number) == 1) {
        return {};
    }
    return kDecimalError;
}

std::string ValidateHex(const std::string& value) {
    unsigned int number = 0;
    if (std::sscanf(value.c_str(), "%x", &number) == 1) {
        return {};
    }
    return kHexError;
}

std::string ValidateAny(const std::string&) { return {}; }

std::uint32_t ConvertDecimal(const std::string& value) {
    if (value.empty()) {
        return 0;
    }
    return static_cast<std::uint32_t>(ReadInt32(value, 10));
}

std::uint32_t ConvertHex(const std::string& value) {
    if (value.empty()) {
        return 0;
    }
    return static_cast<std::uint32_t>(ReadInt32(value, 16));
}

std::uint32_t ConvertBoolean(const std::string& value) { return value == "1" ? 1u : 0u; }

std::uint32_t ConvertPhySpeed(const std::string& value) {
    // Every call makes all three comparisons, in this order; at most one of them can match.
    std::uint32_t speed = 0;
    if (EqualNoCase(value, "1.5Gbps", ToUpperChar)) {
        speed = 1;
    }
    if (EqualNoCase(value, "3Gbps", ToUpperChar)) {
        speed = 2;
    }
    if (EqualNoCase(value, "6Gbps", ToUpperChar)) {
        return 3;
    }
    return speed;
}

std::uint32_t ConvertNull(const std::string&) { return 0; }

bool EqualNoCase(const std::string& text, const std::string& reference, std::function<char(char)> mapping) {
    if (text.size() != reference.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char mappedText = mapping(text[i]);
        const char mappedReference = mapping(reference[i]);
        if (mappedText != mappedReference) {
            return false;
        }
    }
    return true;
}

char ToUpperChar(char c) {
    // Going through unsigned char keeps characters above 0x7F defined for toupper (a plain char
    // may be negative); in the "C" locale they come back unchanged.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

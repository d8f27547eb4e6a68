#include "validators.h"

#include <cctype>
#include <cstdio>

namespace {

const char kDecimalError[] = "Error parsing decimal value";
const char kHexError[] = "Error parsing hexadecimal value";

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
    return static_cast<std::uint32_t>(std::stoi(value));
}

std::uint32_t ConvertHex(const std::string& value) {
    if (value.empty()) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::stoi(value, nullptr, 16));
}

std::uint32_t ConvertBoolean(const std::string& value) { return value == "1" ? 1u : 0u; }

std::uint32_t ConvertPhySpeed(const std::string& value) {
    if (EqualNoCase(value, "1.5Gbps", ToUpperChar)) {
        return 1;
    }
    if (EqualNoCase(value, "3Gbps", ToUpperChar)) {
        return 2;
    }
    if (EqualNoCase(value, "6Gbps", ToUpperChar)) {
        return 3;
    }
    return 0;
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

#pragma once
// Validators and converters of self-test option values. A validator returns "" when it accepts
// the text and an error message otherwise; a converter turns the text into an unsigned 32-bit
// number. All are stateless plain functions.

#include <cstdint>
#include <functional>
#include <string>

// Accepts a text that begins with a number as sscanf's "%u" reads it (rest ignored).
std::string ValidateDecimal(const std::string& value);
// Accepts a text that begins with a number as sscanf's "%x" reads it (rest ignored).
std::string ValidateHex(const std::string& value);
// Accepts everything.
std::string ValidateAny(const std::string& value);

// "" gives 0; otherwise the text is read as std::stoi reads it in base 10 (white space, sign,
// digits, the rest ignored) and the signed 32-bit result is returned with the same bits. Throws
// std::invalid_argument("invalid stoi argument") when no digit can be read and
// std::out_of_range("stoi argument out of range") outside -2147483648..2147483647.
std::uint32_t ConvertDecimal(const std::string& value);
// As ConvertDecimal in base 16; a "0x" or "0X" prefix is read when a hex digit follows it, else
// its 0 is the number ("0x" gives 0). Above 7FFFFFFF is out of range.
std::uint32_t ConvertHex(const std::string& value);
// 1 for exactly "1", 0 for every other text.
std::uint32_t ConvertBoolean(const std::string& value);
// 1, 2 or 3 for "1.5Gbps", "3Gbps", "6Gbps" in any case; 0 for every other text.
std::uint32_t ConvertPhySpeed(const std::string& value);
// 0 for every text.
std::uint32_t ConvertNull(const std::string& value);

// True when both texts have the same length and agree position by position after mapping each
// character. The mapping is only called when the lengths agree; an empty mapping then throws
// std::bad_function_call.
bool EqualNoCase(const std::string& text, const std::string& reference, std::function<char(char)> mapping);
// toupper on one character (a-z to A-Z; other characters unchanged).
char ToUpperChar(char c);

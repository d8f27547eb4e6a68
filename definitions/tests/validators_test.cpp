/*
 * Tests the option validators, the converters, EqualNoCase and ToUpperChar against tables of input
 * texts. Validators are checked by comparing their returned message with an expected one, where ""
 * means accepted. Converter cases all go through CheckConverter, whose Outcome field picks whether
 * a case must give a number or throw, and which also checks the exception text. EqualNoCase is
 * checked both for its result and for when it calls the mapping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "validators.h"

namespace {

const std::string kDecimalError = "Error parsing decimal value";
const std::string kHexError = "Error parsing hexadecimal value";

struct TextCase {
    std::string value;
    std::string expected;
};

// sscanf with "%u" skips leading white space, takes a sign, and only needs digits at the start. So
// "-1" and "42abc" pass, while "", " " and "abc" make it return a count other than 1.
TEST(Validators, DecimalAcceptsWhatPercentUReads) {
    const TextCase cases[] = {
        {"", kDecimalError}, {" ", kDecimalError}, {"abc", kDecimalError},
        {"42", ""}, {"42abc", ""}, {" 7", ""}, {"-1", ""}, {"+5", ""},
        {"0x10", ""},                  // the digit 0, then text that is not looked at
        {"12345678901234567890", ""},  // wider than 32 bits, still a number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateDecimal(c.value), c.expected) << '"' << c.value << '"';
    }
}

// "ffz" is read as ff and the z is never looked at, while "g" and blank-only text give no
// conversion.
TEST(Validators, HexAcceptsWhatPercentXReads) {
    const TextCase cases[] = {
        {"1F", ""}, {"0x1F", ""}, {"0X1f", ""}, {"FFFFFFFF", ""}, {"ffz", ""}, {"0x", ""},
        {"", kHexError}, {"g", kHexError}, {"   ", kHexError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateHex(c.value), c.expected) << '"' << c.value << '"';
    }
}

TEST(Validators, AnyAcceptsEverything) {
    // The sentinel key text of the value tables is among the inputs, so even that is accepted.
    for (const char* value : {"", " ", "abc", "-1", "[key not found]"}) {
        EXPECT_EQ(ValidateAny(value), "") << '"' << value << '"';
    }
}

// Selects the branch of CheckConverter that checks a case.
enum class Outcome { Value, InvalidArgument, OutOfRange };

struct NumberCase {
    std::string value;
    Outcome outcome;
    // Compared only for Outcome::Value; the throwing cases leave it 0.
    std::uint32_t expected;
};

// A failing conversion throws the standard exception of its kind with the same text on every build.
void CheckConverter(std::uint32_t (*convert)(const std::string&), std::span<const NumberCase> cases) {
    for (const auto& c : cases) {
        // Puts the quoted input on every failure reported during this iteration.
        SCOPED_TRACE('"' + c.value + '"');
        switch (c.outcome) {
            case Outcome::Value:
                EXPECT_EQ(convert(c.value), c.expected);
                break;
            case Outcome::InvalidArgument:
                try {
                    convert(c.value);
                    // Reached only when convert returned normally. An exception of the other kind
                    // is not caught here; it leaves CheckConverter and fails the test, so the
                    // remaining cases do not run.
                    ADD_FAILURE() << "no exception";
                } catch (const std::invalid_argument& e) {
                    EXPECT_STREQ(e.what(), "invalid stoi argument");
                }
                break;
            case Outcome::OutOfRange:
                try {
                    convert(c.value);
                    ADD_FAILURE() << "no exception";
                } catch (const std::out_of_range& e) {
                    EXPECT_STREQ(e.what(), "stoi argument out of range");
                }
                break;
        }
    }
}

// For example, "-1" reads -1, and its bits as uint32 give 4294967295. "-2147483648" has magnitude
// 2^31, which equals the negative limit, while "2147483648" is over the positive limit 2^31-1. ""
// gives 0 through the early return, but " " throws because no digit follows the blanks.
TEST(Converters, DecimalFollowsStoi) {
    const NumberCase cases[] = {
        {"", Outcome::Value, 0},
        {"42", Outcome::Value, 42},
        {"42abc", Outcome::Value, 42},
        {"0x10", Outcome::Value, 0},
        {"-1", Outcome::Value, 4294967295u},
        {"-2147483648", Outcome::Value, 2147483648u},
        {"2147483647", Outcome::Value, 2147483647u},
        {" \t\n\v\f\r+7x", Outcome::Value, 7},
        {" ", Outcome::InvalidArgument, 0},
        {"abc", Outcome::InvalidArgument, 0},
        {"-", Outcome::InvalidArgument, 0},
        {"- 1", Outcome::InvalidArgument, 0},
        {"2147483648", Outcome::OutOfRange, 0},
        {"-2147483649", Outcome::OutOfRange, 0},
        {"99999999999999999999", Outcome::OutOfRange, 0},
    };
    CheckConverter(ConvertDecimal, cases);
}

// For example, "-0x10" skips the prefix after the sign and reads 16, so it gives -16, which is
// 4294967280. "80000000" is 2^31, one past the positive limit. "x1" has no digit at its start, so
// it throws invalid_argument.
TEST(Converters, HexFollowsStoiInBase16) {
    const NumberCase cases[] = {
        {"", Outcome::Value, 0},
        {"10", Outcome::Value, 16},
        {"0x1F", Outcome::Value, 31},
        {"0XaB", Outcome::Value, 0xAB},
        {"-0x10", Outcome::Value, 4294967280u},
        {"7FFFFFFF", Outcome::Value, 2147483647u},
        {"-80000000", Outcome::Value, 2147483648u},
        // Without a hex digit after it, "0x" is the digit 0 followed by other text.
        {"0x", Outcome::Value, 0}, {"0X", Outcome::Value, 0}, {"0xg", Outcome::Value, 0},
        {"-0x", Outcome::Value, 0}, {"+0x", Outcome::Value, 0}, {" 0x", Outcome::Value, 0},
        {"80000000", Outcome::OutOfRange, 0},
        {"FFFFFFFF", Outcome::OutOfRange, 0},  // accepted by ValidateHex all the same
        {"-80000001", Outcome::OutOfRange, 0},
        {"zz", Outcome::InvalidArgument, 0},
        {"x1", Outcome::InvalidArgument, 0},
    };
    CheckConverter(ConvertHex, cases);
}

// The comparison is exact, so a leading zero, a blank or another spelling all give 0.
TEST(Converters, BooleanIsOneOnlyForExactlyOne) {
    const NumberCase cases[] = {
        {"1", Outcome::Value, 1}, {"0", Outcome::Value, 0}, {"", Outcome::Value, 0},
        {"01", Outcome::Value, 0}, {" 1", Outcome::Value, 0}, {"true", Outcome::Value, 0},
    };
    CheckConverter(ConvertBoolean, cases);
}

// "1.5Gbps " and "1.5 Gbps" fail on length. In "6Gbp\xE9", the last byte is left unchanged by
// ToUpperChar, so it never equals 'S'.
TEST(Converters, PhySpeedIgnoresCase) {
    const NumberCase cases[] = {
        {"1.5Gbps", Outcome::Value, 1}, {"1.5GBPS", Outcome::Value, 1}, {"1.5gbps", Outcome::Value, 1},
        {"3Gbps", Outcome::Value, 2},   {"3gBpS", Outcome::Value, 2},   {"6Gbps", Outcome::Value, 3},
        {"0", Outcome::Value, 0},       {"", Outcome::Value, 0},        {"1.5 Gbps", Outcome::Value, 0},
        {"12Gbps", Outcome::Value, 0},  {"1.5Gbps ", Outcome::Value, 0}, {"6Gbp\xE9", Outcome::Value, 0},
    };
    CheckConverter(ConvertPhySpeed, cases);
}

TEST(Converters, NullIsAlwaysZero) {
    for (const char* value : {"", "1", "abc", "4294967295"}) {
        EXPECT_EQ(ConvertNull(value), 0u) << '"' << value << '"';
    }
}

TEST(EqualNoCase, ComparesMappedCharactersOfEqualLength) {
    struct Case {
        std::string text;
        std::string reference;
        bool equal;
    } cases[] = {
        {"", "", true}, {"abc", "ABC", true}, {"abc", "ABCD", false}, {"abc", "ABD", false}, {"a1.", "A1.", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualNoCase(c.text, c.reference, ToUpperChar), c.equal) << c.text << " / " << c.reference;
    }
}

TEST(EqualNoCase, CallsTheMappingOnlyWhenLengthsAgree) {
    int calls = 0;
    const std::function<char(char)> counting = [&calls](char c) {
        ++calls;
        return ToUpperChar(c);
    };
    // The lengths differ, so false comes back before any call, and "" against "" runs the loop
    // zero times.
    EXPECT_FALSE(EqualNoCase("abc", "ABCD", counting));
    EXPECT_TRUE(EqualNoCase("", "", counting));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(EqualNoCase("ab", "AB", counting));
    // Each position maps both characters, so two positions give 2 × 2 = 4 calls.
    EXPECT_EQ(calls, 4);

    // An empty std::function throws std::bad_function_call only when it is called, which needs
    // equal, non-empty lengths.
    const std::function<char(char)> empty;
    EXPECT_FALSE(EqualNoCase("a", "ab", empty));
    EXPECT_TRUE(EqualNoCase("", "", empty));
    EXPECT_THROW(EqualNoCase("a", "A", empty), std::bad_function_call);
}

TEST(ToUpperChar, MapsLowerCaseLettersOnly) {
    EXPECT_EQ(ToUpperChar('a'), 'A');
    EXPECT_EQ(ToUpperChar('z'), 'Z');
    EXPECT_EQ(ToUpperChar('A'), 'A');
    EXPECT_EQ(ToUpperChar('.'), '.');
    // A byte above 0x7F stays unchanged under the default "C" locale the test runs in.
    EXPECT_EQ(ToUpperChar('\xE9'), '\xE9');
}

}  // namespace

#pragma once
// Option descriptors of the five self-test commands. Each descriptor names an option, gives a
// regular expression for its value text, its code within the command (the code of the command's
// option-code table), a validator and converter, two lookups bound to one value table, and the
// feature id pair it belongs to ((0, 0) for none). Built at start-up, released at exit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using MstTextFunction = std::function<std::string(const std::string&)>;
using MstNumberFunction = std::function<std::uint32_t(const std::string&)>;

struct MstOptionDescriptor {
    std::string Name;
    std::string AuxText1;  // empty in every descriptor
    std::string AuxText2;  // empty in every descriptor
    std::string AuxText3;  // empty in every descriptor
    std::string Pattern;
    bool AuxFlag;                 // false in every descriptor
    std::int32_t AuxNumber;       // 0 in every descriptor
    std::int32_t OptionCode;      // 1..16; 0 for "Null Argument"
    MstTextFunction Validator;    // "" accepts, anything else is the error message
    MstTextFunction LabelLookup;  // an MstValueLabelLookup
    MstTextFunction DescriptionLookup;  // an MstValueDescriptionLookup on the same range
    MstNumberFunction Converter;
    std::int32_t IdA;
    std::int32_t IdB;
};

// The value patterns the descriptors carry, stored as source text.
inline constexpr const char MstDecimalPattern[] = R"((\d+)?)";
inline constexpr const char MstHexPattern[] = "((0x)?([[:xdigit:]]{0,8}))?";
inline constexpr const char MstZeroOrOnePattern[] = "(0|1)?";
inline constexpr const char MstZeroOneOrTwoPattern[] = "(0|1|2)?";
inline constexpr const char MstSpeedPattern[] = "(0|1.5Gbps|3Gbps|6Gbps)?";
inline constexpr const char MstPin13Pattern[] = "(13)?";

extern const MstOptionDescriptor MstWriteOptions[16];
extern const MstOptionDescriptor MstPhyBurnInOptions[6];
extern const MstOptionDescriptor MstDelayOptions[2];
extern const MstOptionDescriptor MstEraseOptions[1];
extern const MstOptionDescriptor MstStressOptions[11];

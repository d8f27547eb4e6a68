/*
 * Checks each command's option descriptor array against names and codes written out here, and
 * checks that those codes line up with the command's option-code table. It also checks that an
 * option carries the same pattern, validator, converter and value table in every command where it
 * appears. The last test calls each descriptor's callables and shows them answering through the
 * value tables. A validator returns an error text, which is empty when the value is accepted; a
 * converter returns a uint32.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_tables.h"
#include "option_descriptors.h"
#include "validators.h"
#include "value_tables.h"

namespace {

using ValidatorFn = std::string (*)(const std::string&);
using ConverterFn = std::uint32_t (*)(const std::string&);

// One command's expectations: its descriptor array, its option-code range, and the option names
// and codes in array order.
struct CommandCase {
    const char* command;
    // A span over a static descriptor array, so size() is the number of elements in that array.
    std::span<const MstOptionDescriptor> options;
    MstCodeRange codes;
    std::vector<std::string> names;
    std::vector<std::int32_t> optionCodes;
};

// The lists hold 16 + 6 + 2 + 1 + 11 = 36 descriptors, the total the first test checks, and each
// list ends with Null Argument at code 0.
std::vector<CommandCase> Commands() {
    return {
        {"Write", MstWriteOptions, MstWriteOptionCodesRange,
         {"Iterations", "Run Time", "Write Pattern", "Skip Blocks", "Disable SATA", "Blink Fault LED", "PHY Speed",
          "Cycle Timeout", "Bit Threshold", "Random Blocks", "Do Not Erase", "Record Cycle Time", "GPIO Select",
          "Disable Read Retry", "Enable Idle Write", "Null Argument"},
         {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}},
        {"PhyBurnIn", MstPhyBurnInOptions, MstPhyBurnInOptionCodesRange,
         {"PHY Speed", "Run Time", "Disable SATA", "Blink Fault LED", "GPIO Select", "Null Argument"},
         {1, 2, 6, 7, 8, 0}},
        {"Delay", MstDelayOptions, MstDelayOptionCodesRange, {"Delay Interval", "Null Argument"}, {1, 0}},
        {"Erase", MstEraseOptions, MstEraseOptionCodesRange, {"Null Argument"}, {0}},
        {"Stress", MstStressOptions, MstStressOptionCodesRange,
         {"Iterations", "Add Program Failures", "Random Blocks", "Lower Pages Write Pattern",
          "Upper Pages Write Pattern", "Cycle Timeout", "Blink Fault LED", "Record Cycle Time", "GPIO Select",
          "Do Not Erase", "Null Argument"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
    };
}

// What every descriptor of an option carries, whichever command it belongs to.
struct OptionKind {
    const char* pattern;
    ValidatorFn validator;
    ConverterFn converter;
    // Points at the value table's range; the lookups are compared by this address, not by their
    // content.
    const MstValueRange* values;
};

// Keyed by option name, so a name shared by several commands (PHY Speed, GPIO Select and others)
// has one expected kind. The three write-pattern options share both pattern and value table. The
// map is built on the first call and reused after that.
const std::map<std::string, OptionKind>& OptionKinds() {
    static const std::map<std::string, OptionKind> kinds = {
        {"Iterations", {R"((\d+)?)", ValidateDecimal, ConvertDecimal, &MstIterationsValuesRange}},
        {"Run Time", {R"((\d+)?)", ValidateDecimal, ConvertDecimal, &MstRunTimeValuesRange}},
        {"Write Pattern", {"((0x)?([[:xdigit:]]{0,8}))?", ValidateHex, ConvertHex, &MstWritePatternValuesRange}},
        {"Lower Pages Write Pattern",
         {"((0x)?([[:xdigit:]]{0,8}))?", ValidateHex, ConvertHex, &MstWritePatternValuesRange}},
        {"Upper Pages Write Pattern",
         {"((0x)?([[:xdigit:]]{0,8}))?", ValidateHex, ConvertHex, &MstWritePatternValuesRange}},
        {"Skip Blocks", {"(0|1)?", ValidateAny, ConvertBoolean, &MstSkipBlocksValuesRange}},
        {"Disable SATA", {"(0|1)?", ValidateAny, ConvertBoolean, &MstDisableSataValuesRange}},
        {"Blink Fault LED", {"(0|1|2)?", ValidateAny, ConvertDecimal, &MstBlinkFaultLedValuesRange}},
        {"PHY Speed", {"(0|1.5Gbps|3Gbps|6Gbps)?", ValidateAny, ConvertPhySpeed, &MstPhySpeedValuesRange}},
        {"Cycle Timeout", {R"((\d+)?)", ValidateDecimal, ConvertDecimal, &MstCycleTimeoutValuesRange}},
        {"Bit Threshold", {R"((\d+)?)", ValidateDecimal, ConvertDecimal, &MstBitThresholdValuesRange}},
        {"Random Blocks", {"(0|1)?", ValidateAny, ConvertBoolean, &MstRandomBlocksValuesRange}},
        {"Do Not Erase", {"(0|1)?", ValidateAny, ConvertBoolean, &MstDoNotEraseValuesRange}},
        {"Record Cycle Time", {"(0|1)?", ValidateAny, ConvertBoolean, &MstRecordCycleTimeValuesRange}},
        {"GPIO Select", {"(13)?", ValidateDecimal, ConvertDecimal, &MstGpioSelectValuesRange}},
        {"Disable Read Retry", {"(0|1)?", ValidateAny, ConvertBoolean, &MstDisableReadRetryValuesRange}},
        {"Enable Idle Write", {"(0|1)?", ValidateAny, ConvertBoolean, &MstEnableIdleWriteValuesRange}},
        {"Delay Interval", {R"((\d+)?)", ValidateDecimal, ConvertDecimal, &MstDelayIntervalValuesRange}},
        {"Add Program Failures", {"(0|1)?", ValidateAny, ConvertBoolean, &MstAddProgramFailuresValuesRange}},
        {"Null Argument", {R"((\d+)?)", ValidateAny, ConvertNull, &MstNullArgumentValuesRange}},
    };
    return kinds;
}

TEST(OptionDescriptors, ArraysHoldTheirOptionsInCodeOrder) {
    std::size_t total = 0;
    for (const auto& c : Commands()) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> names;
        std::vector<std::int32_t> codes;
        for (const auto& d : c.options) {
            names.push_back(d.Name);
            codes.push_back(d.OptionCode);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(codes, c.optionCodes);

        // The codes are those of the command's option-code table; code 0 matches its sentinel.
        std::vector<std::int32_t> tableCodes;
        // Rows from First up to but not including Sentinel; the sentinel's own code is appended
        // after the loop.
        for (const MstCodeEntry* row = c.codes.First; row != c.codes.Sentinel; ++row) {
            // The table codes are unsigned and the descriptor codes are int32, so each table code
            // is cast before the vectors are compared.
            tableCodes.push_back(static_cast<std::int32_t>(row->Code));
        }
        tableCodes.push_back(static_cast<std::int32_t>(c.codes.Sentinel->Code));
        EXPECT_EQ(codes, tableCodes);
        total += c.options.size();
    }
    EXPECT_EQ(total, 36u);
}

TEST(OptionDescriptors, EachOptionCarriesTheSameKindInEveryCommand) {
    for (const auto& c : Commands()) {
        for (const auto& d : c.options) {
            SCOPED_TRACE(std::string(c.command) + " / " + d.Name);
            // If an option name is missing from the map, the ASSERT below stops the checks for
            // this descriptor.
            const auto kind = OptionKinds().find(d.Name);
            ASSERT_NE(kind, OptionKinds().end());
            EXPECT_EQ(d.Pattern, kind->second.pattern);
            // target<T>() returns null unless the std::function holds exactly a T, so these checks
            // also require plain function pointers rather than lambdas or other wrappers.
            ASSERT_NE(d.Validator.target<ValidatorFn>(), nullptr);
            EXPECT_EQ(*d.Validator.target<ValidatorFn>(), kind->second.validator);
            ASSERT_NE(d.Converter.target<ConverterFn>(), nullptr);
            EXPECT_EQ(*d.Converter.target<ConverterFn>(), kind->second.converter);
            // The lookups are function objects whose Range member names the value table they
            // search; both lookups of an option must use the same table.
            ASSERT_NE(d.LabelLookup.target<MstValueLabelLookup>(), nullptr);
            ASSERT_NE(d.DescriptionLookup.target<MstValueDescriptionLookup>(), nullptr);
            EXPECT_EQ(d.LabelLookup.target<MstValueLabelLookup>()->Range, kind->second.values);
            EXPECT_EQ(d.DescriptionLookup.target<MstValueDescriptionLookup>()->Range, kind->second.values);

            // Every descriptor must leave the auxiliary texts empty, the flag false and the number
            // zero.
            EXPECT_TRUE(d.AuxText1.empty() && d.AuxText2.empty() && d.AuxText3.empty());
            EXPECT_FALSE(d.AuxFlag);
            EXPECT_EQ(d.AuxNumber, 0);
            // Only "Enable Idle Write" (Write code 16) belongs to a feature, the pair (1, 1).
            const bool idleWrite = d.Name == "Enable Idle Write";
            EXPECT_EQ(d.IdA, idleWrite ? 1 : 0);
            EXPECT_EQ(d.IdB, idleWrite ? 1 : 0);
            // Every pattern is one optional group, so it also accepts the empty text.
            EXPECT_TRUE(std::regex_match("", std::regex(d.Pattern)));
        }
    }
}

// Linear search of the Write descriptors by name. An unknown name throws logic_error, which fails
// the test while the case table is still being built.
const MstOptionDescriptor& WriteOption(const std::string& name) {
    for (const auto& d : MstWriteOptions) {
        if (d.Name == name) {
            return d;
        }
    }
    throw std::logic_error("no Write option " + name);
}

TEST(OptionDescriptors, CallablesAnswerThroughTheirTables) {
    struct Case {
        // Bound by reference to the static descriptors, so the cases copy none of them.
        const MstOptionDescriptor& option;
        std::string value;
        std::string validation;
        std::uint32_t converted;
        std::string label;
        std::string description;
    } cases[] = {
        {WriteOption("PHY Speed"), "3Gbps", "", 2, "Speed", "Burn-In at 3 Gbps"},
        // The converter ignores case; the lookups compare exactly.
        {WriteOption("PHY Speed"), "3gbps", "", 2, "Unrecognized value", "Unrecognized value"},
        {MstPhyBurnInOptions[0], "6Gbps", "", 3, "Speed", "Burn-In at 6 Gbps"},
        {WriteOption("GPIO Select"), "", "Error parsing decimal value", 0, "GPIO Pin", "GPIO selected pin number"},
        {MstStressOptions[8], "13", "", 13, "GPIO Pin", "GPIO selected pin number"},
        {WriteOption("Blink Fault LED"), "2", "", 2, "GPIO-13", "Blink GPIO-13"},
        {WriteOption("Write Pattern"), "0xA5", "", 0xA5, "Pattern", "Data pattern to write"},
        {MstStressOptions[3], "", "Error parsing hexadecimal value", 0, "Pattern", "Data pattern to write"},
        {MstStressOptions[4], "FF", "", 0xFF, "Pattern", "Data pattern to write"},
        {MstEraseOptions[0], "abc", "", 0, "Null argument", "Null argument."},
        {MstDelayOptions[1], "", "", 0, "Null argument", "Null argument."},
        {WriteOption("Enable Idle Write"), "1", "", 1, "True", "Enable Idle Write operation"},
    };
    // An empty expected validation means the value is accepted. Tables that hold only their
    // sentinel row, such as GPIO Select's and Write Pattern's, give the same label and description
    // for every value, even one the validator rejects, like the empty text.
    for (const auto& c : cases) {
        // Each failure names the option and the value, for example PHY Speed "3gbps".
        SCOPED_TRACE(c.option.Name + " \"" + c.value + "\"");
        EXPECT_EQ(c.option.Validator(c.value), c.validation);
        EXPECT_EQ(c.option.Converter(c.value), c.converted);
        EXPECT_EQ(c.option.LabelLookup(c.value), c.label);
        EXPECT_EQ(c.option.DescriptionLookup(c.value), c.description);
    }

    // Blink Fault LED: the validator takes anything, the converter wants a digit.
    const auto& blink = WriteOption("Blink Fault LED");
    EXPECT_EQ(blink.Validator("on"), "");
    // So passing validation does not guarantee conversion: code that converts a validated value
    // can still get std::invalid_argument.
    EXPECT_THROW(blink.Converter("on"), std::invalid_argument);
}

}  // namespace

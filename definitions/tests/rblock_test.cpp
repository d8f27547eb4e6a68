/*
 * Checks the regular expressions that recognise MST commands and colon-separated fields, the exact
 * texts of the r-block argument patterns, and the r-block argument names, target names and
 * function-code companion.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "rblock.h"

namespace {

TEST(CommandPatterns, MatchTheCommandInitialAtTheStart) {
    struct Case {
        const std::regex& pattern;
        const char* text;
        bool found;
    } cases[] = {
        {MstWriteCommandPattern, "Write", true},       {MstWriteCommandPattern, "write", true},
        {MstWriteCommandPattern, "W", true},           {MstWriteCommandPattern, " Write", false},
        {MstWriteCommandPattern, "Erase", false},      {MstEraseCommandPattern, "erase", true},
        {MstEraseCommandPattern, "Write", false},      {MstPhyBurnInCommandPattern, "PhyBurnIn", true},
        {MstPhyBurnInCommandPattern, "p", true},       {MstPhyBurnInCommandPattern, " P", false},
        {MstDelayCommandPattern, "Delay", true},       {MstDelayCommandPattern, "xd", false},
        {MstStressCommandPattern, "stress", true},     {MstStressCommandPattern, "Erase", false},
    };
    // A command pattern finds its command from the first letter alone, in either case, but only at
    // the start of the text: a leading space or a different first letter fails.
    for (const auto& c : cases) {
        EXPECT_EQ(std::regex_search(c.text, c.pattern), c.found) << '"' << c.text << '"';
    }
}

// MstFieldPattern matches a colon and captures the field after it: "1" in ":1:2", and nothing in
// "::". The list pattern must match the whole text, so text that does not start with a colon, like
// "1:2", fails.
TEST(FieldPatterns, SplitColonSeparatedFields) {
    std::smatch m;
    const std::string twoFields = ":1:2";
    ASSERT_TRUE(std::regex_search(twoFields, m, MstFieldPattern));
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m.str(0), ":1");
    EXPECT_EQ(m.str(1), "1");

    const std::string twoColons = "::";
    ASSERT_TRUE(std::regex_search(twoColons, m, MstFieldPattern));
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m.str(0), ":");
    EXPECT_EQ(m.str(1), "");

    EXPECT_TRUE(std::regex_match(twoFields, MstFieldListPattern));
    EXPECT_TRUE(std::regex_match(twoColons, MstFieldListPattern));
    EXPECT_FALSE(std::regex_match(std::string("1:2"), MstFieldListPattern));
}

TEST(RBlock, PatternTextsKeepSingleBackslashes) {
    EXPECT_EQ(RBlockTargetPattern, "(PETable|MappingTable|SERootTags)");
    // Each size fixes the exact character count, so any extra escaping backslash would show. The
    // 51 characters of the arguments pattern include exactly one backslash, the one before s.
    EXPECT_EQ(RBlockTargetPattern.size(), 33u);
    EXPECT_EQ(RBlockArgumentsPattern, "(-(Target|RBlock|OutputFile)=(\"([^\"]*)\")|([^\\s]*))*");
    EXPECT_EQ(RBlockArgumentsPattern.size(), 51u);
    EXPECT_NE(RBlockArgumentsPattern.find("[^\\s]"), std::string::npos);
    EXPECT_EQ(RBlockQuotedArgumentPattern, "(-(\\w)=\"([^\"]*)\")");
    EXPECT_EQ(RBlockQuotedArgumentPattern.size(), 17u);
    EXPECT_EQ(RBlockQuotedArgumentPattern.find("\\\\"), std::string::npos);
}

TEST(RBlock, NamesAndFunctionTableCompanion) {
    EXPECT_EQ(RBlockTargetArgument, "-Target=");
    EXPECT_EQ(RBlockArgument, "-RBlock=");
    EXPECT_EQ(RBlockOutputFileArgument, "-OutputFile=");
    EXPECT_EQ(RBlockPETableTarget, "PETable");
    EXPECT_EQ(RBlockMappingTableTarget, "MappingTable");
    EXPECT_EQ(RBlockSERootTagsTarget, "SERootTags");
    EXPECT_EQ(RBlockDashText, "-");
    EXPECT_EQ(RBlockDashSeparator, "-");

    EXPECT_EQ(RBlockFunctionCodesArray.First, RBlockFunctionCodes);
    // Count is four: the three function rows plus the Unknown Function Code sentinel.
    EXPECT_EQ(RBlockFunctionCodesArray.Count, 4u);
}

}  // namespace

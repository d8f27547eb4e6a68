#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "code_tables.h"

namespace {

struct TableCase {
    const char* name;
    std::span<const MstCodeEntry> rows;
    std::vector<std::uint32_t> codes;  // all rows, sentinel included
    const char* sentinelName;
    const char* sentinelDescription;
    bool optionTable;
};

std::vector<TableCase> Tables() {
    return {
        {"event", MstEventCodes, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, "Unknown Type", "Unknown Type", false},
        {"command", MstCommandCodes, {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0}, "Unknown", "Unknown MST Command",
         false},
        {"write", MstWriteOptionCodes, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}, "Unknown",
         "Unknown MST Write code", true},
        {"phy burn-in", MstPhyBurnInOptionCodes, {1, 2, 6, 7, 8, 0}, "Unknown", "Unknown MST Write code", true},
        {"delay", MstDelayOptionCodes, {1, 0}, "Unknown", "Unknown MST Write code", true},
        {"erase", MstEraseOptionCodes, {0}, "Unknown", "Unknown MST Write code", true},
        {"stress", MstStressOptionCodes, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, "Unknown", "Unknown MST Stress code",
         true},
    };
}

TEST(CodeTables, RowsStandInCodeOrderWithTheSentinelLast) {
    for (const auto& t : Tables()) {
        SCOPED_TRACE(t.name);
        std::vector<std::uint32_t> codes;
        for (const auto& row : t.rows) {
            codes.push_back(row.Code);
        }
        EXPECT_EQ(codes, t.codes);
        EXPECT_EQ(t.rows.back().Name, t.sentinelName);
        EXPECT_EQ(t.rows.back().Description, t.sentinelDescription);
    }
}

TEST(CodeTables, CompanionsPointAtTheRows) {
    EXPECT_EQ(MstEventCodesArray.First, MstEventCodes);
    EXPECT_EQ(MstEventCodesArray.Count, 12u);

    struct Case {
        const MstCodeRange& range;
        std::span<const MstCodeEntry> rows;
    } cases[] = {
        {MstCommandCodesRange, MstCommandCodes},          {MstWriteOptionCodesRange, MstWriteOptionCodes},
        {MstPhyBurnInOptionCodesRange, MstPhyBurnInOptionCodes}, {MstDelayOptionCodesRange, MstDelayOptionCodes},
        {MstEraseOptionCodesRange, MstEraseOptionCodes},  {MstStressOptionCodesRange, MstStressOptionCodes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.range.First, c.rows.data());
        EXPECT_EQ(c.range.Sentinel, &c.rows.back());
    }
    EXPECT_EQ(MstEraseOptionCodesRange.First, MstEraseOptionCodesRange.Sentinel);
}

TEST(CodeTables, CommandDescriptionsAre32CharactersWithTheCodeAt27) {
    for (const auto& row : std::span(MstCommandCodes).first(5)) {
        SCOPED_TRACE(row.Name);
        ASSERT_EQ(row.Description.size(), 32u);
        char code[8];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(row.Code));
        EXPECT_EQ(row.Description.substr(26), code);
        EXPECT_EQ(row.Description.substr(0, 4), "MST ");
    }
    EXPECT_EQ(MstCommandCodes[2].Description, "MST Phy Burn-In Command   0x1003");
    EXPECT_EQ(MstCommandCodes[4].Description, "MST Stress Mode Command   0x1005");
}

TEST(CodeTables, OptionDescriptionsAreNameAndCodeExceptTheThreeOddOnes) {
    const std::map<std::string, std::string> odd = {
        {"Skip Blocks", "Skip Blocks0x05"},
        {"Burn-In SATA PHY", "Burn-In SATA PH 0x08"},
        {"Cycle Timeout", "Cycle Timout 0x09"},
    };
    for (const auto& t : Tables()) {
        if (!t.optionTable) {
            continue;
        }
        SCOPED_TRACE(t.name);
        for (const auto& row : t.rows.first(t.rows.size() - 1)) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%s 0x%02X", row.Name.c_str(), static_cast<unsigned>(row.Code));
            const auto quirk = odd.find(row.Name);
            const bool isOdd = quirk != odd.end() && t.rows.data() == MstWriteOptionCodes;
            EXPECT_EQ(row.Description, isOdd ? quirk->second : std::string(expected));
        }
    }
    EXPECT_EQ(MstWriteOptionCodes[1].Name, "Cycle Run time");
    EXPECT_EQ(MstStressOptionCodes[1].Name, "Add Program Failues");
    EXPECT_EQ(MstStressOptionCodes[3].Name, "Data Pattern (lower pages)");
}

TEST(CodeTables, EventDescriptionsRepeatTheNameExceptStressModeErrors) {
    for (const auto& row : MstEventCodes) {
        if (row.Code == 9 || row.Code == 10) {
            continue;
        }
        EXPECT_EQ(row.Description, row.Name);
    }
    EXPECT_EQ(MstEventCodes[0].Name, "Empty Event [0]");
    EXPECT_EQ(MstEventCodes[6].Name, "TESSEL (Recovered)");
    EXPECT_EQ(MstEventCodes[9].Name, "Stress Mode Program Error, Lower Page");
    EXPECT_EQ(MstEventCodes[9].Description, "Program Error in Stress Mode, Lower Page");
    EXPECT_EQ(MstEventCodes[10].Description, "Program Error in Stress Mode, Upper Page");
}

TEST(CodeTables, SortLeavesTheSentinelInPlace) {
    MstCodeEntry rows[] = {{7, "c", ""}, {2, "a", ""}, {5, "b", ""}, {0, "sentinel", ""}};
    SortCodeTable(rows, rows + 3);
    EXPECT_EQ(rows[0].Name + rows[1].Name + rows[2].Name + rows[3].Name, "abcsentinel");
    SortCodeTable(rows + 3, rows + 3);  // an empty range
    EXPECT_EQ(rows[3].Name, "sentinel");
}

}  // namespace

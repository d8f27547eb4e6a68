/*
 * Checks the companion descriptors that point into the code tables, and the sort that orders a
 * table's rows while leaving its final sentinel row where it is.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "code_tables.h"

namespace {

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
    // Erase has no option codes, so its only row is the sentinel and its range is empty.
    EXPECT_EQ(MstEraseOptionCodesRange.First, MstEraseOptionCodesRange.Sentinel);
}

TEST(CodeTables, SortLeavesTheSentinelInPlace) {
    MstCodeEntry rows[] = {{7, "c", ""}, {2, "a", ""}, {5, "b", ""}, {0, "sentinel", ""}};
    // Sorts the first three rows only: codes 7, 2, 5 become 2, 5, 7, so the names read a, b, c.
    SortCodeTable(rows, rows + 3);
    EXPECT_EQ(rows[0].Name + rows[1].Name + rows[2].Name + rows[3].Name, "abcsentinel");
    SortCodeTable(rows + 3, rows + 3);  // an empty range
    EXPECT_EQ(rows[3].Name, "sentinel");
}

}  // namespace

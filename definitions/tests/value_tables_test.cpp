/*
 * Checks the 18 value tables after their start-up sort: each range's First is its array and its
 * Sentinel is the last entry. The keys before the sentinel must come out in std::string order.
 * Table-driven lookups then check the label and description returned for listed keys and for texts
 * that fall through to the sentinel. A last test checks that the bound lookup structs hold only a
 * pointer and search case-sensitively.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "value_tables.h"

namespace {

const std::string kNotFound = "[key not found]";
// Label and description that the sentinels of SkipBlocks and PhySpeed return for values they do
// not list.
const std::string kUnrecognized = "Unrecognized value";

struct TableCase {
    const char* name;
    const MstValueRange& range;
    const MstValueEntry* table;
    // Counts the sentinel, so the sentinel sits at index length - 1.
    std::size_t length;
    std::vector<std::string> sortedKeys;  // searchable entries after start-up
};

// Builds one TableCase from a table name. It stringizes the name, pastes "Range" on to reach the
// matching range object, and takes std::size of the array, sentinel included.
#define KV_TABLE(t, ...) {#t, t##Range, t, std::size(t), __VA_ARGS__}

// Sorted key order puts "" before "0" before "1", because a prefix sorts first.
const std::vector<std::string> kTwoValued = {"", "0", "1"};
// Free-form tables hold only their sentinel, so First == Sentinel and no key is listed.
const std::vector<std::string> kFreeForm = {};

const TableCase kTables[] = {
    KV_TABLE(MstIterationsValues, kFreeForm),
    KV_TABLE(MstRunTimeValues, kFreeForm),
    KV_TABLE(MstWritePatternValues, kFreeForm),
    KV_TABLE(MstSkipBlocksValues, kTwoValued),
    KV_TABLE(MstDisableSataValues, kTwoValued),
    KV_TABLE(MstBlinkFaultLedValues, {"", "0", "1", "2"}),
    KV_TABLE(MstPhySpeedValues, {"", "0", "1.5Gbps", "3Gbps", "6Gbps"}),
    KV_TABLE(MstCycleTimeoutValues, kFreeForm),
    KV_TABLE(MstBitThresholdValues, {""}),
    KV_TABLE(MstRandomBlocksValues, kTwoValued),
    KV_TABLE(MstDoNotEraseValues, kTwoValued),
    KV_TABLE(MstRecordCycleTimeValues, kTwoValued),
    KV_TABLE(MstGpioSelectValues, kFreeForm),
    KV_TABLE(MstDisableReadRetryValues, kTwoValued),
    KV_TABLE(MstEnableIdleWriteValues, kTwoValued),
    KV_TABLE(MstNullArgumentValues, kFreeForm),
    KV_TABLE(MstDelayIntervalValues, kFreeForm),
    KV_TABLE(MstAddProgramFailuresValues, kTwoValued),
};

#undef KV_TABLE

TEST(ValueTables, AreSortedBeforeTheirSentinelAtStartUp) {
    std::size_t entries = 0;
    for (const auto& t : kTables) {
        SCOPED_TRACE(t.name);
        // An ASSERT failure returns from the whole test body, so no later table is checked after
        // one fails.
        ASSERT_EQ(t.range.First, t.table);
        ASSERT_EQ(t.range.Sentinel, t.table + t.length - 1);
        std::vector<std::string> keys;
        // Stops before the sentinel, so only the searchable keys are collected.
        for (const MstValueEntry* e = t.range.First; e != t.range.Sentinel; ++e) {
            keys.push_back(e->Key);
        }
        EXPECT_EQ(keys, t.sortedKeys);
        EXPECT_EQ(t.range.Sentinel->Key, kNotFound);
        // The sentinel is never searched: its own key answers with it.
        EXPECT_EQ(&FindValueEntry(t.range, kNotFound), t.range.Sentinel);
        entries += t.length;
    }
    // The lengths add up to 52: seven one-entry tables, ten four-entry tables, one of five, one of
    // six and one of two.
    EXPECT_EQ(entries, 52u);
}

TEST(ValueTables, LookupsGiveLabelAndDescription) {
    struct Case {
        const MstValueRange& range;
        std::string value;
        std::string label;
        std::string description;
    } cases[] = {
        {MstSkipBlocksValuesRange, "", "False", "Do not skip blocks [default]"},
        {MstSkipBlocksValuesRange, "0", "False", "Do not skip blocks"},
        {MstSkipBlocksValuesRange, "1", "True", "Skip blocks"},
        {MstSkipBlocksValuesRange, "2", kUnrecognized, kUnrecognized},
        {MstSkipBlocksValuesRange, "true", kUnrecognized, kUnrecognized},
        {MstSkipBlocksValuesRange, " 1", kUnrecognized, kUnrecognized},
        // "1.5Gbps" is the lower bound of "1" but not equal to it.
        {MstPhySpeedValuesRange, "1", kUnrecognized, kUnrecognized},
        {MstPhySpeedValuesRange, "1.5gbps", kUnrecognized, kUnrecognized},
        {MstPhySpeedValuesRange, "0", "", "Do not use Burn-In SATA PHY"},
        {MstPhySpeedValuesRange, "", "0", "Do not use Burn-In SATA PHY"},
        {MstPhySpeedValuesRange, "1.5Gbps", "Speed", "Burn-In at 1.5 Gbps"},
        {MstPhySpeedValuesRange, "6Gbps", "Speed", "Burn-In at 6 Gbps"},
        {MstPhySpeedValuesRange, "7Gbps", kUnrecognized, kUnrecognized},  // past every key
        {MstBitThresholdValuesRange, "", "16 Errors", "The maximum number of bit errors to ignore before reporting"},
        {MstBitThresholdValuesRange, "8", "Errors", "The maximum number of bit errors to ignore before reporting"},
        {MstBlinkFaultLedValuesRange, "2", "GPIO-13", "Blink GPIO-13"},
        {MstRecordCycleTimeValuesRange, "0", "False", "Do not record the cycle start time as an MST event."},
        {MstRecordCycleTimeValuesRange, "", "False", "Do not record the cycle start time as an MST event"},
        {MstEnableIdleWriteValuesRange, "1", "True", "Enable Idle Write operation"},
        // Free-form tables answer every value, the empty one included, with their sentinel.
        {MstIterationsValuesRange, "", "Cycles", "Number of times to run the test"},
        {MstIterationsValuesRange, "5", "Cycles", "Number of times to run the test"},
        {MstRunTimeValuesRange, "60", "Seconds", "Number of seconds to run the test"},
        {MstCycleTimeoutValuesRange, "",
         "Seconds", "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort."},
        {MstGpioSelectValuesRange, "13", "GPIO Pin", "GPIO selected pin number"},
        {MstNullArgumentValuesRange, "x", "Null argument", "Null argument."},
        {MstDelayIntervalValuesRange, "1", "Seconds", "Seconds to wait before executing."},
        {MstWritePatternValuesRange, "A5A5", "Pattern", "Data pattern to write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        EXPECT_EQ(GetValueLabel(c.range, c.value), c.label);
        EXPECT_EQ(GetValueDescription(c.range, c.value), c.description);
    }
}

TEST(ValueTables, BoundLookupsHoldOnlyTheRange) {
    // Each lookup struct is exactly one pointer in size, so copying one never copies a table.
    static_assert(sizeof(MstValueLabelLookup) == sizeof(void*));
    static_assert(sizeof(MstValueDescriptionLookup) == sizeof(void*));
    const MstValueLabelLookup label{&MstPhySpeedValuesRange};
    const MstValueDescriptionLookup description{&MstPhySpeedValuesRange};
    EXPECT_EQ(label("3Gbps"), "Speed");
    EXPECT_EQ(description("3Gbps"), "Burn-In at 3 Gbps");
    // The match is exact, unlike ConvertPhySpeed, which ignores case.
    EXPECT_EQ(label("3gbps"), kUnrecognized);
}

}  // namespace

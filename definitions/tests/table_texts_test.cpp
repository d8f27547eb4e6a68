/*
 * Compares every row of the value tables and code tables, as they stand after start-up, with the
 * full text written out here. That covers keys, labels and descriptions, and codes, names and
 * descriptions. In a value table, the final [key not found] row answers for any key without a row
 * of its own. A code table lists its real codes and closes with a code-0 sentinel. Any change to a
 * table's wording, order or length shows up here as a mismatch for that table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "code_tables.h"
#include "rblock.h"
#include "value_tables.h"

namespace {

// One row of a value table (Key, Label, Description) or of a code table (Code as decimal text,
// Name, Description).
using Row = std::array<std::string, 3>;

// Takes the array by reference, so N covers the whole array with the sentinel included; each
// entry's three strings are copied into a Row.
template <std::size_t N>
std::vector<Row> Rows(const MstValueEntry (&table)[N]) {
    std::vector<Row> rows;
    for (const auto& entry : table) {
        // The three strings go in Key, Label, Description order, matching the columns of the
        // expected rows.
        rows.push_back({entry.Key, entry.Label, entry.Description});
    }
    return rows;
}

// The same for code tables, with the numeric code written as decimal text so a row compares
// against the Code(...) values below.
template <std::size_t N>
std::vector<Row> Rows(const MstCodeEntry (&table)[N]) {
    std::vector<Row> rows;
    for (const auto& entry : table) {
        // std::to_string renders the unsigned code in decimal, so code 16 becomes "16".
        rows.push_back({std::to_string(entry.Code), entry.Name, entry.Description});
    }
    return rows;
}

// Converts a code written in the expected rows into the same decimal text Rows produces, so 0x1001
// becomes "4097".
std::string Code(std::uint32_t code) { return std::to_string(code); }

struct TableText {
    // Filled by the macro's #t stringizing, so it is the table identifier exactly as written.
    const char* name;
    std::vector<Row> rows;      // the table as it stands after start-up
    std::vector<Row> expected;  // written out, character for character
};

// Expands to two initialisers, the table's name as a string literal and its rows, which fill the
// first two members of TableText.
#define KV_TABLE(t) #t, Rows(t)

// Every row of the 18 value tables and of the eight code tables, sentinels included. The value
// tables' entries before the sentinel stand in Key order, as the start-up sort leaves them.
TEST(TableTexts, EveryValueEntryAndCodeRowReadsAsWritten) {
    // Keys in each value table run "", "0", "1", "2" or "", "0", "1.5Gbps", "3Gbps", "6Gbps", with
    // the [key not found] sentinel last. Single-row tables such as Iterations or Delay Interval
    // answer every key through the sentinel. MstBitThresholdValues has only an empty-key row
    // besides its sentinel, so the empty value reads "16 Errors" and any other value reads
    // "Errors". Code tables list their codes in ascending order. MstEventCodes has a real code 0
    // first as well as its code-0 sentinel, and Erase's option-code table holds nothing but its
    // sentinel.
    const TableText tables[] = {
        {KV_TABLE(MstIterationsValues), {
            {"[key not found]", "Cycles", "Number of times to run the test"},
        }},
        {KV_TABLE(MstRunTimeValues), {
            {"[key not found]", "Seconds", "Number of seconds to run the test"},
        }},
        {KV_TABLE(MstWritePatternValues), {
            {"[key not found]", "Pattern", "Data pattern to write"},
        }},
        {KV_TABLE(MstSkipBlocksValues), {
            {"", "False", "Do not skip blocks [default]"},
            {"0", "False", "Do not skip blocks"},
            {"1", "True", "Skip blocks"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstDisableSataValues), {
            {"", "False", "Do not keep SATA disabled after the test ends."},
            {"0", "False", "Do not keep SATA disabled after the test ends."},
            {"1", "True", "Keep SATA disabled after the test ends."},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstBlinkFaultLedValues), {
            {"", "False", "Blink the activity LED"},
            {"0", "False", "Blink the activity LED"},
            {"1", "True", "Blink the fault LED"},
            {"2", "GPIO-13", "Blink GPIO-13"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstPhySpeedValues), {
            {"", "0", "Do not use Burn-In SATA PHY"},
            {"0", "", "Do not use Burn-In SATA PHY"},
            {"1.5Gbps", "Speed", "Burn-In at 1.5 Gbps"},
            {"3Gbps", "Speed", "Burn-In at 3 Gbps"},
            {"6Gbps", "Speed", "Burn-In at 6 Gbps"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstCycleTimeoutValues), {
            {"[key not found]", "Seconds",
             "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort."},
        }},
        {KV_TABLE(MstBitThresholdValues), {
            {"", "16 Errors", "The maximum number of bit errors to ignore before reporting"},
            {"[key not found]", "Errors", "The maximum number of bit errors to ignore before reporting"},
        }},
        {KV_TABLE(MstRandomBlocksValues), {
            {"", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
            {"0", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
            {"1", "True", "Pick blocks randomly"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstDoNotEraseValues), {
            {"", "False", "Erase the device at the end of the test."},
            {"0", "False", "Erase the device at the end of the test."},
            {"1", "True", "Do not erase the device"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstRecordCycleTimeValues), {
            {"", "False", "Do not record the cycle start time as an MST event"},
            {"0", "False", "Do not record the cycle start time as an MST event."},
            {"1", "True", "Record the cycle start time as an MST event"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstGpioSelectValues), {
            {"[key not found]", "GPIO Pin", "GPIO selected pin number"},
        }},
        {KV_TABLE(MstDisableReadRetryValues), {
            {"", "False", "Enable Read Retry operation"},
            {"0", "False", "Enable Read Retry operation."},
            {"1", "True", "Disable Read Retry operation"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstEnableIdleWriteValues), {
            {"", "False", "Disable Idle Write operation"},
            {"0", "False", "Disable Idle Write operation."},
            {"1", "True", "Enable Idle Write operation"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstNullArgumentValues), {
            {"[key not found]", "Null argument", "Null argument."},
        }},
        {KV_TABLE(MstDelayIntervalValues), {
            {"[key not found]", "Seconds", "Seconds to wait before executing."},
        }},
        {KV_TABLE(MstAddProgramFailuresValues), {
            {"", "False", "Do not add program failures to grown defects list"},
            {"0", "False", "Do not add program failures to grown defects list"},
            {"1", "True", "Add program failures to grown defects list"},
            {"[key not found]", "Unrecognized value", "Unrecognized value"},
        }},
        {KV_TABLE(MstEventCodes), {
            {Code(0), "Empty Event [0]", "Empty Event [0]"},
            {Code(1), "Program Error", "Program Error"},
            {Code(2), "Erase Error", "Erase Error"},
            {Code(3), "TESSEL Failure", "TESSEL Failure"},
            {Code(4), "Bit Error Beyond Threshold", "Bit Error Beyond Threshold"},
            {Code(5), "Block Unintentionally Erased", "Block Unintentionally Erased"},
            {Code(6), "TESSEL (Recovered)", "TESSEL (Recovered)"},
            {Code(7), "New Cycle", "New Cycle"},
            {Code(8), "Read Error", "Read Error"},
            {Code(9), "Stress Mode Program Error, Lower Page", "Program Error in Stress Mode, Lower Page"},
            {Code(10), "Stress Mode Program Error, Upper Page", "Program Error in Stress Mode, Upper Page"},
            {Code(0), "Unknown Type", "Unknown Type"},
        }},
        {KV_TABLE(MstCommandCodes), {
            {Code(0x1001), "Write", "MST Write Command         0x1001"},
            {Code(0x1002), "Erase", "MST Erase Command         0x1002"},
            {Code(0x1003), "PhyBurnIn", "MST Phy Burn-In Command   0x1003"},
            {Code(0x1004), "Delay", "MST Delay Command         0x1004"},
            {Code(0x1005), "Stress", "MST Stress Mode Command   0x1005"},
            {Code(0), "Unknown", "Unknown MST Command"},
        }},
        {KV_TABLE(MstWriteOptionCodes), {
            {Code(1), "Number of Cycles", "Number of Cycles 0x01"},
            {Code(2), "Cycle Run time", "Cycle Run time 0x02"},
            {Code(3), "Data Pattern", "Data Pattern 0x03"},
            {Code(5), "Skip Blocks", "Skip Blocks0x05"},
            {Code(6), "Keep SATA Disabled", "Keep SATA Disabled 0x06"},
            {Code(7), "Blink Fault LED", "Blink Fault LED 0x07"},
            {Code(8), "Burn-In SATA PHY", "Burn-In SATA PH 0x08"},
            {Code(9), "Cycle Timeout", "Cycle Timout 0x09"},
            {Code(10), "Bit Error Threshold", "Bit Error Threshold 0x0A"},
            {Code(11), "Pick Random Blocks", "Pick Random Blocks 0x0B"},
            {Code(12), "Do Not Erase Drive", "Do Not Erase Drive 0x0C"},
            {Code(13), "Record Cycle Write Time", "Record Cycle Write Time 0x0D"},
            {Code(14), "GPIO Pin Select", "GPIO Pin Select 0x0E"},
            {Code(15), "Disable Read Retry", "Disable Read Retry 0x0F"},
            {Code(16), "Enable Idle Write", "Enable Idle Write 0x10"},
            {Code(0), "Unknown", "Unknown MST Write code"},
        }},
        {KV_TABLE(MstPhyBurnInOptionCodes), {
            {Code(1), "Burn-In Speed", "Burn-In Speed 0x01"},
            {Code(2), "Run Time", "Run Time 0x02"},
            {Code(6), "Keep SATA Disabled", "Keep SATA Disabled 0x06"},
            {Code(7), "Blink Fault LED", "Blink Fault LED 0x07"},
            {Code(8), "GPIO Pin Select", "GPIO Pin Select 0x08"},
            {Code(0), "Unknown", "Unknown MST Write code"},
        }},
        {KV_TABLE(MstDelayOptionCodes), {
            {Code(1), "Delay Interval", "Delay Interval 0x01"},
            {Code(0), "Unknown", "Unknown MST Write code"},
        }},
        {KV_TABLE(MstEraseOptionCodes), {
            {Code(0), "Unknown", "Unknown MST Write code"},
        }},
        {KV_TABLE(MstStressOptionCodes), {
            {Code(1), "Number of Cycles", "Number of Cycles 0x01"},
            {Code(2), "Add Program Failues", "Add Program Failues 0x02"},
            {Code(3), "Pick Random Blocks", "Pick Random Blocks 0x03"},
            {Code(4), "Data Pattern (lower pages)", "Data Pattern (lower pages) 0x04"},
            {Code(5), "Data Pattern (upper pages)", "Data Pattern (upper pages) 0x05"},
            {Code(6), "Cycle Timeout", "Cycle Timeout 0x06"},
            {Code(7), "Blink Fault LED", "Blink Fault LED 0x07"},
            {Code(8), "Record Cycle Write Time", "Record Cycle Write Time 0x08"},
            {Code(9), "GPIO Pin Select", "GPIO Pin Select 0x09"},
            {Code(10), "Do Not Erase Drive", "Do Not Erase Drive 0x0A"},
            {Code(0), "Unknown", "Unknown MST Stress code"},
        }},
        {KV_TABLE(RBlockFunctionCodes), {
            {Code(0), "PE Table", "Read r-block PE table for a given r-block"},
            {Code(1), "Mapping Table", "Read r-block mapping table for a given r-block"},
            {Code(2), "Definition Tags",
             "Read root block definition tags on a schedulable entity basis for a particular r-block"},
            {Code(0), "Unknown Function Code", "Unknown Function Code"},
        }},
    };
    // Comparing whole vectors catches a changed, missing or extra row, including a shifted
    // sentinel.
    for (const auto& t : tables) {
        // A mismatch prints both row lists and the table name, so a one-character difference in a
        // description shows in place.
        EXPECT_EQ(t.rows, t.expected) << t.name;
    }
}

#undef KV_TABLE

}  // namespace

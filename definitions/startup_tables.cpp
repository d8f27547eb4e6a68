// Every definition that is built at start-up lives in this one unit. Within a unit C++ builds
// objects with static storage in the order they are written and destroys them in the reverse
// order at exit, so the order below is the building order, and the release order is its mirror:
//
//   1. two copies of the command-line option names
//   2. registration of the one feature (builds the feature registry)
//   3. the 18 value tables, then the sort of each
//   4. the option descriptors of Write, PhyBurnIn, Delay, Erase, Stress
//   5. the seven compiled patterns
//   6. the third copy of the command-line option names
//   7. the r-block argument and target names, then the two "-" constants
//   8. the code tables (event, command, then the option codes of each command), each sorted
//      right after it is built, except the event table
//   9. the three r-block pattern texts
//  10. the r-block function table
//
// Nothing here reads another definition's data while it is built. An exception while a
// definition is built (memory running out) leaves its start-up initialiser; no handler is
// found, so std::terminate ends the process before main at once, without unwinding: nothing is
// released, neither the part of the failing definition that was built nor any earlier one.

// Tables that are sorted at start-up are defined as private arrays and published as references
// to const arrays; ranges and companion records point into them and are fixed at load time.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "code_tables.h"
#include "feature_list.h"
#include "option_descriptors.h"
#include "option_names.h"
#include "rblock.h"
#include "validators.h"
#include "value_tables.h"

namespace {

// Runs one start-up step when the object is built, in its place among the definitions.
struct StartupStep {
    // Holds no state; building it calls step once during static initialisation, so where the
    // object is defined fixes when the step runs. Captureless lambdas convert to the function
    // pointer it takes.
    explicit StartupStep(void (*step)()) { step(); }
};

// Sorts every row of a value table except the last, which stays in place as the sentinel. For N =
// 4, rows 0 to 2 are sorted and row 3 stays; for N = 1 the range is empty and nothing moves.
template <std::size_t N>
void SortValues(MstValueEntry (&table)[N]) {
    SortValueTable(table, table + (N - 1));
}

// Same split for code tables, ordered by Code through SortCodeTable. Every table sorted here
// already lists distinct codes in ascending order, so its rows end where they were written.
template <std::size_t N>
void SortCodes(MstCodeEntry (&table)[N]) {
    SortCodeTable(table, table + (N - 1));
}

}  // namespace

// ---- 1. Command-line option names: the first two copies ---------------------------------------

namespace {
// Built first, so at exit these two lists are the last objects of this unit to be destroyed, copy
// 2 before copy 1.
const CommandLineOptionNameList optionNamesCopy1;
const CommandLineOptionNameList optionNamesCopy2;
}  // namespace

// ---- 2. Feature registration ------------------------------------------------------------------

namespace {
// Calls RegisterMstFeatures, whose first call to FeatureList::Instance builds the registry. The
// registry then holds "MST Enable Idle Write" under (1, 1), off unless a pending state for (1, 1)
// was already waiting. The registry finishes building after both name copies, so it is destroyed
// just before them.
const StartupStep registerFeatures{Korvalith::RegisterMstFeatures};
}  // namespace

// ---- 3. Value tables ---------------------------------------------------------------------------
// Entries are written in their defined order; the sort step after the last table puts the
// entries before each sentinel in Key order.

#define KV_KEY_NOT_FOUND "[key not found]"
// Sentinel row of the tables with a fixed set of keys; the tables for free decimal or hex values
// close with a KV_KEY_NOT_FOUND row instead.
#define KV_UNRECOGNIZED {KV_KEY_NOT_FOUND, "Unrecognized value", "Unrecognized value"}

namespace {

// A one-row table holds only its sentinel: its searchable range is empty, so this row is the
// table's whole content.
MstValueEntry iterationsValues[] = {
    {KV_KEY_NOT_FOUND, "Cycles", "Number of times to run the test"},
};
MstValueEntry runTimeValues[] = {
    {KV_KEY_NOT_FOUND, "Seconds", "Number of seconds to run the test"},
};
// Only the sentinel; Write Pattern and the Stress lower- and upper-page pattern options all read
// this table.
MstValueEntry writePatternValues[] = {
    {KV_KEY_NOT_FOUND, "Pattern", "Data pattern to write"},
};
// Keys "0" and "1" are the values of MstZeroOrOnePattern; the empty key pairs with the empty text
// that the pattern's trailing ? also accepts, as every pattern here does.
MstValueEntry skipBlocksValues[] = {
    {"0", "False", "Do not skip blocks"},
    {"1", "True", "Skip blocks"},
    {"", "False", "Do not skip blocks [default]"},
    KV_UNRECOGNIZED,
};
// Same key set and shape as skip blocks: "0", "1", empty, then Unrecognized.
MstValueEntry disableSataValues[] = {
    {"0", "False", "Do not keep SATA disabled after the test ends."},
    {"1", "True", "Keep SATA disabled after the test ends."},
    {"", "False", "Do not keep SATA disabled after the test ends."},
    KV_UNRECOGNIZED,
};
// Five rows: the three values of MstZeroOneOrTwoPattern, the empty key and the sentinel, matching
// the published bound of 5.
MstValueEntry blinkFaultLedValues[] = {
    {"0", "False", "Blink the activity LED"},
    {"1", "True", "Blink the fault LED"},
    {"2", "GPIO-13", "Blink GPIO-13"},
    {"", "False", "Blink the activity LED"},
    KV_UNRECOGNIZED,
};
// Keys are the exact alternatives of MstSpeedPattern, so "1.5Gbps" is a key as written, not a
// number.
MstValueEntry phySpeedValues[] = {
    {"0", "", "Do not use Burn-In SATA PHY"},
    {"1.5Gbps", "Speed", "Burn-In at 1.5 Gbps"},
    {"3Gbps", "Speed", "Burn-In at 3 Gbps"},
    {"6Gbps", "Speed", "Burn-In at 6 Gbps"},
    {"", "0", "Do not use Burn-In SATA PHY"},
    KV_UNRECOGNIZED,
};
MstValueEntry cycleTimeoutValues[] = {
    {KV_KEY_NOT_FOUND, "Seconds",
     "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort."},
};
// Two rows: the searchable range holds only the empty-key row, and the KV_KEY_NOT_FOUND row is the
// sentinel.
MstValueEntry bitThresholdValues[] = {
    {"", "16 Errors", "The maximum number of bit errors to ignore before reporting"},
    {KV_KEY_NOT_FOUND, "Errors", "The maximum number of bit errors to ignore before reporting"},
};
MstValueEntry randomBlocksValues[] = {
    {"0", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
    {"1", "True", "Pick blocks randomly"},
    {"", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
    KV_UNRECOGNIZED,
};
MstValueEntry doNotEraseValues[] = {
    {"0", "False", "Erase the device at the end of the test."},
    {"1", "True", "Do not erase the device"},
    {"", "False", "Erase the device at the end of the test."},
    KV_UNRECOGNIZED,
};
MstValueEntry recordCycleTimeValues[] = {
    {"0", "False", "Do not record the cycle start time as an MST event."},
    {"1", "True", "Record the cycle start time as an MST event"},
    {"", "False", "Do not record the cycle start time as an MST event"},
    KV_UNRECOGNIZED,
};
MstValueEntry gpioSelectValues[] = {
    {KV_KEY_NOT_FOUND, "GPIO Pin", "GPIO selected pin number"},
};
MstValueEntry disableReadRetryValues[] = {
    {"0", "False", "Enable Read Retry operation."},
    {"1", "True", "Disable Read Retry operation"},
    {"", "False", "Enable Read Retry operation"},
    KV_UNRECOGNIZED,
};
// Value table of the one option bound to the feature id pair (1, 1).
MstValueEntry enableIdleWriteValues[] = {
    {"0", "False", "Disable Idle Write operation."},
    {"1", "True", "Enable Idle Write operation"},
    {"", "False", "Disable Idle Write operation"},
    KV_UNRECOGNIZED,
};
// Shared by the NullArgument descriptor of every command.
MstValueEntry nullArgumentValues[] = {
    {KV_KEY_NOT_FOUND, "Null argument", "Null argument."},
};
MstValueEntry delayIntervalValues[] = {
    {KV_KEY_NOT_FOUND, "Seconds", "Seconds to wait before executing."},
};
MstValueEntry addProgramFailuresValues[] = {
    {"0", "False", "Do not add program failures to grown defects list"},
    {"1", "True", "Add program failures to grown defects list"},
    {"", "False", "Do not add program failures to grown defects list"},
    KV_UNRECOGNIZED,
};

// Runs after the last table above is built and before any descriptor below. The descriptors store
// only range addresses, so sorting here changes the rows those ranges point at, not the
// descriptors.
const StartupStep sortValueTables{[] {
    SortValues(iterationsValues);
    SortValues(runTimeValues);
    SortValues(writePatternValues);
    SortValues(skipBlocksValues);
    SortValues(disableSataValues);
    SortValues(blinkFaultLedValues);
    SortValues(phySpeedValues);
    SortValues(cycleTimeoutValues);
    SortValues(bitThresholdValues);
    SortValues(randomBlocksValues);
    SortValues(doNotEraseValues);
    SortValues(recordCycleTimeValues);
    SortValues(gpioSelectValues);
    SortValues(disableReadRetryValues);
    SortValues(enableIdleWriteValues);
    SortValues(nullArgumentValues);
    SortValues(delayIntervalValues);
    SortValues(addProgramFailuresValues);
}};

}  // namespace

#undef KV_UNRECOGNIZED
#undef KV_KEY_NOT_FOUND

// Binding a reference to a namespace-scope array is a constant expression, so constinit fixes each
// name at load, before the sort step; readers see the rows in whatever order they hold when read.
// The bound must equal the table's row count, or the binding does not compile.
constinit const MstValueEntry (&MstIterationsValues)[1] = iterationsValues;
constinit const MstValueEntry (&MstRunTimeValues)[1] = runTimeValues;
constinit const MstValueEntry (&MstWritePatternValues)[1] = writePatternValues;
constinit const MstValueEntry (&MstSkipBlocksValues)[4] = skipBlocksValues;
constinit const MstValueEntry (&MstDisableSataValues)[4] = disableSataValues;
constinit const MstValueEntry (&MstBlinkFaultLedValues)[5] = blinkFaultLedValues;
constinit const MstValueEntry (&MstPhySpeedValues)[6] = phySpeedValues;
constinit const MstValueEntry (&MstCycleTimeoutValues)[1] = cycleTimeoutValues;
constinit const MstValueEntry (&MstBitThresholdValues)[2] = bitThresholdValues;
constinit const MstValueEntry (&MstRandomBlocksValues)[4] = randomBlocksValues;
constinit const MstValueEntry (&MstDoNotEraseValues)[4] = doNotEraseValues;
constinit const MstValueEntry (&MstRecordCycleTimeValues)[4] = recordCycleTimeValues;
constinit const MstValueEntry (&MstGpioSelectValues)[1] = gpioSelectValues;
constinit const MstValueEntry (&MstDisableReadRetryValues)[4] = disableReadRetryValues;
constinit const MstValueEntry (&MstEnableIdleWriteValues)[4] = enableIdleWriteValues;
constinit const MstValueEntry (&MstNullArgumentValues)[1] = nullArgumentValues;
constinit const MstValueEntry (&MstDelayIntervalValues)[1] = delayIntervalValues;
constinit const MstValueEntry (&MstAddProgramFailuresValues)[4] = addProgramFailuresValues;

// Ranges start at row 0 and end at the last row, the sentinel; for one-row tables First equals
// Sentinel. Example: skip blocks gives First at row 0 and Sentinel at row 3, the Unrecognized row.
constinit const MstValueRange MstIterationsValuesRange = SentinelRangeOf(iterationsValues);
constinit const MstValueRange MstRunTimeValuesRange = SentinelRangeOf(runTimeValues);
constinit const MstValueRange MstWritePatternValuesRange = SentinelRangeOf(writePatternValues);
constinit const MstValueRange MstSkipBlocksValuesRange = SentinelRangeOf(skipBlocksValues);
constinit const MstValueRange MstDisableSataValuesRange = SentinelRangeOf(disableSataValues);
constinit const MstValueRange MstBlinkFaultLedValuesRange = SentinelRangeOf(blinkFaultLedValues);
constinit const MstValueRange MstPhySpeedValuesRange = SentinelRangeOf(phySpeedValues);
constinit const MstValueRange MstCycleTimeoutValuesRange = SentinelRangeOf(cycleTimeoutValues);
constinit const MstValueRange MstBitThresholdValuesRange = SentinelRangeOf(bitThresholdValues);
constinit const MstValueRange MstRandomBlocksValuesRange = SentinelRangeOf(randomBlocksValues);
constinit const MstValueRange MstDoNotEraseValuesRange = SentinelRangeOf(doNotEraseValues);
constinit const MstValueRange MstRecordCycleTimeValuesRange = SentinelRangeOf(recordCycleTimeValues);
constinit const MstValueRange MstGpioSelectValuesRange = SentinelRangeOf(gpioSelectValues);
constinit const MstValueRange MstDisableReadRetryValuesRange = SentinelRangeOf(disableReadRetryValues);
constinit const MstValueRange MstEnableIdleWriteValuesRange = SentinelRangeOf(enableIdleWriteValues);
constinit const MstValueRange MstNullArgumentValuesRange = SentinelRangeOf(nullArgumentValues);
constinit const MstValueRange MstDelayIntervalValuesRange = SentinelRangeOf(delayIntervalValues);
constinit const MstValueRange MstAddProgramFailuresValuesRange = SentinelRangeOf(addProgramFailuresValues);

// ---- 4. Option descriptors ---------------------------------------------------------------------

namespace {

using ValidatorFn = std::string (*)(const std::string&);
using ConverterFn = std::uint32_t (*)(const std::string&);

// Builds one descriptor field by field; both lookups hold the address of the same range.
MstOptionDescriptor Option(const char* name, const char* pattern, std::int32_t code, ValidatorFn validator,
                           ConverterFn converter, const MstValueRange& values, std::int32_t idA = 0,
                           std::int32_t idB = 0) {
    // Field order follows MstOptionDescriptor's declaration. Both lookups store &values, so values
    // must outlive the descriptor; every call here passes one of the named ranges above, which
    // have static storage. The function pointers are wrapped in std::function.
    return MstOptionDescriptor{name,
                               "",
                               "",
                               "",
                               pattern,
                               false,
                               0,
                               code,
                               validator,
                               MstValueLabelLookup{&values},
                               MstValueDescriptionLookup{&values},
                               converter,
                               idA,
                               idB};
}

// Closes every command's descriptor list with code 0, the code of each option-code table's
// sentinel. The Erase list holds it alone, as the Erase code table holds only its sentinel.
MstOptionDescriptor NullArgument() {
    return Option("Null Argument", MstDecimalPattern, 0, ValidateAny, ConvertNull, MstNullArgumentValuesRange);
}

}  // namespace

// Descriptor i pairs with row i of writeOptionCodes as written: codes 1, 2, 3, then 5 to 16, with
// no code 4 in either, and Null Argument at index 15 opposite the sentinel.
const MstOptionDescriptor MstWriteOptions[16] = {
    Option("Iterations", MstDecimalPattern, 1, ValidateDecimal, ConvertDecimal, MstIterationsValuesRange),
    Option("Run Time", MstDecimalPattern, 2, ValidateDecimal, ConvertDecimal, MstRunTimeValuesRange),
    Option("Write Pattern", MstHexPattern, 3, ValidateHex, ConvertHex, MstWritePatternValuesRange),
    Option("Skip Blocks", MstZeroOrOnePattern, 5, ValidateAny, ConvertBoolean, MstSkipBlocksValuesRange),
    Option("Disable SATA", MstZeroOrOnePattern, 6, ValidateAny, ConvertBoolean, MstDisableSataValuesRange),
    Option("Blink Fault LED", MstZeroOneOrTwoPattern, 7, ValidateAny, ConvertDecimal, MstBlinkFaultLedValuesRange),
    Option("PHY Speed", MstSpeedPattern, 8, ValidateAny, ConvertPhySpeed, MstPhySpeedValuesRange),
    Option("Cycle Timeout", MstDecimalPattern, 9, ValidateDecimal, ConvertDecimal, MstCycleTimeoutValuesRange),
    Option("Bit Threshold", MstDecimalPattern, 10, ValidateDecimal, ConvertDecimal, MstBitThresholdValuesRange),
    Option("Random Blocks", MstZeroOrOnePattern, 11, ValidateAny, ConvertBoolean, MstRandomBlocksValuesRange),
    Option("Do Not Erase", MstZeroOrOnePattern, 12, ValidateAny, ConvertBoolean, MstDoNotEraseValuesRange),
    Option("Record Cycle Time", MstZeroOrOnePattern, 13, ValidateAny, ConvertBoolean, MstRecordCycleTimeValuesRange),
    Option("GPIO Select", MstPin13Pattern, 14, ValidateDecimal, ConvertDecimal, MstGpioSelectValuesRange),
    Option("Disable Read Retry", MstZeroOrOnePattern, 15, ValidateAny, ConvertBoolean, MstDisableReadRetryValuesRange),
    // (1, 1) is the id pair of the registered feature "MST Enable Idle Write".
    Option("Enable Idle Write", MstZeroOrOnePattern, 16, ValidateAny, ConvertBoolean, MstEnableIdleWriteValuesRange,
           1, 1),
    NullArgument(),
};

// Codes are per command: PHY Speed is 1 here but 8 under Write, and GPIO Select is 8 here but 14
// there, matching phyBurnInOptionCodes.
const MstOptionDescriptor MstPhyBurnInOptions[6] = {
    Option("PHY Speed", MstSpeedPattern, 1, ValidateAny, ConvertPhySpeed, MstPhySpeedValuesRange),
    Option("Run Time", MstDecimalPattern, 2, ValidateDecimal, ConvertDecimal, MstRunTimeValuesRange),
    Option("Disable SATA", MstZeroOrOnePattern, 6, ValidateAny, ConvertBoolean, MstDisableSataValuesRange),
    Option("Blink Fault LED", MstZeroOneOrTwoPattern, 7, ValidateAny, ConvertDecimal, MstBlinkFaultLedValuesRange),
    Option("GPIO Select", MstPin13Pattern, 8, ValidateDecimal, ConvertDecimal, MstGpioSelectValuesRange),
    NullArgument(),
};

// One option plus Null Argument, matching delayOptionCodes' code 1 and its sentinel.
const MstOptionDescriptor MstDelayOptions[2] = {
    Option("Delay Interval", MstDecimalPattern, 1, ValidateDecimal, ConvertDecimal, MstDelayIntervalValuesRange),
    NullArgument(),
};

const MstOptionDescriptor MstEraseOptions[1] = {
    NullArgument(),
};

// Codes 1 to 10 in order, matching stressOptionCodes; the lower- and upper-page pattern options
// share one value table.
const MstOptionDescriptor MstStressOptions[11] = {
    Option("Iterations", MstDecimalPattern, 1, ValidateDecimal, ConvertDecimal, MstIterationsValuesRange),
    Option("Add Program Failures", MstZeroOrOnePattern, 2, ValidateAny, ConvertBoolean,
           MstAddProgramFailuresValuesRange),
    Option("Random Blocks", MstZeroOrOnePattern, 3, ValidateAny, ConvertBoolean, MstRandomBlocksValuesRange),
    Option("Lower Pages Write Pattern", MstHexPattern, 4, ValidateHex, ConvertHex, MstWritePatternValuesRange),
    Option("Upper Pages Write Pattern", MstHexPattern, 5, ValidateHex, ConvertHex, MstWritePatternValuesRange),
    Option("Cycle Timeout", MstDecimalPattern, 6, ValidateDecimal, ConvertDecimal, MstCycleTimeoutValuesRange),
    Option("Blink Fault LED", MstZeroOneOrTwoPattern, 7, ValidateAny, ConvertDecimal, MstBlinkFaultLedValuesRange),
    Option("Record Cycle Time", MstZeroOrOnePattern, 8, ValidateAny, ConvertBoolean, MstRecordCycleTimeValuesRange),
    Option("GPIO Select", MstPin13Pattern, 9, ValidateDecimal, ConvertDecimal, MstGpioSelectValuesRange),
    Option("Do Not Erase", MstZeroOrOnePattern, 10, ValidateAny, ConvertBoolean, MstDoNotEraseValuesRange),
    NullArgument(),
};

// ---- 5. Compiled patterns (ECMAScript, default options) ------------------------------------------

const std::regex MstWriteCommandPattern{"^(W|w)"};
// Each command pattern is anchored at the start and accepts either case of one letter. Under
// std::regex_search, "erase" and "E" match while "xE" does not; the rest of the text is not
// constrained.
const std::regex MstEraseCommandPattern{"^(E|e)"};
const std::regex MstPhyBurnInCommandPattern{"^(P|p)"};
const std::regex MstDelayCommandPattern{"^(D|d)"};
const std::regex MstStressCommandPattern{"^(S|s)"};
// Matches one or more colon-led fields in a row; for ":5::10" it spans the whole text, while any
// text before the first colon falls outside the match.
const std::regex MstFieldListPattern{"(:[^:]*)+"};
// Group 1 is the text after one colon up to the next; iterating over ":5::10" yields "5", "" and
// "10".
const std::regex MstFieldPattern{":([^:]*)"};

// ---- 6. Command-line option names: the third copy -------------------------------------------

namespace {
// Built after the compiled patterns, so it is destroyed before them and before every descriptor at
// exit.
const CommandLineOptionNameList optionNamesCopy3;
}  // namespace

// Holds only addresses of namespace-scope objects, which are constants, so it is fixed at load
// even though copy 3 is built later; reading copy 3 through it before step 6 would see an unbuilt
// object.
constinit const CommandLineOptionNameList* const CommandLineOptionNameCopies[3] = {
    &optionNamesCopy1, &optionNamesCopy2, &optionNamesCopy3};

// ---- 7. r-block argument and target names (one copy; see rblock.h), then the "-" constants ---------

const std::string RBlockTargetArgument = "-Target=";
// The single definitions declared in rblock.h; the three target texts equal the alternatives of
// RBlockTargetPattern below.
const std::string RBlockArgument = "-RBlock=";
const std::string RBlockOutputFileArgument = "-OutputFile=";
const std::string RBlockPETableTarget = "PETable";
const std::string RBlockMappingTableTarget = "MappingTable";
const std::string RBlockSERootTagsTarget = "SERootTags";

// Built after the names above, so destroyed before them.
const std::string RBlockDashText = "-";
const std::string RBlockDashSeparator = "-";

// ---- 8. Code tables ----------------------------------------------------------------------------

const MstCodeEntry MstEventCodes[12] = {
    {0, "Empty Event [0]", "Empty Event [0]"},
    {1, "Program Error", "Program Error"},
    {2, "Erase Error", "Erase Error"},
    {3, "TESSEL Failure", "TESSEL Failure"},
    {4, "Bit Error Beyond Threshold", "Bit Error Beyond Threshold"},
    {5, "Block Unintentionally Erased", "Block Unintentionally Erased"},
    {6, "TESSEL (Recovered)", "TESSEL (Recovered)"},
    {7, "New Cycle", "New Cycle"},
    {8, "Read Error", "Read Error"},
    {9, "Stress Mode Program Error, Lower Page", "Program Error in Stress Mode, Lower Page"},
    {10, "Stress Mode Program Error, Upper Page", "Program Error in Stress Mode, Upper Page"},
    {0, "Unknown Type", "Unknown Type"},
};
// Count 12 includes the sentinel. The table is never sorted, and its first row shares code 0 with
// the sentinel.
constinit const MstCodeArray MstEventCodesArray{MstEventCodes, 12};

namespace {

// Codes 0x1001 to 0x1005 already ascend, so the sort below leaves these rows as written.
MstCodeEntry commandCodes[] = {
    {0x1001, "Write", "MST Write Command         0x1001"},
    {0x1002, "Erase", "MST Erase Command         0x1002"},
    {0x1003, "PhyBurnIn", "MST Phy Burn-In Command   0x1003"},
    {0x1004, "Delay", "MST Delay Command         0x1004"},
    {0x1005, "Stress", "MST Stress Mode Command   0x1005"},
    {0, "Unknown", "Unknown MST Command"},
};
// Sorts right after its table is built, so each code table is in order before the next one is
// defined.
const StartupStep sortCommandCodes{[] { SortCodes(commandCodes); }};

// Fifteen option rows and the sentinel; code 4 is absent, and the descriptions carry the code in
// hex.
MstCodeEntry writeOptionCodes[] = {
    {1, "Number of Cycles", "Number of Cycles 0x01"},
    {2, "Cycle Run time", "Cycle Run time 0x02"},
    {3, "Data Pattern", "Data Pattern 0x03"},
    {5, "Skip Blocks", "Skip Blocks0x05"},
    {6, "Keep SATA Disabled", "Keep SATA Disabled 0x06"},
    {7, "Blink Fault LED", "Blink Fault LED 0x07"},
    {8, "Burn-In SATA PHY", "Burn-In SATA PH 0x08"},
    {9, "Cycle Timeout", "Cycle Timout 0x09"},
    {10, "Bit Error Threshold", "Bit Error Threshold 0x0A"},
    {11, "Pick Random Blocks", "Pick Random Blocks 0x0B"},
    {12, "Do Not Erase Drive", "Do Not Erase Drive 0x0C"},
    {13, "Record Cycle Write Time", "Record Cycle Write Time 0x0D"},
    {14, "GPIO Pin Select", "GPIO Pin Select 0x0E"},
    {15, "Disable Read Retry", "Disable Read Retry 0x0F"},
    {16, "Enable Idle Write", "Enable Idle Write 0x10"},
    {0, "Unknown", "Unknown MST Write code"},
};
const StartupStep sortWriteOptionCodes{[] { SortCodes(writeOptionCodes); }};

// Row codes repeat those of MstPhyBurnInOptions: 1, 2, 6, 7, 8.
MstCodeEntry phyBurnInOptionCodes[] = {
    {1, "Burn-In Speed", "Burn-In Speed 0x01"},
    {2, "Run Time", "Run Time 0x02"},
    {6, "Keep SATA Disabled", "Keep SATA Disabled 0x06"},
    {7, "Blink Fault LED", "Blink Fault LED 0x07"},
    {8, "GPIO Pin Select", "GPIO Pin Select 0x08"},
    {0, "Unknown", "Unknown MST Write code"},
};
const StartupStep sortPhyBurnInOptionCodes{[] { SortCodes(phyBurnInOptionCodes); }};

MstCodeEntry delayOptionCodes[] = {
    {1, "Delay Interval", "Delay Interval 0x01"},
    {0, "Unknown", "Unknown MST Write code"},
};
const StartupStep sortDelayOptionCodes{[] { SortCodes(delayOptionCodes); }};

// Sentinel only: its sort covers an empty range, and MstEraseOptionCodesRange has First equal to
// Sentinel.
MstCodeEntry eraseOptionCodes[] = {
    {0, "Unknown", "Unknown MST Write code"},
};
const StartupStep sortEraseOptionCodes{[] { SortCodes(eraseOptionCodes); }};

// Codes 1 to 10, matching MstStressOptions row for row.
MstCodeEntry stressOptionCodes[] = {
    {1, "Number of Cycles", "Number of Cycles 0x01"},
    {2, "Add Program Failues", "Add Program Failues 0x02"},
    {3, "Pick Random Blocks", "Pick Random Blocks 0x03"},
    {4, "Data Pattern (lower pages)", "Data Pattern (lower pages) 0x04"},
    {5, "Data Pattern (upper pages)", "Data Pattern (upper pages) 0x05"},
    {6, "Cycle Timeout", "Cycle Timeout 0x06"},
    {7, "Blink Fault LED", "Blink Fault LED 0x07"},
    {8, "Record Cycle Write Time", "Record Cycle Write Time 0x08"},
    {9, "GPIO Pin Select", "GPIO Pin Select 0x09"},
    {10, "Do Not Erase Drive", "Do Not Erase Drive 0x0A"},
    {0, "Unknown", "Unknown MST Stress code"},
};
const StartupStep sortStressOptionCodes{[] { SortCodes(stressOptionCodes); }};

}  // namespace

// Same load-time binding as the value-table references: the sorted arrays, seen read-only under
// their published names.
constinit const MstCodeEntry (&MstCommandCodes)[6] = commandCodes;
constinit const MstCodeEntry (&MstWriteOptionCodes)[16] = writeOptionCodes;
constinit const MstCodeEntry (&MstPhyBurnInOptionCodes)[6] = phyBurnInOptionCodes;
constinit const MstCodeEntry (&MstDelayOptionCodes)[2] = delayOptionCodes;
constinit const MstCodeEntry (&MstEraseOptionCodes)[1] = eraseOptionCodes;
constinit const MstCodeEntry (&MstStressOptionCodes)[11] = stressOptionCodes;

// Each range omits the last row, its sentinel; for the Erase table the range is empty.
constinit const MstCodeRange MstCommandCodesRange = SentinelRangeOf(commandCodes);
constinit const MstCodeRange MstWriteOptionCodesRange = SentinelRangeOf(writeOptionCodes);
constinit const MstCodeRange MstPhyBurnInOptionCodesRange = SentinelRangeOf(phyBurnInOptionCodes);
constinit const MstCodeRange MstDelayOptionCodesRange = SentinelRangeOf(delayOptionCodes);
constinit const MstCodeRange MstEraseOptionCodesRange = SentinelRangeOf(eraseOptionCodes);
constinit const MstCodeRange MstStressOptionCodesRange = SentinelRangeOf(stressOptionCodes);

// ---- 9. r-block pattern texts (kept as text, never compiled) -------------------------------------

const std::string RBlockTargetPattern = "(PETable|MappingTable|SERootTags)";
// Two alternatives repeat under *: an -Target=, -RBlock= or -OutputFile= argument with a
// double-quoted value, or any run of non-space characters, which may be empty.
const std::string RBlockArgumentsPattern = R"re((-(Target|RBlock|OutputFile)=("([^"]*)")|([^\s]*))*)re";
// Matches a dash, one word character, "=" and a double-quoted value, capturing the whole, the
// character and the quoted text.
const std::string RBlockQuotedArgumentPattern = R"re((-(\w)="([^"]*)"))re";

// ---- 10. r-block function table -----------------------------------------------------------------

const MstCodeEntry RBlockFunctionCodes[4] = {
    {0, "PE Table", "Read r-block PE table for a given r-block"},
    {1, "Mapping Table", "Read r-block mapping table for a given r-block"},
    {2, "Definition Tags",
     "Read root block definition tags on a schedulable entity basis for a particular r-block"},
    {0, "Unknown Function Code", "Unknown Function Code"},
};
// Count 4 includes the sentinel; row 0 and the sentinel both carry code 0, and the table is not
// sorted.
constinit const MstCodeArray RBlockFunctionCodesArray{RBlockFunctionCodes, 4};

#pragma once
// Value tables of the self-test options: each option value text gets a short label and a
// one-line description. A table is a fixed array whose last entry is the sentinel, Key
// "[key not found]", which answers every value the table does not list. The entries before the
// sentinel are sorted by Key at start-up so that a lookup is a binary search plus one compare.

#include <cstddef>
#include <string>

#include "sentinel_range.h"

struct MstValueEntry {
    std::string Key;
    std::string Label;
    std::string Description;
};

// The searchable entries of one table are [First, Sentinel); Sentinel points at the closing
// "[key not found]" entry. A free-form table has First == Sentinel.
using MstValueRange = MstSentinelRange<MstValueEntry>;

// Entry whose Key equals value exactly (no case folding, no trimming), else the sentinel.
const MstValueEntry& FindValueEntry(const MstValueRange& range, const std::string& value);
std::string GetValueLabel(const MstValueRange& range, const std::string& value);
std::string GetValueDescription(const MstValueRange& range, const std::string& value);

// Sorts [first, sentinel) by Key; the sentinel itself is not touched. Used at start-up.
void SortValueTable(MstValueEntry* first, MstValueEntry* sentinel);

// Lookups bound to one table, as the option descriptors hold them. Each holds only a pointer to
// the table's range; copying or destroying one leaves the table alone.
struct MstValueLabelLookup {
    const MstValueRange* Range;
    std::string operator()(const std::string& value) const { return GetValueLabel(*Range, value); }
};
struct MstValueDescriptionLookup {
    const MstValueRange* Range;
    std::string operator()(const std::string& value) const { return GetValueDescription(*Range, value); }
};

// The 18 tables (read-only after start-up; sentinel included in the lengths) and their ranges,
// which are fixed at load time.
extern const MstValueEntry (&MstIterationsValues)[1];
extern const MstValueEntry (&MstRunTimeValues)[1];
extern const MstValueEntry (&MstWritePatternValues)[1];
extern const MstValueEntry (&MstSkipBlocksValues)[4];
extern const MstValueEntry (&MstDisableSataValues)[4];
extern const MstValueEntry (&MstBlinkFaultLedValues)[5];
extern const MstValueEntry (&MstPhySpeedValues)[6];
extern const MstValueEntry (&MstCycleTimeoutValues)[1];
extern const MstValueEntry (&MstBitThresholdValues)[2];
extern const MstValueEntry (&MstRandomBlocksValues)[4];
extern const MstValueEntry (&MstDoNotEraseValues)[4];
extern const MstValueEntry (&MstRecordCycleTimeValues)[4];
extern const MstValueEntry (&MstGpioSelectValues)[1];
extern const MstValueEntry (&MstDisableReadRetryValues)[4];
extern const MstValueEntry (&MstEnableIdleWriteValues)[4];
extern const MstValueEntry (&MstNullArgumentValues)[1];
extern const MstValueEntry (&MstDelayIntervalValues)[1];
extern const MstValueEntry (&MstAddProgramFailuresValues)[4];

extern const MstValueRange MstIterationsValuesRange;
extern const MstValueRange MstRunTimeValuesRange;
extern const MstValueRange MstWritePatternValuesRange;
extern const MstValueRange MstSkipBlocksValuesRange;
extern const MstValueRange MstDisableSataValuesRange;
extern const MstValueRange MstBlinkFaultLedValuesRange;
extern const MstValueRange MstPhySpeedValuesRange;
extern const MstValueRange MstCycleTimeoutValuesRange;
extern const MstValueRange MstBitThresholdValuesRange;
extern const MstValueRange MstRandomBlocksValuesRange;
extern const MstValueRange MstDoNotEraseValuesRange;
extern const MstValueRange MstRecordCycleTimeValuesRange;
extern const MstValueRange MstGpioSelectValuesRange;
extern const MstValueRange MstDisableReadRetryValuesRange;
extern const MstValueRange MstEnableIdleWriteValuesRange;
extern const MstValueRange MstNullArgumentValuesRange;
extern const MstValueRange MstDelayIntervalValuesRange;
extern const MstValueRange MstAddProgramFailuresValuesRange;

#pragma once
// Code tables of the self-test vocabulary: event types, commands and each command's option codes.
// Every table ends with a sentinel row (code 0) that stands for a code the table does not know.
// Six tables are sorted by code at start-up over the rows before their sentinel.

#include <cstdint>
#include <string>

#include "sentinel_range.h"

struct MstCodeEntry {
    std::uint32_t Code;
    std::string Name;
    std::string Description;
};

// Sorted rows are [First, Sentinel); the sentinel lies directly behind them.
using MstCodeRange = MstSentinelRange<MstCodeEntry>;

// An unsorted table: its first row and its row count, sentinel included.
struct MstCodeArray {
    const MstCodeEntry* First;
    std::uint32_t Count;
};

// Sorts [first, sentinel) by Code (unstable; codes do not repeat within a table).
void SortCodeTable(MstCodeEntry* first, MstCodeEntry* sentinel);

extern const MstCodeEntry MstEventCodes[12];
extern const MstCodeEntry (&MstCommandCodes)[6];
extern const MstCodeEntry (&MstWriteOptionCodes)[16];
extern const MstCodeEntry (&MstPhyBurnInOptionCodes)[6];
extern const MstCodeEntry (&MstDelayOptionCodes)[2];
extern const MstCodeEntry (&MstEraseOptionCodes)[1];
extern const MstCodeEntry (&MstStressOptionCodes)[11];

// Companion records, fixed at load time.
extern const MstCodeArray MstEventCodesArray;
extern const MstCodeRange MstCommandCodesRange;
extern const MstCodeRange MstWriteOptionCodesRange;
extern const MstCodeRange MstPhyBurnInOptionCodesRange;
extern const MstCodeRange MstDelayOptionCodesRange;
extern const MstCodeRange MstEraseOptionCodesRange;
extern const MstCodeRange MstStressOptionCodesRange;

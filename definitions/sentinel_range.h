#pragma once
// The searchable rows of a table that closes with a sentinel row: [First, Sentinel), where
// Sentinel points at the closing row itself. A table of the sentinel alone has First == Sentinel.

#include <cstddef>

template <class Entry>
struct MstSentinelRange {
    const Entry* First;
    const Entry* Sentinel;
};

// The range of a whole table: every row before its last, which is the sentinel.
template <class Entry, std::size_t N>
constexpr MstSentinelRange<Entry> SentinelRangeOf(const Entry (&table)[N]) {
    return {table, table + (N - 1)};
}

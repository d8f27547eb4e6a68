#include "value_tables.h"

#include <algorithm>

namespace {

bool KeyLess(const MstValueEntry& a, const MstValueEntry& b) { return a.Key < b.Key; }

}  // namespace

const MstValueEntry& FindValueEntry(const MstValueRange& range, const std::string& value) {
    // std::string's order compares bytes as unsigned values and puts a prefix first, which is
    // the order the tables are sorted in.
    const MstValueEntry* found = std::lower_bound(
        range.First, range.Sentinel, value,
        [](const MstValueEntry& entry, const std::string& v) { return entry.Key < v; });
    if (found != range.Sentinel && found->Key == value) {
        return *found;
    }
    return *range.Sentinel;
}

std::string GetValueLabel(const MstValueRange& range, const std::string& value) {
    return FindValueEntry(range, value).Label;
}

std::string GetValueDescription(const MstValueRange& range, const std::string& value) {
    return FindValueEntry(range, value).Description;
}

void SortValueTable(MstValueEntry* first, MstValueEntry* sentinel) {
    std::sort(first, sentinel, KeyLess);
}

/*
 * Sorts a code table's rows by Code, ascending, in place.
 */
#include "code_tables.h"

#include <algorithm>

void SortCodeTable(MstCodeEntry* first, MstCodeEntry* sentinel) {
    std::sort(first, sentinel, [](const MstCodeEntry& a, const MstCodeEntry& b) { return a.Code < b.Code; });
}

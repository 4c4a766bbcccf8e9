// How a cursor turns condition texts into conditions over its relation, collects the rows a
// condition passes, and keeps such row lists in a reversed order.
//
// A compiled condition owns the context it was prepared against (the relation's columns), so
// it can move freely between the cursor's pending and active filter and its accessor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TdbBookmarkList.h"
#include "TdbCondition.h"
#include "TdbRelation.h"

namespace tdb {

// Preparation options of a filter or search mode: bit 4 case-insensitive, bit 5 wildcards,
// bit 6 local formats with native wildcards.
uint8_t TdbConditionOptionsOfMode(int mode);

// Compiles `text` over the relation's columns: syntax 1 is the condition language, syntax 0
// the procedural one (which answers error 187 when evaluated). Raises the compiler's error.
// REQUIRES: the text is not empty.
std::unique_ptr<TTdbCondition> TdbCompileCursorCondition(const TTdbRelation& relation, const std::u16string& text,
                                                         int syntax, uint8_t options);

// Appends the record numbers of the rows the condition finds true, in the order of index
// `indexNo` (walked backwards with `reverse`) and inside its key range when bounds are given,
// or in record-number order for kNoIndexNo. Runs under the relation's read lock; evaluation
// errors are raised.
void TdbCollectMatchingRows(TTdbRelation& relation, TTdbCondition& condition, int indexNo, bool reverse,
                            const TTdbLongIndexInfo* lower, const TTdbLongIndexInfo* upper, TTdbBookmarkList& rows);

// Inserts a record into a list held in the order of index `indexNo`, descending with
// `reverse` (the list is compressed). Raises what reading the record raises.
void TdbInsertRowInOrder(TTdbRelation& relation, int32_t recordNo, int indexNo, bool reverse, TTdbBookmarkList& rows);

// Reverses the order of a list's live entries (the list is compressed).
void TdbReverseRows(TTdbBookmarkList& rows);

}  // namespace tdb

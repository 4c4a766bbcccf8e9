// Cursor: marks set as a whole (every visible row, a given list, the doubles of an index),
// sorted under an index, and deleted with their records; and the comparison of two records in
// the cursor's order.
#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "TdbBaseTable.h"
#include "TdbCursor.h"
#include "TdbCursorCondition.h"
#include "TdbIndexKey.h"

namespace tdb {

namespace {

// CompareRecords' results. kGreater - order swaps kLess and kGreater, which reverses an order.
constexpr int16_t kLess = 0;
constexpr int16_t kEqual = 1;
constexpr int16_t kGreater = 2;

int16_t CompareNumbers(int64_t first, int64_t second) {
  return first < second ? kLess : first == second ? kEqual : kGreater;
}

}  // namespace

// Keeps the order of first appearance. Numbers below 1, duplicates within recordNos, and numbers
// already marked are all skipped.
void TTdbCursor::AddMarks(const std::vector<int32_t>& recordNos) {
  MakeUserMarks();
  // One look at the list, not one per record: a list is searched from its start.
  const std::vector<int32_t> marked = GetMarks();
  std::unordered_set<int32_t> present(marked.begin(), marked.end());
  for (const int32_t recordNo : recordNos)
    if (recordNo >= 1 && present.insert(recordNo).second) FUserBookmarks.Append(recordNo);
}

// Collects record numbers in the cursor's current order under a read lock. The position is pushed
// and popped on both success and exception, so the cursor never moves; the exception is rethrown.
std::vector<int32_t> TTdbCursor::VisibleRows() {
  std::vector<int32_t> rows;
  TTdbRelationReadLock lock(Relation());
  FAccessor->Push();
  try {
    for (int16_t moved = FAccessor->First(); moved == 0; moved = FAccessor->Next()) rows.push_back(FAccessor->RecordNo());
  } catch (...) {
    FAccessor->Pop();
    throw;
  }
  FAccessor->Pop();
  return rows;
}

// Any engine error here, read lock or walk, is reported as kCannotLock.
int16_t TTdbCursor::MarkAll() {
  try {
    AddMarks(VisibleRows());
    return 0;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kCannotLock;
  }
}

// ClearMarks clears the whole user filter before the new list is added.
void TTdbCursor::SetMarks(const std::vector<int32_t>& recordNos) {
  ClearMarks();
  AddMarks(recordNos);
}

// Sorts by the named index, always ascending, while the form without a name follows the cursor
// sort's reverse flag.
int16_t TTdbCursor::SortMarks(const std::u16string& indexName) {
  if (indexName.empty()) return SortMarks();
  const int indexNo = FindIndexNo(indexName);
  if (indexNo < 0) return cursorresult::kNoIndex;
  TTdbBookmarkList sorted;
  try {
    for (int32_t index = FUserBookmarks.FindFirst(); index >= 0; index = FUserBookmarks.FindNext(index))
      TdbInsertRowInOrder(Relation(), FUserBookmarks.GetItem(index), indexNo, false, sorted);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  std::swap(FUserBookmarks, sorted);
  return 0;
}

// Works only on base tables, and an edit in progress is cancelled first. When a deletion fails,
// kCannotDelete is returned with the earlier deletions done and the marks kept. Otherwise the
// marks are cleared, the cursor repositioned, and the count of deleted records returned.
int32_t TTdbCursor::DeleteMarkedRecords() {
  auto* table = dynamic_cast<TTdbBaseTable*>(&Relation());
  if (table == nullptr) return cursorresult::kCannotDelete;
  if (FAccessor->EditState() != TTdbEditState::esBrowse) FAccessor->Cancel();
  // The highest number first: a deletion moves the last record into the freed slot, and every
  // marked record above it is gone already, so the moved record is never a marked one and the
  // numbers still to come keep naming their records.
  std::vector<int32_t> marks = GetMarks();
  std::sort(marks.begin(), marks.end(), std::greater<>());
  int32_t deleted = 0;
  for (const int32_t recordNo : marks) {
    if (recordNo > table->GetRecordCount()) continue;  // a mark left from before
    if (table->DeleteRecord(recordNo) < 0) return cursorresult::kCannotDelete;
    ++deleted;
  }
  ClearMarks();
  Reposition();
  return deleted;
}

// Walks the index in key order and collects each entry whose key equals that of the entry before.
// Keys A, A, A, B give the second and third A records, not the first. Returns only the number of
// marks newly added.
int32_t TTdbCursor::MarkDoubles(const std::u16string& indexName) {
  const int indexNo = indexName.empty() ? FindIndexNo(FSorting.IndexName) : FindIndexNo(indexName);
  if (indexNo < 0) return cursorresult::kNoIndex;
  std::vector<int32_t> doubles;
  try {
    TTdbRelationReadLock lock(Relation());
    const TTdbSortDef& definition = *Relation().GetIndexFile(indexNo)->IndexDef();
    TTdbLongIndexInfo previous(definition);
    TTdbLongIndexInfo item(definition);
    for (int16_t found = Relation().FindFirstIndexInfo(indexNo, item); found == 0;
         found = Relation().FindNextIndexInfo(indexNo, item)) {
      // The RecordNo check skips the comparison while previous still holds no entry.
      if (previous.RecordNo() != 0 && TTdbRelation::IsSameIndexKey(previous.Data(), item.Data(), definition))
        doubles.push_back(item.RecordNo());
      previous = item;
    }
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  const int32_t before = CountMarks();
  AddMarks(doubles);
  return CountMarks() - before;
}

// Without an index name the cursor's own order decides. Record order compares the numbers, and a
// bookmark list compares the places in it, failing for an unlisted record. An index uses the
// current index and its reverse flag. A named index is always ascending.
int16_t TTdbCursor::CompareRecords(const std::u16string& indexName, int32_t recordNo1, int32_t recordNo2) {
  const int32_t count = Relation().GetRecordCount();
  if (recordNo1 < 1 || recordNo2 < 1 || recordNo1 > count || recordNo2 > count) return cursorresult::kNoRecord;
  bool reverse = false;
  int indexNo = -1;
  if (!indexName.empty()) {
    indexNo = FindIndexNo(indexName);
  } else {
    switch (FAccessor->AccessType()) {
      case TTdbAccessType::tatRecordNo: return CompareNumbers(recordNo1, recordNo2);
      case TTdbAccessType::tatBookmarks: {
        const int32_t place1 = FAccessor->Bookmarks().Find(recordNo1);
        const int32_t place2 = FAccessor->Bookmarks().Find(recordNo2);
        if (place1 < 0 || place2 < 0) return cursorresult::kNoRecord;
        return CompareNumbers(place1, place2);
      }
      case TTdbAccessType::tatIndex:
        indexNo = FAccessor->CurrentIndexNo();
        reverse = FAccessor->Reverse();
        break;
      case TTdbAccessType::tatNone: break;
    }
  }
  if (indexNo < 0 || Relation().GetIndexFile(indexNo) == nullptr) return cursorresult::kNoIndex;
  try {
    TTdbSortDef& definition = *Relation().GetIndexFile(indexNo)->IndexDef();
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
    TTdbLongIndexInfo items[2]{TTdbLongIndexInfo(definition), TTdbLongIndexInfo(definition)};
    const int32_t recordNos[2] = {recordNo1, recordNo2};
    for (int i = 0; i < 2; ++i) {
      if (const int16_t read = Relation().ReadRecord(recordNos[i], record.data()); read < 0) TdbRaiseResult(read);
      CalcIndexInfo(record.data(), definition, recordNos[i], items[i]);
    }
    bool unique = true;
    // A key that is less neither way round counts as equal.
    const int16_t order = IndexLess(items[0].Data(), items[1].Data(), definition, 0, unique) ? kLess
                          : IndexLess(items[1].Data(), items[0].Data(), definition, 0, unique) ? kGreater
                                                                                               : kEqual;
    // Under reverse, kLess becomes kGreater (2 - 0) and kGreater becomes kLess (2 - 2).
    return reverse && order != kEqual ? static_cast<int16_t>(kGreater - order) : order;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
}

}  // namespace tdb

// Cursor: marks set as a whole (every visible row, a given list, the doubles of an index),
// sorted under an index, and deleted with their records; and the comparison of two records in
// the cursor's order.
#include <algorithm>

#include "TdbBaseTable.h"
#include "TdbCursor.h"
#include "TdbCursorCondition.h"
#include "TdbIndexKey.h"

namespace tdb {

namespace {

constexpr int16_t kLess = 0;
constexpr int16_t kEqual = 1;
constexpr int16_t kGreater = 2;

int16_t CompareNumbers(int64_t first, int64_t second) {
  return first < second ? kLess : first == second ? kEqual : kGreater;
}

}  // namespace

int16_t TTdbCursor::MarkAll() {
  try {
    MakeUserMarks();
    TTdbRelationReadLock lock(Relation());
    FAccessor->Push();
    for (int16_t moved = FAccessor->First(); moved == 0; moved = FAccessor->Next())
      if (FUserBookmarks.Find(FAccessor->RecordNo()) < 0) FUserBookmarks.Append(FAccessor->RecordNo());
    FAccessor->Pop();
    return 0;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kCannotLock;
  }
}

void TTdbCursor::SetMarks(const std::vector<int32_t>& recordNos) {
  ClearMarks();
  MakeUserMarks();
  for (const int32_t recordNo : recordNos) AddMark(recordNo);
}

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
    return static_cast<int16_t>(-error.Code());
  }
  std::swap(FUserBookmarks, sorted);
  return 0;
}

int32_t TTdbCursor::DeleteMarkedRecords() {
  auto* table = dynamic_cast<TTdbBaseTable*>(&Relation());
  if (table == nullptr) return cursorresult::kCannotDelete;
  if (FAccessor->EditState() != TTdbEditState::esBrowse) FAccessor->Cancel();
  int32_t deleted = 0;
  // The highest number first: deleting it moves a record into its slot only from above, and
  // the move renames a marked record's entry (RecordDeleted), so every mark still names its
  // record.
  for (std::vector<int32_t> marks = GetMarks(); !marks.empty(); marks = GetMarks()) {
    const int32_t recordNo = *std::max_element(marks.begin(), marks.end());
    if (recordNo <= table->GetRecordCount()) {
      if (table->DeleteRecord(recordNo) < 0) return cursorresult::kCannotDelete;
      ++deleted;
    }
    FUserBookmarks.Delete(recordNo);
  }
  Reposition();
  return deleted;
}

int32_t TTdbCursor::MarkDoubles(const std::u16string& indexName) {
  const int indexNo = indexName.empty() ? FindIndexNo(FSorting.IndexName) : FindIndexNo(indexName);
  if (indexNo < 0) return cursorresult::kNoIndex;
  try {
    MakeUserMarks();
    TTdbRelationReadLock lock(Relation());
    const TTdbSortDef& definition = *Relation().GetIndexFile(indexNo)->IndexDef();
    TTdbLongIndexInfo previous(definition);
    TTdbLongIndexInfo item(definition);
    int32_t marked = 0;
    for (int16_t found = Relation().FindFirstIndexInfo(indexNo, item); found == 0;
         found = Relation().FindNextIndexInfo(indexNo, item)) {
      if (previous.RecordNo() != 0 && TTdbRelation::IsSameIndexKey(previous.Data(), item.Data(), definition) &&
          FUserBookmarks.Find(item.RecordNo()) < 0) {
        FUserBookmarks.Append(item.RecordNo());
        ++marked;
      }
      previous = item;
    }
    return marked;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return static_cast<int16_t>(-error.Code());
  }
}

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
      if (const int16_t read = Relation().ReadRecord(recordNos[i], record.data()); read < 0) throw ETdbEngine(-read);
      CalcIndexInfo(record.data(), definition, recordNos[i], items[i]);
    }
    bool unique = true;
    const int16_t order = IndexLess(items[0].Data(), items[1].Data(), definition, 0, unique) ? kLess
                          : IndexLess(items[1].Data(), items[0].Data(), definition, 0, unique) ? kGreater
                                                                                               : kEqual;
    return reverse && order != kEqual ? static_cast<int16_t>(kGreater - order) : order;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return static_cast<int16_t>(-error.Code());
  }
}

}  // namespace tdb

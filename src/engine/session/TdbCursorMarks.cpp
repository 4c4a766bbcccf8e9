// Cursor: marks (the pending record list as an explicit selection) and moving between the rows
// the pending filter selects.
#include <vector>

#include "TdbCursor.h"
#include "TdbCursorCondition.h"

namespace tdb {

// Every mark change calls MakeUserMarks before touching FUserBookmarks. Numbers below 1 and
// numbers already listed are ignored, so the list holds no duplicates.
void TTdbCursor::AddMark(int32_t recordNo) {
  MakeUserMarks();
  if (recordNo >= 1 && FUserBookmarks.Find(recordNo) < 0) FUserBookmarks.Append(recordNo);
}

// Unlike AddMark and ToggleMark, no range check is made here.
void TTdbCursor::RemoveMark(int32_t recordNo) {
  MakeUserMarks();
  FUserBookmarks.Delete(recordNo);
}

void TTdbCursor::ToggleMark(int32_t recordNo) {
  MakeUserMarks();
  if (recordNo >= 1) FUserBookmarks.Flip(recordNo);
}

// Reads the list as it stands, without MakeUserMarks.
bool TTdbCursor::IsMarked(int32_t recordNo) const { return FUserBookmarks.Find(recordNo) >= 0; }

std::vector<int32_t> TTdbCursor::GetMarks() const {
  std::vector<int32_t> marks;
  for (int32_t index = FUserBookmarks.FindFirst(); index >= 0; index = FUserBookmarks.FindNext(index))
    marks.push_back(FUserBookmarks.GetItem(index));
  return marks;
}

// Clears the whole user filter, not only the list.
void TTdbCursor::ClearMarks() { ClearUserFilter(); }

// Without a sort index the list is sorted by the list's own Sort. Otherwise each mark is inserted
// in the order of the sort index, honoring its reverse flag, into a fresh list. That list is
// swapped in only after every insert succeeds, so a failure leaves the marks unchanged.
int16_t TTdbCursor::SortMarks() {
  if (FSorting.IndexName.empty()) {
    FUserBookmarks.Sort();
    return 0;
  }
  TTdbBookmarkList sorted;
  try {
    const int indexNo = SortIndexNo();
    for (int32_t index = FUserBookmarks.FindFirst(); index >= 0; index = FUserBookmarks.FindNext(index))
      TdbInsertRowInOrder(Relation(), FUserBookmarks.GetItem(index), indexNo, FSorting.Reverse, sorted);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  std::swap(FUserBookmarks, sorted);
  return 0;
}

int16_t TTdbCursor::Mark() {
  const int32_t current = FAccessor->RecordNo();
  if (current < 1) return cursorresult::kNoRecord;
  AddMark(current);
  return 0;
}

int16_t TTdbCursor::Unmark() {
  const int32_t current = FAccessor->RecordNo();
  if (current < 1) return cursorresult::kNoRecord;
  RemoveMark(current);
  return 0;
}

// An incremental filter reads the record and accepts it only when the condition yields ttTrue. A
// failed read throws. Static and bookmark filters test membership in the list, and no filter
// accepts nothing.
bool TTdbCursor::SatisfiesUserFilter(int32_t recordNo) {
  switch (FUserFilterKind) {
    case TTdbFilterKind::tfkIncremental: {
      std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
      if (const int16_t result = Relation().ReadRecord(recordNo, record.data()); result < 0)
        TdbRaiseResult(result);
      return FUserCondition->Evaluate(record.data()) == TTdbTruth::ttTrue;
    }
    case TTdbFilterKind::tfkStatic:
    case TTdbFilterKind::tfkBookmarks:
      return FUserBookmarks.Find(recordNo) >= 0;
    case TTdbFilterKind::tfkNone:
      break;
  }
  return false;
}

// Only the sign of delta is used, to pick the direction. restart begins at First or Last;
// otherwise it steps from the current row. Returns 1 on the first accepted row and leaves the
// cursor there. Engine errors are reported and treated as no further row.
int16_t TTdbCursor::GotoMark(int32_t delta, bool restart) {
  if (FUserFilterKind == TTdbFilterKind::tfkNone ||
      (FUserFilterKind != TTdbFilterKind::tfkIncremental && FUserBookmarks.Count() == 0))
    return cursorresult::kNoRecord;
  // The lock lives until the function returns, including the early return of 1.
  std::unique_ptr<TTdbRelationReadLock> lock;
  try {
    lock = std::make_unique<TTdbRelationReadLock>(Relation());
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kCannotLock;
  }
  const int32_t start = FAccessor->RecordNo();
  const bool forward = delta >= 0;
  try {
    int16_t result = restart ? (forward ? FAccessor->First() : FAccessor->Last())
                             : (forward ? FAccessor->Next() : FAccessor->Prior());
    while (result == 0) {
      if (SatisfiesUserFilter(FAccessor->RecordNo())) return 1;
      result = forward ? FAccessor->Next() : FAccessor->Prior();
    }
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
  // Nothing further: back where the walk began.
  if (start >= 1) {
    // A start of -1 goes back to ToBoT; any other start below 1 leaves the cursor where the walk
    // ended.
    FAccessor->GotoRecord(start);
  } else if (start == -1) {
    FAccessor->ToBoT();
  }
  return cursorresult::kNoRecord;
}

}  // namespace tdb

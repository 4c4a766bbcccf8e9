// Cursor: the edit cycle with the interface's result codes, keeping the filter lists and marks
// in step with written records, and the relation's events.
#include <vector>

#include "TdbCursor.h"
#include "TdbCursorCondition.h"

namespace tdb {

int16_t TTdbCursor::Append() { return FAccessor->Append() < 0 ? cursorresult::kCannotWrite : 0; }

int16_t TTdbCursor::AppendDuplicate() { return FAccessor->AppendDuplicate() < 0 ? cursorresult::kCannotWrite : 0; }

int16_t TTdbCursor::Edit() { return FAccessor->Edit() < 0 ? cursorresult::kCannotLock : 0; }

int16_t TTdbCursor::AppendConfirm() {
  if (FAccessor->EditState() != TTdbEditState::esAppend) return cursorresult::kWrongEditState;
  if (FAccessor->Post() < 0) return cursorresult::kCannotWrite;
  AfterWrite(FAccessor->RecordNo(), true);
  return 0;
}

int16_t TTdbCursor::EditConfirm() {
  if (FAccessor->EditState() != TTdbEditState::esEdit) return cursorresult::kWrongEditState;
  const int32_t recordNo = FAccessor->RecordNo();
  if (FAccessor->Post() < 0) return cursorresult::kCannotWrite;
  AfterWrite(recordNo, false);
  return 0;
}

int16_t TTdbCursor::AppendCancel() {
  if (FAccessor->EditState() != TTdbEditState::esAppend) return cursorresult::kWrongEditState;
  FAccessor->Cancel();
  return 0;
}

int16_t TTdbCursor::EditCancel() {
  if (FAccessor->EditState() == TTdbEditState::esEdit) FAccessor->Cancel();
  return 0;
}

int16_t TTdbCursor::DeleteRecord() { return FAccessor->DeleteRecord() < 0 ? cursorresult::kCannotDelete : 0; }

void TTdbCursor::AfterWrite(int32_t recordNo, bool appended) {
  if (recordNo < 1) return;
  try {
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
    if (const int16_t result = Relation().ReadRecord(recordNo, record.data()); result < 0) TdbRaiseResult(result);
    const auto matches = [&](TTdbCondition* condition) {
      return condition && condition->Evaluate(record.data()) == TTdbTruth::ttTrue;
    };
    // A static list holds the record exactly when it matches, in its place in the order; an
    // explicit selection takes in a record appended through the cursor.
    const auto follow = [&](TTdbFilterKind kind, TTdbCondition* condition, TTdbBookmarkList& rows) {
      const bool listed = rows.Find(recordNo) >= 0;
      if (kind == TTdbFilterKind::tfkBookmarks && appended && !listed) rows.Append(recordNo);
      if (kind != TTdbFilterKind::tfkStatic) return;
      const bool wanted = matches(condition);
      if (listed && (!wanted || !FSorting.IndexName.empty())) rows.Delete(recordNo);
      if (!wanted || (listed && FSorting.IndexName.empty())) return;
      if (FSorting.IndexName.empty()) {
        rows.Append(recordNo);
        rows.Sort();
      } else {
        TdbInsertRowInOrder(Relation(), recordNo, SortIndexNo(), FSorting.Reverse, rows);
      }
    };
    follow(FUserFilterKind, FUserCondition.get(), FUserBookmarks);
    // In place: a record leaving the list leaves its slot, from which the cursor steps on.
    follow(FActiveFilterKind, FActiveCondition.get(), FAccessor->Bookmarks());
    if (FAccessor->GotoRecord(recordNo) == 0) return;
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
  // No longer a row of the cursor: on to the next row (or the last), else before the first.
  if (FAccessor->MoveBy(0) != 0) FAccessor->ToBoT();
}

// --- Events of the relation ---------------------------------------------------------------------

void TTdbCursor::RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) {
  FUserBookmarks.Delete(deletedRecordNo);
  if (movedRecordNo > 0)
    if (const int32_t index = FUserBookmarks.Find(movedRecordNo); index >= 0) FUserBookmarks.SetItem(index, deletedRecordNo);
  FDirtyFlag = true;
  if (FOnChangeProc) FOnChangeProc(FCatalog.Handle(), FTableHdl, deletedRecordNo, movedRecordNo);
}

void TTdbCursor::RelationEmptied() {
  FUserBookmarks.Clear();
  FDirtyFlag = true;
}

}  // namespace tdb

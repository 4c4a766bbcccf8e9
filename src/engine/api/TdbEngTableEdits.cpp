// Table functions of the edit cycle: appending, editing and deleting the cursor's records,
// replacing a column's values, and emptying the table.
#include <vector>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "tdbeng.h"

namespace {

constexpr int32_t kNotInEditMode = -57;

// The cursor's edit operations answer the interface's codes themselves.
template <int16_t (tdb::TTdbCursor::*Operation)()>
int32_t Edit(int16_t tableHdl) {
  return tdb::TdbTableRoute(tableHdl, [](tdb::TTdbCursor& cursor) -> int32_t { return (cursor.*Operation)(); });
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbTableAppend(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::Append>(TableHdl); }
TDBENG_API int32_t TdbTableAppendDuplicate(int16_t TableHdl) {
  return Edit<&tdb::TTdbCursor::AppendDuplicate>(TableHdl);
}
TDBENG_API int32_t TdbTableAppendConfirm(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::AppendConfirm>(TableHdl); }
TDBENG_API int32_t TdbTableAppendCancel(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::AppendCancel>(TableHdl); }
TDBENG_API int32_t TdbTableEdit(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::Edit>(TableHdl); }
TDBENG_API int32_t TdbTableEditConfirm(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::EditConfirm>(TableHdl); }
TDBENG_API int32_t TdbTableEditCancel(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::EditCancel>(TableHdl); }
TDBENG_API int32_t TdbTableDeleteRecord(int16_t TableHdl) { return Edit<&tdb::TTdbCursor::DeleteRecord>(TableHdl); }

// Starts a new record whose display columns take the values of IdInfo.
TDBENG_API int32_t TdbTableAppendWithIDInfo(int16_t TableHdl, const TTdbChar* IdInfo) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    return cursor.AppendWithIdInfo(tdb::TdbArgText(IdInfo));
  });
}

// Starts a new record linked to the current record of the cursor PrimaryHdl (same session).
TDBENG_API int32_t TdbTableAppendLinked(int16_t TableHdl, int16_t PrimaryHdl) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    auto* primary = dynamic_cast<tdb::TTdbApiCursor*>(tdb::ClassifyCursor(tdb::ApiRegistries(), PrimaryHdl).Cursor);
    if (primary == nullptr) return tdb::kTdbInvalidTableHandle;
    return cursor.AppendLinked(primary->Cursor());
  });
}

// Computes the calculated columns of the record being appended or edited.
TDBENG_API int32_t TdbTableRecalc(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) -> int32_t {
    auto* table = dynamic_cast<tdb::TTdbBaseTable*>(&cursor.Relation());
    const tdb::TTdbEditState state = cursor.Accessor().EditState();
    if (state == tdb::TTdbEditState::esBrowse) return kNotInEditMode;
    if (table == nullptr) return tdb::kTdbNotInThisContext;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    cursor.GetRecord(record.data());
    // A new record gets the values computed on appending too.
    const uint8_t purposes = state == tdb::TTdbEditState::esAppend
                                 ? tdb::calcpurpose::kAppending | tdb::calcpurpose::kUpdating
                                 : tdb::calcpurpose::kUpdating;
    if (table->BerechneFormeln(record.data(), purposes) < 0) return tdb::kTdbEngineError;
    return cursor.SetRecord(record.data());
  });
}

// Checks that Expression compiles for column FieldNo and gives a value it can take: 0, -10 for
// an unknown column, -7 "Invalid expression" (the reason is the last error).
TDBENG_API int32_t TdbTableCheckReplacement(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Expression) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    return cursor.Replace(FieldNo, tdb::TdbArgText(Expression), false);
  });
}

// Sets column FieldNo of every row the cursor shows to the value of Expression computed on that
// row; the result is the number of rows changed.
TDBENG_API int32_t TdbTableReplace(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Expression) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    return cursor.Replace(FieldNo, tdb::TdbArgText(Expression), true);
  });
}

// Record ids are never handed out twice: the counter the table had stays. The result is the
// number of records the table had.
TDBENG_API int32_t TdbTableEmpty(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) -> int32_t {
    auto* table = dynamic_cast<tdb::TTdbBaseTable*>(&cursor.Relation());
    if (table == nullptr) return tdb::kTdbNotInThisContext;
    if (cursor.Accessor().EditState() != tdb::TTdbEditState::esBrowse) cursor.Accessor().Cancel();
    const bool numbered = table->ColumnDefs().RecordIdColumn() != nullptr;
    const int32_t nextId = numbered ? table->ReadNextRecordId() : 0;
    const int32_t emptied = table->ClearDat();
    if (emptied < 0 || (numbered && table->SetNextRecordId(nextId) < 0)) return tdb::kTdbEngineError;
    cursor.Refresh(false);
    return emptied;
  });
}

}  // extern "C"

// Table functions of the edit cycle: appending, editing and deleting the cursor's records,
// and emptying the table.
#include "TdbApiCursor.h"
#include "TdbBaseTable.h"
#include "tdbeng.h"

namespace {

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

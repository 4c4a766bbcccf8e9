// Table functions on the cursor's marks: the pending record-number list set one record at a
// time or as a whole, read back, sorted, walked with TdbTableGotoMark, and deleted with its
// records.
#include <algorithm>
#include <vector>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbCursor;

// Runs a change of the marks; it answers nothing of its own.
template <class Change>
int32_t ChangeMarks(int16_t tableHdl, Change&& change) {
  return tdb::TdbTableRoute(tableHdl, [&](TTdbCursor& cursor) {
    change(cursor);
    return tdb::kTdbNoError;
  });
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbTableAddMark(int16_t TableHdl, int32_t RecordNo) {
  return ChangeMarks(TableHdl, [&](TTdbCursor& cursor) { cursor.AddMark(RecordNo); });
}

TDBENG_API int32_t TdbTableRemoveMark(int16_t TableHdl, int32_t RecordNo) {
  return ChangeMarks(TableHdl, [&](TTdbCursor& cursor) { cursor.RemoveMark(RecordNo); });
}

TDBENG_API int32_t TdbTableToggleMark(int16_t TableHdl, int32_t RecordNo) {
  return ChangeMarks(TableHdl, [&](TTdbCursor& cursor) { cursor.ToggleMark(RecordNo); });
}

TDBENG_API int32_t TdbTableUnmark(int16_t TableHdl) {
  return ChangeMarks(TableHdl, [](TTdbCursor& cursor) { cursor.ClearMarks(); });
}

TDBENG_API int32_t TdbTableIsMarked(int16_t TableHdl, int32_t RecordNo) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) { return cursor.IsMarked(RecordNo) ? 1 : 0; });
}

TDBENG_API int32_t TdbTableGetNumMarks(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) { return cursor.CountMarks(); });
}

// Copies at most MaxCount record numbers; the result is how many marks there are, so a caller
// can size its array first.
TDBENG_API int32_t TdbTableGetMarks(int16_t TableHdl, int32_t* RecordNos, int32_t MaxCount) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) {
    const std::vector<int32_t> marks = cursor.GetMarks();
    if (RecordNos != nullptr && MaxCount > 0) {
      std::copy_n(marks.begin(), std::min(marks.size(), static_cast<size_t>(MaxCount)), RecordNos);
    }
    return static_cast<int32_t>(marks.size());
  });
}

TDBENG_API int32_t TdbTableGotoMark(int16_t TableHdl, int32_t Delta, TTdbBool Restart) {
  return tdb::TdbTableRoute(TableHdl,
                            [&](TTdbCursor& cursor) -> int32_t { return cursor.GotoMark(Delta, Restart != 0); });
}

// Marks every row the cursor shows (range and filter applied).
TDBENG_API int32_t TdbTableMark(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t { return cursor.MarkAll(); });
}

// The marks become the Count record numbers given.
TDBENG_API int32_t TdbTableSetMarks(int16_t TableHdl, const int32_t* RecordNos, int32_t Count) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (Count < 0 || (Count > 0 && RecordNos == nullptr)) return tdb::kTdbBufferTooSmall;
    cursor.SetMarks(std::vector<int32_t>(RecordNos, RecordNos + Count));
    return tdb::kTdbNoError;
  });
}

// Under the named index, or in the cursor's order when the name is empty.
TDBENG_API int32_t TdbTableSortMarkedRecs(int16_t TableHdl, const TTdbChar* IndexName) {
  return tdb::TdbTableRoute(TableHdl,
                            [&](TTdbCursor& cursor) -> int32_t { return cursor.SortMarks(tdb::TdbArgText(IndexName)); });
}

// The number of records deleted.
TDBENG_API int32_t TdbTableDeleteMarkedRecs(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t { return cursor.DeleteMarkedRecords(); });
}

// Marks the second and later records of every key under the index (the current one when the
// name is empty); the number of records it marked.
TDBENG_API int32_t TdbTableMarkDoubles(int16_t TableHdl, const TTdbChar* IndexName) {
  return tdb::TdbTableRoute(TableHdl,
                            [&](TTdbCursor& cursor) -> int32_t { return cursor.MarkDoubles(tdb::TdbArgText(IndexName)); });
}

}  // extern "C"

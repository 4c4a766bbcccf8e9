// Table functions on the cursor's marks: the pending record-number list set one record at a
// time, read back, and walked with TdbTableGotoMark.
#include <algorithm>
#include <vector>

#include "TdbApiCursor.h"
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

}  // extern "C"

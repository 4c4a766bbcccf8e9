// Table functions that order, filter, search and move a cursor and read its records.
#include <cstring>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "TdbText.h"
#include "dwPathNames.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbCursor;

constexpr auto kSqlSyntax = tdb::TTdbExpressionSyntax::tesVazadOZA;
constexpr int32_t kInvalidAccess = -15;
constexpr int32_t kNoIndexNo = 255;
// The names of the orders that are no index (TdbTableGetAccess).
constexpr char kRecordOrder[] = "Nummer";
constexpr char kBookmarkOrder[] = "Markierung";

bool IsListKind(tdb::TTdbFilterKind kind) {
  return kind == tdb::TTdbFilterKind::tfkStatic || kind == tdb::TTdbFilterKind::tfkBookmarks;
}

// A caller's record buffer must hold a whole record of the cursor.
bool HoldsRecord(const TTdbCursor& cursor, const void* buffer, int32_t size) {
  return buffer != nullptr && size >= cursor.RecordSize();
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbTableSetIndex(int16_t TableHdl, const TTdbChar* IndexName, TTdbBool Reverse) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    return cursor.SetIndex(tdb::TdbArgText(IndexName), Reverse != 0);
  });
}

TDBENG_API int32_t TdbTableSetSortOrder(int16_t TableHdl, const TTdbChar* SortOrder) {
  return tdb::TdbTableRoute(TableHdl,
                            [&](TTdbCursor& cursor) -> int32_t { return cursor.SetSortOrder(tdb::TdbArgText(SortOrder)); });
}

// The name of the current order: "Nummer" for record numbers, "Markierung" for a bookmark
// list, else the index name.
TDBENG_API int32_t TdbTableGetAccess(int16_t TableHdl, TTdbChar* AccessName, int32_t TextLen) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) {
    const tdb::TTdbAccessor& accessor = cursor.Accessor();
    std::u16string name;
    switch (accessor.AccessType()) {
      case tdb::TTdbAccessType::tatRecordNo: name = tdb::Utf8ToUtf16(kRecordOrder); break;
      case tdb::TTdbAccessType::tatBookmarks: name = tdb::Utf8ToUtf16(kBookmarkOrder); break;
      case tdb::TTdbAccessType::tatIndex:
        if (const auto* table = dynamic_cast<const tdb::TTdbBaseTable*>(&cursor.Relation()))
          name = table->GetIndexName(accessor.CurrentIndexNo());
        break;
      case tdb::TTdbAccessType::tatNone: break;
    }
    tdb::TdbCopyText(name, AccessName, TextLen);
    return tdb::kTdbNoError;
  });
}

// The order by the name TdbTableGetAccess gives it: "Nummer" is record order, "Markierung" the
// order of the active record list or, when none is active, of the pending marks or static
// filter (activated; -15 when there is neither), any other name an index in its own direction.
TDBENG_API int32_t TdbTableSetAccess(int16_t TableHdl, const TTdbChar* AccessName) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    const std::string name = tdb::TdbArgUtf8(AccessName);
    if (tdb::pathnames::SameNameIgnoringCase(name, kRecordOrder)) return cursor.SetIndex(u"", false);
    if (!tdb::pathnames::SameNameIgnoringCase(name, kBookmarkOrder))
      return cursor.SetIndex(tdb::Utf8ToUtf16(name), false);
    if (IsListKind(cursor.ActiveFilterKind())) return tdb::kTdbNoError;
    if (!IsListKind(cursor.UserFilterKind())) return kInvalidAccess;
    return cursor.ActivateFilter();
  });
}

// The index number of the current order, 255 in record or bookmark order.
TDBENG_API int32_t TdbTableGetAccessIndex(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t {
    const tdb::TTdbAccessor& accessor = cursor.Accessor();
    return accessor.AccessType() == tdb::TTdbAccessType::tatIndex ? accessor.CurrentIndexNo() : kNoIndexNo;
  });
}

// Both bounds are whole records of the cursor, read under the current index.
TDBENG_API int32_t TdbTableSetRange(int16_t TableHdl, const void* RangeLower, const void* RangeUpper,
                                    int32_t BufferSize, int16_t FieldCountStart, int16_t FieldCountEnd) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (!HoldsRecord(cursor, RangeLower, BufferSize) || !HoldsRecord(cursor, RangeUpper, BufferSize))
      return tdb::kTdbBufferTooSmall;
    return cursor.SetUserRange(static_cast<const uint8_t*>(RangeLower), static_cast<const uint8_t*>(RangeUpper),
                               FieldCountStart, FieldCountEnd);
  });
}

TDBENG_API int32_t TdbTableClearRange(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t {
    cursor.ClearUserRange();
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableFirst(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t { return cursor.First(); });
}

TDBENG_API int32_t TdbTableLast(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t { return cursor.Last(); });
}

TDBENG_API int32_t TdbTableMoveBy(int16_t TableHdl, int32_t Delta) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t { return cursor.MoveBy(Delta); });
}

TDBENG_API int32_t TdbTableGetRecord(int16_t TableHdl, void* Buffer, int32_t RecBufSize) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (!HoldsRecord(cursor, Buffer, RecBufSize)) return tdb::kTdbBufferTooSmall;
    return cursor.GetRecord(static_cast<uint8_t*>(Buffer));
  });
}

TDBENG_API int32_t TdbTableSetRecord(int16_t TableHdl, const void* Buffer, int32_t RecBufSize) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (!HoldsRecord(cursor, Buffer, RecBufSize)) return tdb::kTdbBufferTooSmall;
    return cursor.SetRecord(static_cast<const uint8_t*>(Buffer));
  });
}

TDBENG_API int32_t TdbTableGetRecNo(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) { return cursor.GetRecordNo(); });
}

TDBENG_API int32_t TdbTableSetRecNo(int16_t TableHdl, int32_t RecNo) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) { return cursor.SetRecordNo(RecNo); });
}

// Positions on the record with the record id; -11 when no record has it.
TDBENG_API int32_t TdbTableGotoAutoNo(int16_t TableHdl, int32_t AutoNo) {
  constexpr int32_t kNoRecord = -11;
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    const int32_t recordNo = cursor.Relation().FindRecordId(AutoNo);
    return recordNo < 1 ? kNoRecord : cursor.SetRecordNo(recordNo);
  });
}

TDBENG_API int32_t TdbTableGetSequenceNo(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) { return cursor.GetSequenceNo(); });
}

TDBENG_API int32_t TdbTableSetSequenceNo(int16_t TableHdl, int32_t SequenceNo) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) { return cursor.SetSequenceNo(SequenceNo); });
}

TDBENG_API int32_t TdbTableIsSequenced(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) { return cursor.IsSequenced() ? 1 : 0; });
}

TDBENG_API int32_t TdbTableGetRowCount(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) { return cursor.RowCount(); });
}

// 0 less, 1 equal, 2 greater in the cursor's order or under the named index; the cursor does
// not move.
TDBENG_API int32_t TdbTableCompareBookmarks(int16_t TableHdl, const TTdbChar* IndexName, int32_t Bookmark1,
                                            int32_t Bookmark2) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    return cursor.CompareRecords(tdb::TdbArgText(IndexName), Bookmark1, Bookmark2);
  });
}

// Key search from a text: the values of the leading key parts separated by ";", under the named
// index (the current one when the name is empty). ExactMatch set on entry asks for an exact
// match; on return it tells whether the found key matched the given parts. The result as
// TdbTableLocateRec2's.
TDBENG_API int32_t TdbTableLocateRec1(int16_t TableHdl, const TTdbChar* IndexName, const TTdbChar* KeyText,
                                      TTdbBool* ExactMatch) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    bool exact = ExactMatch != nullptr && *ExactMatch != 0;
    const int32_t found = cursor.LocateRec1(tdb::TdbArgText(IndexName), tdb::TdbArgText(KeyText), exact);
    if (ExactMatch != nullptr) *ExactMatch = found > 0 && exact ? 1 : 0;
    return found;
  });
}

// ExactMatch set on entry asks for an exact match on the first IndexItemCount key parts; on
// return it tells whether the found key matched them.
TDBENG_API int32_t TdbTableLocateRec2(int16_t TableHdl, const TTdbChar* IndexName, const void* RecordBuffer,
                                      int16_t IndexItemCount, TTdbBool* ExactMatch) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    // The key is built from a whole record; the length is the cursor's own.
    if (RecordBuffer == nullptr) return tdb::kTdbBufferTooSmall;
    bool exact = ExactMatch != nullptr && *ExactMatch != 0;
    const int32_t found = cursor.LocateRec2(tdb::TdbArgText(IndexName), static_cast<const uint8_t*>(RecordBuffer),
                                            IndexItemCount, exact);
    if (ExactMatch != nullptr) *ExactMatch = found > 0 && exact ? 1 : 0;
    return found;
  });
}

TDBENG_API int32_t TdbTableLocateRec3(int16_t TableHdl, const TTdbChar* SearchCondition, int32_t Mode) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    return cursor.Locate(tdb::TdbArgText(SearchCondition), kSqlSyntax, Mode);
  });
}

TDBENG_API int32_t TdbTableSetSQLFilter(int16_t TableHdl, const TTdbChar* SQLFilter, int32_t Mode,
                                        TTdbBool Background) {
  // A text that does not compile answers -44; a failure while the filter's rows are gathered
  // is an engine error (-100) with its own reason.
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    return cursor.SetUserSqlFilter(tdb::TdbArgText(SQLFilter), kSqlSyntax, Mode, Background != 0);
  });
}

TDBENG_API int32_t TdbTableActivateFilter(int16_t TableHdl, TTdbBool Active) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (Active != 0) return cursor.ActivateFilter();
    cursor.DeactivateFilter();
    return tdb::kTdbNoError;
  });
}

// 1 when the cursor found changes and read its rows anew, 0 when nothing changed: the
// components re-read their buffers only after a 1.
TDBENG_API int32_t TdbTableRefresh(int16_t TableHdl, TTdbBool CheckNet) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t { return cursor.Refresh(CheckNet != 0); });
}

}  // extern "C"

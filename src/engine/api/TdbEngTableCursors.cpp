// Table functions that make, describe and free a cursor.
#include <memory>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "tdbeng.h"

extern "C" {

// A cursor is made on a relation of a local session's open catalogue; its handle is the lowest
// free slot of the process-wide cursor table.
TDBENG_API int32_t TdbTableCreate(int16_t RltnHdl, const TTdbChar* Name) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const tdb::TTdbRelationTarget& target) -> int32_t {
    auto* session = dynamic_cast<tdb::TTdbLocalSession*>(target.Session);
    if (session == nullptr || session->Catalog() == nullptr) return tdb::kTdbInvalidRltnHandle;
    tdb::TTdbCatalog& catalog = *session->Catalog();
    const tdb::TTdbRltnIdx rltnIdx = catalog.GetRltnIdx(RltnHdl);
    if (rltnIdx == 0) return tdb::kTdbInvalidRltnHandle;
    const std::u16string name = tdb::TdbArgText(Name);
    return tdb::ApiRegistries().Cursors.Create([&](int tableHdl) {
      auto cursor = std::make_unique<tdb::TTdbApiCursor>(session->Handle(), static_cast<int16_t>(tableHdl), catalog,
                                                         rltnIdx, name);
      cursor->Cursor().Open();
      return cursor;
    });
  });
}

// A temporary relation (or a temporary table of the catalogue, such as a check's findings)
// lives as long as cursors use it: the last one takes it along.
TDBENG_API int32_t TdbTableDelete(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    tdb::TTdbCatalog& catalog = cursor.Catalog();
    const bool temporary = cursor.Relation().IsTemporary() || catalog.IsTemporary(cursor.RltnIdx());
    tdb::ApiRegistries().Cursors.Delete(TableHdl);
    if (temporary) catalog.CloseUnneededTables(true, false);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableGetRltnHdl(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) { return cursor.DFNo(); });
}

TDBENG_API int32_t TdbTableGetRltnName(int16_t TableHdl, TTdbChar* Name, int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    tdb::TdbCopyText(cursor.Relation().GetName(), Name, MaxLen);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableGetRltnVersion(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) -> int32_t { return cursor.Relation().GetLevel(); });
}

TDBENG_API int32_t TdbTableCanModify(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) { return cursor.CanModify() ? 1 : 0; });
}

TDBENG_API int32_t TdbTableGetRecordSize(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) { return cursor.RecordSize(); });
}

TDBENG_API int32_t TdbTableSetOnChangeProc(int16_t TableHdl, TTdbTableCallback Proc) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    if (Proc == nullptr) {
      cursor.SetOnChangeProc(nullptr);
    } else {
      cursor.SetOnChangeProc([Proc](int16_t sessHdl, int16_t tableHdl, int32_t deleted, int32_t moved) {
        Proc(sessHdl, tableHdl, deleted, moved);
      });
    }
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

// Table functions that make, describe and free a cursor.
#include <memory>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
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

// A second cursor on the same relation, in the same order and on the same record (range,
// filter and marks are the cursor's own and do not come along).
TDBENG_API int32_t TdbTableClone(int16_t TableHdl, const TTdbChar* Name) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const int32_t clone = TdbTableCreate(static_cast<int16_t>(cursor.DFNo()), Name);
    if (clone < 0) return clone;
    const tdb::TTdbAccessor& accessor = cursor.Accessor();
    auto* table = dynamic_cast<const tdb::TTdbBaseTable*>(&cursor.Relation());
    tdb::TTdbCursor& copy = dynamic_cast<tdb::TTdbApiCursor&>(*tdb::ApiRegistries().Cursors.Find(clone)).Cursor();
    if (accessor.AccessType() == tdb::TTdbAccessType::tatIndex && table != nullptr)
      copy.SetIndex(table->GetIndexName(accessor.CurrentIndexNo()), accessor.Reverse());
    if (cursor.GetRecordNo() >= 1) copy.SetRecordNo(cursor.GetRecordNo());
    return clone;
  });
}

// A cursor on the table link column FieldNo refers to (opened when it is not open yet).
TDBENG_API int32_t TdbTableCreateLinkedTable(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Name) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    tdb::TTdbRltnIdx linked = 0;
    if (const int16_t found = cursor.LinkedRelation(FieldNo, linked); found < 0) return found;
    return TdbTableCreate(static_cast<int16_t>(cursor.Catalog().CalcRltnHdl(linked)), Name);
  });
}

// A temporary relation lives as long as cursors use it: the last one takes it along.
TDBENG_API int32_t TdbTableDelete(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    tdb::TTdbCatalog& catalog = cursor.Catalog();
    const bool temporary = cursor.Relation().IsTemporary();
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

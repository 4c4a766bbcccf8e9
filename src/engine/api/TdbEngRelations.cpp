// Relation functions: counting records, listing, making and removing indexes, edit locks.
#include <string>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbRelationTarget;

constexpr int32_t kNoSuchIndex = -16;
constexpr int32_t kCannotDeleteIndex = -48;

// The base table behind a relation handle, or null for the other kinds of relation.
tdb::TTdbBaseTable* BaseTableOf(const TTdbRelationTarget& target) {
  return dynamic_cast<tdb::TTdbBaseTable*>(target.Relation);
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbRltnRecordCount(int16_t RltnHdl) {
  return tdb::TdbRelationRoute(RltnHdl, [](const TTdbRelationTarget& target) {
    const int32_t count = target.Relation->GetRecordCount();
    return count < 0 ? 0 : count;
  });
}

TDBENG_API int32_t TdbRltnGetIndexNames(int16_t RltnHdl, TTdbChar* Names, int32_t MaxLen) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) {
    // Only base tables have named indexes; another relation lists none.
    const tdb::TTdbBaseTable* table = BaseTableOf(target);
    std::u16string joined;
    for (int indexNo = 0; table != nullptr && indexNo <= table->GetLastIndexNo(); ++indexNo) {
      const std::u16string name = table->GetIndexName(indexNo);
      if (name.empty()) continue;
      if (!joined.empty()) joined += u',';
      joined += name;
    }
    tdb::TdbCopyText(joined, Names, MaxLen);
    return tdb::kTdbNoError;
  });
}

// Capacity is a hint the index files do not need; the build reports no progress.
TDBENG_API int32_t TdbRltnCreateIndex(int16_t RltnHdl, const TTdbChar* IndexName, const TTdbChar* IndexSpec,
                                      TTdbBool Unique, int32_t /*Capacity*/, TTdbProgressCallback /*Progress*/) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    if (table == nullptr) return tdb::kTdbInvalidRltnHandle;
    const int16_t created = table->CreateUserIndex(tdb::TdbArgText(IndexName), tdb::TdbArgText(IndexSpec), Unique != 0);
    return created < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbRltnDeleteIndex(int16_t RltnHdl, const TTdbChar* IndexName) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    if (table == nullptr) return tdb::kTdbInvalidRltnHandle;
    const int indexNo = table->FindIndexByName(tdb::TdbArgText(IndexName));
    if (indexNo < 0) return kNoSuchIndex;
    return table->DeleteIndex(indexNo) < 0 ? kCannotDeleteIndex : tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbRltnActivateEditLocks(int16_t RltnHdl, TTdbBool Value) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    if (table != nullptr) table->ActivateEditLocks(Value != 0);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

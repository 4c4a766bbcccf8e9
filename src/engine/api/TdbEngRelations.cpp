// Relation functions: a summary, counting records, listing, making, rebuilding and removing
// indexes, edit locks, the record-id counter, closing.
#include <string>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "TdbText.h"
#include "TdbBaseTable.h"
#include "TdbIndexSpecification.h"
#include "dwPathNames.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbRelationTarget;

constexpr int32_t kNoSuchIndex = -16;
constexpr int32_t kCannotDeleteIndex = -48;
constexpr int32_t kIndexNotAvailable = -32;
constexpr int32_t kInvalidAccess = -15;
constexpr int32_t kCouldNotCloseRelation = -49;

// The base table behind a relation handle, or null for the other kinds of relation.
tdb::TTdbBaseTable* BaseTableOf(const TTdbRelationTarget& target) {
  return dynamic_cast<tdb::TTdbBaseTable*>(target.Relation);
}

bool IsName(const std::u16string& name, const char* systemName) {
  return tdb::pathnames::SameNameIgnoringCase(tdb::Utf16ToUtf8(name), systemName);
}

// The index that serves an engine index name: the system names lead to the table's record-
// number, record-id and primary-key indexes and its link indexes; other names stand for
// themselves. Empty when no index serves the name.
std::u16string ServingIndexName(const tdb::TTdbBaseTable& table, const std::u16string& name) {
  const auto nameOf = [&](int indexNo) { return indexNo < 0 ? std::u16string() : table.GetIndexName(indexNo); };
  if (IsName(name, "sys_Inr")) return nameOf(table.GetInrIndexNo());
  if (IsName(name, "sys_Id")) return nameOf(table.GetIdIndexNo());
  if (IsName(name, "sys_Primary")) return nameOf(table.GetPrimIndexNo());
  const bool linkIndex = name.size() == 7 && name[6] >= u'1' && name[6] <= u'9' && IsName(name.substr(0, 6), "sys_In");
  if (linkIndex) return nameOf(table.FindIndexByName(name));
  return name;
}

// The names of the table's indexes in index-number order, joined by ",".
std::u16string IndexNames(const tdb::TTdbBaseTable& table) {
  std::u16string joined;
  for (int indexNo = 0; indexNo <= table.GetLastIndexNo(); ++indexNo) {
    const std::u16string name = table.GetIndexName(indexNo);
    if (name.empty()) continue;
    if (!joined.empty()) joined += u',';
    joined += name;
  }
  return joined;
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbRltnGetName(int16_t RltnHdl, TTdbChar* Name, int32_t MaxLen) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) {
    tdb::TdbCopyText(target.Relation->GetName(), Name, MaxLen);
    return tdb::kTdbNoError;
  });
}

// A readable summary, "key=value" entries joined by ";": Name, Level, Records, RecordSize,
// Fields, and for a base table File and Indexes (names joined by ","). The result is the full
// length, so a caller can size its buffer first.
TDBENG_API int32_t TdbRltnGetInfo(int16_t RltnHdl, TTdbChar* Info, int32_t MaxLen) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbRelation& relation = *target.Relation;
    std::u16string info = u"Name=" + relation.GetName();
    const auto add = [&](const char* key, const std::u16string& value) {
      info += u';' + tdb::Utf8ToUtf16(key) + u'=' + value;
    };
    const auto number = [](int64_t value) { return tdb::Utf8ToUtf16(std::to_string(value)); };
    add("Level", number(relation.GetLevel()));
    add("Records", number(relation.GetRecordCount()));
    add("RecordSize", number(relation.GetRecordSize()));
    add("Fields", number(relation.ColumnDefs().Count()));
    if (const tdb::TTdbBaseTable* table = BaseTableOf(target)) {
      add("File", tdb::Utf8ToUtf16(table->FileName()));
      add("Indexes", IndexNames(*table));
    }
    tdb::TdbCopyText(info, Info, MaxLen);
    return static_cast<int32_t>(info.size());
  });
}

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
    const std::u16string joined = table != nullptr ? IndexNames(*table) : std::u16string();
    tdb::TdbCopyText(joined, Names, MaxLen);
    return tdb::kTdbNoError;
  });
}

// The index's specification text with column names, not reversed; the result tells the
// primary index (2), another unique one (1) and a non-unique one (0) apart.
TDBENG_API int32_t TdbRltnGetIndexDesc(int16_t RltnHdl, const TTdbChar* Name, TTdbChar* Desc, int32_t MaxLen,
                                       TTdbBool Readable, TTdbBool IncludeLen) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    const int indexNo = table != nullptr ? table->FindIndexByName(tdb::TdbArgText(Name)) : -1;
    if (indexNo < 0) return kNoSuchIndex;
    const tdb::TTdbIndexFile* index = table->GetIndexFile(indexNo);
    if (index == nullptr || index->IndexDef() == nullptr) return kIndexNotAvailable;
    tdb::TdbCopyText(tdb::CalcIndexSpecification(*index->IndexDef(), table->KeyColumns(), Readable != 0, false,
                                                 IncludeLen != 0 ? 1 : 0, false),
                     Desc, MaxLen);
    if (index->GetIsPrimary()) return 2;
    return index->GetUnique() ? 1 : 0;
  });
}

TDBENG_API int32_t TdbRltnGetRealIndexName(int16_t RltnHdl, const TTdbChar* IndexName, TTdbChar* RealIndexName,
                                           int32_t MaxLen) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    const std::u16string name = tdb::TdbArgText(IndexName);
    const tdb::TTdbBaseTable* table = BaseTableOf(target);
    const std::u16string realName = table != nullptr ? ServingIndexName(*table, name) : name;
    if (realName.empty()) return kNoSuchIndex;
    tdb::TdbCopyText(realName, RealIndexName, MaxLen);
    return tdb::kTdbNoError;
  });
}

// Full-text indexes are not kept by this engine: every base table has none.
TDBENG_API int32_t TdbRltnGetFullTextIndexCount(int16_t RltnHdl) {
  return tdb::TdbRelationRoute(RltnHdl, [](const TTdbRelationTarget& target) -> int32_t {
    return BaseTableOf(target) != nullptr ? 0 : tdb::kTdbInvalidRltnHandle;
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

// Builds the table's indexes anew from its records (the named one, and with it the others: they
// are rebuilt in one pass). -16 for an unknown name, -15 without the index right.
TDBENG_API int32_t TdbRltnRefreshIndex(int16_t RltnHdl, const TTdbChar* IndexName) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    if (table == nullptr) return tdb::kTdbInvalidRltnHandle;
    if (table->FindIndexByName(tdb::TdbArgText(IndexName)) < 0) return kNoSuchIndex;
    if ((table->Rights() & tdb::tdbright::kIndex) == 0) return kInvalidAccess;
    return table->RegenIndex() < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

// Makes the next record id one more than the largest one a record holds.
TDBENG_API int32_t TdbRltnRecalcAutoInc(int16_t RltnHdl) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    tdb::TTdbBaseTable* table = BaseTableOf(target);
    if (table == nullptr) return tdb::kTdbInvalidRltnHandle;
    return table->RecalcAutoInc() < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

// Closes the relation: -49 "Could not close relation" while a cursor or a relation column of
// another table uses it.
TDBENG_API int32_t TdbRltnClose(int16_t RltnHdl) {
  return tdb::TdbRelationRoute(RltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    const auto* session = dynamic_cast<const tdb::TTdbLocalSession*>(target.Session);
    tdb::TTdbCatalog* catalog = session != nullptr ? session->Catalog() : nullptr;
    if (catalog == nullptr) return tdb::kTdbInvalidRltnHandle;
    return catalog->TryCloseRelation(catalog->GetRltnIdx(RltnHdl), true, true) < 0 ? kCouldNotCloseRelation
                                                                                  : tdb::kTdbNoError;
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

// Relation functions that describe a base table's stored schema: its file, level, collation,
// cipher and capacity, its check constraints and its integrity rules (foreign keys).
#include <string>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "TdbCollation.h"
#include "TdbText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbRelationTarget;

constexpr int32_t kUnknownColumn = -10;
constexpr int32_t kNoSuchIndex = -16;
// The one kind of constraint a table stores besides its keys.
constexpr int16_t kCheckConstraint = 0;

// The base table behind a relation handle; the other kinds of relation have no stored schema
// and answer as an invalid relation.
const tdb::TTdbBaseTable* BaseTableOf(const TTdbRelationTarget& target) {
  return dynamic_cast<const tdb::TTdbBaseTable*>(target.Relation);
}

// Runs `describe` on the relation's base table; -17 for any other relation.
template <class Describe>
int32_t DescribeTable(int16_t rltnHdl, Describe&& describe) {
  return tdb::TdbRelationRoute(rltnHdl, [&](const TTdbRelationTarget& target) -> int32_t {
    const tdb::TTdbBaseTable* table = BaseTableOf(target);
    return table != nullptr ? describe(*table) : tdb::kTdbInvalidRltnHandle;
  });
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbRltnGetTableInfo(int16_t RltnHdl, TTdbTableInfo* TableInfo) {
  return DescribeTable(RltnHdl, [&](const tdb::TTdbBaseTable& table) -> int32_t {
    if (TableInfo == nullptr) return tdb::kTdbNoError;
    *TableInfo = TTdbTableInfo{};
    tdb::TdbCopyToField(tdb::Utf8ToUtf16(table.FileName()), TableInfo->FileName);
    TableInfo->Level = table.GetLevel();
    // A table stored without a collation name compares with the built-in collation.
    const std::u16string& collation = table.CollationName();
    tdb::TdbCopyToField(collation.empty() ? std::u16string(tdb::kBuiltinCollationName) : collation,
                        TableInfo->Language);
    TableInfo->EncryptionMethod = static_cast<uint8_t>(tdb::ToStoredEncryptionMethod(table.EncryptionMethod()));
    TableInfo->Capacity = table.Capacity();
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbRltnGetCheckCount(int16_t RltnHdl) {
  return DescribeTable(RltnHdl, [](const tdb::TTdbBaseTable& table) {
    return static_cast<int32_t>(table.CheckDefs().size());
  });
}

// Constraints are numbered from 0.
TDBENG_API int32_t TdbRltnGetCheckSpec(int16_t RltnHdl, int32_t Index, TTdbCheckSpec* CheckSpec) {
  return DescribeTable(RltnHdl, [&](const tdb::TTdbBaseTable& table) -> int32_t {
    const auto& checks = table.CheckDefs();
    if (Index < 0 || static_cast<size_t>(Index) >= checks.size()) return kNoSuchIndex;
    if (CheckSpec == nullptr) return tdb::kTdbNoError;
    *CheckSpec = TTdbCheckSpec{};
    CheckSpec->ConstraintType = kCheckConstraint;
    tdb::TdbCopyToField(checks[static_cast<size_t>(Index)].Name, CheckSpec->Name);
    tdb::TdbCopyToField(checks[static_cast<size_t>(Index)].Condition, CheckSpec->SearchCondition);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbRltnGetIntegrityRuleCount(int16_t RltnHdl) {
  return DescribeTable(RltnHdl, [](const tdb::TTdbBaseTable& table) {
    return static_cast<int32_t>(table.ForeignKeyDefs().size());
  });
}

// Rules are numbered from 1. A rule has an update and a delete action; the insert action
// repeats the update action.
TDBENG_API int32_t TdbRltnGetIntegrityRuleSpec(int16_t RltnHdl, int32_t Index, TTdbIntegrityRuleSpec* RuleSpec) {
  return DescribeTable(RltnHdl, [&](const tdb::TTdbBaseTable& table) -> int32_t {
    const auto& rules = table.ForeignKeyDefs();
    if (Index < 1 || static_cast<size_t>(Index) > rules.size()) return kUnknownColumn;
    if (RuleSpec == nullptr) return tdb::kTdbNoError;
    const tdb::TTdbForeignKeyDef& rule = rules[static_cast<size_t>(Index) - 1];
    *RuleSpec = TTdbIntegrityRuleSpec{};
    tdb::TdbCopyToField(rule.Name, RuleSpec->Name);
    tdb::TdbCopyToField(rule.ParentTable, RuleSpec->MasterTable);
    tdb::TdbCopyToField(rule.ParentColumnNames, RuleSpec->MasterIndexSpec);
    tdb::TdbCopyToField(rule.ColumnNames, RuleSpec->IndexSpec);
    RuleSpec->InsertAction = static_cast<int16_t>(rule.UpdateAction);
    RuleSpec->UpdateAction = static_cast<int16_t>(rule.UpdateAction);
    RuleSpec->DeleteAction = static_cast<int16_t>(rule.DeleteAction);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

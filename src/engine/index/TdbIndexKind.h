// Index kinds and names: what kind an index is by its name, which names a user may give, and
// the names of the indexes the engine keeps on its own (system indexes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tdb {

enum class TTdbIndexKind { tikUnknown, tikUser, tikTemporary, tikAdl, tikConstraint };

TTdbIndexKind IndexKindOf(std::u16string_view name, int16_t tableLevel);
// The engine's indexes for record ids, links and constraints.
inline bool IsAutomaticIndex(TTdbIndexKind kind) {
  return kind == TTdbIndexKind::tikAdl || kind == TTdbIndexKind::tikConstraint;
}

// The name a user index is stored under: an extension ".ind" or ".tdbi" is dropped; error 176
// when the name is not of kind tikUser.
std::u16string CheckUserIndexName(std::u16string_view name, int16_t tableLevel);

// System index names (levels 4 to 6 unless a table name is given for levels 1 to 3).
std::u16string PrimaryIndexName();                              // "sys_Primary"
std::u16string UniqueIndexName(int keyPosition);                // "sys_Unique" + position from 0
std::u16string ForeignKeyIndexName(std::u16string_view rule);   // "sys_FK" + rule name
std::u16string RecordIdIndexName(std::u16string_view tableName, int16_t tableLevel);   // "sys_Inr" / "<table>.inr"
std::u16string IdSpecIndexName(std::u16string_view tableName, int16_t tableLevel);     // "sys_Id" / "<table>.id"
std::u16string LinkIndexName(std::u16string_view tableName, int n, int16_t tableLevel);  // "sys_In<n>" / "<table>.in<n>"

}  // namespace tdb

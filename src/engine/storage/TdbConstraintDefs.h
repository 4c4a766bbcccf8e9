// The named parts of a schema besides its columns: candidate keys, check constraints,
// foreign keys (integrity rules) and the user types of level-6 tables.
#pragma once

#include <cstdint>
#include <string>

namespace tdb {

struct TTdbCandidateKeyDef {
  bool Primary = false;
  std::u16string Name;
  std::u16string ColumnNames;  // comma-separated

  bool operator==(const TTdbCandidateKeyDef&) const = default;
};

struct TTdbCheckDef {
  std::u16string Name;
  std::u16string Condition;

  bool operator==(const TTdbCheckDef&) const = default;
};

enum class TTdbReferentialAction : uint8_t { traNone, traSetNull, traSetDefault, traCascade };

struct TTdbForeignKeyDef {
  std::u16string Name;
  std::u16string ColumnNames;        // comma-separated
  std::u16string ParentTable;
  std::u16string ParentColumnNames;  // comma-separated
  TTdbReferentialAction UpdateAction = TTdbReferentialAction::traNone;
  TTdbReferentialAction DeleteAction = TTdbReferentialAction::traNone;

  bool operator==(const TTdbForeignKeyDef&) const = default;
};

struct TTdbTypeDef {
  std::u16string Name;
  int16_t TypeCode = 0;
  int16_t SuperTypeCode = 0;

  bool operator==(const TTdbTypeDef&) const = default;
};

}  // namespace tdb

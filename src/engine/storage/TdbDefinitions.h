// The definitions a table file stores: columns, candidate keys, checks, foreign keys and user
// types, gathered as the schema of one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TdbColumnDefs.h"
#include "TdbConstraintDefs.h"

namespace tdb {

// The capacity a table is sized for when the file does not say.
constexpr int32_t kDefaultCapacity = 10'000'000;
// Limits of every table file: columns of a schema and bytes of a record.
constexpr int kMaxColumns = 1000;
constexpr int kMaxRecordSize = 32767;
// Characters an index-name slot of the table file holds, at every level.
constexpr size_t kMaxIndexNameLength = 44;

struct TTdbTableSchema {
  std::u16string CollationName;  // the table collation; levels 3 and 4 hold a 3-character code
  int32_t Capacity = kDefaultCapacity;
  TTdbColumnDefs Columns;
  std::vector<TTdbCandidateKeyDef> KeyDefs;
  std::vector<TTdbCheckDef> CheckDefs;
  std::vector<TTdbForeignKeyDef> ForeignKeyDefs;
  std::vector<TTdbTypeDef> Types;  // level 6
};

}  // namespace tdb

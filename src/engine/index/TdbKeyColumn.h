// TTdbKeyColumn: what index definitions and key building need to know about one column of a
// table. The table's column definitions live in a higher layer; it hands them down in this
// form (name, type code, byte position and size in the record, and the shared type object).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdb {

class TTdbDataType;

struct TTdbKeyColumn {
  std::u16string Name;
  int16_t ColumnType = 0;
  int32_t Position = 0;  // byte offset in the record
  int32_t Size = 0;      // bytes in the record, null indicator included
  const TTdbDataType* DataType = nullptr;
};

// The columns of a table in record order; column number n (from 1) is element n - 1.
using TTdbKeyColumns = std::vector<TTdbKeyColumn>;

}  // namespace tdb

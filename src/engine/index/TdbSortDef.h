// TTdbSortDef: the definition of one index. An index orders the records of a table either by
// up to 256 levels of columns (each ascending or descending) or by the value of one expression
// (a calculated index). The definition is made from an index specification text
// (TdbIndexSpecification.h) or read from an index file (sort vector, TdbSortVector.h), and is
// bound to the table's columns before keys are built (TdbIndexKey.h).
//
// Every index item is a 32-bit record number followed by the key bytes; FSize is the item
// size (key size + 4).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TdbCalculation.h"
#include "TdbKeyColumn.h"

namespace tdb {

class TTdbDataType;

// One level of a definition. ColumnType, ColumnNo, Size and Descending are what index files
// store; Position, ColumnSize and DataType come from binding to the table's columns. A
// calculated index has one level with column number 0, its result type and the byte size of
// that type.
struct TTdbSortLevel {
  int16_t ColumnType = 0;
  int16_t ColumnNo = 0;
  int32_t Size = 0;  // part size in bytes
  bool Descending = false;
  int32_t Position = 0;
  int32_t ColumnSize = 0;
  const TTdbDataType* DataType = nullptr;
};

class TTdbNamedDef {
 public:
  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name) { FName = std::move(name); }

 protected:
  std::u16string FName;
};

class TTdbSortDef : public TTdbNamedDef {
 public:
  static constexpr int kMaxLevels = 256;

  std::u16string FSource;  // the index specification text it was made from
  bool IsUnique = false;
  bool IsVarSize = false;
  bool IsCalculated = false;
  int16_t LevelCount = 0;
  std::vector<TTdbSortLevel> Items;
  std::unique_ptr<TTdbCalculation> FCalculation;
  int32_t FSize = 4;
  int16_t FTableLevel = 6;  // the table level whose layouts and null rules the keys follow

  int32_t KeySize() const { return FSize - 4; }
  // Bytes of a record buffer that reach every column of the definition.
  int32_t RecordSpan() const;

  // Binds the levels to the table's columns (position, size, type object); raises error 13
  // when a level names a column the table does not have or whose type differs. A calculated
  // definition has its expression prepared against the columns and its level given the key
  // type; error 13 when it has no compiled expression or the key type is not the stored one.
  void Bind(const TTdbKeyColumns& columns, const std::u16string& indexName);

  // Whether this index delivers the order `wanted` asks for; `reverse` tells whether it must
  // be read backwards.
  bool Covers(const TTdbSortDef& wanted, bool allowReverse, bool& reverse) const;
  // Same flags, levels, types, columns, sizes and directions (or the same expression).
  bool Equals(const TTdbSortDef& other, bool allowReverse, bool& reverse) const;

 private:
  void BindCalculation(const TTdbKeyColumns& columns, const std::u16string& indexName);
};

// Prepares a calculation against the columns and forces the type its value is stored under in
// an index of `tableLevel` (strings of at most 255 characters, Float, Int64 below level 6);
// answers that key type, or nullptr when the result cannot serve as a key.
const TTdbDataType* PrepareCalculatedKey(TTdbCalculation& calculation, const TTdbKeyColumns& columns,
                                         int16_t tableLevel);
// The item size of a calculated index: the key type's size at level 6, 256 bytes below.
int32_t CalculatedItemSize(const TTdbDataType& keyType, int16_t tableLevel);

// Largest level count and item size of a table level (levels 1 to 3: 10 levels and 512
// bytes; levels 4 to 6: 256 levels and 32767 bytes).
int MaxIndexLevels(int16_t tableLevel);
int32_t MaxIndexItemSize(int16_t tableLevel);

}  // namespace tdb

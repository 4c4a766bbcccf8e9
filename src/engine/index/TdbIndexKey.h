// Index items and keys: building the item of a record, comparing two items, and search items
// made from partial keys.
//
// Item layout (TTdbLongIndexInfo), FSize bytes:
//   OFFSET  SIZE        MEANING
//   0       4           record number (Int32, little-endian)
//   4       FSize - 4   key: the parts of all levels in order
// A part holds the column's stored bytes (null indicator included). In a variable-length index
// (string levels at table level 6) a string part takes only the bytes its value uses
// (indicator, length prefix, characters), and the next part starts right after them; the rest
// of the key area is zero. Items sort by key and then by record number, so every item is unique.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "TdbSortDef.h"
#include "TdbTypeCodes.h"

namespace tdb {

class TTdbLongIndexInfo {
 public:
  TTdbLongIndexInfo() = default;
  explicit TTdbLongIndexInfo(const TTdbSortDef& definition) : FBytes(static_cast<size_t>(definition.FSize), 0) {}

  int32_t RecordNo() const;
  void SetRecordNo(int32_t recordNo);
  uint8_t* Key() { return FBytes.data() + 4; }
  const uint8_t* Key() const { return FBytes.data() + 4; }
  const uint8_t* Data() const { return FBytes.data(); }
  std::vector<uint8_t>& Bytes() { return FBytes; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<uint8_t> FBytes = std::vector<uint8_t>(4, 0);
};

// Builds the item of a record; answers the key length in bytes. `record` must reach
// definition.RecordSpan() bytes (a calculated index reads what its expression reads).
int32_t CalcIndexInfo(const uint8_t* record, TTdbSortDef& definition, int32_t recordNo, TTdbLongIndexInfo& item);

// True when item x sorts before item y. Both point at FSize bytes. Clears `unique` when the
// keys are equal. `options` are united with each string level's own comparison options. A
// strict weak order whatever the bytes hold: Float parts compare exactly (-0.0 equal to 0.0,
// NaN after +infinity), without the tolerance of conditions.
bool IndexLess(const uint8_t* x, const uint8_t* y, const TTdbSortDef& definition, TStrCmpOptions options,
               bool& unique);

// A search item from text: one value per level separated by `separator`. Levels without a value
// get the type's maximum when ascending with record number 2147483647 or descending with
// record number 1, else its minimum. Conversion errors of the values are raised.
void StringToIndex(TTdbSortDef& definition, std::u16string_view text, int32_t recordNo, char16_t separator,
                   TTdbLongIndexInfo& item);

// Keeps the first `levelCount` levels of the item and fills the rest with the type's minimum
// when the level's descending flag equals `upper`, else with its maximum.
void CompleteIndexInfo(TTdbLongIndexInfo& item, TTdbSortDef& definition, int levelCount, bool upper);

constexpr int32_t kLastRecordNo = 2147483647;

}  // namespace tdb

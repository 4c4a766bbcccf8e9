// Columns of a table and the text form of their values inside a record buffer.
//
// A column's bytes start at its position in the record. A column with a null indicator
// (option 0x08) has one byte 1 = value present, 0 = NULL: before the value from table level
// 6 on, after it below. The value bytes, all numbers little-endian:
//   Char, Byte, Boolean, Enum   1 byte (Enum: the item's number from 1, 0 is NULL)
//   Int16                       2 bytes signed
//   LongInt, RecordId, Link     4 bytes signed (RecordId and Link: 0 is NULL)
//   Int64, Float                8 bytes (Float an IEEE-754 double)
//   Date                        4 bytes: year * 512 + month * 32 + day, 0 is NULL
//   Time                        precision 1 or 2: 2 bytes minutes, else 4 bytes milliseconds
//   DateTime                    packed date, then milliseconds since midnight; both 0 is NULL
//   Guid                        16 bytes: D1 (32 bits), D2, D3 (16 bits), D4 (8 bytes)
//   String n                    length prefix, then n bytes in the column's code page
//   WideString n                length prefix, then n UTF-16LE code units
//   Memo, WideMemo, Blob        a reference into the memo or blob file: read and written
//                               through the cursor, never through the record bytes
// A string's prefix takes what the column size leaves beside the characters (1, 2 or 4
// bytes). Text forms are the engine's: "True"/"False", "dd.mm.yyyy", "hh:nn:ss.zzz" by the
// time's precision, date "_" time, "{8-4-4-4-12}" GUIDs, enumeration item names, "." decimal
// point; Blob values are the hexadecimal digits of the stored value, whose first two bytes are
// its blob type (0 unknown, 1 BMP, ... 7 PNG).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "ValueText.h"

namespace tdbtool {

class TOpenTable;

struct TColumn {
  int16_t No = 0;                  // 1-based
  std::string Name;
  int16_t Type = 0;                // column type code
  int32_t Param = 0;               // length, scale or precision
  uint8_t Options = 0;
  std::string Selection;           // collation, enumeration items or linked table
  std::string Formula;
  int32_t Position = 0;            // in the record buffer
  int32_t Size = 0;                // null indicator included
  bool IndicatorFirst = true;      // table level 6 and above
  std::vector<std::string> EnumItems;
  std::shared_ptr<const TCodePage> CodePage;  // 8-bit text columns only

  bool HasIndicator() const;
  bool Nullable() const;
  bool IsBlob() const;             // Memo, WideMemo, Blob: kept outside the record
};

// The engine's type names, by code ("String", "LongInt", ...); empty for an unknown code.
std::string TypeName(int16_t code);
std::optional<int16_t> TypeCode(std::string_view name);

std::vector<TColumn> ReadColumns(const TOpenTable& table);
// The column named `name` (ignoring ASCII case), or nothing.
const TColumn* FindColumn(const std::vector<TColumn>& columns, std::string_view name);

// Reads and writes the values of the cursor's current record.
class TRecord {
 public:
  explicit TRecord(const TOpenTable& table);

  const std::vector<TColumn>& Columns() const { return FColumns; }
  // Fetches the cursor's current record.
  void Read();
  // Every byte 0: a key buffer before its key values are set.
  void Clear();
  const std::vector<uint8_t>& Bytes() const { return FRecord; }
  // The value's text, empty for NULL.
  std::string Text(const TColumn& column) const;

  // Starts an append or edit: the record as the cursor holds it now.
  void Begin();
  // Stores a value's text; the empty text is NULL (the empty string for a string column
  // that takes no NULL). Raises EValueError.
  void Set(const TColumn& column, std::string_view text);
  // Hands the record, then memo and blob values, to the cursor.
  void Write();

 private:
  uint8_t* At(const TColumn& column);
  const uint8_t* At(const TColumn& column) const;
  std::string BlobText(const TColumn& column) const;

  const TOpenTable& FTable;
  std::vector<TColumn> FColumns;
  std::vector<uint8_t> FRecord;
  std::vector<std::pair<const TColumn*, std::string>> FBlobs;  // column, bytes to set
};

}  // namespace tdbtool

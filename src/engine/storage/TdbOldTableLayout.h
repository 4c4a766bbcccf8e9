// Byte layout of table files of levels 2 to 4, as pure functions over byte buffers.
//
//   header           sig(4) level(2) [collation: len byte + 3 chars (3, 4)] Int32 record count
//                    UInt16 record size  UInt16 column count (top bit ignored)  [Int32 capacity (4)]
//   index names      Int16 count + 15 (levels 2, 3) or 50 (level 4) slots of len byte + 44 chars
//   column entries   46 bytes (level 2), 54 bytes (level 3), variable (level 4)
//   marker           len byte + 10 chars: the scrambled 8-bit encryption marker
//   check block      level 4: Int16 40 + 80 bytes, encrypted as one block
//   enum values      per Enum column, per value: len byte + 20 chars
//   calculations     levels 2, 3: 256 bytes per computed column; level 4: Int16 count +
//                    (Int16 column number, Int16 n + n UTF-16 units) per column
//   range records    16 bytes per column with option 0x02
//   keys, checks, foreign keys   level 4 only
//   record id        only with a record-id column: the sort vector (50 bytes, all zero for
//                    none) of the record-id index specification + Int32 next record id
//   record area      right after
//
// Column entry of level 2: 0 zero(2) | 2 name (len byte + 40; Link/Relation "name(table)") |
//   43 size - 1 | 44 Float scale|0xF0, Enum value count, Time 5 | 45 old options << 4 | type.
// Column entry of level 3: 0 zero(2) | 2 name | 43 UInt16 size - 1 | 45 UInt16 extra |
//   47 type | 48 old options | 49 reserved(5).
// Column entry of level 4: name (Int16 len + chars) | Int16 size - 1 | UInt8 type |
//   UInt32 options (0x80: new style) | Link/Relation: linked table; Float, Time, Enum: Int16.
// Names and 8-bit texts are in the 8-bit code page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TdbDefinitions.h"

namespace tdb {

namespace oldlayout {
// Record-count offset, index-name table offset and size by level (2 to 4).
size_t RecordCountOffset(int level);
size_t IndexNamesOffset(int level);
size_t IndexNamesSize(int level);
constexpr size_t kIndexNameSlotSize = 45;
constexpr size_t kMarkerLength = 10;
constexpr size_t kCheckBlockChars = 40;
constexpr size_t kSortVectorSize = 50;
constexpr size_t kRangeRecordSize = 16;
}  // namespace oldlayout

// A range record of levels 2 to 4: kept with its column number (from 1), never interpreted.
struct TRangeRecord {
  int ColumnNo = 0;
  std::array<uint8_t, oldlayout::kRangeRecordSize> Bytes{};
};
using TRangeList = std::vector<TRangeRecord>;

// Everything of an old-layout header besides the schema.
struct TTdbOldHeader {
  int Level = 4;
  int32_t RecordCount = 0;
  int RecordSize = 0;
  int StoredColumnCount = 0;                   // read: entries stored, dropped ones included
  std::vector<std::u16string> IndexNames;
  std::u16string Marker;                       // unscrambled encryption marker
  std::vector<uint8_t> CheckBlock;             // level 4: the 80 encrypted bytes
  TRangeList Ranges;
  int32_t NextRecordId = 0;                    // only with a record-id column
  size_t DataStart = 0;                        // the record area: the header's size
};

// Encodes the whole header. `checkBlock` (level 4) is the already encrypted 80-byte block.
// The record-id specification becomes its sort vector (errors 98 and 61 of index definitions:
// a text naming no column, a calculated one, more than 10 levels).
// REQUIRES: level 2 to 4, a schema valid for it whose columns carry their data types.
std::vector<uint8_t> EncodeOldTableHeader(const TTdbOldHeader& header, const TTdbTableSchema& schema);

// Decodes a header from the first bytes of a file. A malformed header is error 134. When
// `bytes` is only a prefix of the file (`complete` false) and runs out, the internal signal
// (kTdbInternalSignal) is raised instead so the caller can retry with more bytes.
TTdbOldHeader DecodeOldTableHeader(std::span<const uint8_t> bytes, bool complete, TTdbTableSchema& schema);

// Writes the index-name table of an old layout into `table` (IndexNamesSize bytes).
void EncodeOldIndexNames(int level, const std::vector<std::u16string>& names, std::span<uint8_t> table);
std::vector<std::u16string> DecodeOldIndexNames(int level, std::span<const uint8_t> table);

// The level-4 password-check block before encryption: 40 random lowercase letters as UTF-16
// units, character 7 replaced by the record size and character 31 by the column count.
std::vector<uint8_t> NewOldCheckBlock(int recordSize, int columnCount);
// Whether a decrypted check block carries `recordSize` and `columnCount`.
bool OldCheckBlockMatches(std::span<const uint8_t> block, int recordSize, int columnCount);

}  // namespace tdb

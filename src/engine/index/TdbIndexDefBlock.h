// The index definition block of page 0 of an index file, right after the tree header (at D).
//
// Levels 4 to 6:
//   OFFSET   SIZE  MEANING
//   D + 0    4     item count (Int32), kept by the index file
//   D + 4    1     reserved
//   D + 5    1     calculated flag (0/1)
//   D + 6    1     unique flag (0/1)
//   D + 7    2     level count (Int16)
//   D + 9    5*L   column index: per level Int16 column number (bit 15: descending), Int16 part
//                  size, Int8 column type
//   D + 9          calculated index instead: Int8 result type, D + 10 Int16 key size,
//                  D + 12 Int16 length n, D + 14 the expression as n UTF-16 units ("@" in
//                  front of an expression in the engine's own language)
//   then     2     item size (Int16): key size + 4
//
// Levels 1 to 3:
//   D + 0    50    sort vector (TdbSortVector.h)
//   D + 50   1     reserved
//   D + 51   4     item count (Int32)
//   D + 55   4     item size, written as Int32, read as Int16
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TdbSortDef.h"

namespace tdb {

// Offset of the item count inside the block.
inline int32_t DefinitionItemCountOffset(int16_t version) { return version >= 4 ? 0 : 51; }

// The block's bytes (item count 0). Raises engine error 61 for a definition the version cannot
// hold.
std::vector<uint8_t> WriteDefinitionBlock(const TTdbSortDef& definition, int16_t version);

// An unbound definition from the block's bytes (`block` holds the rest of page 0 from D on).
// A calculated definition carries "(" expression ")" in FSource; compiling it is up to the
// caller. Raises ETdbTreeError (corrupt) when the bytes do not make a definition.
std::unique_ptr<TTdbSortDef> ReadDefinitionBlock(const std::vector<uint8_t>& block,
                                                 int16_t version);

}  // namespace tdb

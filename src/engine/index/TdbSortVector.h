// The 50-byte sort vector: the compact form of an index definition kept in level 1 to 4 table
// headers and level 1 to 3 index files. It holds at most 10 levels.
//
// Column index (up to ten 5-byte entries, then a terminator when fewer than 10):
//   OFFSET  SIZE  MEANING
//   5*i     2     column number (Int16), bit 15 set for descending; 0 terminates
//   5*i+2   2     part size (Int16)
//   5*i+4   1     column type (Int8); in the terminator 0xFF for a unique index, else 0
// Calculated index:
//   0       2     -1
//   2       2     key size (Int16)
//   4       1     result type code (Int8)
//   5       45    expression: length byte + up to 44 characters (8-bit)
// The remaining bytes are zero.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "TdbSortDef.h"

namespace tdb {

using TTdbSortVector = std::array<uint8_t, 50>;

// Raises error 61 for a definition of more than 10 levels.
TTdbSortVector SortDefToVector(const TTdbSortDef& definition);

// An unbound definition (levels carry column number, size, type and direction). A calculated
// definition carries its expression text in FSource, to be compiled by the caller.
std::unique_ptr<TTdbSortDef> SortVectorToDef(const TTdbSortVector& vector, int16_t tableLevel);

}  // namespace tdb

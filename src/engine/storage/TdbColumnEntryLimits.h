// What the column entries of each table level can describe. Levels 2 to 4 keep a column in
// fields of fixed width: the type in four bits and the size in one byte at level 2, scales,
// value counts and precisions read back as four bits, names, value names and texts in the
// 8-bit code page with their own length limits, and below level 4 the options in four bits.
// A definition those fields cannot hold would be written cut and read back as another column
// (or shift every later section of the header), so creation refuses it instead.
#pragma once

#include <string>

#include "TdbColumnDefs.h"

namespace tdb {

// Raises error 117 with `fileName` and a text naming the first column that a table file of
// `level` cannot store so that it reads back the same. REQUIRES: level 2 to 6.
void CheckColumnsStorable(const TTdbColumnDefs& columns, int level, const std::string& fileName);

}  // namespace tdb

// The bridge from a table's column definitions to the value layer and the index layer: every
// column gets the shared type object that encodes its values, and the columns are handed to
// index definitions and key building as TTdbKeyColumns.
#pragma once

#include "TdbDefinitions.h"
#include "TdbKeyColumn.h"

namespace tdb {

// Gives every column of `schema` its data type (SetDataType), chosen from its type code,
// nullability (option 0x20), the table level, its size and its tail (scale, precision,
// enumeration names, collation). Strings take their own collation, else the table's; the
// 3-character collation codes of levels 2 to 4 that name no collation give the built-in one.
// Raises the value layer's errors (a string size without room for a character: 189; an
// unknown collation: 138) and error 162 naming a column whose size is not its type's size.
void AssignDataTypes(TTdbColumnDefs& columns, const std::u16string& tableCollation, int level);

// The type object of one column (null for a type code no type serves); strings take the
// length their size gives.
const TTdbDataType* ChooseDataType(const TTdbColumnDef& column, const std::u16string& tableCollation, int level);

// The columns in record order as key building sees them. REQUIRES: AssignDataTypes was called.
TTdbKeyColumns KeyColumnsOf(const TTdbColumnDefs& columns);

}  // namespace tdb

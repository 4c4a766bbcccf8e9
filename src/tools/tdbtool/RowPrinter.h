// Rows as list, find and filter print them: a header line of column names, then one line per
// row, fields separated by tabs, NULL as an empty field.
#pragma once

#include <iostream>
#include <string>

#include "ColumnValues.h"

namespace tdbtool {

inline void PrintHeader(const TRecord& record) {
  std::string line;
  for (const TColumn& column : record.Columns()) line += (line.empty() ? "" : "\t") + column.Name;
  std::cout << line << '\n';
}

// Prints the cursor's current row.
inline void PrintRow(TRecord& record) {
  record.Read();
  bool first = true;
  for (const TColumn& column : record.Columns()) {
    if (!first) std::cout << '\t';
    std::cout << record.Text(column);
    first = false;
  }
  std::cout << '\n';
}

}  // namespace tdbtool

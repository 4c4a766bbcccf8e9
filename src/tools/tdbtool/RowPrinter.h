// Rows as list, find, filter, edit and delete print them: a header line of column names, then
// one line per row, fields separated by tabs, NULL as an empty field. A value's backslash,
// tab, line feed and carriage return are written \\, \t, \n and \r, so that a row stays one
// line of as many fields as the header has. With record numbers a RECNO column comes first.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "ColumnValues.h"
#include "EngineSession.h"
#include "tdbeng.h"

namespace tdbtool {

inline std::string EscapeField(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

inline std::string HeaderLine(const TRecord& record, bool withRecNo = false) {
  std::string line = withRecNo ? "RECNO" : "";
  for (const TColumn& column : record.Columns()) line += (line.empty() ? "" : "\t") + EscapeField(column.Name);
  return line + '\n';
}

inline void PrintHeader(const TRecord& record, bool withRecNo = false) { std::cout << HeaderLine(record, withRecNo); }

// The record number of the cursor's current row.
inline int32_t CurrentRecNo(const TOpenTable& table) {
  return table.Check(TdbTableGetRecNo(table.Cursor()), "Reading the record number");
}

// The cursor's current row, after `recNo` when given.
inline std::string RowLine(TRecord& record, std::optional<int32_t> recNo = std::nullopt) {
  record.Read();
  std::string line = recNo ? std::to_string(*recNo) : "";
  bool first = !recNo;
  for (const TColumn& column : record.Columns()) {
    if (!first) line += '\t';
    line += EscapeField(record.Text(column));
    first = false;
  }
  return line + '\n';
}

inline void PrintRow(TRecord& record, std::optional<int32_t> recNo = std::nullopt) { std::cout << RowLine(record, recNo); }

}  // namespace tdbtool

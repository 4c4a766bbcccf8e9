// RFC 4180 CSV: fields separated by "," (or another one-byte separator, ";" in Hungarian
// spreadsheet exports), records by CR LF (a lone LF is read too), a field in double quotes may
// hold separators, line breaks and doubled quotes. The reader checks that the text is UTF-8,
// takes blank lines at the end as the end, and reports where a record went wrong; the writer
// quotes a field only when it has to and ends every record with CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tdbtool {

// Something wrong at a place of the file; Line and Column count from 1 (the column is the
// field's number in its record).
class ECsvError : public std::runtime_error {
 public:
  ECsvError(size_t line, size_t column, const std::string& message);
  size_t Line() const { return FLine; }
  size_t Column() const { return FColumn; }

 private:
  size_t FLine;
  size_t FColumn;
};

struct TCsvRecord {
  size_t Line = 0;                   // where the record begins
  std::vector<std::string> Fields;
  std::vector<size_t> FieldLines;    // where each field begins
};

class TCsvReader {
 public:
  // `text` must outlive the reader. A UTF-8 byte order mark at the start is skipped.
  explicit TCsvReader(std::string_view text, char separator = ',');
  // The next record, or nothing at the end. Raises ECsvError.
  std::optional<TCsvRecord> Next();

 private:
  std::string_view FText;
  char FSeparator;
  size_t FPos = 0;
  size_t FLine = 1;
};

// One record of fields as a CSV line with its CR LF.
std::string CsvLine(const std::vector<std::string>& fields, char separator = ',');

}  // namespace tdbtool

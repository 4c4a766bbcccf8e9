// Comma-separated text as RFC 4180 defines it: records end in CRLF (the last one may end the
// text instead), fields are separated by commas, and a field holding a comma, a quote, CR or
// LF is enclosed in quotes with every quote inside doubled. Fields are byte strings; the
// classification files carry UTF-8 in them. The reader is strict, so a file that passes it
// passes any reader of the standard.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tdb::bench {

using TCsvRow = std::vector<std::string>;

// Text that is not RFC 4180; the message names the line (1-based, counting every line break,
// also those inside quoted fields) and the byte of that line (1-based) where reading stopped.
class ECsvSyntax : public std::runtime_error {
 public:
  ECsvSyntax(size_t line, size_t column, const std::string& what);
  size_t Line() const { return FLine; }
  size_t Column() const { return FColumn; }

 private:
  size_t FLine;
  size_t FColumn;
};

// Every record of `text`; an empty text has none. Throws ECsvSyntax.
std::vector<TCsvRow> ParseCsv(std::string_view text);

// Appends one record, CRLF included, quoting only the fields that need it.
void AppendCsvRow(std::string& out, const std::vector<std::string_view>& fields);

}  // namespace tdb::bench

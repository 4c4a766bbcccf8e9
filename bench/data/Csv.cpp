/*
 * Reads and writes RFC 4180 text. ParseCsv drives a TCsvScanner over the whole text: each record
 * is a run of fields, each read as quoted or plain by its first byte. After each field the scanner
 * stands at the end of the text, at a comma that starts the next field, or at a CR that must begin
 * the CRLF ending the record. The scanner tracks the line and where it starts, so every ECsvSyntax
 * names the byte where reading stopped. AppendCsvRow is the writing side.
 */
#include "Csv.h"

namespace tdb::bench {

ECsvSyntax::ECsvSyntax(size_t line, size_t column, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what),
      FLine(line),
      FColumn(column) {}

namespace {

// A cursor over the text that knows its line and column for messages.
class TCsvScanner {
 public:
  explicit TCsvScanner(std::string_view text) : FText(text) {}

  bool AtEnd() const { return FPos == FText.size(); }
  char Peek() const { return FText[FPos]; }
  bool Next(char c) const { return FPos + 1 < FText.size() && FText[FPos + 1] == c; }
  void Advance() {
    // Every LF counts, also one inside a quoted field, and the column restarts at the byte after
    // it.
    if (FText[FPos] == '\n') {
      ++FLine;
      FLineStart = FPos + 1;
    }
    ++FPos;
  }
  [[noreturn]] void Fail(const std::string& what) const { throw ECsvSyntax(FLine, FPos - FLineStart + 1, what); }

  // At CR: the CRLF that ends a record, or an error.
  void EndOfRecord() {
    if (!Next('\n')) Fail("CR without LF outside quotes");
    Advance();
    Advance();
  }

  std::string QuotedField() {
    std::string field;
    Advance();  // the opening quote
    for (;;) {
      if (AtEnd()) Fail("quoted field not closed before the end of the text");
      if (Peek() == '"') {
        // A lone quote closes the field; for a doubled one the first is skipped here and the
        // second is kept below.
        if (!Next('"')) break;
        Advance();
      }
      field += Peek();
      Advance();
    }
    Advance();  // the closing quote
    if (!AtEnd() && Peek() != ',' && Peek() != '\r') Fail("text after the closing quote of a field");
    return field;
  }

  std::string PlainField() {
    const size_t start = FPos;
    while (!AtEnd() && Peek() != ',' && Peek() != '\r') {
      if (Peek() == '"') Fail("quote inside a field that does not start with one");
      if (Peek() == '\n') Fail("LF without CR outside quotes");
      Advance();
    }
    return std::string(FText.substr(start, FPos - start));
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
  size_t FLine = 1;
  size_t FLineStart = 0;
};

bool NeedsQuotes(std::string_view field) { return field.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

std::vector<TCsvRow> ParseCsv(std::string_view text) {
  std::vector<TCsvRow> rows;
  TCsvScanner scanner(text);
  while (!scanner.AtEnd()) {
    TCsvRow& row = rows.emplace_back();
    for (;;) {
      // A text ending in a comma reaches its end here and gets an empty last field.
      row.push_back(!scanner.AtEnd() && scanner.Peek() == '"' ? scanner.QuotedField() : scanner.PlainField());
      if (scanner.AtEnd()) break;
      if (scanner.Peek() == '\r') {
        scanner.EndOfRecord();
        break;
      }
      // Both field readers stop only at the end, a comma or CR, so this byte is the comma.
      scanner.Advance();  // the comma
    }
  }
  return rows;
}

void AppendCsvRow(std::string& out, const std::vector<std::string_view>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    if (!NeedsQuotes(fields[i])) {
      out += fields[i];
      continue;
    }
    out += '"';
    for (char c : fields[i]) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace tdb::bench

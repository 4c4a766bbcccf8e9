/*
 * Reads and writes CSV text. TCsvReader walks a string view it does not own, keeping one byte
 * position and one line counter between calls to Next, so records come out strictly in order, each
 * with the line where it and each of its fields began. Any malformed field stops reading with an
 * ECsvError naming its line and field number. CsvLine does the reverse, building one record's
 * output line.
 */
#include "Csv.h"

#include "Utf.h"

namespace tdbtool {

ECsvError::ECsvError(size_t line, size_t column, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message),
      FLine(line),
      FColumn(column) {}

TCsvReader::TCsvReader(std::string_view text, char separator) : FText(text), FSeparator(separator) {
  // Starting past the three-byte mark the header describes keeps it out of the first field.
  if (FText.starts_with("\xEF\xBB\xBF")) FPos = 3;
}

std::optional<TCsvRecord> TCsvReader::Next() {
  // Blank lines after the last record (an editor's final empty line) end the file.
  if (FText.find_first_not_of("\r\n", FPos) == std::string_view::npos) return std::nullopt;
  TCsvRecord record;
  record.Line = FLine;
  for (;;) {
    const size_t column = record.Fields.size() + 1;
    const size_t fieldLine = FLine;
    std::string field;
    if (FPos < FText.size() && FText[FPos] == '"') {
      ++FPos;
      for (;;) {
        if (FPos >= FText.size()) throw ECsvError(fieldLine, column, "the quoted field is not terminated");
        const char c = FText[FPos++];
        if (c == '"') {
          if (FPos < FText.size() && FText[FPos] == '"') {
            field += '"';
            ++FPos;
            continue;
          }
          break;
        }
        if (c == '\n') ++FLine;
        field += c;
      }
      // After the closing quote only the separator, a line break or the end of the text may
      // follow: "ab"c is an error.
      if (FPos < FText.size() && FText[FPos] != FSeparator && FText[FPos] != '\r' && FText[FPos] != '\n')
        throw ECsvError(FLine, column, "text follows the closing quote");
    } else {
      const char stops[] = {FSeparator, '\r', '\n', '"', '\0'};
      const size_t end = FText.find_first_of(stops, FPos);
      const size_t stop = end == std::string_view::npos ? FText.size() : end;
      if (stop < FText.size() && FText[stop] == '"') throw ECsvError(FLine, column, "a quote inside an unquoted field");
      field.assign(FText.substr(FPos, stop - FPos));
      FPos = stop;
    }
    if (!DecodeUtf8(field)) throw ECsvError(fieldLine, column, "the field is not valid UTF-8");
    record.Fields.push_back(std::move(field));
    record.FieldLines.push_back(fieldLine);
    if (FPos >= FText.size()) return record;
    const char separator = FText[FPos++];
    if (separator == FSeparator) continue;
    if (separator == '\r' && FPos < FText.size() && FText[FPos] == '\n') ++FPos;
    ++FLine;
    return record;
  }
}

std::string CsvLine(const std::vector<std::string>& fields, char separator) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += separator;
    const std::string& field = fields[i];
    const char specials[] = {separator, '"', '\r', '\n', '\0'};
    if (field.find_first_of(specials) == std::string::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

}  // namespace tdbtool

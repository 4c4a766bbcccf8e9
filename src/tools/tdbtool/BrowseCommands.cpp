// list, find and filter: rows of a table in the cursor's order, as tab-separated lines, with
// their record numbers first on request.
#include <iostream>
#include <optional>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "EngineSession.h"
#include "RowPrinter.h"
#include "ToolFailure.h"
#include "Utf.h"
#include "tdbeng.h"

namespace tdbtool {

namespace {

constexpr int32_t kMaxCount = 2147483647;

// The columns of an index's levels, from its readable specification ("-Name, City:20").
std::vector<const TColumn*> IndexColumns(const TOpenTable& table, const TRecord& record, const std::string& index) {
  const std::string spec = table.IndexDescription(index, false).first;
  if (spec.starts_with("(")) throw ToolError("index " + index + " is calculated; find needs an index on columns");
  std::vector<const TColumn*> columns;
  for (std::string level : SplitList(spec, ',')) {
    while (level.starts_with(" ") || level.starts_with("-")) level.erase(0, 1);
    level = level.substr(0, level.find(':'));
    const TColumn* column = FindColumn(record.Columns(), level);
    if (column == nullptr) throw ToolError("index " + index + " names no column of " + table.Name() + ": " + level);
    columns.push_back(column);
  }
  return columns;
}

// Like the table component's key search, a text key longer than its column is cut to the
// column's length.
std::string CutToColumn(const TColumn& column, const std::string& key) {
  const std::string type = TypeName(column.Type);
  if (type != "String" && type != "WideString") return key;
  const std::u16string text = Utf16Argument(key, "the key");
  return EncodeUtf8(std::u16string_view(text).substr(0, static_cast<size_t>(column.Param)));
}

// The current row's record number when the command shows them.
std::optional<int32_t> RecNoIf(const TCommandLine& line, const TOpenTable& table) {
  if (!line.Has("--recno")) return std::nullopt;
  return CurrentRecNo(table);
}

}  // namespace

int RunList(const TArgs& args) {
  const TCommandLine line(args, {{"--index", true}, {"--from", true}, {"--count", true}, {"--recno", false}});
  line.ExpectPositionals(2, Usage("list"));
  const int32_t from = line.Number("--from", 1, 1, kMaxCount);
  const int32_t count = line.Number("--count", kMaxCount, 0, kMaxCount);
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  if (const std::optional<std::string> index = line.Value("--index")) table.SetIndex(*index);
  TRecord record(table);
  PrintHeader(record, line.Has("--recno"));
  bool more = table.First();
  if (more && from > 1) {
    const int32_t rows = table.Check(TdbTableGetRowCount(table.Cursor()), "Counting rows");
    more = from <= rows && table.Check(TdbTableSetSequenceNo(table.Cursor(), from), "Moving to row " + std::to_string(from)) >= 0;
  }
  for (int32_t printed = 0; more && printed < count; ++printed, more = table.Next())
    PrintRow(record, RecNoIf(line, table));
  return 0;
}

int RunFind(const TArgs& args) {
  const TCommandLine line(args, {{"--index", true}, {"--exact", false}, {"--recno", false}});
  line.ExpectAtLeastPositionals(3, Usage("find"));
  const std::optional<std::string> index = line.Value("--index");
  if (!index) throw UsageError("find needs --index NAME");
  const std::vector<std::string>& words = line.Positionals();
  const std::vector<std::string> keys(words.begin() + 2, words.end());
  const bool exact = line.Has("--exact");

  const TEngineSession session(words[0], line.Value("--password"));
  TOpenTable table(session, words[1]);
  table.SetIndex(*index);
  TRecord record(table);
  const std::vector<const TColumn*> levels = IndexColumns(table, record, *index);
  if (keys.size() > levels.size())
    throw UsageError("index " + *index + " has " + std::to_string(levels.size()) + " levels, " +
                     std::to_string(keys.size()) + " keys given");
  record.Clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    try {
      record.Set(*levels[i], CutToColumn(*levels[i], keys[i]));
    } catch (const EValueError& error) {
      throw ToolError("key " + std::to_string(i + 1) + " (" + levels[i]->Name + "): " + error.what());
    }
  }
  // Like the table component: a nearest search takes every level the key buffer holds, an
  // exact one as many as keys were given.
  constexpr int16_t kAllLevels = 256;
  const std::u16string indexName = Utf16Argument(*index, "the index name");
  TTdbBool exactMatch = 0;
  const int32_t found = table.Check(
      TdbTableLocateRec2(table.Cursor(), Arg(indexName), record.Bytes().data(),
                         exact ? static_cast<int16_t>(keys.size()) : kAllLevels, &exactMatch),
      "Searching record by key");
  if (exact && (found == 0 || exactMatch == 0))
    throw EToolFailure(TExit::exNotFound, "no record of " + table.Name() + " has that key");
  if (found == 0) {
    // Nothing at or after the key: the nearest record is the last one.
    if (TdbTableLast(table.Cursor()) != 1) throw EToolFailure(TExit::exNotFound, table.Name() + " has no rows");
  }
  PrintHeader(record, line.Has("--recno"));
  PrintRow(record, RecNoIf(line, table));
  return 0;
}

int RunFilter(const TArgs& args) {
  const TCommandLine line(args, {{"--index", true}, {"--incremental", false}, {"--count", false}, {"--recno", false}});
  line.ExpectPositionals(3, Usage("filter"));
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  if (const std::optional<std::string> index = line.Value("--index")) table.SetIndex(*index);
  table.SetFilter(line.Positionals()[2], line.Has("--incremental"));
  if (line.Has("--count")) {
    // -1 is the engine's "not known cheaply" (an incremental filter on a large table).
    const int32_t rows = TdbTableGetRowCount(table.Cursor());
    if (rows < -1) table.Check(rows, "Counting rows");
    std::cout << rows << '\n';
    return 0;
  }
  TRecord record(table);
  PrintHeader(record, line.Has("--recno"));
  for (bool more = table.First(); more; more = table.Next()) PrintRow(record, RecNoIf(line, table));
  return 0;
}

}  // namespace tdbtool

// import and export: records from and to RFC 4180 CSV with a header row of column names.
//
// The import appends record by record, each through the cursor's append cycle; it is not
// all-or-nothing: at the first bad line it stops, and the records of the lines before it stay
// in the table (the message says how many).
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Csv.h"
#include "EngineSession.h"
#include "ToolFailure.h"
#include "tdbeng.h"

namespace tdbtool {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw ToolError("cannot read " + path);
  return text.str();
}

// The table's columns in the header's order.
std::vector<const TColumn*> HeaderColumns(const TCsvRecord& header, const TRecord& record, const std::string& table) {
  std::vector<const TColumn*> columns;
  for (size_t i = 0; i < header.Fields.size(); ++i) {
    const TColumn* column = FindColumn(record.Columns(), header.Fields[i]);
    if (column == nullptr) throw ECsvError(header.Line, i + 1, "table " + table + " has no column \"" + header.Fields[i] + "\"");
    if (std::find(columns.begin(), columns.end(), column) != columns.end())
      throw ECsvError(header.Line, i + 1, "column " + column->Name + " is named twice");
    columns.push_back(column);
  }
  return columns;
}

// Appends one CSV record; the append is cancelled when a value or the engine refuses it.
void AppendRecord(TOpenTable& table, TRecord& record, const std::vector<const TColumn*>& columns,
                  const TCsvRecord& row) {
  if (row.Fields.size() != columns.size())
    throw ECsvError(row.Line, std::min(row.Fields.size(), columns.size()) + 1,
                    std::to_string(row.Fields.size()) + " fields where the header has " + std::to_string(columns.size()));
  table.Check(TdbTableAppend(table.Cursor()), "Appending a record");
  try {
    record.Begin();
    for (size_t i = 0; i < columns.size(); ++i) {
      try {
        record.Set(*columns[i], row.Fields[i]);
      } catch (const EValueError& error) {
        throw ECsvError(row.FieldLines[i], i + 1, columns[i]->Name + ": " + error.what());
      }
    }
    record.Write();
    table.Check(TdbTableAppendConfirm(table.Cursor()), "Appending a record");
  } catch (const EToolFailure& failure) {
    TdbTableAppendCancel(table.Cursor());
    throw ECsvError(row.Line, 1, failure.what());
  } catch (...) {
    TdbTableAppendCancel(table.Cursor());
    throw;
  }
}

}  // namespace

int RunImport(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(3, "import DIR TABLE FILE.csv");
  const std::string& path = line.Positionals()[2];
  const std::string text = ReadFile(path);
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  TRecord record(table);
  TCsvReader reader(text);
  size_t added = 0;
  try {
    const std::optional<TCsvRecord> header = reader.Next();
    if (!header) throw ECsvError(1, 1, "the header row of column names is missing");
    const std::vector<const TColumn*> columns = HeaderColumns(*header, record, table.Name());
    while (const std::optional<TCsvRecord> row = reader.Next()) {
      AppendRecord(table, record, columns, *row);
      ++added;
    }
  } catch (const ECsvError& error) {
    // The records before the failing line are kept only when the close writes them.
    std::string kept = "records added before it: " + std::to_string(added);
    try {
      table.Close();
      session.Close();
    } catch (const EToolFailure& failure) {
      kept = "the " + std::to_string(added) + " records before it were not kept: " + failure.what();
    }
    throw ToolError(path + " " + error.what() + " (" + kept + ")");
  }
  table.Close();
  session.Close();
  std::cout << added << '\n';
  return 0;
}

int RunExport(const TArgs& args) {
  const TCommandLine line(args, {{"--index", true}, {"--filter", true}});
  line.ExpectPositionals(2, "export DIR TABLE [--index NAME] [--filter CONDITION]");
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  if (const std::optional<std::string> index = line.Value("--index")) table.SetIndex(*index);
  if (const std::optional<std::string> condition = line.Value("--filter")) table.SetFilter(*condition, false);
  TRecord record(table);
  std::vector<std::string> fields;
  for (const TColumn& column : record.Columns()) fields.push_back(column.Name);
  std::cout << CsvLine(fields);
  for (bool more = table.First(); more; more = table.Next()) {
    record.Read();
    fields.clear();
    for (const TColumn& column : record.Columns()) fields.push_back(record.Text(column));
    std::cout << CsvLine(fields);
  }
  return 0;
}

}  // namespace tdbtool

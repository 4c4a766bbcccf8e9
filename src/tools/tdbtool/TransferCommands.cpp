// import and export: records from and to RFC 4180 CSV, with a header row of column names or
// (--no-header) the table's columns in order, in UTF-8 or another encoding, from and to a file
// or the standard streams.
//
// The import appends record by record, each through the cursor's append cycle, inside one
// transaction of the session: at the first bad line it stops and rolls the transaction back,
// so the table is as it was before. Should the rollback itself fail, the message says how many
// records went in: they are the table's last record numbers.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Csv.h"
#include "EngineSession.h"
#include "TextFiles.h"
#include "ToolFailure.h"
#include "tdbeng.h"

namespace tdbtool {

namespace {

// The CSV dialect of --separator and --encoding.
struct TCsvFormat {
  char Separator;
  std::string Encoding;
};

TCsvFormat ReadFormat(const TCommandLine& line) {
  const std::string separator = line.Value("--separator").value_or(",");
  TCsvFormat format{separator == "tab" ? '\t' : separator.empty() ? '\0' : separator[0],
                    line.Value("--encoding").value_or("UTF-8")};
  if ((separator.size() != 1 && separator != "tab") || format.Separator == '"' || format.Separator == '\r' ||
      format.Separator == '\n')
    throw UsageError("--separator takes one character other than a quote or a line break, or \"tab\"");
  return format;
}

// On a terminal, the count of records in so far every so many records.
class TProgress {
 public:
  TProgress() : FShown(isatty(STDERR_FILENO) == 1) {}
  ~TProgress() {
    if (FShown && FCount >= kStep) std::cerr << '\n';
  }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Add() {
    if (++FCount % kStep == 0 && FShown) std::cerr << '\r' << FCount << " records" << std::flush;
  }
  size_t Count() const { return FCount; }

 private:
  static constexpr size_t kStep = 10000;
  bool FShown;
  size_t FCount = 0;
};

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
  const TCommandLine line(args, {{"--separator", true}, {"--encoding", true}, {"--no-header", false}});
  line.ExpectPositionals(3, Usage("import"));
  const TCsvFormat format = ReadFormat(line);
  const std::string& path = line.Positionals()[2];
  const std::string text = DecodeText(ReadInput(path), format.Encoding);
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  TRecord record(table);
  TCsvReader reader(text, format.Separator);
  session.Check(TdbSessBeginTransaction(session.Handle()), "Starting transaction");
  TProgress progress;
  try {
    std::vector<const TColumn*> columns;
    if (line.Has("--no-header")) {
      for (const TColumn& column : record.Columns()) columns.push_back(&column);
    } else {
      const std::optional<TCsvRecord> header = reader.Next();
      if (!header) throw ECsvError(1, 1, "the header row of column names is missing");
      columns = HeaderColumns(*header, record, table.Name());
    }
    while (const std::optional<TCsvRecord> row = reader.Next()) {
      AppendRecord(table, record, columns, *row);
      progress.Add();
    }
  } catch (const ECsvError& error) {
    const int32_t rolledBack = TdbSessCancelTransaction(session.Handle());
    const std::string added = std::to_string(progress.Count());
    std::string outcome = "nothing imported, the table is as it was";
    if (rolledBack < 0)
      outcome = "the " + added + " records before it could not be taken back: " +
                session.FailureMessage(rolledBack, "Rolling back the import") + "; they are the last " + added +
                " record numbers (tdbtool list --recno), to delete with tdbtool delete --recno";
    throw ToolError((path == "-" ? "standard input" : path) + " " + error.what() + " (" + outcome + ")");
  } catch (...) {
    TdbSessCancelTransaction(session.Handle());
    throw;
  }
  session.Check(TdbSessEndTransaction(session.Handle()), "Committing the import");
  table.Close();
  session.Close();
  std::cout << progress.Count() << '\n';
  return 0;
}

int RunExport(const TArgs& args) {
  const TCommandLine line(args, {{"--index", true},
                                 {"--filter", true},
                                 {"--separator", true},
                                 {"--encoding", true},
                                 {"--no-header", false}});
  if (line.Positionals().size() != 2) line.ExpectPositionals(3, Usage("export"));
  const TCsvFormat format = ReadFormat(line);
  const std::string path = line.Positionals().size() == 3 ? line.Positionals()[2] : "-";
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  if (const std::optional<std::string> index = line.Value("--index")) table.SetIndex(*index);
  if (const std::optional<std::string> condition = line.Value("--filter")) table.SetFilter(*condition, false);
  TRecord record(table);
  std::string text;
  std::vector<std::string> fields;
  if (!line.Has("--no-header")) {
    for (const TColumn& column : record.Columns()) fields.push_back(column.Name);
    text += CsvLine(fields, format.Separator);
  }
  for (bool more = table.First(); more; more = table.Next()) {
    record.Read();
    fields.clear();
    for (const TColumn& column : record.Columns()) fields.push_back(record.Text(column));
    text += CsvLine(fields, format.Separator);
  }
  // Written whole, so that a failed export leaves no half file.
  WriteOutput(path, EncodeText(text, format.Encoding));
  return 0;
}

}  // namespace tdbtool

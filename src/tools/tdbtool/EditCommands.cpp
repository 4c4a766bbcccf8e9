// append, edit and delete: one record through the cursor's edit cycle, as the program changes
// records: the append or edit takes the record's edit lock, the values go in as one record
// buffer (memo and blob values after it), and the confirmation writes it and its indexes.
// edit and delete print what they changed once the change is in the files: the header line,
// then the record before (and after an edit), each with its record number first.
#include <iostream>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "EngineSession.h"
#include "RowPrinter.h"
#include "ToolFailure.h"
#include "tdbeng.h"

namespace tdbtool {

namespace {

// Stores COLUMN=VALUE words into the record being appended or edited.
void SetValues(TRecord& record, const std::vector<std::string>& assignments, const std::string& table) {
  for (const std::string& assignment : assignments) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) throw UsageError("expected COLUMN=VALUE, not " + assignment);
    const std::string name = assignment.substr(0, equals);
    const TColumn* column = FindColumn(record.Columns(), name);
    if (column == nullptr) throw ToolError("table " + table + " has no column " + name);
    try {
      record.Set(*column, std::string_view(assignment).substr(equals + 1));
    } catch (const EValueError& error) {
      throw ToolError(column->Name + ": " + error.what());
    }
  }
}

// Positions the cursor on record number `recNo`; a number the table does not have is not found.
void GoToRecord(TOpenTable& table, int32_t recNo) {
  const int32_t count = table.Check(TdbRltnRecordCount(table.Relation()), "Counting records");
  if (recNo > count) throw EToolFailure(TExit::exNotFound, table.Name() + " has no record " + std::to_string(recNo));
  table.Check(TdbTableSetRecNo(table.Cursor(), recNo), "Moving to record " + std::to_string(recNo));
}

// The rest of an append or edit cycle the cursor has begun: the values of the COLUMN=VALUE
// words, then the confirmation; any failure cancels the cycle.
struct TCycle {
  int32_t (*Confirm)(int16_t);
  int32_t (*Cancel)(int16_t);
  std::string Step;
};

void CompleteCycle(TOpenTable& table, const TCycle& cycle, const std::vector<std::string>& assignments) {
  try {
    TRecord record(table);
    record.Begin();
    SetValues(record, assignments, table.Name());
    record.Write();
    table.Check(cycle.Confirm(table.Cursor()), cycle.Step);
  } catch (...) {
    cycle.Cancel(table.Cursor());
    throw;
  }
}

constexpr int32_t kMaxRecNo = 2147483647;

}  // namespace

int RunAppend(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectAtLeastPositionals(2, Usage("append"));
  const std::vector<std::string>& words = line.Positionals();
  TEngineSession session(words[0], line.Value("--password"));
  TOpenTable table(session, words[1]);
  table.Check(TdbTableAppend(table.Cursor()), "Appending a record");
  CompleteCycle(table, {TdbTableAppendConfirm, TdbTableAppendCancel, "Appending a record"},
                std::vector<std::string>(words.begin() + 2, words.end()));
  const int32_t recNo = table.Check(TdbTableGetRecNo(table.Cursor()), "Reading the record number");
  table.Close();
  session.Close();
  std::cout << recNo << '\n';
  return 0;
}

int RunEdit(const TArgs& args) {
  const TCommandLine line(args, {{"--recno", true}});
  line.ExpectAtLeastPositionals(3, Usage("edit"));
  if (!line.Has("--recno")) throw UsageError("edit needs --recno N");
  const int32_t recNo = line.Number("--recno", 0, 1, kMaxRecNo);
  const std::vector<std::string>& words = line.Positionals();
  TEngineSession session(words[0], line.Value("--password"));
  TOpenTable table(session, words[1]);
  GoToRecord(table, recNo);
  TRecord shown(table);
  const std::string before = RowLine(shown, recNo);
  const std::string step = "Editing record " + std::to_string(recNo);
  table.Check(TdbTableEdit(table.Cursor()), step);
  CompleteCycle(table, {TdbTableEditConfirm, TdbTableEditCancel, step},
                std::vector<std::string>(words.begin() + 2, words.end()));
  const std::string after = RowLine(shown, recNo);
  table.Close();
  session.Close();
  std::cout << HeaderLine(shown, true) << before << after;
  return 0;
}

int RunDelete(const TArgs& args) {
  const TCommandLine line(args, {{"--recno", true}});
  line.ExpectPositionals(2, Usage("delete"));
  if (!line.Has("--recno")) throw UsageError("delete needs --recno N");
  const int32_t recNo = line.Number("--recno", 0, 1, kMaxRecNo);
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  GoToRecord(table, recNo);
  TRecord shown(table);
  const std::string deleted = RowLine(shown, recNo);
  table.Check(TdbTableDeleteRecord(table.Cursor()), "Deleting record " + std::to_string(recNo));
  table.Close();
  session.Close();
  std::cout << HeaderLine(shown, true) << deleted;
  return 0;
}

}  // namespace tdbtool

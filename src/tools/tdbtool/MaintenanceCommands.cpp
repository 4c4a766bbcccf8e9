// check and repair: the engine's table check, reported, and its repair; and the commands that
// mend what they report: an index made anew, a table emptied or deleted.
#include <iostream>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "EngineSession.h"
#include "RowPrinter.h"
#include "ToolFailure.h"
#include "Utf.h"
#include "tdbeng.h"

namespace tdbtool {

// The findings come as a temporary table (one row per finding), printed as list prints rows.
int RunCheck(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(2, Usage("check"));
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  const TOpenTable table(session, line.Positionals()[1]);
  const auto findingsRelation = static_cast<int16_t>(
      session.Check(TdbSessCheckTable(session.Handle(), table.Relation(), nullptr), "Checking table " + table.Name()));
  TOpenTable findings(session, findingsRelation, "the findings of " + table.Name());
  const int32_t count = findings.Check(TdbRltnRecordCount(findingsRelation), "Counting findings");
  if (count == 0) {
    std::cout << table.Name() << ": no findings\n";
    return 0;
  }
  TRecord record(findings);
  PrintHeader(record);
  for (bool more = findings.First(); more; more = findings.Next()) PrintRow(record);
  std::cout.flush();
  throw ToolError("table " + table.Name() + " has " + std::to_string(count) + (count == 1 ? " finding" : " findings"));
}

// The table must not be open in any other session; nothing of it is open in this one.
int RunRepair(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(2, Usage("repair"));
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  const std::string& table = line.Positionals()[1];
  const std::u16string name = Utf16Argument(table, "the table name");
  // What keeps the table from opening (a damaged transaction log, say) is told before the
  // repair lets it go.
  constexpr uint16_t kAllRights = 0x0F;
  const int32_t opened = TdbSessOpenTable(session.Handle(), Arg(name), Arg(session.Password()), kAllRights, 0, 0);
  if (opened < 0)
    std::cout << session.FailureMessage(opened, "Opening table " + table) << '\n';
  else
    session.Check(TdbRltnClose(static_cast<int16_t>(opened)), "Closing table " + table);
  const int32_t mended = session.Check(
      TdbSessRepairTable(session.Handle(), Arg(name), Arg(session.Password()), nullptr), "Repairing table " + table);
  session.Close();
  std::cout << "findings mended: " << mended << '\n';
  return 0;
}

int RunCreateIndex(const TArgs& args) {
  const TCommandLine line(args, {{"--unique", false}});
  line.ExpectPositionals(4, Usage("create-index"));
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  const std::string& index = line.Positionals()[2];
  const std::u16string name = Utf16Argument(index, "the index name");
  const std::u16string spec = Utf16Argument(line.Positionals()[3], "the index specification");
  table.Check(TdbRltnCreateIndex(table.Relation(), Arg(name), Arg(spec), line.Has("--unique") ? 1 : 0, 0, nullptr),
              "Creating index " + index);
  table.Close();
  session.Close();
  return 0;
}

int RunDropIndex(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(3, Usage("drop-index"));
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  TOpenTable table(session, line.Positionals()[1]);
  const std::string& index = line.Positionals()[2];
  const std::u16string name = Utf16Argument(index, "the index name");
  table.Check(TdbRltnDeleteIndex(table.Relation(), Arg(name)), "Deleting index " + index);
  table.Close();
  session.Close();
  return 0;
}

namespace {

// empty and drop: a session operation on a table that no cursor of any session uses (this one
// opens none); the operation's result, after the database closed.
int32_t OnUnusedTable(const TArgs& args, std::string_view command, const std::string& step,
                      int32_t (*operation)(int16_t, const TTdbChar*, const TTdbChar*)) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(2, Usage(command));
  TEngineSession session(line.Positionals()[0], line.Value("--password"));
  const std::string& table = line.Positionals()[1];
  const std::u16string name = Utf16Argument(table, "the table name");
  const int32_t result = session.Check(operation(session.Handle(), Arg(name), Arg(session.Password())), step + table);
  session.Close();
  return result;
}

}  // namespace

int RunEmpty(const TArgs& args) {
  std::cout << OnUnusedTable(args, "empty", "Emptying table ", TdbSessEmptyTable) << '\n';
  return 0;
}

int RunDrop(const TArgs& args) {
  OnUnusedTable(args, "drop", "Deleting table ", TdbSessDeleteTable);
  return 0;
}

}  // namespace tdbtool

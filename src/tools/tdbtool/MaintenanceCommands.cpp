// check and repair: the engine's table check, reported, and its repair.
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
  line.ExpectPositionals(2, "check DIR TABLE");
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
  line.ExpectPositionals(2, "repair DIR TABLE");
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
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
  std::cout << "findings mended: " << mended << '\n';
  return 0;
}

}  // namespace tdbtool

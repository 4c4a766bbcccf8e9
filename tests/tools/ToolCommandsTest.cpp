// The commands besides import and export: their output, their exit statuses and messages.
#include "ToolFixture.h"

namespace tdb::test {
namespace {

// Tab-separated header of Qel that list, find and filter print before their rows.
constexpr char kHeader[] = "KOD\tMEGNEV\tMEGYS\n";

// Each test starts from Qel holding four rows imported in the order 30, 10, 20, 40. Record numbers
// 1 to 4 follow that order (KOD 30 is record 1, KOD 10 is record 2), which differs from KOD order.
class ToolCommandsTest : public ToolFixture {
 protected:
  void SetUp() override {
    CreateQel();
    const TToolResult imported = Import("Qel",
                                        "KOD,MEGNEV,MEGYS\r\n"
                                        "30,Zsák,db\r\n"
                                        "10,Alma,kg\r\n"
                                        "20,Ásó,db\r\n"
                                        "40,Cukor,kg\r\n");
    // A fatal failure in SetUp skips the test body when the import fails.
    ASSERT_EQ(imported.Status, 0) << imported.Err;
  }
};

TEST_F(ToolCommandsTest, ListShowsTheCursorsOrderFromASequenceNumber) {
  // Without --index, rows come in record order 30, 10, 20, 40.
  EXPECT_EQ(Run({"list", FDb, "Qel"}).Out,
            std::string(kHeader) + "30\tZsák\tdb\n10\tAlma\tkg\n20\tÁsó\tdb\n40\tCukor\tkg\n");
  // Hungarian order: Á right after A, Zs last.
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "INDMN", "--from", "2", "--count", "2"}).Out,
            std::string(kHeader) + "20\tÁsó\tdb\n40\tCukor\tkg\n");
  // --from 9 starts beyond the four rows, so only the header is printed.
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "KOD", "--from", "9"}).Out, kHeader);
  // Each tables line holds the table name followed by its index names.
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\tKOD\tINDMN\n");
}

TEST_F(ToolCommandsTest, FindLandsWhereTheTableComponentWould) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Row;
  } cases[] = {
      {{"--index", "KOD", "2"}, 0, "20\tÁsó\tdb\n"},            // nearest: the first key not smaller
      {{"--index", "KOD", "9"}, 0, "40\tCukor\tkg\n"},          // beyond every key: the last row
      {{"--index", "INDMN", "Cu"}, 0, "40\tCukor\tkg\n"},
      {{"--index", "KOD", "2" + std::string(30, '0')}, 0, "30\tZsák\tdb\n"},  // cut to KOD's 17 characters
      {{"--index", "KOD", "20", "--exact"}, 0, "20\tÁsó\tdb\n"},
      {{"--index", "KOD", "2", "--exact"}, 3, ""},
  };
  // Keys compare as text. "2" lands on "20", the first key not smaller, and "9" is past "40" so it
  // lands on the last row. "2" followed by thirty zeros is cut to seventeen characters, which
  // sorts after "20" and before "30". A miss with --exact exits 3 and prints nothing.
  for (const auto& find : cases) {
    std::vector<std::string> args{"find", FDb, "Qel"};
    args.insert(args.end(), find.Args.begin(), find.Args.end());
    const TToolResult result = Run(args);
    // Args[2] is the key, so a failure names its case.
    SCOPED_TRACE(find.Args[2]);
    EXPECT_EQ(result.Status, find.Status) << result.Err;
    EXPECT_EQ(result.Out, find.Status == 0 ? kHeader + find.Row : "");
  }
  // An unknown index name is an error, with exit status 1.
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "NINCS", "1"}).Status, 1);
}

TEST_F(ToolCommandsTest, FilterPrintsThePassingRowsOrTheirCount) {
  // With --index KOD the two kg rows come in KOD order.
  EXPECT_EQ(Run({"filter", FDb, "Qel", "MEGYS = 'kg'", "--index", "KOD"}).Out,
            std::string(kHeader) + "10\tAlma\tkg\n40\tCukor\tkg\n");
  EXPECT_EQ(Run({"filter", FDb, "Qel", "MEGYS = 'kg'", "--count"}).Out, "2\n");
  // Compared as text, "20", "30" and "40" are greater than "15", so the count is 3.
  EXPECT_EQ(Run({"filter", FDb, "Qel", "KOD > '15'", "--incremental", "--count"}).Out, "3\n");
  const TToolResult bad = Run({"filter", FDb, "Qel", "MEGYS ="});
  EXPECT_EQ(bad.Status, 1);
  // rfind with position 0 only matches at the start, so this checks a prefix.
  EXPECT_EQ(bad.Err.rfind("tdbtool: Setting filter: Search-condition is invalid. ", 0), 0u) << bad.Err;
  // A mistyped connective is refused, and the message names where.
  const TToolResult typo = Run({"filter", FDb, "Qel", "KOD = '10' ANDD MEGYS = 'kg'", "--count"});
  EXPECT_EQ(typo.Status, 1);
  // Columns count from 1: K is column 1, and ANDD starts after "KOD = '10' ", which is eleven
  // characters.
  EXPECT_EQ(typo.Err, "tdbtool: Setting filter: Search-condition is invalid. \"<end of statement>\" expected but "
                      "\"ANDD\" found at column 12\n");
  // --filter restricts export to the passing rows; "10" is the only key below "20".
  EXPECT_EQ(Run({"export", FDb, "Qel", "--index", "KOD", "--filter", "KOD < '20'"}).Out,
            "KOD,MEGNEV,MEGYS\r\n10,Alma,kg\r\n");
}

TEST_F(ToolCommandsTest, AppendEditAndDeleteGoThroughTheEditCycle) {
  const TToolResult appended = Run({"append", FDb, "Qel", "KOD=50", "MEGNEV=Őz", "MEGYS=db"});
  ASSERT_EQ(appended.Status, 0) << appended.Err;
  // The new record's number is printed; four rows were there, so it is 5.
  EXPECT_EQ(appended.Out, "5\n");
  // edit and delete show what they changed, with the record number first.
  const TToolResult edited = Run({"edit", FDb, "Qel", "--recno", "5", "MEGNEV=Űrhajó", "MEGYS="});
  ASSERT_EQ(edited.Status, 0) << edited.Err;
  // The row before the change is printed first, then the row after it.
  EXPECT_EQ(edited.Out, "RECNO\tKOD\tMEGNEV\tMEGYS\n5\t50\tŐz\tdb\n5\t50\tŰrhajó\t\n");
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "KOD", "50", "--exact"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
  // Deleting record 1 moves the last record into its slot.
  const TToolResult deleted = Run({"delete", FDb, "Qel", "--recno", "1"});
  ASSERT_EQ(deleted.Status, 0) << deleted.Err;
  // The printed row is the deleted one, KOD 30.
  EXPECT_EQ(deleted.Out, "RECNO\tKOD\tMEGNEV\tMEGYS\n1\t30\tZsák\tdb\n");
  // Record 1 now holds the former record 5, so the first row in record order is KOD 50.
  EXPECT_EQ(Run({"list", FDb, "Qel", "--count", "1"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
  // Only four records remain, so record 5 is absent and the exit status is 3, as for record 9
  // below.
  EXPECT_EQ(Run({"delete", FDb, "Qel", "--recno", "5"}).Status, 3);
  EXPECT_EQ(Run({"edit", FDb, "Qel", "--recno", "9", "KOD=1"}).Status, 3);

  const TToolResult unknown = Run({"append", FDb, "Qel", "NINCS=1"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_EQ(unknown.Err, "tdbtool: table Qel has no column NINCS\n");
  const TToolResult tooLong = Run({"edit", FDb, "Qel", "--recno", "1", "MEGYS=" + std::string(11, 'x')});
  EXPECT_EQ(tooLong.Status, 1);
  // Nothing is printed and the row below is unchanged, so a value refused for its column changes
  // nothing.
  EXPECT_EQ(tooLong.Out, "");
  EXPECT_NE(tooLong.Err.find("MEGYS: "), std::string::npos) << tooLong.Err;
  EXPECT_EQ(Run({"list", FDb, "Qel", "--count", "1"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
}

// The record numbers list --recno shows are the ones edit and delete take, in any order.
TEST_F(ToolCommandsTest, ListShowsTheRecordNumbersEditAndDeleteTake) {
  const TToolResult listed = Run({"list", FDb, "Qel", "--index", "KOD", "--recno", "--count", "2"});
  // In KOD order the first two rows, KOD 10 and 20, are records 2 and 3 from the import order.
  EXPECT_EQ(listed.Out, "RECNO\tKOD\tMEGNEV\tMEGYS\n2\t10\tAlma\tkg\n3\t20\tÁsó\tdb\n");
  EXPECT_EQ(Run({"filter", FDb, "Qel", "KOD = '40'", "--recno"}).Out, "RECNO\tKOD\tMEGNEV\tMEGYS\n4\t40\tCukor\tkg\n");
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "INDMN", "Zs", "--recno"}).Out,
            "RECNO\tKOD\tMEGNEV\tMEGYS\n1\t30\tZsák\tdb\n");
  ASSERT_EQ(Run({"delete", FDb, "Qel", "--recno", "2"}).Status, 0);
  // Deleting record 2 removed KOD 10.
  EXPECT_EQ(Run({"filter", FDb, "Qel", "KOD = '10'", "--count"}).Out, "0\n");
}

// Values with a tab, a line break or a backslash stay one field of one line.
TEST_F(ToolCommandsTest, TabsLineBreaksAndBackslashesAreEscapedInRows) {
  ASSERT_EQ(Run({"append", FDb, "Qel", "KOD=60", "MEGNEV=a\tb\r\nc\\d", "MEGYS=x\ny"}).Status, 0);
  // A tab, CR, LF and backslash are printed as a backslash followed by t, r, n or a second
  // backslash, so the row stays three fields on one line.
  const std::string row = "60\ta\\tb\\r\\nc\\\\d\tx\\ny\n";
  // In KOD order the keys are 10, 20, 30, 40, 60, so --from 5 starts at 60.
  const std::vector<std::string> commands[] = {
      {"list", FDb, "Qel", "--index", "KOD", "--from", "5"},
      {"filter", FDb, "Qel", "KOD = '60'"},
      {"find", FDb, "Qel", "--index", "KOD", "60", "--exact"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    EXPECT_EQ(Run(command).Out, kHeader + row);
  }
  // CSV quotes them instead, and they come back as they were.
  EXPECT_EQ(Run({"export", FDb, "Qel", "--filter", "KOD = '60'", "--no-header"}).Out,
            "60,\"a\tb\r\nc\\d\",\"x\ny\"\r\n");
}

// A create that fails on an index leaves no table behind, so the corrected call succeeds.
TEST_F(ToolCommandsTest, AFailedCreateLeavesNothing) {
  const std::vector<std::string> create{"create", FDb, "Uj", "--column", "A:LongInt", "--index", "A:A"};
  std::vector<std::string> bad = create;
  bad.insert(bad.end(), {"--index", "I:B"});
  const TToolResult failed = Run(bad);
  EXPECT_EQ(failed.Status, 1);
  EXPECT_NE(failed.Err.find("Creating index I"), std::string::npos) << failed.Err;
  // Only Qel is listed, so the failed create left no Uj behind.
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\tKOD\tINDMN\n");
  const TToolResult retried = Run(create);
  EXPECT_EQ(retried.Status, 0) << retried.Err;
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\tKOD\tINDMN\nUj\tA\n");
}

// The commands that mend what repair reports: an index made and dropped, a table emptied and
// deleted.
TEST_F(ToolCommandsTest, IndexesAndTablesAreMadeAndDeletedFromTheShell) {
  // EGYS orders by MEGYS and then by KOD, so its first row is "db" with the lower KOD, 20.
  ASSERT_EQ(Run({"create-index", FDb, "Qel", "EGYS", "MEGYS, KOD"}).Status, 0);
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "EGYS", "--count", "1"}).Out, std::string(kHeader) + "20\tÁsó\tdb\n");
  ASSERT_EQ(Run({"create-index", FDb, "Qel", "EGY", "KOD", "--unique"}).Status, 0);
  EXPECT_EQ(Run({"create-index", FDb, "Qel", "EGY", "MEGYS"}).Status, 1);  // the name is taken
  // Newly made indexes follow the existing ones in the list.
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\tKOD\tINDMN\tEGYS\tEGY\n");
  ASSERT_EQ(Run({"drop-index", FDb, "Qel", "EGYS"}).Status, 0);
  ASSERT_EQ(Run({"drop-index", FDb, "Qel", "EGY"}).Status, 0);
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\tKOD\tINDMN\n");
  // EGYS is already dropped, so dropping it again fails.
  EXPECT_EQ(Run({"drop-index", FDb, "Qel", "EGYS"}).Status, 1);

  const TToolResult emptied = Run({"empty", FDb, "Qel"});
  ASSERT_EQ(emptied.Status, 0) << emptied.Err;
  // empty prints how many rows it removed.
  EXPECT_EQ(emptied.Out, "4\n");
  EXPECT_EQ(Run({"list", FDb, "Qel"}).Out, kHeader);
  ASSERT_EQ(Run({"drop", FDb, "Qel"}).Status, 0);
  EXPECT_EQ(Run({"tables", FDb}).Out, "");
  // Qel is gone, so a second drop fails.
  EXPECT_EQ(Run({"drop", FDb, "Qel"}).Status, 1);
}

TEST_F(ToolCommandsTest, UsageErrorsExitWithTwoAndEngineErrorsWithOne) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  } cases[] = {
      {{}, 2, "tdbtool: no command given (tdbtool --help lists them)\n"},
      {{"nincs"}, 2, "tdbtool: unknown command nincs (tdbtool --help lists them)\n"},
      {{"list", FDb}, 2, "tdbtool: usage: tdbtool list DIR TABLE [--index NAME] [--from N] [--count N] [--recno]\n"},
      {{"list", FDb, "Qel", "--bogus"}, 2, "tdbtool: unknown option --bogus\n"},
      {{"list", FDb, "Qel", "--count"}, 2, "tdbtool: option --count needs a value\n"},
      {{"list", FDb, "Qel", "--from", "0"}, 2, "tdbtool: option --from needs a whole number from 1 to 2147483647\n"},
      {{"edit", FDb, "Qel", "KOD=1"}, 2, "tdbtool: edit needs --recno N\n"},
      {{"create", FDb, "Uj", "--column", "A:Szam"}, 2, "tdbtool: --column A:Szam: unknown type Szam\n"},
      {{"list", FDb, "Nincs"}, 1, "tdbtool: Opening table Nincs: Cannot open table. File not found or access denied: \"Nincs\"\n"},
  };
  // Every case, whether a usage error or an engine error, must leave standard output empty.
  for (const auto& call : cases) {
    const TToolResult result = Run(call.Args);
    EXPECT_EQ(result.Status, call.Status) << result.Err;
    EXPECT_EQ(result.Err, call.Err);
    EXPECT_EQ(result.Out, "");
  }
}

TEST_F(ToolCommandsTest, AProtectedTableIsRefusedWithoutItsPassword) {
  ASSERT_EQ(Run({"create", FDb, "Titok", "--encryption", "Blowfish", "--password", "kulcs", "--column", "A:LongInt"}).Status,
            0);
  // No password and a wrong one are refused with the same message.
  for (const std::vector<std::string>& key : {std::vector<std::string>{}, {"--password", "rossz"}}) {
    std::vector<std::string> args{"list", FDb, "Titok"};
    args.insert(args.end(), key.begin(), key.end());
    const TToolResult refused = Run(args);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, "tdbtool: Opening table Titok: Wrong password. The supplied user credentials are invalid\n");
  }
  ASSERT_EQ(Run({"append", FDb, "Titok", "A=7", "--password", "kulcs"}).Status, 0);
  // Column A's header comes first, then the single appended value.
  EXPECT_EQ(Run({"list", FDb, "Titok", "--password", "kulcs"}).Out, "A\n7\n");
}

TEST_F(ToolCommandsTest, VersionAndHelpAnswerWithoutADatabase) {
  const TToolResult version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  // The version line must start with the tool name.
  EXPECT_EQ(version.Out.rfind("tdbtool ", 0), 0u);
  EXPECT_NE(version.Out.find("(engine 8102)"), std::string::npos) << version.Out;
  const TToolResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("all or nothing"), std::string::npos);
}

// Every command answers --help (or -h) with its own usage, whatever else is on the line.
TEST_F(ToolCommandsTest, EveryCommandAnswersHelpWithItsOwnUsage) {
  const std::vector<std::string> commands{"create", "import", "export", "info",         "tables",     "list",
                                          "find",   "filter", "append", "edit",         "delete",     "empty",
                                          "drop",   "check",  "repair", "create-index", "drop-index", "dump",
                                          "help"};
  for (const std::string& command : commands) {
    // The trailing --bogus shows that a help request wins over an unknown option.
    for (const std::string flag : {"--help", "-h"}) {
      SCOPED_TRACE(command + " " + flag);
      const TToolResult result = Run({command, FDb, flag, "--bogus"});
      EXPECT_EQ(result.Status, 0) << result.Err;
      // The usage text starts with the command's own name, and an indented line holds its
      // description.
      EXPECT_EQ(result.Out.rfind("usage: tdbtool " + command + " ", 0), 0u) << result.Out;
      EXPECT_NE(result.Out.find("\n    "), std::string::npos) << "no description: " << result.Out;
    }
    // help COMMAND must print the same text as COMMAND --help.
    EXPECT_EQ(Run({"help", command}).Out, Run({command, "--help"}).Out);
  }
  // After "--" a -h is a key, not a request for help.
  const TToolResult key = Run({"find", FDb, "Qel", "--index", "KOD", "--", "-h"});
  EXPECT_EQ(key.Status, 0) << key.Err;
  EXPECT_EQ(key.Out.rfind(kHeader, 0), 0u) << key.Out;
  EXPECT_EQ(Run({"help", "nincs"}).Status, 2);
}

// The condition language as the engine reads it: what the help promises, filter does.
TEST_F(ToolCommandsTest, HelpConditionsDescribesWhatFilterAccepts) {
  const TToolResult help = Run({"help", "conditions"});
  ASSERT_EQ(help.Status, 0);
  // Rows are given as KOD values in KOD order, each followed by a space. AND binding first reads
  // the OR case as KOD '10' OR (KOD '20' AND MEGYS 'kg'), which only 10 passes. 'Zs*' matches text
  // starting with Zs. No MEGYS is null, so IS NULL passes nothing.
  const struct {
    std::string Promise;    // words of the help text
    std::string Condition;  // a condition that uses them
    std::string Rows;       // the KOD column of the rows that pass, in KOD order
  } cases[] = {
      {"BETWEEN", "KOD BETWEEN '15' AND '30'", "20 30 "},
      {"IN (A, B, C)", "KOD IN ('10', '40')", "10 40 "},
      {"% stands for any text", "MEGNEV LIKE '%uk%'", "40 "},
      {"_ for one character", "MEGNEV LIKE 'Alm_'", "10 "},
      {"a text ending in * matches", "MEGNEV = 'Zs*'", "30 "},
      {"'O''Brien'", "MEGNEV <> 'O''Brien' AND MEGYS = 'db'", "20 30 "},
      {"IS NULL", "MEGYS IS NULL", ""},
      {"AND binds before OR", "KOD = '10' OR KOD = '20' AND MEGYS = 'kg'", "10 "},
      {"UPPER", "UPPER(MEGNEV) LIKE '%CUKOR%'", "40 "},
      {"Year", "Year(24.12.2014) = 2014 AND KOD < '20'", "10 "},
      {"-- to the end of the line", "KOD = '30' -- megjegyzés", "30 "},
  };
  for (const auto& use : cases) {
    SCOPED_TRACE(use.Condition);
    EXPECT_NE(help.Out.find(use.Promise), std::string::npos);
    const TToolResult result = Run({"filter", FDb, "Qel", use.Condition, "--index", "KOD"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    std::string codes;
    for (size_t line = result.Out.find('\n') + 1; line < result.Out.size(); line = result.Out.find('\n', line) + 1)
      codes += result.Out.substr(line, result.Out.find('\t', line) - line) + " ";
    EXPECT_EQ(codes, use.Rows);
  }
  // What it says the engine refuses, it refuses.
  EXPECT_NE(help.Out.find("CASE"), std::string::npos);
  // The refused condition exits 1, as an engine error.
  EXPECT_EQ(Run({"filter", FDb, "Qel", "CASE WHEN KOD = '1' THEN TRUE ELSE FALSE END"}).Status, 1);
}

}  // namespace
}  // namespace tdb::test

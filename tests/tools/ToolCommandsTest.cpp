// The commands besides import and export: their output, their exit statuses and messages.
#include "ToolFixture.h"

namespace tdb::test {
namespace {

constexpr char kHeader[] = "KOD\tMEGNEV\tMEGYS\n";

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
    ASSERT_EQ(imported.Status, 0) << imported.Err;
  }
};

TEST_F(ToolCommandsTest, ListShowsTheCursorsOrderFromASequenceNumber) {
  EXPECT_EQ(Run({"list", FDb, "Qel"}).Out,
            std::string(kHeader) + "30\tZsák\tdb\n10\tAlma\tkg\n20\tÁsó\tdb\n40\tCukor\tkg\n");
  // Hungarian order: Á right after A, Zs last.
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "INDMN", "--from", "2", "--count", "2"}).Out,
            std::string(kHeader) + "20\tÁsó\tdb\n40\tCukor\tkg\n");
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "KOD", "--from", "9"}).Out, kHeader);
  EXPECT_EQ(Run({"tables", FDb}).Out, "Qel\n");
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
  for (const auto& find : cases) {
    std::vector<std::string> args{"find", FDb, "Qel"};
    args.insert(args.end(), find.Args.begin(), find.Args.end());
    const TToolResult result = Run(args);
    SCOPED_TRACE(find.Args[2]);
    EXPECT_EQ(result.Status, find.Status) << result.Err;
    EXPECT_EQ(result.Out, find.Status == 0 ? kHeader + find.Row : "");
  }
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "NINCS", "1"}).Status, 1);
}

TEST_F(ToolCommandsTest, FilterPrintsThePassingRowsOrTheirCount) {
  EXPECT_EQ(Run({"filter", FDb, "Qel", "MEGYS = 'kg'", "--index", "KOD"}).Out,
            std::string(kHeader) + "10\tAlma\tkg\n40\tCukor\tkg\n");
  EXPECT_EQ(Run({"filter", FDb, "Qel", "MEGYS = 'kg'", "--count"}).Out, "2\n");
  EXPECT_EQ(Run({"filter", FDb, "Qel", "KOD > '15'", "--incremental", "--count"}).Out, "3\n");
  const TToolResult bad = Run({"filter", FDb, "Qel", "MEGYS ="});
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Err.rfind("tdbtool: Setting filter: Search-condition is invalid. ", 0), 0u) << bad.Err;
  // A mistyped connective is refused, and the message names where.
  const TToolResult typo = Run({"filter", FDb, "Qel", "KOD = '10' ANDD MEGYS = 'kg'", "--count"});
  EXPECT_EQ(typo.Status, 1);
  EXPECT_EQ(typo.Err, "tdbtool: Setting filter: Search-condition is invalid. \"<end of statement>\" expected but "
                      "\"ANDD\" found at column 12\n");
  EXPECT_EQ(Run({"export", FDb, "Qel", "--index", "KOD", "--filter", "KOD < '20'"}).Out,
            "KOD,MEGNEV,MEGYS\r\n10,Alma,kg\r\n");
}

TEST_F(ToolCommandsTest, AppendEditAndDeleteGoThroughTheEditCycle) {
  const TToolResult appended = Run({"append", FDb, "Qel", "KOD=50", "MEGNEV=Őz", "MEGYS=db"});
  ASSERT_EQ(appended.Status, 0) << appended.Err;
  EXPECT_EQ(appended.Out, "5\n");
  ASSERT_EQ(Run({"edit", FDb, "Qel", "--recno", "5", "MEGNEV=Űrhajó", "MEGYS="}).Status, 0);
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "KOD", "50", "--exact"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
  // Deleting record 1 moves the last record into its slot.
  ASSERT_EQ(Run({"delete", FDb, "Qel", "--recno", "1"}).Status, 0);
  EXPECT_EQ(Run({"list", FDb, "Qel", "--count", "1"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
  EXPECT_EQ(Run({"delete", FDb, "Qel", "--recno", "5"}).Status, 3);
  EXPECT_EQ(Run({"edit", FDb, "Qel", "--recno", "9", "KOD=1"}).Status, 3);

  const TToolResult unknown = Run({"append", FDb, "Qel", "NINCS=1"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_EQ(unknown.Err, "tdbtool: table Qel has no column NINCS\n");
  const TToolResult tooLong = Run({"edit", FDb, "Qel", "--recno", "1", "MEGYS=" + std::string(11, 'x')});
  EXPECT_EQ(tooLong.Status, 1);
  EXPECT_NE(tooLong.Err.find("MEGYS: "), std::string::npos) << tooLong.Err;
  EXPECT_EQ(Run({"list", FDb, "Qel", "--count", "1"}).Out, std::string(kHeader) + "50\tŰrhajó\t\n");
}

TEST_F(ToolCommandsTest, UsageErrorsExitWithTwoAndEngineErrorsWithOne) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  } cases[] = {
      {{}, 2, "tdbtool: no command given (tdbtool --help lists them)\n"},
      {{"nincs"}, 2, "tdbtool: unknown command nincs (tdbtool --help lists them)\n"},
      {{"list", FDb}, 2, "tdbtool: usage: tdbtool list DIR TABLE [--index NAME] [--from N] [--count N]\n"},
      {{"list", FDb, "Qel", "--bogus"}, 2, "tdbtool: unknown option --bogus\n"},
      {{"list", FDb, "Qel", "--count"}, 2, "tdbtool: option --count needs a value\n"},
      {{"list", FDb, "Qel", "--from", "0"}, 2, "tdbtool: option --from needs a whole number from 1 to 2147483647\n"},
      {{"edit", FDb, "Qel", "KOD=1"}, 2, "tdbtool: edit needs --recno N\n"},
      {{"create", FDb, "Uj", "--column", "A:Szam"}, 2, "tdbtool: --column A:Szam: unknown type Szam\n"},
      {{"list", FDb, "Nincs"}, 1, "tdbtool: Opening table Nincs: Cannot open table. File not found or access denied: \"Nincs\"\n"},
  };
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
  for (const std::vector<std::string>& key : {std::vector<std::string>{}, {"--password", "rossz"}}) {
    std::vector<std::string> args{"list", FDb, "Titok"};
    args.insert(args.end(), key.begin(), key.end());
    const TToolResult refused = Run(args);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, "tdbtool: Opening table Titok: Wrong password. The supplied user credentials are invalid\n");
  }
  ASSERT_EQ(Run({"append", FDb, "Titok", "A=7", "--password", "kulcs"}).Status, 0);
  EXPECT_EQ(Run({"list", FDb, "Titok", "--password", "kulcs"}).Out, "A\n7\n");
}

TEST_F(ToolCommandsTest, VersionAndHelpAnswerWithoutADatabase) {
  const TToolResult version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("tdbtool ", 0), 0u);
  EXPECT_NE(version.Out.find("(engine 8102)"), std::string::npos) << version.Out;
  const TToolResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("NOT all-or-nothing"), std::string::npos);
}

}  // namespace
}  // namespace tdb::test

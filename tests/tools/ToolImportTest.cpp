// import and export: round trips through the engine, and CSV files the import refuses.
#include <sys/resource.h>

#include <csignal>

#include "ToolFixture.h"

namespace tdb::test {
namespace {

class ToolImportTest : public ToolFixture {};

TEST_F(ToolImportTest, TheDemoClassificationComesBackByteForByte) {
  CreateQel();
  const std::string csv = ReadWholeFile(VILKORA_DEMO_CSV);
  const TToolResult imported = Run({"import", FDb, "Qel", VILKORA_DEMO_CSV});
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_EQ(imported.Out, "1402\n");
  const TToolResult exported = Run({"export", FDb, "Qel", "--index", "KOD"});
  ASSERT_EQ(exported.Status, 0) << exported.Err;
  EXPECT_EQ(exported.Out, csv);
}

// Quoted commas, quotes and line breaks, letters outside Latin-1 that code page 1250 holds,
// and an empty field that comes back empty.
TEST_F(ToolImportTest, QuotedFieldsAndHungarianLettersSurviveTheRoundTrip) {
  CreateQel();
  const std::string csv =
      "KOD,MEGNEV,MEGYS\r\n"
      "1,\"Árvíztűrő, tükörfúrógép\",db\r\n"
      "2,\"ŐŰ \"\"idézet\"\"\r\nkét sor\",\r\n"
      "3,,kg\r\n";
  ASSERT_EQ(Import("Qel", csv).Status, 0);
  EXPECT_EQ(Run({"export", FDb, "Qel", "--index", "KOD"}).Out, csv);
}

// Every value type in its text form, NULLs of nullable columns as empty fields.
TEST_F(ToolImportTest, EveryTypeKeepsItsTextForm) {
  const TToolResult created =
      Run({"create", FDb, "Mind", "--column", "I:Int16:null", "--column", "L:LongInt", "--column", "B:Boolean",
           "--column", "F:Float", "--column", "D:Date:null", "--column", "T:Time:3", "--column", "DT:DateTime:null",
           "--column", "W:WideString:5", "--column", "E:Enum:piros/zöld/kék:null", "--column", "G:Guid", "--column",
           "M:Memo", "--column", "X:Blob", "--column", "Y:Int64", "--column", "BY:Byte", "--column", "WM:WideMemo"});
  ASSERT_EQ(created.Status, 0) << created.Err;
  const std::string csv =
      "I,L,B,F,D,T,DT,W,E,G,M,X,Y,BY,WM\r\n"
      "-32768,-5,True,0.1,05.06.2014,13:45:10,24.12.2014_13:45:00.000,ŐőŰ𝄞,zöld,"
      "{01234567-89AB-CDEF-0123-456789ABCDEF},\"több\r\nsor\",0700FF10,-9223372036854775808,255,széles\r\n"
      ",2147483647,False,1E20,,00:00:00,,,,{00000000-0000-0000-0000-000000000000},,,0,0,\r\n"
      "7,0,False,0.00001,29.02.2016,23:59:59,01.03.2014_00:00:00.001,a,kék,"
      "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF},x,000041,1,1,y\r\n";
  const TToolResult imported = Import("Mind", csv);
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_EQ(imported.Out, "3\n");
  EXPECT_EQ(Run({"export", FDb, "Mind"}).Out, csv);
}

// Each bad file stops at its bad line, names the line and column, and leaves the records of
// the lines before it in the table.
TEST_F(ToolImportTest, ABadLineStopsTheImportAndNamesItsPlace) {
  struct TCase {
    const char* What;
    std::string Line4;
    std::string Place;
    std::string Why;
  };
  const std::vector<TCase> cases{
      {"wrong column count", "3,három", "line 4, column 3", "2 fields where the header has 3"},
      {"unterminated quote", "3,\"nyitva,db\r\n4,x,db\r\n", "line 4, column 2", "not terminated"},
      {"invalid UTF-8", "3,\xC3\x28,db", "line 4, column 2", "not valid UTF-8"},
      {"over-long text", "3,x," + std::string(11, 'm'), "line 4, column 3", "longer than the 10 characters"},
      {"character outside the code page", "3,\xCE\xB1,db", "line 4, column 2", "code page 1250"},
  };
  for (const TCase& bad : cases) {
    SCOPED_TRACE(bad.What);
    CreateQel(std::string("T") + std::to_string(&bad - cases.data()));
    const std::string table = std::string("T") + std::to_string(&bad - cases.data());
    const TToolResult result = Import(table, "KOD,MEGNEV,MEGYS\r\n1,egy,db\r\n2,kettő,db\r\n" + bad.Line4 + "\r\n");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err.rfind("tdbtool: ", 0), 0u) << result.Err;
    EXPECT_NE(result.Err.find(bad.Place), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find(bad.Why), std::string::npos) << result.Err;
    // All or nothing: the lines before the bad one are taken back.
    EXPECT_NE(result.Err.find("nothing imported, the table is as it was"), std::string::npos) << result.Err;
    EXPECT_EQ(Run({"list", FDb, table, "--index", "KOD"}).Out, "KOD\tMEGNEV\tMEGYS\n");
  }
}

TEST_F(ToolImportTest, AValueThatDoesNotConvertNamesItsColumn) {
  ASSERT_EQ(Run({"create", FDb, "Szam", "--column", "N:Int16", "--column", "D:Date"}).Status, 0);
  const struct {
    std::string Line;
    std::string Why;
  } cases[] = {
      {"12x,01.01.2000", "line 2, column 1: N: \"12x\" is not a valid number"},
      {"70000,01.01.2000", "line 2, column 1: N: Value 70000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {"1,31.04.2014", "line 2, column 2: D: \"31.04.2014\" is not a valid date"},
      {"1,", "line 2, column 2: D: \"D\" does not accept NULL values"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.Line);
    const TToolResult result = Import("Szam", "N,D\n" + bad.Line + "\n");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(bad.Why), std::string::npos) << result.Err;
  }
  EXPECT_EQ(Run({"list", FDb, "Szam"}).Out, "N\tD\n");
}

TEST_F(ToolImportTest, AHeaderMustNameColumnsOfTheTable) {
  CreateQel();
  const TToolResult unknown = Import("Qel", "KOD,NEV\r\n");
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_NE(unknown.Err.find("line 1, column 2: table Qel has no column \"NEV\""), std::string::npos) << unknown.Err;
  const TToolResult twice = Import("Qel", "KOD,kod\r\n");
  EXPECT_NE(twice.Err.find("line 1, column 2: column KOD is named twice"), std::string::npos) << twice.Err;
}

// A failed import into a table that has records leaves exactly those.
TEST_F(ToolImportTest, AFailedImportLeavesTheTableAsItWas) {
  CreateQel();
  ASSERT_EQ(Import("Qel", "KOD,MEGNEV,MEGYS\n1,egy,db\n").Status, 0);
  const TToolResult failed = Import("Qel", "KOD,MEGNEV,MEGYS\n2,kettő,db\n3,három,db,x\n");
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Out, "");
  EXPECT_EQ(Run({"list", FDb, "Qel", "--recno"}).Out, "RECNO\tKOD\tMEGNEV\tMEGYS\n1\t1\tegy\tdb\n");
  EXPECT_EQ(Run({"check", FDb, "Qel"}).Status, 0);
  EXPECT_EQ(Import("Qel", "KOD,MEGNEV,MEGYS\n2,kettő,db\n").Out, "1\n");
}

// The files users have: spreadsheet exports with ";", Windows code pages, byte order marks,
// a blank last line, no header, standard input.
TEST_F(ToolImportTest, ImportReadsTheFilesUsersHave) {
  const std::string rows = "KOD\tMEGNEV\tMEGYS\n1\tÁrvíztűrő\tdb\n2\tőz; \"x\"\tkg\n";
  const struct {
    const char* What;
    std::vector<std::string> Options;
    std::string Csv;
  } cases[] = {
      {"semicolons, Windows-1250", {"--separator", ";", "--encoding", "windows-1250"},
       "KOD;MEGNEV;MEGYS\r\n1;\xC1rv\xEDzt\xFBr\xF5;db\r\n2;\"\xF5z; \"\"x\"\"\";kg\r\n"},
      {"ISO-8859-2 with a tab", {"--separator", "tab", "--encoding", "ISO-8859-2"},
       "KOD\tMEGNEV\tMEGYS\n1\t\xC1rv\xEDzt\xFBr\xF5\tdb\n2\t\"\xF5z; \"\"x\"\"\"\tkg\n"},
      {"UTF-8 with a byte order mark and blank last lines", {"--encoding", "utf8"},
       "\xEF\xBB\xBFKOD,MEGNEV,MEGYS\r\n1,Árvíztűrő,db\r\n2,\"őz; \"\"x\"\"\",kg\r\n\r\n\r\n"},
      {"no header: the table's order", {"--no-header"}, "1,Árvíztűrő,db\n2,\"őz; \"\"x\"\"\",kg\n\n"},
  };
  for (const auto& file : cases) {
    SCOPED_TRACE(file.What);
    const std::string table = "T" + std::to_string(&file - cases);
    CreateQel(table);
    std::vector<std::string> args{"import", FDb, table, FDir.WriteFile("in.csv", file.Csv)};
    args.insert(args.end(), file.Options.begin(), file.Options.end());
    const TToolResult imported = Run(args);
    ASSERT_EQ(imported.Status, 0) << imported.Err;
    EXPECT_EQ(imported.Out, "2\n");
    EXPECT_EQ(Run({"list", FDb, table, "--index", "KOD"}).Out, rows);
  }
  // The spreadsheet's file goes out again byte for byte.
  EXPECT_EQ(Run({"export", FDb, "T0", "--index", "KOD", "--separator", ";", "--encoding", "windows-1250"}).Out,
            cases[0].Csv);
  CreateQel("Be");
  const TToolResult piped = RunWithInput({"import", FDb, "Be", "-"}, "KOD,MEGNEV,MEGYS\n7,hét,db\n");
  ASSERT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(Run({"list", FDb, "Be"}).Out, "KOD\tMEGNEV\tMEGYS\n7\thét\tdb\n");
}

// export writes a file or standard output; a character the encoding lacks fails by name, and
// leaves no file.
TEST_F(ToolImportTest, ExportWritesTheEncodingAndPlaceAskedFor) {
  CreateQel();
  ASSERT_EQ(Import("Qel", "KOD,MEGNEV,MEGYS\n1,Őz,db\n").Status, 0);
  const std::string path = FDir.File("ki.csv");
  ASSERT_EQ(Run({"export", FDb, "Qel", path, "--separator", ";", "--encoding", "windows-1250"}).Status, 0);
  EXPECT_EQ(ReadWholeFile(path), "KOD;MEGNEV;MEGYS\r\n1;\xD5z;db\r\n");
  EXPECT_EQ(Run({"export", FDb, "Qel", "-", "--no-header"}).Out, "1,Őz,db\r\n");

  const std::string latin1 = FDir.File("latin1.csv");
  const TToolResult lacking = Run({"export", FDb, "Qel", latin1, "--encoding", "ISO-8859-1"});
  EXPECT_EQ(lacking.Status, 1);
  EXPECT_NE(lacking.Err.find("\"Ő\" has no character in ISO-8859-1"), std::string::npos) << lacking.Err;
  EXPECT_EQ(ReadWholeFile(latin1), "");
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } refused[] = {
      {{"--separator", ";;"}, "--separator takes one character"},
      {{"--separator", "\""}, "--separator takes one character"},
      {{"--encoding", "nincs-ilyen"}, "unknown encoding nincs-ilyen"},
  };
  for (const auto& bad : refused) {
    std::vector<std::string> args{"export", FDb, "Qel"};
    args.insert(args.end(), bad.Args.begin(), bad.Args.end());
    const TToolResult result = Run(args);
    EXPECT_EQ(result.Status, 2) << bad.Args[1];
    EXPECT_NE(result.Err.find(bad.Err), std::string::npos) << result.Err;
  }
}

// A file system that fills: files may grow to `bytes` and no further, for this process and the
// tools it starts (a write beyond answers EFBIG, the signal ignored), until the scope ends.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FBefore);
    FSignalBefore = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FBefore;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FBefore);
    std::signal(SIGXFSZ, FSignalBefore);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FBefore{};
  void (*FSignalBefore)(int) = SIG_DFL;
};

// The demo classification needs more than 32 KB per file: the import fails, naming the cause,
// and no record count is printed as if all were there.
TEST_F(ToolImportTest, AnImportOnAFullDiskFailsNamingTheCause) {
  CreateQel();
  TToolResult imported;
  {
    const TFileSizeLimit full(32 * 1024);
    imported = Run({"import", FDb, "Qel", VILKORA_DEMO_CSV});
  }
  EXPECT_EQ(imported.Status, 1) << imported.Out;
  EXPECT_EQ(imported.Out, "");
  EXPECT_NE(imported.Err.find("Error while writing to file"), std::string::npos) << imported.Err;
  EXPECT_EQ(imported.Err.find("Locking error"), std::string::npos) << imported.Err;
  EXPECT_EQ(imported.Err.find("Permission"), std::string::npos) << imported.Err;
  EXPECT_EQ(imported.Err.find("records added before it"), std::string::npos) << imported.Err;
}

// A text holding NUL bytes ends at the first of them. Stored whole, values ending in NUL sorted
// as upper bounds of their prefixes ("ab\0" < "ac" < "a\0" < "ab\0"): the name index had no
// order, the filter below found nothing and the exact search failed, and the check said nothing.
TEST_F(ToolImportTest, ATextHoldingANulEndsAtIt) {
  CreateQel();
  const std::vector<std::string> names = {
      std::string("ab\0", 3), "ac", std::string("a\0", 2), "abc", std::string("b\0x", 3), "abd", "a", "ab", "b",
      std::string("ba\0", 3), "c", std::string("abc\0zz", 6), "aa", "ca", std::string("cb\0", 3), "d", "e", "f"};
  std::string csv = "KOD,MEGNEV,MEGYS\r\n";
  for (size_t i = 0; i < names.size(); ++i) csv += std::to_string(i + 1) + "," + names[i] + ",kg\r\n";
  const TToolResult imported = Import("Qel", csv);
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_EQ(imported.Out, "18\n");
  EXPECT_EQ(Run({"filter", FDb, "Qel", "MEGNEV = 'abc'"}).Out, "KOD\tMEGNEV\tMEGYS\n4\tabc\tkg\n12\tabc\tkg\n");
  EXPECT_EQ(Run({"find", FDb, "Qel", "--index", "INDMN", "abc", "--exact"}).Status, 0);
  EXPECT_EQ(Run({"check", FDb, "Qel"}).Out, "Qel: no findings\n");
}

}  // namespace
}  // namespace tdb::test

// The local session: how a location becomes a database, the control file, the shared file
// system registry, listing, testing and opening tables with the rights rules, the private
// directory and station numbers, creating, emptying, deleting and checking tables, a
// transaction over two tables, and creating and deleting databases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ChildProcess.h"
#include "TdbLocSess.h"
#include "TdbTableFiles.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

namespace fs = std::filesystem;

// The rights every open in these tests asks for, taken from the session itself, so the tests
// follow its definition.
constexpr uint16_t kAllRights = TTdbLocalSession::kAllRights;

// The param is stored as the column's Param, for example 17 for the KOD string. It defaults to 0
// for types such as ctMemo that are given none.
TTdbColumnSpec Column(const char16_t* name, uint16_t type, int32_t param = 0) {
  TTdbColumnSpec spec;
  spec.Name = name;
  spec.FldType = type;
  spec.Param = param;
  return spec;
}

// The helpers below fill only column 1 (KOD), so MEGNEV keeps whatever Append left in it.
const std::vector<TTdbColumnSpec> kClassification = {Column(u"KOD", ctString, 17), Column(u"MEGNEV", ctString, 40)};

class LocalSessionTest : public ::testing::Test {
 protected:
  // Each test starts with a session that is initialized but not open; a location has to be set and
  // opened before any table call.
  LocalSessionTest() { Session.Initialize(1); }

  // OpenDb takes its location from the settings, so the location is stored first; the session's
  // answer is passed back unchanged.
  int16_t OpenDb(const std::string& location) {
    Session.Settings().Location = location;
    return Session.OpenDb();
  }

  // Opens the directory, makes the table and appends one record per code.
  void MakeTable(const std::string& name, const std::vector<std::u16string>& codes, int16_t level = 0) {
    // The level picks the file name: 0 gives Name.tdbt and 5 gives Name.dat. ASSERT in a void
    // helper returns only from the helper, so the calling test goes on after a failure here.
    ASSERT_EQ(Session.CreateTable(name, kClassification, level, u"", u"", TTdbEncryptionMethod::temNone), 0)
        << Session.LastError().Message();
    // OpenTable answers a positive relation index on success and a negative code on failure; that
    // index reaches the catalogue's own accessor.
    const int16_t rltnIdx = Session.OpenTable(name, u"", kAllRights, false);
    ASSERT_GT(rltnIdx, 0) << Session.LastError().Message();
    TTdbAccessor& accessor = *Session.Catalog()->GetAccessor(static_cast<TTdbRltnIdx>(rltnIdx));
    for (const std::u16string& code : codes) {
      ASSERT_EQ(accessor.Append(), 0);
      ASSERT_EQ(accessor.SetAsStringW(1, code), 0);
      ASSERT_EQ(accessor.Post(), 0);
    }
  }

  // A negative open code is returned as it is, so a caller comparing with a count sees the failure
  // instead of a count. An already open table answers its existing index, so this can run
  // repeatedly.
  int32_t RecordCount(const std::string& name) {
    const int16_t rltnIdx = Session.OpenTable(name, u"", kAllRights, false);
    if (rltnIdx <= 0) return rltnIdx;
    return Session.Catalog()->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx))->GetRecordCount();
  }

  // These are the rights the relation was granted on opening, which may be fewer than the
  // kAllRights asked for.
  uint16_t RightsOf(int16_t rltnIdx) {
    return Session.Catalog()->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx))->Rights();
  }

  // The declaration order matters: members are destroyed in reverse order. Session is destroyed
  // before PageManager, which it holds by reference, and Dir is removed last, after the files are
  // closed.
  test::TTempDir Dir;
  TTdbPageManager PageManager;
  TTdbLocalSession Session{PageManager};
};

// --- Locations --------------------------------------------------------------------------------

TEST_F(LocalSessionTest, ExistingDirectoryOpensAndGetsItsControlFile) {
  const std::string base = Dir.File("base");
  fs::create_directory(base);
  // A trailing delimiter is accepted. The control file is named after the directory, so base gets
  // base.tdbd.
  ASSERT_EQ(OpenDb(base + "/"), 0);
  EXPECT_TRUE(Session.GetIsOpen());
  EXPECT_FALSE(Session.IsSingleFile());
  // The session keeps the canonical path, without the trailing delimiter it was given.
  EXPECT_EQ(Session.DatabaseDirectory(), fs::canonical(base).string());
  EXPECT_EQ(Dir.ReadFile("base/base.tdbd"), TTdbLocalSession::kControlFileText);
  ASSERT_EQ(Session.CloseDb(), 0);
  EXPECT_FALSE(Session.GetIsOpen());

  // An existing control file is left as it is.
  Dir.WriteFile("base/base.tdbd", "kept");
  // The same directory, now given without a delimiter, opens over the changed file.
  ASSERT_EQ(OpenDb(base), 0);
  EXPECT_EQ(Dir.ReadFile("base/base.tdbd"), "kept");
}

TEST_F(LocalSessionTest, TableFileAsLocationOpensItsDirectory) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  Session.CloseDb();

  // Given a table file, the session opens the file's directory, and the table in it is found by
  // its bare name.
  ASSERT_EQ(OpenDb(Dir.File("Qel.tdbt")), 0);
  EXPECT_EQ(Session.DatabaseDirectory(), fs::canonical(Dir.Path()).string());
  EXPECT_EQ(RecordCount("Qel"), 1);
}

TEST_F(LocalSessionTest, UnusableLocationsAnswer37AndLeaveTheSessionClosed) {
  Dir.WriteFile("old.tdbd", "a container");
  const std::vector<std::string> locations = {
      Dir.File("new.db"),     // missing, with an extension
      Dir.File("new"),        // missing, tried as the container new.tdbd
      Dir.File("old.tdbd"),   // an existing container
      "server@" + Dir.Path()  // remote
  };
  for (const std::string& location : locations) {
    // Each location gives -37 as the answer, and the same value as a positive code in LastError.
    EXPECT_EQ(OpenDb(location), -37) << location;
    EXPECT_EQ(Session.LastError().Code(), 37) << location;
    EXPECT_FALSE(Session.GetIsOpen()) << location;
  }
  // The failed "new" location must not make the container it tried.
  EXPECT_FALSE(fs::exists(Dir.File("new.tdbd")));
}

TEST_F(LocalSessionTest, SessionsOnOneDirectoryShareItsFileSystemUntilTheLastCloses) {
  // Both sessions use the same page manager, which holds the file system registry.
  TTdbLocalSession other(PageManager);
  other.Initialize(2);
  // Another spelling of the same directory: through a link, with a detour.
  const std::string directory = Dir.File("db");
  fs::create_directory(directory);
  fs::create_directory_symlink(directory, Dir.File("alias"));
  // This is a second spelling of the same directory, through the link, with "./" and a trailing
  // delimiter; it must resolve to the same registry entry.
  other.Settings().Location = Dir.File("alias/./");
  ASSERT_EQ(OpenDb(directory), 0);
  ASSERT_EQ(other.OpenDb(), 0);
  MakeTable("Qel", {u"A1"});

  // Registered under the directory's one name, held by both sessions.
  const std::string name = fs::canonical(directory).string();
  Session.CloseDb();
  // This lookup is paired with the release just after it. Without that release, the check after
  // other closes could not see the entry dropped.
  TdwFileSystem* shared = PageManager.GetFileSystem(name);
  ASSERT_NE(shared, nullptr) << "the other session still holds it";
  PageManager.ReleaseFileSystem(shared);
  EXPECT_TRUE(other.ExistsTable("Qel"));
  // The table made by the first session opens in other at index 1, since other had opened nothing
  // before.
  EXPECT_EQ(other.OpenTable("Qel", u"", kAllRights, false), 1);
  other.CloseDb();
  EXPECT_EQ(PageManager.GetFileSystem(name), nullptr) << "the last release drops it";
}

// --- Finding, listing and opening tables ------------------------------------------------------

TEST_F(LocalSessionTest, TableNamesListDataAndRelationTablesButNoSystemTables) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  // At level 5 the table is written as Qel.dat.
  MakeTable("Qel.dat", {}, 5);
  Dir.WriteFile("Qel.mmo", "");
  Dir.WriteFile("sys_x.dat", "");
  Dir.WriteFile("SYS_y.tdbt", "");
  Dir.WriteFile("Links.rel", "");
  Dir.WriteFile("Upper.TDBT", "");
  // Only table files are listed. The .mmo file is not, and names starting with sys_ are left out
  // in either case. The .rel name keeps its extension, while .dat and .tdbt lose theirs; the
  // upper-case .TDBT counts too.
  EXPECT_EQ(Session.GetTableNames(), (std::vector<std::string>{"Links.rel", "Qel", "Upper"}));

  EXPECT_TRUE(Session.ExistsTable("Qel"));
  EXPECT_TRUE(Session.ExistsTable("Qel.dat"));
  // Qel.tdbt does not exist on disk, only Qel.dat, so this name is not found.
  EXPECT_FALSE(Session.ExistsTable("Qel.tdbt"));
  EXPECT_TRUE(Session.ExistsTable("Links.rel"));
  EXPECT_TRUE(Session.ExistsTable(Dir.File("Qel")));
  EXPECT_FALSE(Session.ExistsTable("Nothing"));
}

TEST_F(LocalSessionTest, OpeningPrefersTheDatFileAndFindsAnOpenTableAgain) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel.dat", {u"A1", u"B2"}, 5);
  // Closing the open .dat table lets MakeTable create and open a second Qel, the .tdbt one.
  Session.Catalog()->CloseUnneededTables(false, false);
  MakeTable("Qel.tdbt", {u"C3"});
  // Qel.tdbt is still open under the name Qel, so opening Qel.dat answers -35.
  EXPECT_EQ(Session.OpenTable("Qel.dat", u"", kAllRights, false), -35) << "another table of the same name";
  Session.Catalog()->CloseUnneededTables(false, false);

  // With nothing open, the bare name resolves to Qel.dat, not Qel.tdbt: the file name is Qel.dat
  // and there are 2 records, not 1.
  const int16_t rltnIdx = Session.OpenTable("Qel", u"", kAllRights, false);
  ASSERT_GT(rltnIdx, 0);
  auto* table = dynamic_cast<TTdbBaseTable*>(Session.Catalog()->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx)));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FileName(), fs::canonical(Dir.File("Qel.dat")).string());
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_EQ(Session.OpenTable("Qel", u"", kAllRights, false), rltnIdx) << "an open table is found, not reopened";
  EXPECT_EQ(Session.OpenTable("Missing", u"", kAllRights, false), -37);
}

TEST_F(LocalSessionTest, ReadOnlyDatabaseOpensTablesWithoutWriteRights) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  Session.CloseDb();

  // Both flags are set before opening, so they hold for every table opened in this database.
  Session.Settings().ReadOnly = true;
  Session.Settings().SharedReadOnly = true;
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  const int16_t rltnIdx = Session.OpenTable("Qel", u"", kAllRights, false);
  ASSERT_GT(rltnIdx, 0);
  // All rights were asked for, yet the low four bits come back cleared and kSharedReadOnly is set;
  // Append then fails with -34.
  EXPECT_EQ(RightsOf(rltnIdx) & 0x0F, 0);
  EXPECT_NE(RightsOf(rltnIdx) & tdbright::kSharedReadOnly, 0);
  EXPECT_EQ(Session.Catalog()->GetAccessor(static_cast<TTdbRltnIdx>(rltnIdx))->Append(), -34);
}

TEST_F(LocalSessionTest, ReadOnlyTableFileFallsBackToReadOnlyRights) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  Session.CloseDb();
  for (const auto& entry : fs::directory_iterator(Dir.Path())) {
    if (entry.path().extension() == ".tdbd") continue;
    // Every file except the control file becomes read-only for everyone.
    ASSERT_EQ(chmod(entry.path().c_str(), 0444), 0);
  }
  ASSERT_EQ(chmod(Dir.Path().c_str(), 0777), 0);  // the lock file can still be made

  // Root ignores file modes: the session runs in a child that gives up its rights. The
  // child starts the catalogue's thread only after the fork.
  const int answer = test::RunInChild([&] {
    // Each failing step returns its own code (2 to 5, or 99 if dropping root fails), so a nonzero
    // answer shows where it stopped. The uid is switched only when running as root.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return 99;
    // A fresh page manager and session are made in the child; none of the parent's session objects
    // are used there.
    TTdbPageManager pageManager;
    TTdbLocalSession session(pageManager);
    session.Initialize(1);
    session.Settings().Location = Dir.Path();
    if (session.OpenDb() != 0) return 2;
    const int16_t rltnIdx = session.OpenTable("Qel", u"", kAllRights, false);
    if (rltnIdx <= 0) return 3;
    TTdbRelation& relation = *session.Catalog()->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx));
    // The table still opens, but with the low four bits cleared, and its record is readable.
    if ((relation.Rights() & 0x0F) != 0) return 4;
    return relation.GetRecordCount() == 1 ? 0 : 5;
  });
  EXPECT_EQ(answer, 0);
}

// --- Settings ----------------------------------------------------------------------------------

TEST_F(LocalSessionTest, EmptyPrivateDirectoryIsTheTemporaryDirectoryWithTrailingDelimiter) {
  Session.SetPrivateDir("");
  const std::string temporary = fs::temp_directory_path().string();
  // temp_directory_path may or may not end in '/', so the expected value adds one only when it is
  // missing.
  EXPECT_EQ(Session.PrivateDir(), (temporary.back() == '/' ? temporary : temporary + "/"));

  const std::string own = Dir.File("private/deeper");
  // The doubled delimiter is reduced to one. Both missing levels, private and deeper, are created.
  Session.SetNetParams(77, "Pult", own + "//", "", "AUTO");
  EXPECT_EQ(Session.PrivateDir(), own + "/");
  EXPECT_TRUE(fs::is_directory(own)) << "a missing private directory is made";
  EXPECT_EQ(Session.StationId(), 77u);
  EXPECT_EQ(Session.StationName(), "Pult");
  EXPECT_EQ(Session.NetDirs(), "AUTO");

  // The log goes to the private directory.
  ASSERT_EQ(Session.SetLogLevel(1), 0);
  // The log file name is built from station 77 and level 1.
  EXPECT_TRUE(fs::exists(own + "/" + TTdbSessionLog::FileName(77, 1)));
  // The level is set back to 0 before the fixture is torn down.
  ASSERT_EQ(Session.SetLogLevel(0), 0);
}

TEST_F(LocalSessionTest, StationNumbersAreNeverZero) {
  TTdbLocalSession fresh(PageManager);
  fresh.Initialize(3);
  // With no station given, the session picks one between 1 and 2147483646. The station name is its
  // decimal text, and the connection id is the same number.
  EXPECT_GE(fresh.StationId(), 1u);
  EXPECT_LE(fresh.StationId(), 2147483646u);
  EXPECT_EQ(fresh.StationName(), std::to_string(fresh.StationId()));
  EXPECT_EQ(fresh.FConnectionId, static_cast<int32_t>(fresh.StationId()));

  // 0, INT32_MAX and 0xFFFFFFFF are each replaced by a number inside that range, not kept.
  for (const uint32_t unusable : {0u, 2147483647u, 0xFFFFFFFFu}) {
    fresh.SetNetParams(unusable, "x", Dir.Path(), "", "");
    EXPECT_GE(fresh.StationId(), 1u) << unusable;
    EXPECT_LE(fresh.StationId(), 2147483646u) << unusable;
  }
}

TEST_F(LocalSessionTest, SettingsReachTheRelationServices) {
  EXPECT_NE(Session.Services().ConditionFactory, nullptr);
  EXPECT_NE(Session.Services().CalculationFactory, nullptr);
  // By the checks that follow, the first flag reaches Services().CaseSensitive, the second
  // AutoCreateIndexes and the number LockingTimeout.
  Session.SetSettings(true, false, 20000);
  // The first value becomes the index page size and the second the blob block size.
  Session.SetSystemSettings(1024, 2048);
  EXPECT_TRUE(Session.Services().CaseSensitive);
  EXPECT_FALSE(Session.AutoCreateIndexes());
  EXPECT_EQ(Session.Settings().LockingTimeout, 20000);
  EXPECT_EQ(Session.Services().BlobBlockSize, 2048);
  EXPECT_EQ(Session.IndPageSize(), 1024);
}

// --- Creating, emptying, deleting and checking tables -------------------------------------------

TEST_F(LocalSessionTest, NewTableNamesFollowTheirLevel) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  struct TCase {
    std::string Name;
    int16_t Level;
    int16_t Result;
    std::string File;
  };
  // A file is expected only on success. A .dat name is kept at level 4. A .dat name at level 6, a
  // .tdbt name at level 5, any other extension, an empty name and the bare ".tdbt" each answer -58
  // and leave no file.
  const std::vector<TCase> cases = {
      {"Six", 0, 0, "Six.tdbt"},     {"Five", 5, 0, "Five.dat"},  {"Four.dat", 4, 0, "Four.dat"},
      {"Bad.dat", 6, -58, "Bad.dat"}, {"Bad.tdbt", 5, -58, "Bad.tdbt"}, {"Bad.txt", 5, -58, "Bad.txt"},
      {"", 0, -58, ".tdbt"},           {".tdbt", 6, -58, ".tdbt"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Session.CreateTable(c.Name, kClassification, c.Level, u"", u"", TTdbEncryptionMethod::temNone),
              c.Result)
        << c.Name;
    EXPECT_EQ(fs::exists(Dir.File(c.File)), c.Result == 0) << c.Name;
  }
  // LastError holds 58 from the last failing case.
  EXPECT_EQ(Session.LastError().Code(), 58);
}

TEST_F(LocalSessionTest, CreatingOverAnExistingTableLeavesItAlone) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1", u"B2"});
  // Closing makes the create meet the file on disk, not an open table. Any negative answer passes,
  // as long as both records survive.
  Session.Catalog()->CloseUnneededTables(false, false);
  EXPECT_LT(Session.CreateTable("Qel", kClassification, 0, u"", u"", TTdbEncryptionMethod::temNone), 0);
  EXPECT_EQ(RecordCount("Qel"), 2);
}

TEST_F(LocalSessionTest, EncryptedTableOpensOnlyWithItsPassword) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  // The table is encrypted with Rijndael under the password kulcs. Opening with no password or
  // with a wrong one must both fail.
  ASSERT_EQ(Session.CreateTable("Secret", kClassification, 0, u"", u"kulcs", TTdbEncryptionMethod::temRijndael), 0);
  EXPECT_LT(Session.OpenTable("Secret", u"", kAllRights, false), 0);
  EXPECT_LT(Session.OpenTable("Secret", u"other", kAllRights, false), 0);
  EXPECT_GT(Session.OpenTable("Secret", u"kulcs", kAllRights, false), 0);
}

TEST_F(LocalSessionTest, EmptyingAndDeletingTables) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  std::vector<TTdbColumnSpec> columns = kClassification;
  // The memo column gives the table a memo file and the index below gives it an index file, so
  // deleting has more than the data file to remove.
  columns.push_back(Column(u"Note", ctMemo));
  ASSERT_EQ(Session.CreateTable("Qel", columns, 0, u"", u"", TTdbEncryptionMethod::temNone), 0);
  const int16_t rltnIdx = Session.OpenTable("Qel", u"", kAllRights, false);
  ASSERT_GT(rltnIdx, 0);
  TTdbRelation& relation = *Session.Catalog()->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx));
  ASSERT_EQ(dynamic_cast<TTdbBaseTable&>(relation).CreateUserIndex(u"KOD", u"KOD", false), 0);
  TTdbAccessor& accessor = *Session.Catalog()->GetAccessor(static_cast<TTdbRltnIdx>(rltnIdx));
  for (const char16_t* code : {u"A1", u"B2", u"C3"}) {
    ASSERT_EQ(accessor.Append(), 0);
    ASSERT_EQ(accessor.SetAsStringW(1, code), 0);
    ASSERT_EQ(accessor.Post(), 0);
  }
  // EmptyTable answers the number of records removed, here 3, and the open relation then counts 0.
  EXPECT_EQ(Session.EmptyTable("Qel", u""), 3);
  EXPECT_EQ(relation.GetRecordCount(), 0);

  // A cursor's accessor keeps the table in use.
  auto cursor = std::make_unique<TTdbAccessor>(relation, static_cast<TTdbRltnIdx>(rltnIdx), u"cursor",
                                               Session.Settings(), Session.Services());
  // While the extra accessor lives, deleting answers -175 and the data file stays.
  EXPECT_EQ(Session.DeleteTable("Qel", u""), -175);
  EXPECT_TRUE(fs::exists(Dir.File("Qel.tdbt")));
  cursor.reset();

  // Once the cursor is gone, the delete succeeds even though the catalogue still opened the table
  // through OpenTable.
  ASSERT_EQ(Session.DeleteTable("Qel", u""), 0) << Session.LastError().Message();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Dir.Path())) left.push_back(entry.path().filename().string());
  // Only the control file, named after the directory, may remain.
  EXPECT_EQ(left, std::vector<std::string>{fs::path(Dir.Path()).filename().string() + ".tdbd"})
      << "data, memo, index and lock files all go";
  // Deleting again answers -37.
  EXPECT_EQ(Session.DeleteTable("Qel", u""), -37);
}

TEST_F(LocalSessionTest, CheckTableReportsAndRepairsARecordMissingFromTheIndex) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1", u"B2"});
  // Relation 1 is Qel, the first table opened in this session.
  ASSERT_EQ(dynamic_cast<TTdbBaseTable&>(*Session.Catalog()->GetRelation(1)).CreateUserIndex(u"KOD", u"KOD", false), 0);
  std::vector<TTdbCheckFinding> findings;
  ASSERT_EQ(Session.CheckTable(1, false, findings), 0);
  EXPECT_TRUE(findings.empty());
  // No relation 2 is open, so checking it answers -87.
  EXPECT_EQ(Session.CheckTable(2, false, findings), -87);
  // Closing the database lets the writer below open the file with kExclusive.
  Session.CloseDb();
  {
    // A writer that died before its index files were written: the record is in the data file
    // only.
    TdwOSFileSystem files;
    TTdbRelationServices services;
    TTdbBaseTable torn(PageManager, files, 9, &services);
    ASSERT_EQ(torn.Open(Dir.File("Qel.tdbt"), kAllRights | tdbright::kExclusive, u"", false), 0);
    // The buffer is sized from the table's own record size.
    std::vector<uint8_t> record(static_cast<size_t>(torn.GetRecordSize()));
    ASSERT_EQ(torn.InitRecord(record.data(), false), 0);
    torn.SetAsStringW(record.data(), 1, u"C3");
    // AppendRecord answers the new record number, 3, after A1 and B2.
    ASSERT_EQ(torn.AppendRecord(record.data()), 3);
    torn.Close();
  }

  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  const int16_t rltnIdx = Session.OpenTable("Qel", u"", kAllRights, false);
  ASSERT_GT(rltnIdx, 0);
  // The check answers 0 even when it finds faults. The fault is reported in findings, with the
  // missing index entry first.
  ASSERT_EQ(Session.CheckTable(static_cast<TTdbRltnIdx>(rltnIdx), false, findings), 0);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].Kind, TTdbCheckFinding::TKind::cfIndexMissingRecords);
  // With repair on, the findings are still filled; only the next plain check shows whether
  // anything was mended.
  ASSERT_EQ(Session.CheckTable(static_cast<TTdbRltnIdx>(rltnIdx), true, findings), 0);
  EXPECT_FALSE(findings.empty()) << "the repair answers what it mended";
  ASSERT_EQ(Session.CheckTable(static_cast<TTdbRltnIdx>(rltnIdx), false, findings), 0);
  // An empty result here shows the repair was written to the files.
  EXPECT_TRUE(findings.empty());
}

// --- Transactions --------------------------------------------------------------------------------

TEST_F(LocalSessionTest, TransactionOverTwoTablesRollsBackBothAndCommitsBoth) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  MakeTable("Other", {});
  // Each call opens the table or finds it already open, then appends one record whose KOD is the
  // given code.
  const auto appendTo = [&](const std::string& name, const char16_t* code) {
    const int16_t rltnIdx = Session.OpenTable(name, u"", kAllRights, false);
    TTdbAccessor& accessor = *Session.Catalog()->GetAccessor(static_cast<TTdbRltnIdx>(rltnIdx));
    ASSERT_EQ(accessor.Append(), 0);
    ASSERT_EQ(accessor.SetAsStringW(1, code), 0);
    ASSERT_EQ(accessor.Post(), 0);
  };

  ASSERT_EQ(Session.BeginTransaction(), 0);
  // Beginning a transaction sets the isolation level to tilReadCommited, and a nested begin
  // answers -183.
  EXPECT_EQ(Session.IsolationLevel(), tilReadCommited);
  EXPECT_EQ(Session.BeginTransaction(), -183);
  appendTo("Qel", u"B2");
  appendTo("Other", u"C3");
  // The cancel drops the appends to both tables, and the level returns to tilNone.
  ASSERT_EQ(Session.CancelTransaction(), 0);
  EXPECT_EQ(Session.IsolationLevel(), tilNone);
  EXPECT_EQ(RecordCount("Qel"), 1);
  EXPECT_EQ(RecordCount("Other"), 0);

  ASSERT_EQ(Session.BeginTransaction(), 0);
  appendTo("Qel", u"B2");
  appendTo("Other", u"C3");
  // EndTransaction keeps both appends, one in each table.
  ASSERT_EQ(Session.EndTransaction(), 0);
  EXPECT_EQ(RecordCount("Qel"), 2);
  EXPECT_EQ(RecordCount("Other"), 1);
}

TEST_F(LocalSessionTest, ClosingTheDatabaseRollsBackARunningTransaction) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  ASSERT_EQ(Session.BeginTransaction(), 0);
  // Accessor 1 is Qel. The record is posted with no field set.
  TTdbAccessor& accessor = *Session.Catalog()->GetAccessor(1);
  ASSERT_EQ(accessor.Append(), 0);
  ASSERT_EQ(accessor.Post(), 0);
  // Closing the database ends the running transaction, and after reopening only the first record
  // remains.
  Session.CloseDb();
  EXPECT_EQ(Session.IsolationLevel(), tilNone);

  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  EXPECT_EQ(RecordCount("Qel"), 1);
}

// --- Databases ------------------------------------------------------------------------------------

TEST_F(LocalSessionTest, CreateAndDeleteDirectoryDatabase) {
  // The missing parents a and b are created along with db.
  const std::string location = Dir.File("a/b/db");
  ASSERT_EQ(Session.CreateDatabase(TTdbDatabaseType::dbtDirectory, location, TTdbManagementLevel::tmlUnmanaged,
                                   TTdbEncryptionMethod::temNone, u""),
            0);
  EXPECT_TRUE(fs::is_directory(location));
  Dir.WriteFile("plain", "");
  // A location that is an existing plain file answers 202, a positive value.
  EXPECT_EQ(Session.CreateDatabase(TTdbDatabaseType::dbtDirectory, Dir.File("plain"),
                                   TTdbManagementLevel::tmlUnmanaged, TTdbEncryptionMethod::temNone, u""),
            202);
  // A single-file database answers -37 here.
  EXPECT_EQ(Session.CreateDatabase(TTdbDatabaseType::dbtSingleFile, Dir.File("one"),
                                   TTdbManagementLevel::tmlUnmanaged, TTdbEncryptionMethod::temNone, u""),
            -37);

  ASSERT_EQ(OpenDb(location), 0);
  // While a database is open, CreateDatabase throws std::logic_error instead of answering a code.
  EXPECT_THROW(Session.CreateDatabase(TTdbDatabaseType::dbtDirectory, Dir.File("x"),
                                      TTdbManagementLevel::tmlUnmanaged, TTdbEncryptionMethod::temNone, u""),
               std::logic_error);
  MakeTable("Qel", {u"A1"});
  MakeTable("Other.dat", {}, 5);
  Session.CloseDb();

  // Both table files, .tdbt and .dat, and the directory go, but the parents a and b are kept.
  ASSERT_EQ(Session.DeleteDatabase(location, u""), 0) << Session.LastError().Message();
  EXPECT_FALSE(fs::exists(location));
  EXPECT_TRUE(fs::is_directory(Dir.File("a/b")));
}

TEST_F(LocalSessionTest, DeletingADatabaseKeepsFilesThatAreNoTables) {
  ASSERT_EQ(OpenDb(Dir.Path()), 0);
  MakeTable("Qel", {u"A1"});
  Session.CloseDb();
  Dir.WriteFile("notes.txt", "mine");
  // Deleting the fixture's own directory removes the table files but keeps notes.txt unchanged.
  ASSERT_EQ(Session.DeleteDatabase(Dir.Path(), u""), 0);
  EXPECT_EQ(Dir.ReadFile("notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(Dir.File("Qel.tdbt")));
}

TEST_F(LocalSessionTest, ManagedDatabaseListsItsCatalogueTable) {
  const std::string location = Dir.File("managed");
  ASSERT_EQ(Session.CreateDatabase(TTdbDatabaseType::dbtDirectory, location, TTdbManagementLevel::tmlManaged,
                                   TTdbEncryptionMethod::temNone, u""),
            0)
      << Session.LastError().Message();
  // A managed database is created with these two table files.
  EXPECT_TRUE(fs::exists(location + "/sys_UserTables.tdbt"));
  EXPECT_TRUE(fs::exists(location + "/sys_UserColumns.tdbt"));

  ASSERT_EQ(OpenDb(location), 0);
  EXPECT_EQ(Session.Catalog()->DbManagementLevel(), TTdbManagementLevel::tmlManaged);
  MakeTable("Qel", {});
  // Accessor 1 here is the listing, not Qel. After a row naming Qel is added, GetTableNames
  // answers just Qel, so the names come from this row.
  TTdbAccessor& listed = *Session.Catalog()->GetAccessor(1);
  ASSERT_EQ(listed.Append(), 0);
  ASSERT_EQ(listed.SetAsStringW(1, u"Qel"), 0);
  ASSERT_EQ(listed.Post(), 0);
  EXPECT_EQ(Session.GetTableNames(), std::vector<std::string>{"Qel"});
  Session.CloseDb();

  ASSERT_EQ(Session.DeleteDatabase(location, u""), 0) << Session.LastError().Message();
  EXPECT_FALSE(fs::exists(location));
}

TEST_F(LocalSessionTest, ManagedDatabaseListingAMissingTableDoesNotOpen) {
  const std::string location = Dir.File("managed");
  ASSERT_EQ(Session.CreateDatabase(TTdbDatabaseType::dbtDirectory, location, TTdbManagementLevel::tmlManaged,
                                   TTdbEncryptionMethod::temNone, u""),
            0);
  ASSERT_EQ(OpenDb(location), 0);
  TTdbAccessor& listed = *Session.Catalog()->GetAccessor(1);
  ASSERT_EQ(listed.Append(), 0);
  ASSERT_EQ(listed.SetAsStringW(1, u"Gone"), 0);
  ASSERT_EQ(listed.Post(), 0);
  Session.CloseDb();

  // Because the listing names Gone, which has no file, the open fails with -37, LastError names
  // Gone, and the session stays closed.
  EXPECT_EQ(OpenDb(location), -37);
  EXPECT_FALSE(Session.GetIsOpen());
  EXPECT_EQ(Session.LastError().Code(), 37);
  EXPECT_NE(Session.LastError().Message().find("Gone"), std::string::npos) << Session.LastError().Message();
  // The failed open leaves no file system registered under the location.
  EXPECT_EQ(PageManager.GetFileSystem(location), nullptr) << "nothing of the failed open stays registered";
}

}  // namespace
}  // namespace tdb

// Session and relation functions on tables and databases as a whole: adding a table by its file,
// removing, closing and renaming tables, rebuilding indexes and the record-id counter, making
// and removing directory databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

using DatabaseFunctionsTest = test::TTetelTableTest;

// While the fixture's cursor FTable is open, both removing by name and closing by handle answer
// -49; once the cursor is deleted, removal works and a second removal gives -17.
TEST_F(DatabaseFunctionsTest, TablesAreClosedOnlyWhenNothingUsesThem) {
  EXPECT_EQ(TdbSessRemoveTable(FSession, Arg("Tetel").data()), -49) << "the cursor uses it";
  EXPECT_EQ(TdbRltnClose(FRltn), -49);
  ASSERT_EQ(TdbTableDelete(FTable), 0);
  ASSERT_EQ(TdbSessRemoveTable(FSession, Arg("Tetel").data()), 0);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg("Tetel").data()), 0);
  EXPECT_EQ(TdbSessRemoveTable(FSession, Arg("Tetel").data()), -17);

  // By its file: the same table under a handle again, closed through the handle.
  const int32_t added = TdbSessAddTable(FSession, Arg(FDir.File("Tetel.tdbt")).data(), nullptr, 0x0F, 0);
  // Adding by file reopens the same table, and looking it up by name finds the new handle.
  ASSERT_GT(added, 0);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg("Tetel").data()), added);
  ASSERT_EQ(TdbRltnClose(static_cast<int16_t>(added)), 0);
  // A closed handle is gone, so closing it again gives -17.
  EXPECT_EQ(TdbRltnClose(static_cast<int16_t>(added)), -17);
  // A file that does not exist gives -1.
  EXPECT_EQ(TdbSessAddTable(FSession, Arg(FDir.File("Nincs.tdbt")).data(), nullptr, 0x0F, 0), -1);
}

TEST_F(DatabaseFunctionsTest, ATableIsRenamedWithAllItsFiles) {
  // Renaming answers -100 while the cursor is open.
  EXPECT_EQ(TdbSessRenameTable(FSession, Arg("Tetel").data(), Arg("Cikk").data()), -100) << "in use";
  ASSERT_EQ(TdbTableDelete(FTable), 0);
  ASSERT_EQ(TdbSessRenameTable(FSession, Arg("Tetel").data(), Arg("Cikk").data()), 0);
  EXPECT_EQ(TdbSessExistsTable(FSession, Arg("Tetel").data()), 0);
  // No file in the directory may keep the old name after the rename.
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("Tetel"), std::string::npos) << entry.path();
  const auto rltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Cikk").data(), nullptr, 0x0F, 0, 0));
  ASSERT_GT(rltn, 0);
  // The three records from before the rename are still there.
  EXPECT_EQ(TdbRltnRecordCount(rltn), 3);
  TTdbChar desc[41];
  EXPECT_EQ(TdbRltnGetIndexDesc(rltn, Arg("KOD").data(), desc, 40, 1, 0), 0) << "the index came along";
  ASSERT_EQ(TdbRltnClose(rltn), 0);

  // An unknown source table fails with -100.
  EXPECT_EQ(TdbSessRenameTable(FSession, Arg("Nincs").data(), Arg("Mas").data()), -100);
  EXPECT_EQ(TdbSessRenameTable(FSession, Arg("Cikk").data(), Arg("../Kint").data()), 0)
      << "the directory of the new name is dropped";
  EXPECT_EQ(TdbSessExistsTable(FSession, Arg("Kint").data()), 1);
  // An empty new name fails with -100, and the last error then holds -58 as the reason.
  EXPECT_EQ(TdbSessRenameTable(FSession, Arg("Kint").data(), Arg("").data()), -100);
  int32_t code = 0;
  ASSERT_EQ(TdbSessGetLastError(FSession, &code, nullptr, 0), 0);
  EXPECT_EQ(code, -58);
}

// Rebuilding an existing index answers 0, an unknown index -16.
TEST_F(DatabaseFunctionsTest, IndexesAreRebuiltAndTheRecordIdCounterFollowsTheRecords) {
  EXPECT_EQ(TdbRltnRefreshIndex(FRltn, Arg("KOD").data()), 0);
  EXPECT_EQ(TdbRltnRefreshIndex(FRltn, Arg("NINCS").data()), -16);
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'A');

  // A counter set to 50 makes the next append take id 50; the append is cancelled, so no record
  // keeps it.
  ASSERT_EQ(TdbTableSetNextRecordId(FTable, 50), 0);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 50);
  ASSERT_EQ(TdbTableAppendCancel(FTable), 0);
  // The counter is first set below the existing ids, then recalculated from the records, so the
  // next append gets 4.
  ASSERT_EQ(TdbTableSetNextRecordId(FTable, 2), 0);
  ASSERT_EQ(TdbRltnRecalcAutoInc(FRltn), 0);  // the largest id a record holds is 3
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 4);
  ASSERT_EQ(TdbTableAppendCancel(FTable), 0);
  // Handle 0 gives -17, and setting the next id to 0 is refused with -100.
  EXPECT_EQ(TdbRltnRecalcAutoInc(0), -17);
  EXPECT_EQ(TdbTableSetNextRecordId(FTable, 0), -100);
}

TEST(DatabaseTest, ADirectoryDatabaseIsMadeAndRemoved) {
  test::TTempDir dir;
  const auto session = static_cast<int16_t>(TdbCreateSession(nullptr));
  ASSERT_GT(session, 0);
  const std::string location = dir.File("uj/adatok");
  // The location is two levels deep, and both levels are created.
  ASSERT_EQ(TdbSessCreateDatabase(session, dbtDirectory, Arg(location).data(), tmlUnmanaged, temNone, nullptr), 0);
  EXPECT_TRUE(std::filesystem::is_directory(location));
  // An existing directory database stays while the single-file type, unknown type 7, level 2 and
  // method 9 are each refused with -100.
  EXPECT_EQ(TdbSessCreateDatabase(session, dbtSingleFile, Arg(dir.File("egy.tdbd")).data(), tmlUnmanaged, temNone,
                                  nullptr),
            -100);
  EXPECT_EQ(TdbSessCreateDatabase(session, 7, Arg(location).data(), tmlUnmanaged, temNone, nullptr), -100);
  EXPECT_EQ(TdbSessCreateDatabase(session, dbtDirectory, Arg(location).data(), 2, temNone, nullptr), -100);
  EXPECT_EQ(TdbSessCreateDatabase(session, dbtDirectory, Arg(location).data(), tmlUnmanaged, 9, nullptr), -100);
  // Deleting the database removes its directory; a session handle of 0 then gives -105.
  ASSERT_EQ(TdbSessDeleteDatabase(session, Arg(location).data(), nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(location));
  EXPECT_EQ(TdbSessCreateDatabase(0, dbtDirectory, Arg(location).data(), tmlUnmanaged, temNone, nullptr), -105);
  EXPECT_EQ(TdbSessDelete(session), 0);
}

// A managed database's cipher is that of its catalogue tables; a directory of tables alone
// has none of its own.
TEST(DatabaseTest, TheDatabaseInfoNamesTheCipherTheDatabaseWasMadeWith) {
  test::TTempDir dir;
  const auto session = static_cast<int16_t>(TdbCreateSession(nullptr));
  ASSERT_GT(session, 0);
  const struct {
    const char* Name;
    int16_t Level;
    int16_t Method;
    const char* Key;
    int16_t Reported;
  } cases[] = {
      {"titkos", tmlManaged, temRijndael, "jelszo12345", temRijndael},
      {"nyilt", tmlManaged, temNone, nullptr, temNone},
      {"sima", tmlUnmanaged, temRijndael, "jelszo12345", temNone},
  };
  // Each case is created, opened with the same key if it has one, read and closed before the next,
  // so the session never holds two databases at once.
  for (const auto& c : cases) {
    const std::string location = dir.File(c.Name);
    ASSERT_EQ(TdbSessCreateDatabase(session, dbtDirectory, Arg(location).data(), c.Level, c.Method,
                                    c.Key ? Arg(c.Key).data() : nullptr),
              0)
        << c.Name;
    ASSERT_EQ(TdbSessOpenDb(session, Arg(location).data(), nullptr, c.Key ? Arg(c.Key).data() : nullptr, 0, 0), 0)
        << c.Name;
    TTdbDatabaseInfo info{};
    ASSERT_EQ(TdbSessGetDbInfo(session, &info), 0);
    EXPECT_EQ(info.ManagementLevel, c.Level) << c.Name;
    EXPECT_EQ(info.EncryptionMethod, c.Reported) << c.Name;
    ASSERT_EQ(TdbSessCloseDb(session), 0);
  }
  EXPECT_EQ(TdbSessDelete(session), 0);
}

}  // namespace
}  // namespace tdb

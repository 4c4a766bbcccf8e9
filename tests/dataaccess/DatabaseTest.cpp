// The database component: connecting, the property rules, automatic components, table names.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"
#include "TdbText.h"

namespace tdb::da::test {
namespace {

using DatabaseTest = DataAccessTest;

TEST_F(DatabaseTest, ConnectingOpensTheDirectoryAndLocationIsFixedWhileConnected) {
  MakeQel(0);
  FDatabase->Open();
  EXPECT_TRUE(FDatabase->Connected());
  EXPECT_GT(FDatabase->Handle(), 0);
  try {
    FDatabase->SetLocation(u"/tmp");
    FAIL() << "moved a connected database";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot change location while database is open");
  }
  EXPECT_EQ(ToUtf8(FDatabase->Location()), FDir.Path());
  FDatabase->Close();
  EXPECT_EQ(FDatabase->Handle(), 0);
}

TEST_F(DatabaseTest, TwoComponentsCannotConnectUnderOneName) {
  MakeQel(0);
  TTdbDatabase second(nullptr, u"Second");
  second.SetDatabaseName(u"TdbDatabase1");
  second.SetLocation(FromUtf8(FDir.Path()));
  FDatabase->Open();
  try {
    second.Open();
    FAIL() << "two connected components share a name";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Duplicate database name: \"Second\"");
  }
}

TEST_F(DatabaseTest, ADatasetNamingADirectoryGetsAnAutomaticDatabase) {
  MakeQel(3);
  TTdbTable table;
  table.SetDatabaseName(FromUtf8(FDir.Path()) + u"/");
  table.SetTableName(u"Qel");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_TRUE(table.Database().Automatic());
  EXPECT_NE(TTdbDatabase::FindDatabase(FromUtf8(FDir.Path())), nullptr);
  table.Close();
  EXPECT_EQ(TTdbDatabase::FindDatabase(FromUtf8(FDir.Path())), nullptr);
}

TEST_F(DatabaseTest, TableNamesAreListedWithATemporaryConnection) {
  MakeQel(0);
  const std::vector<std::u16string> names = FDatabase->GetTableNames(false);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(names[0].substr(0, 3), u"Qel")) << ToUtf8(names[0]);
  EXPECT_FALSE(FDatabase->Connected());
  EXPECT_TRUE(FDatabase->GetTableNames(true).empty());
}

TEST_F(DatabaseTest, DisconnectingClosesTheDatasets) {
  MakeQel(2);
  auto table = NewTable();
  table->Open();
  FDatabase->Close();
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_TRUE(FDatabase->Connected());
}

TEST_F(DatabaseTest, UsageFlagsCombineRightsExclusiveUseAndFlushing) {
  MakeQel(0);
  EXPECT_EQ(FDatabase->UsageFlags(false, kAllAccessRights, TTdbFlushMode::tfmDefault), 0xF8FF);
  EXPECT_EQ(FDatabase->UsageFlags(true, 0, TTdbFlushMode::tfmSecure), 0xFBF0);
  FDatabase->SetFlushMode(TTdbFlushMode::tfmSecure);
  EXPECT_EQ(FDatabase->UsageFlags(false, 1, TTdbFlushMode::tfmDefault), 0xFAF1);
  EXPECT_EQ(FDatabase->UsageFlags(false, 1, TTdbFlushMode::tfmFast), 0xF8F1);
}

TEST_F(DatabaseTest, AMissingDatabaseReportsItsLocation) {
  TTdbDatabase database(nullptr, u"Db");
  database.SetLocation(FromUtf8(FDir.File("nincs/itt")));
  try {
    database.Open();
    FAIL() << "opened a missing directory";
  } catch (const EZorudIVError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Opening database \"" + FDir.File("nincs/itt") + "\": ", 0), 0u)
        << error.what();
  }
  EXPECT_FALSE(database.Connected());
}

}  // namespace
}  // namespace tdb::da::test

// The database component: connecting, the property rules, automatic components, table names.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"
#include "TdbText.h"

namespace tdb::da::test {
namespace {

using DatabaseTest = DataAccessTest;

// Open connects the component to its location, which the test expects to be the fixture directory.
// A connected component has a positive engine handle and refuses a new location with an
// EDatabaseError. Close sets the handle back to 0.
TEST_F(DatabaseTest, ConnectingOpensTheDirectoryAndLocationIsFixedWhileConnected) {
  MakeQel(0);
  FDatabase->Open();
  EXPECT_TRUE(FDatabase->Connected());
  EXPECT_GT(FDatabase->Handle(), 0);
  try {
    // This is refused because the component is connected, and the check below shows the old
    // location was kept.
    FDatabase->SetLocation(u"/tmp");
    FAIL() << "moved a connected database";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot change location while database is open");
  }
  EXPECT_EQ(ToUtf8(FDatabase->Location()), FDir.Path());
  FDatabase->Close();
  EXPECT_EQ(FDatabase->Handle(), 0);
}

// The second component has its own component name but the database name TdbDatabase1. It can be
// set up while FDatabase is closed and is refused only when both would be connected.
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
    // The message quotes the component name, not the shared database name.
    EXPECT_STREQ(error.what(), "Duplicate database name: \"Second\"");
  }
}

// The table names its database by a directory path with a trailing slash. Opening it creates an
// automatic database component for that directory, which FindDatabase finds by the path without
// the slash. Closing the only table that uses it removes that component again.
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

// GetTableNames on a closed component connects only for the listing and disconnects afterwards.
// Only the first three characters are compared, ignoring case, so the listed name may carry more
// text or a different letter case.
TEST_F(DatabaseTest, TableNamesAreListedWithATemporaryConnection) {
  MakeQel(0);
  const std::vector<std::u16string> names = FDatabase->GetTableNames(false);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(names[0].substr(0, 3), u"Qel")) << ToUtf8(names[0]);
  EXPECT_FALSE(FDatabase->Connected());
  // With true, the test expects an empty list for the same directory.
  EXPECT_TRUE(FDatabase->GetTableNames(true).empty());
}

// Close on the database deactivates its open tables, and opening such a table again reconnects the
// database.
TEST_F(DatabaseTest, DisconnectingClosesTheDatasets) {
  MakeQel(2);
  auto table = NewTable();
  table->Open();
  FDatabase->Close();
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_TRUE(FDatabase->Connected());
}

// These flag values are pinned exactly. The same rights and exclusive arguments give different
// results depending on the flush mode passed.
TEST_F(DatabaseTest, UsageFlagsCombineRightsExclusiveUseAndFlushing) {
  MakeQel(0);
  EXPECT_EQ(FDatabase->UsageFlags(false, kAllAccessRights, TTdbFlushMode::tfmDefault), 0xF8FF);
  EXPECT_EQ(FDatabase->UsageFlags(true, 0, TTdbFlushMode::tfmSecure), 0xFBF0);
  FDatabase->SetFlushMode(TTdbFlushMode::tfmSecure);
  EXPECT_EQ(FDatabase->UsageFlags(false, 1, TTdbFlushMode::tfmDefault), 0xFAF1);
  EXPECT_EQ(FDatabase->UsageFlags(false, 1, TTdbFlushMode::tfmFast), 0xF8F1);
}

// The location is a path inside the fixture directory that the test expects not to exist. The
// engine error's text starts with that location in quotes, and the component stays disconnected.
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

// The table is created with a key through the engine's session call, which takes zero-terminated
// character buffers, so the names are built as vectors ending in 0.
TEST_F(DatabaseTest, APasswordIsAskedForUntilTheHandlerGivesUp) {
  MakeQel(0);
  {
    std::vector<TTdbChar> name = {u'T', u'i', u't', u'k', u'o', u's', 0};
    std::vector<TTdbChar> key = {u'k', u'u', u'l', u'c', u's', 0};
    const TTdbFieldSpec columns[] = {Column(u"KOD", 18, 10)};
    FDatabase->Open();
    ASSERT_EQ(TdbSessCreateTable(FDatabase->Handle(), name.data(), 0, columns, 1, nullptr, key.data(), 5), 0);
    FDatabase->Close();
  }
  std::vector<std::u16string> offered = {u"rossz", u"kulcs"};
  int asked = 0;
  // The handler offers the entries of offered in turn with retry set. Once they run out it leaves
  // key and retry untouched, which the test expects to end the asking.
  FDatabase->OnPassword = [&](TTdbDatabase&, const std::u16string&, std::u16string& key, bool& retry) {
    if (asked < static_cast<int>(offered.size())) {
      key = offered[static_cast<size_t>(asked)];
      retry = true;
    }
    ++asked;
  };
  FDatabase->Open();
  // The engine's own callback and the component's retry both reach the handler.
  EXPECT_GT(FDatabase->OpenTable(u"Titkos", u"", false, kAllAccessRights, TTdbFlushMode::tfmDefault), 0);
  // The wrong entry comes first and the right one second, so at least two calls are needed before
  // the open succeeds.
  EXPECT_GE(asked, 2);

  FDatabase->Close();
  asked = 0;
  // With only the wrong entry left, the open must fail with the engine's wrong-password error, and
  // its message is prefixed with the table name.
  offered = {u"rossz"};
  FDatabase->Open();
  try {
    FDatabase->OpenTable(u"Titkos", u"", false, kAllAccessRights, TTdbFlushMode::tfmDefault);
    FAIL() << "opened with a wrong password";
  } catch (const EZorudIVError& error) {
    EXPECT_EQ(error.TdbError(), -12);
    EXPECT_EQ(std::string(error.what()).rfind("Opening table \"Titkos\": Wrong password", 0), 0u) << error.what();
  }
  EXPECT_GE(asked, 2);
}

// table stays on its second record, K0001, while a separate component named Other, on the same
// directory, edits that record through its own table. The change shows in table only after
// RefreshDataSets rereads it, and the refresh keeps the current record.
TEST_F(DatabaseTest, RefreshDataSetsShowsAnotherSessionsChange) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  table->Next();
  TTdbDatabase other(nullptr, u"Other");
  other.SetLocation(FromUtf8(FDir.Path()));
  TTdbTable writer;
  writer.SetDatabaseName(u"Other");
  writer.SetTableName(u"Qel");
  writer.SetIndexName(u"KOD");
  writer.Open();
  writer.Next();
  writer.Edit();
  writer.FieldByName(u"MEGNEV").SetAsString(u"máshol írva");
  writer.Post();
  EXPECT_EQ(table->FieldByName(u"MEGNEV").AsString(), SampleRecord(1).Megnev);
  FDatabase->RefreshDataSets();
  EXPECT_EQ(Kod(*table), u"K0001");
  EXPECT_EQ(table->FieldByName(u"MEGNEV").AsString(), u"máshol írva");
}

// CreateDatabase makes the location usable for Open. DeleteDatabase is refused on a connected
// component; once the component is closed it succeeds, and a later Open then fails in the engine.
TEST_F(DatabaseTest, ADatabaseIsCreatedAndDeletedThroughATemporarySession) {
  TTdbDatabase database(nullptr, u"Uj");
  database.SetLocation(FromUtf8(FDir.File("uj")));
  database.CreateDatabase();
  database.Open();
  EXPECT_TRUE(database.GetTableNames(false).empty());
  try {
    database.DeleteDatabase();
    FAIL() << "deleted a connected database";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on a connected database");
  }
  database.Close();
  database.DeleteDatabase();
  EXPECT_THROW(database.Open(), EZorudIVError);
}

// Check fills the given table with its findings and leaves it open with a Finding column. A
// freshly written table of 20 records yields no rows.
TEST_F(DatabaseTest, CheckingASoundTableFindsNothing) {
  MakeQel(20);
  auto table = NewTable();
  table->Open();
  TTdbTable findings;
  FDatabase->Check(table.get(), findings);
  EXPECT_TRUE(findings.Active());
  EXPECT_EQ(findings.RecordCount(), 0);
  EXPECT_NE(findings.FindField(u"Finding"), nullptr);
}

// Table definitions added before Open are opened during the connect, so the engine session already
// has a handle for Qel. SetUseEditLocks changes the stored definition, addressed by its index.
TEST_F(DatabaseTest, TableDefsAreOpenedAtConnect) {
  MakeQel(0);
  FDatabase->AddTableDef(u"Qel");
  FDatabase->Open();
  std::vector<TTdbChar> name = {u'Q', u'e', u'l', 0};
  EXPECT_GT(TdbSessFindRltnHdl(FDatabase->Handle(), name.data()), 0);
  FDatabase->SetUseEditLocks(0, false);
  EXPECT_FALSE(FDatabase->TableDefs()[0].UseEditLocks);
}

// The owner pointer serves only to group components by form. With automatic naming, the database
// name is the component name followed by an underscore and more text, and the constructor of any
// other component with the same owner throws.
TEST_F(DatabaseTest, AutomaticNamesAreUniqueAndOnePerForm) {
  const int form = 0;
  TTdbDatabase first(&form, u"Db");
  first.SetAutoDatabaseName(true);
  EXPECT_EQ(first.DatabaseName().rfind(u"Db_", 0), 0u);
  try {
    TTdbDatabase second(&form, u"Db2");
    FAIL() << "a second component joined the form";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(),
                 "Cannot add a session to the form or data-module while session 'Db' has AutoSessionName enabled");
  }
  // After automatic naming is switched off a second component can join, but then the second may
  // not switch it on while two share the owner.
  first.SetAutoDatabaseName(false);
  TTdbDatabase second(&form, u"Db2");
  try {
    second.SetAutoDatabaseName(true);
    FAIL() << "automatic names with two components on the form";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot enable AutoSessionName property with more than one session on a form or data-module");
  }
}

}  // namespace
}  // namespace tdb::da::test

// Relation functions that describe a table's stored schema: file, level, collation, cipher and
// capacity; check constraints numbered from 0 and integrity rules numbered from 1.
#include <gtest/gtest.h>

#include <string>

#include "ApiText.h"
#include "TdbBaseTable.h"
#include "TdbPageManager.h"
#include "TdbRelationServices.h"
#include "TdbTypeCodes.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

// Both table files are written directly through TTdbBaseTable before the session opens the
// directory, so every check and rule read back comes from the stored files.
class SchemaFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFileSystem.SetBaseDirectory(FDir.Path());
    // "Szulo" (KOD) and "Gyerek" (ID, KOD, DB) with one check and one rule on Szulo.KOD.
    MakeTable("Szulo.tdbt", {}, {});
    TTdbForeignKeyDef rule{u"Szulo_KOD", u"KOD", u"Szulo", u"KOD", TTdbReferentialAction::traCascade,
                           TTdbReferentialAction::traSetNull};
    MakeTable("Gyerek.tdbt", {{u"PozitivDb", u"DB > 0"}}, {rule});
    FSession = static_cast<int16_t>(TdbCreateSession(nullptr));
    ASSERT_GT(FSession, 0);
    ASSERT_EQ(TdbSessOpenDb(FSession, Arg(FDir.Path()).data(), nullptr, nullptr, 0, 0), 0);
    // Only Gyerek is opened by name. Szulo's relation handle is then found by name once Gyerek,
    // whose rule names Szulo as master, is open.
    FChild = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Gyerek").data(), nullptr, 0x0F, 0, 0));
    ASSERT_GT(FChild, 0);
    FParent = static_cast<int16_t>(TdbSessFindRltnHdl(FSession, Arg("Szulo").data()));
    ASSERT_GT(FParent, 0);
  }
  void TearDown() override { EXPECT_EQ(TdbSessDelete(FSession), 0); }

  // Every table made here gets the columns KOD (string of 10) and DB (long int), an index KOD over
  // KOD, and a capacity of 5000, which TableInfo later reads back.
  void MakeTable(const std::string& fileName, const std::vector<TTdbCheckDef>& checks,
                 const std::vector<TTdbForeignKeyDef>& rules) {
    TTdbRelationServices services;
    services.StationNumber = 999;
    TTdbBaseTable table(TTdbPageManager::Instance(), FFileSystem, 1, &services);
    table.SetCapacity(5000);
    ASSERT_EQ(table.AddColumn(u"KOD", ctString, 10, 0, u"", u""), 0);
    ASSERT_EQ(table.AddColumn(u"DB", ctLongInt, 0, 0, u"", u""), 0);
    ASSERT_EQ(table.AddIndex(u"KOD", u"KOD", false), 0);
    // The checks and rules given are written into the new file; the empty list between them adds
    // nothing.
    ASSERT_EQ(table.NewFile(FDir.File(fileName), checks, {}, rules), 0);
    // The file is closed so the session can open it afresh.
    table.Close();
  }

  test::TTempDir FDir;
  TdwOSFileSystem FFileSystem;
  int16_t FSession = 0;
  int16_t FChild = 0;
  int16_t FParent = 0;
};

TEST_F(SchemaFunctionsTest, TableInfoNamesTheFileLevelCollationCipherAndCapacity) {
  TTdbTableInfo info{};
  ASSERT_EQ(TdbRltnGetTableInfo(FChild, &info), 0);
  EXPECT_EQ(Text(info.FileName), FDir.File("Gyerek.tdbt"));
  EXPECT_EQ(info.Level, 6);
  // The level, collation name and cipher checked here are the values a new file gets by default,
  // since MakeTable sets none of them.
  EXPECT_EQ(Text(info.Language), "ZorudIV");
  EXPECT_EQ(info.EncryptionMethod, temNone);
  EXPECT_EQ(info.Capacity, 5000);
  // A handle of 0, and a handle 100 above a real relation, both give -17.
  EXPECT_EQ(TdbRltnGetTableInfo(0, &info), -17);
  EXPECT_EQ(TdbRltnGetTableInfo(static_cast<int16_t>(FChild + 100), &info), -17);
}

// Gyerek has one check, at index 0, so -1 and 1 both fall outside the range and give -16.
TEST_F(SchemaFunctionsTest, ChecksCountFromZeroAndAnIndexOutsideIsMinus16) {
  EXPECT_EQ(TdbRltnGetCheckCount(FChild), 1);
  EXPECT_EQ(TdbRltnGetCheckCount(FParent), 0);
  TTdbCheckSpec check{};
  ASSERT_EQ(TdbRltnGetCheckSpec(FChild, 0, &check), 0);
  EXPECT_EQ(Text(check.Name), "PozitivDb");
  EXPECT_EQ(Text(check.SearchCondition), "DB > 0");
  for (int32_t index : {-1, 1}) EXPECT_EQ(TdbRltnGetCheckSpec(FChild, index, &check), -16) << index;
}

// Gyerek's single rule is at index 1, so 0 and 2 give -10. The rule was defined with only an
// update action and a delete action, yet the insert action reads back equal to the update action.
TEST_F(SchemaFunctionsTest, RulesCountFromOneAndTheInsertActionRepeatsTheUpdateAction) {
  EXPECT_EQ(TdbRltnGetIntegrityRuleCount(FChild), 1);
  EXPECT_EQ(TdbRltnGetIntegrityRuleCount(FParent), 0);
  TTdbIntegrityRuleSpec rule{};
  ASSERT_EQ(TdbRltnGetIntegrityRuleSpec(FChild, 1, &rule), 0);
  EXPECT_EQ(Text(rule.Name), "Szulo_KOD");
  EXPECT_EQ(Text(rule.MasterTable), "Szulo");
  EXPECT_EQ(Text(rule.MasterIndexSpec), "KOD");
  EXPECT_EQ(Text(rule.IndexSpec), "KOD");
  EXPECT_EQ(rule.UpdateAction, static_cast<int16_t>(TTdbReferentialAction::traCascade));
  EXPECT_EQ(rule.InsertAction, rule.UpdateAction);
  EXPECT_EQ(rule.DeleteAction, static_cast<int16_t>(TTdbReferentialAction::traSetNull));
  for (int32_t index : {0, 2}) EXPECT_EQ(TdbRltnGetIntegrityRuleSpec(FChild, index, &rule), -10) << index;
}

}  // namespace
}  // namespace tdb

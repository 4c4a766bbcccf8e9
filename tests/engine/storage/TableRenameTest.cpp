// Renaming a table and a user index: every file follows the new name; a name already taken, a bad
// name or a shared table changes nothing.
#include <gtest/gtest.h>

#include "TableFixture.h"

namespace tdb {
namespace {

using test::TTableFixture;

class TableRenameTest : public ::testing::Test {
 protected:
  // Creates the classification table and appends K2, K1, K3 out of code order, so a KOD index that
  // lists K1, K2, K3 shows it keeps code order rather than record order. The table comes back open
  // with three records.
  std::unique_ptr<TTdbBaseTable> Filled() {
    auto table = Fixture.CreateClassification(6, 1);
    for (const char16_t* code : {u"K2", u"K1", u"K3"}) {
      std::vector<uint8_t> record = TTableFixture::Record(*table, code, u"Név");
      EXPECT_GT(table->AppendRecord(record.data()), 0);
    }
    return table;
  }

  TTableFixture Fixture;
};

TEST_F(TableRenameTest, EveryFileTakesTheNewNameAndTheTableGoesOn) {
  auto table = Filled();
  // Rename returns 0 on success, and the same open table keeps working under the new name, as the
  // append and the index read below show.
  ASSERT_EQ(table->Rename(u"Uj"), 0);
  EXPECT_EQ(table->GetName(), u"Uj");
  // The table file and all three index files named after the table must leave the old name.
  for (const char* gone : {"Qel.tdbt", "Qel!KOD.tdbi", "Qel!INDMN.tdbi", "Qel!sys_Inr.tdbi"}) EXPECT_FALSE(Fixture.Exists(gone)) << gone;
  for (const char* there : {"Uj.tdbt", "Uj!KOD.tdbi", "Uj!INDMN.tdbi", "Uj!sys_Inr.tdbi"}) EXPECT_TRUE(Fixture.Exists(there)) << there;
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"K4", u"Új");
  // The append after the rename gets number 4, after the three earlier records, and the KOD index
  // returns all four codes in order.
  EXPECT_EQ(table->AppendRecord(record.data()), 4);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")),
            (std::vector<std::u16string>{u"K1", u"K2", u"K3", u"K4"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TableRenameTest, MemoAndBlobFilesFollow) {
  auto table = Fixture.CreateNotes();
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->WriteMemoString(record.data(), 2, "emlékeztető"), 0);
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  ASSERT_EQ(table->Rename(u"Jegyzet"), 0);
  EXPECT_TRUE(Fixture.Exists("Jegyzet.tdbm"));
  EXPECT_TRUE(Fixture.Exists("Jegyzet.tdbb"));
  EXPECT_FALSE(Fixture.Exists("Notes.tdbm"));
  // Reading record 1 and its memo back after the rename shows that the open table reads through
  // the renamed memo file.
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  std::string memo;
  ASSERT_EQ(table->ReadMemoString(record.data(), 2, memo), 0);
  EXPECT_EQ(memo, "emlékeztető");
}

TEST_F(TableRenameTest, ANameTakenABadNameOrASharedTableChangeNothing) {
  auto table = Filled();
  Fixture.CreateNotes()->Close();
  // Each refused rename returns its own negative code. Afterwards the name and the three records
  // are unchanged.
  EXPECT_EQ(table->Rename(u"Notes"), -72);
  EXPECT_EQ(table->Rename(u"../Masik"), -58);
  EXPECT_EQ(table->Rename(u"Qel.tdbt"), -58);
  EXPECT_EQ(table->GetName(), u"Qel");
  EXPECT_EQ(table->GetRecordCount(), 3);
  table->Close();

  // A second session with a different station number and rights 0x0F opens the closed table. Its
  // rename is refused and no file moves.
  Fixture.Services.StationNumber = 3;
  auto shared = Fixture.NewTable();
  ASSERT_EQ(shared->Open(Fixture.Path("Qel.tdbt"), 0x0F, u"", false), 0);
  ASSERT_EQ(shared->Setup(false), 0);
  EXPECT_EQ(shared->Rename(u"Uj"), -34);
  EXPECT_TRUE(Fixture.Exists("Qel.tdbt"));
  EXPECT_FALSE(Fixture.Exists("Uj.tdbt"));
}

TEST_F(TableRenameTest, AUserIndexIsRenamedWithItsFileAndKeepsItsNumber) {
  auto table = Filled();
  const int indexNo = table->FindIndexByName(u"INDMN");
  // Renaming to the name of another index, renaming the index GetInrIndexNo gives, and using a
  // sys_ prefix are each refused before the valid rename.
  EXPECT_EQ(table->RenameIndex(indexNo, u"KOD"), -71);
  EXPECT_EQ(table->RenameIndex(table->GetInrIndexNo(), u"Masik"), -34);
  EXPECT_EQ(table->RenameIndex(indexNo, u"sys_Masik"), -176);
  ASSERT_EQ(table->RenameIndex(indexNo, u"NEV"), 0);
  // The renamed index keeps its number and gets its file under the new name. Reopening finds it
  // under that name with a clean check.
  EXPECT_EQ(table->FindIndexByName(u"NEV"), indexNo);
  EXPECT_TRUE(Fixture.Exists("Qel!NEV.tdbi"));
  EXPECT_FALSE(Fixture.Exists("Qel!INDMN.tdbi"));
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"K4", u"Új");
  EXPECT_EQ(table->AppendRecord(record.data()), 4);
  table->Close();
  auto reopened = Fixture.OpenClassification();
  EXPECT_GE(reopened->FindIndexByName(u"NEV"), 0);
  EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{});
}

}  // namespace
}  // namespace tdb

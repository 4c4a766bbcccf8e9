#include <gtest/gtest.h>

#include <fstream>

#include "TableFixture.h"

namespace tdb {
namespace {

using test::TTableFixture;
using TKind = TTdbCheckFinding::TKind;

std::vector<TKind> KindsOf(const std::vector<TTdbCheckFinding>& findings) {
  std::vector<TKind> kinds;
  for (const TTdbCheckFinding& finding : findings) kinds.push_back(finding.Kind);
  return kinds;
}

class TableCheckTest : public ::testing::Test {
 protected:
  // "Qel" with an ID column and records A1 .. A4.
  void SetUp() override {
    auto table = Fixture.CreateClassification(6, 1);
    for (int i = 1; i <= 4; ++i) {
      std::vector<uint8_t> record = TTableFixture::Record(*table, u"A" + IntToText(i), u"Név " + IntToText(i));
      ASSERT_EQ(table->AppendRecord(record.data()), i);
    }
    table->Close();
  }

  // The table as a process sees it that died after writing the data file and before writing
  // any index file: opened without its indexes.
  std::unique_ptr<TTdbBaseTable> OpenWithoutIndexes() {
    auto table = Fixture.NewTable();
    EXPECT_EQ(table->Open(Fixture.Path("Qel.tdbt"), TTableFixture::kExclusiveRights, u"", false), 0);
    return table;
  }

  TTableFixture Fixture;
};

TEST_F(TableCheckTest, RecordsWithoutIndexItemsAreFoundAndTheRepairKeepsThem) {
  {
    auto torn = OpenWithoutIndexes();
    std::vector<uint8_t> record = TTableFixture::Record(*torn, u"A5", u"Név 5");
    ASSERT_EQ(torn->AppendRecord(record.data()), 5);
    torn->Close();
  }
  auto table = Fixture.OpenClassification();
  const std::vector<TTdbCheckFinding> findings = table->Check();
  EXPECT_EQ(KindsOf(findings), std::vector<TKind>(3, TKind::cfIndexMissingRecords));
  EXPECT_EQ(findings[0].Index, u"KOD");
  EXPECT_EQ(findings[0].Text, "Index \"KOD\" does not include all table records (1 of 5 missing)");
  EXPECT_EQ(table->Repair().size(), 3u);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  table->Close();
  auto reopened = Fixture.OpenClassification();
  EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{});
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*reopened, reopened->FindIndexByName(u"KOD")),
            (std::vector<std::u16string>{u"A1", u"A2", u"A3", u"A4", u"A5"}));
  EXPECT_EQ(reopened->FindRecordId(5), 5);
}

TEST_F(TableCheckTest, ItemsOfRecordsThatMovedOrWentAreStale) {
  {
    auto torn = OpenWithoutIndexes();
    ASSERT_EQ(torn->DeleteRecord(2), 0);  // A4 moves into slot 2
    torn->Close();
  }
  auto table = Fixture.OpenClassification();
  const std::vector<TKind> kinds = KindsOf(table->Check());
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TKind::cfIndexStaleItems), 3);
  table->Repair();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"INDMN")),
            (std::vector<std::u16string>{u"A1", u"A3", u"A4"}));
}

TEST_F(TableCheckTest, ARecordIdCounterBehindTheIdsIsMended) {
  auto table = Fixture.OpenClassification();
  ASSERT_EQ(table->SetNextRecordId(3), 0);
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_EQ(KindsOf(findings), std::vector<TKind>{TKind::cfRecordIdCounter});
  EXPECT_EQ(findings[0].Text, "The next record id 3 is not above the largest record id 4");
  table->Repair();
  EXPECT_EQ(table->ReadNextRecordId(), 5);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TableCheckTest, AnUnreadableIndexIsReportedAndMadeAgain) {
  {
    std::fstream file(Fixture.Path("Qel!sys_Inr.tdbi"), std::ios::in | std::ios::out | std::ios::binary);
    file.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);  // signature and level destroyed
  }
  auto table = Fixture.OpenClassification();
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_EQ(KindsOf(findings), std::vector<TKind>{TKind::cfIndexUnavailable});
  EXPECT_EQ(findings[0].Index, u"sys_Inr");
  table->Repair();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_EQ(table->FindRecordId(3), 3);
}

TEST_F(TableCheckTest, BytesBeyondTheCountedRecordsAreReportedAndCut) {
  {
    std::ofstream file(Fixture.Path("Qel.tdbt"), std::ios::app | std::ios::binary);
    file << std::string(20000, 'x');
  }
  auto table = Fixture.OpenClassification();
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_EQ(KindsOf(findings), std::vector<TKind>{TKind::cfHeader});
  EXPECT_NE(findings[0].Text.find("beyond the last of the 4 records"), std::string::npos) << findings[0].Text;
  table->Repair();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_EQ(table->GetRecordCount(), 4);
}

}  // namespace
}  // namespace tdb

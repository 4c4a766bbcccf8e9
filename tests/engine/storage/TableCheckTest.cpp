#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Ids end at 2147483647: the record that takes it is the last one numbered, the next append
// is refused (error 171) and the table is sound. A counter set outside the ids is found, and
// the repair puts it back past the largest id, where the check agrees.
TEST_F(TableCheckTest, RecordIdsRunOutWithAnErrorAndTheCheckAgreesWithTheRepair) {
  auto table = Fixture.OpenClassification();
  ASSERT_EQ(table->SetNextRecordId(INT32_MAX), 0);
  std::vector<uint8_t> last = TTableFixture::Record(*table, u"A5", u"Név 5");
  ASSERT_EQ(table->AppendRecord(last.data()), 5);
  EXPECT_EQ(table->FindRecordId(INT32_MAX), 5);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<uint8_t> more = TTableFixture::Record(*table, u"A6", u"Név 6");
    EXPECT_EQ(table->AppendRecord(more.data()), -171);
    EXPECT_EQ(Fixture.LastError, 171);
  }
  EXPECT_EQ(table->GetRecordCount(), 5);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});

  ASSERT_EQ(table->SetNextRecordId(-5), 0);
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_EQ(KindsOf(findings), std::vector<TKind>{TKind::cfRecordIdCounter});
  EXPECT_EQ(findings[0].Text, "The next record id -5 is outside 1 to 2147483648");
  EXPECT_EQ(table->Repair().size(), 1u);
  EXPECT_EQ(table->ReadNextRecordId(), INT32_MIN);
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

// A file written anew (a new file, so nothing cached of the old one applies).
void Replace(const std::string& path, const std::string& bytes) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The message of the engine error a repair fails with.
std::string RepairFailure(TTdbBaseTable& table) {
  try {
    table.Repair();
  } catch (const ETdbEngine& error) {
    return error.what();
  }
  return "the repair succeeded";
}

// Record 2 rewritten to A1 by a process that had no index open: once the unique index is
// rebuilt it holds A1 twice. The check names the index and the records; the repair rebuilds
// what it can and then fails naming the equal keys, which only a change of a record mends.
TEST_F(TableCheckTest, EqualKeysInAUniqueIndexAreFoundAndTheRepairSaysItCannotMendThem) {
  {
    auto torn = OpenWithoutIndexes();
    std::vector<uint8_t> old(static_cast<size_t>(torn->GetRecordSize()));
    ASSERT_EQ(torn->ReadRecord(2, old.data()), 0);
    std::vector<uint8_t> record = TTableFixture::Record(*torn, u"A1", u"Név 2");
    ASSERT_EQ(torn->ReplaceRecord(record.data(), old.data(), 2), 0);
    torn->Close();
  }
  auto table = Fixture.OpenClassification();
  const std::string failure = RepairFailure(*table);
  EXPECT_NE(failure.find("Unique index \"KOD\" holds 1 items whose key another item holds too (first records 1 "
                         "and 2) (the repair cannot mend this)"),
            std::string::npos)
      << failure;
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_EQ(KindsOf(findings), std::vector<TKind>{TKind::cfIndexDuplicateKeys});
  EXPECT_EQ(findings[0].Index, u"KOD");
}

// A user index (a B+ tree) whose file lost its tree (cut after page 0) or its signature and
// tree header (16 zeroed bytes: the file no longer opens) is rebuilt, the second from the
// definition page 0 still holds: same name, same levels, still unique.
TEST_F(TableCheckTest, AUserIndexWhoseTreeIsLostIsMadeAgainFromItsDefinition) {
  const std::string path = Fixture.Path("Qel!KOD.tdbi");
  const std::string sound = Fixture.ReadAll("Qel!KOD.tdbi");
  constexpr size_t kPage0 = 4096;  // the tree's pages follow page 0
  ASSERT_GT(sound.size(), kPage0);
  for (const std::string& damaged : {sound.substr(0, kPage0), std::string(16, '\0') + sound.substr(16)}) {
    Replace(path, damaged);
    auto table = Fixture.OpenClassification();
    const std::vector<TTdbCheckFinding> findings = table->Check();
    ASSERT_FALSE(findings.empty());
    for (const TTdbCheckFinding& finding : findings) EXPECT_EQ(finding.Index, u"KOD") << finding.Text;
    EXPECT_EQ(table->Repair().size(), findings.size());
    EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
    table->Close();
    auto reopened = Fixture.OpenClassification();
    const int kod = reopened->FindIndexByName(u"KOD");
    ASSERT_GE(kod, 0);
    ASSERT_NE(reopened->GetIndexFile(kod), nullptr);
    EXPECT_TRUE(reopened->GetIndexFile(kod)->GetMustBeUnique());
    EXPECT_EQ(TTableFixture::CodesInIndexOrder(*reopened, kod),
              (std::vector<std::u16string>{u"A1", u"A2", u"A3", u"A4"}));
  }
}

// Without a readable definition the repair fails naming the index and keeps it listed, so a
// later repair (or the user) still knows what is missing.
TEST_F(TableCheckTest, AUserIndexWithoutADefinitionFailsTheRepairNamingIt) {
  Replace(Fixture.Path("Qel!KOD.tdbi"), std::string(20, 'x'));
  auto table = Fixture.OpenClassification();
  EXPECT_EQ(RepairFailure(*table), "Index \"KOD\" is corrupt and must be deleted");
  table->Close();
  auto reopened = Fixture.OpenClassification();
  EXPECT_GE(reopened->FindIndexByName(u"KOD"), 0);
  EXPECT_EQ(KindsOf(reopened->Check()), std::vector<TKind>{TKind::cfIndexUnavailable});
}

// The record as the fixture makes it, each "#" of its texts then made a NUL byte.
std::vector<uint8_t> RecordWithNuls(TTdbBaseTable& table, const std::u16string& kod, const std::u16string& megnev) {
  std::vector<uint8_t> record = TTableFixture::Record(table, kod, megnev);
  std::replace(record.begin(), record.end(), uint8_t{'#'}, uint8_t{0});
  return record;
}

// A value holding a NUL is written ending at it; a length prefix beyond its column (200 in
// the 10-character MEGYS) is refused with error 43 and nothing is written.
TEST_F(TableCheckTest, StringsAreWrittenEndingAtTheirFirstNulAndLongPrefixesAreRefused) {
  auto table = Fixture.OpenClassification();
  std::vector<uint8_t> record = RecordWithNuls(*table, u"A5", u"ab#zz");
  ASSERT_EQ(table->AppendRecord(record.data()), 5);
  EXPECT_EQ(TTableFixture::Text(*table, 5, u"MEGNEV"), u"ab");
  std::vector<uint8_t> stored(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(5, stored.data()), 0);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), uint8_t{'z'}), 0);

  std::vector<uint8_t> tooLong = TTableFixture::Record(*table, u"A6", u"Név 6", u"kg");
  const auto units = std::search(tooLong.begin(), tooLong.end(), std::begin("kg"), std::begin("kg") + 2);
  ASSERT_NE(units, tooLong.end());
  ASSERT_EQ(*(units - 1), 2);  // the length prefix
  *(units - 1) = 200;
  EXPECT_EQ(table->AppendRecord(tooLong.data()), -43);
  EXPECT_EQ(table->GetRecordCount(), 5);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

// Values ending in NUL, as an engine that did not cut them stored: under the prefix rule
// "ab\0" < "ac" < "a\0" < "ab\0", no order. The check finds index items out of order; the
// repair cuts the stored values at their NUL and rebuilds.
TEST_F(TableCheckTest, StoredStringsEndingInNulAreFoundOutOfOrderAndCutByTheRepair) {
  {
    auto table = Fixture.OpenClassification();
    int code = 5;
    for (const char16_t* megnev : {u"ab~", u"ac", u"a~", u"abc", u"b~x", u"abd", u"a", u"ab", u"b", u"ba~", u"c",
                                   u"abc~zz", u"aa", u"ca", u"cb~", u"d"}) {
      std::vector<uint8_t> record = TTableFixture::Record(*table, u"A" + IntToText(code++), megnev);
      ASSERT_GT(table->AppendRecord(record.data()), 0);
    }
    table->Close();
  }
  std::string data = Fixture.ReadAll("Qel.tdbt");
  ASSERT_EQ(std::count(data.begin(), data.end(), '~'), 6);
  std::replace(data.begin(), data.end(), '~', '\0');
  Replace(Fixture.Path("Qel.tdbt"), data);
  auto table = Fixture.OpenClassification();
  ASSERT_EQ(table->RegenIndex(), 0);  // the index such an engine built

  const std::vector<TTdbCheckFinding> findings = table->Check();
  const std::vector<TKind> kinds = KindsOf(findings);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TKind::cfIndexOrder), 1);
  for (const TTdbCheckFinding& finding : findings) EXPECT_EQ(finding.Index, u"INDMN") << finding.Text;
  EXPECT_EQ(table->Repair().size(), findings.size());
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_EQ(TTableFixture::Text(*table, 5, u"MEGNEV"), u"ab");
  EXPECT_EQ(TTableFixture::Text(*table, 7, u"MEGNEV"), u"a");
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

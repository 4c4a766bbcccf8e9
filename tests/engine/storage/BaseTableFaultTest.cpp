// Failing writes in the secure mode, where a change reaches the files before it returns: the
// n-th write of the change fails, for every n until the change gets through. A failed change
// answers its error and, after a reopen, the table is exactly as it was before it.
#include <gtest/gtest.h>

#include <functional>

#include "TableFixture.h"

namespace tdb {
namespace {

using test::TTableFixture;

struct TTableState {
  std::vector<std::u16string> Records;
  std::vector<std::u16string> ByCode;
  std::vector<std::u16string> ByName;
  std::vector<std::string> Findings;
  bool operator==(const TTableState&) const = default;
};

void PrintTo(const TTableState& state, std::ostream* out) {
  *out << state.Records.size() << " records, " << state.ByCode.size() << " / " << state.ByName.size()
       << " index items, " << state.Findings.size() << " findings";
}

TTableState StateOf(TTdbBaseTable& table) {
  return {TTableFixture::CodesInRecordOrder(table), TTableFixture::CodesInIndexOrder(table, table.FindIndexByName(u"KOD")),
          TTableFixture::CodesInIndexOrder(table, table.FindIndexByName(u"INDMN")), TTableFixture::Findings(table)};
}

using TArmFault = std::function<void(test::TFaultFileSystem& faults, int n)>;

void FailNthWrite(test::TFaultFileSystem& faults, int n) { faults.FailWrite(n); }
// A disk with room for n - 1 more tiles.
void FillDiskAfter(test::TFaultFileSystem& faults, int n) { faults.SetDiskBudget(int64_t{n - 1} * 8192); }

// Runs `change` on a five-record table opened in the secure mode (by default for exclusive
// use), with the n-th fault armed (by default its n-th write failing), for n = 1, 2, ... until
// it succeeds; answers how many runs failed. A failure names the file it could not write.
int FailEachWriteOf(const std::function<int32_t(TTdbBaseTable&)>& change, int expectedError,
                    const TArmFault& arm = FailNthWrite, uint16_t rights = TTableFixture::kSecureRights) {
  for (int n = 1; n < 100; ++n) {
    TTableFixture fixture;
    fixture.Services.StationNumber = 1;
    TTableState before;
    {
      auto table = fixture.CreateClassification();
      for (int i = 1; i <= 5; ++i) {
        std::vector<uint8_t> record = TTableFixture::Record(*table, u"A" + IntToText(i), u"Név " + IntToText(9 - i));
        EXPECT_EQ(table->AppendRecord(record.data()), i);
      }
      before = StateOf(*table);
      table->Close();
    }
    auto table = fixture.OpenClassification(6, rights);
    arm(fixture.Faults(), n);
    const int32_t result = change(*table);
    fixture.Faults().Heal();
    table->Close();
    auto reopened = fixture.OpenClassification();
    if (result >= 0) {
      EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{}) << "run " << n;
      EXPECT_NE(StateOf(*reopened), before);
      return n - 1;
    }
    EXPECT_EQ(result, -expectedError) << "run " << n;
    EXPECT_NE(fixture.LastMessage.find("Error while writing to file"), std::string::npos) << fixture.LastMessage;
    EXPECT_EQ(StateOf(*reopened), before) << "run " << n;
  }
  ADD_FAILURE() << "the change never got through";
  return 0;
}

TEST(BaseTableFaultTest, AFailedAppendLeavesTheTableAsItWas) {
  EXPECT_GT(FailEachWriteOf(
                [](TTdbBaseTable& table) {
                  std::vector<uint8_t> record = TTableFixture::Record(table, u"B1", u"Új");
                  return table.AppendRecord(record.data());
                },
                3),
            0);
}

TEST(BaseTableFaultTest, AnAppendOnAFullDiskLeavesTheTableAsItWas) {
  EXPECT_GT(FailEachWriteOf(
                [](TTdbBaseTable& table) {
                  std::vector<uint8_t> record = TTableFixture::Record(table, u"B1", u"Új");
                  return table.AppendRecord(record.data());
                },
                3, FillDiskAfter),
            0);
}

TEST(BaseTableFaultTest, AFailedReplaceLeavesTheTableAsItWas) {
  EXPECT_GT(FailEachWriteOf(
                [](TTdbBaseTable& table) {
                  std::vector<uint8_t> record = TTableFixture::Record(table, u"B2", u"Más név");
                  return static_cast<int32_t>(table.ReplaceRecord(record.data(), record.data(), 2));
                },
                3),
            0);
}

TEST(BaseTableFaultTest, AFailedDeleteLeavesTheTableAsItWas) {
  for (int32_t recNo : {2, 5}) {
    SCOPED_TRACE(recNo);
    EXPECT_GT(FailEachWriteOf([recNo](TTdbBaseTable& table) { return static_cast<int32_t>(table.DeleteRecord(recNo)); },
                              3),
              0);
  }
}

// Shared, the delete that moves the last record also tells the other sessions through the
// record-move file: when the disk is full there, the delete is taken back as a whole.
TEST(BaseTableFaultTest, ASharedDeleteOnAFullDiskLeavesTheTableAsItWas) {
  constexpr uint16_t kSharedSecureRights = 0x0F | tdbright::kSecureFlush;
  for (int32_t recNo : {2, 5}) {
    SCOPED_TRACE(recNo);
    EXPECT_GT(FailEachWriteOf([recNo](TTdbBaseTable& table) { return static_cast<int32_t>(table.DeleteRecord(recNo)); },
                              3, FillDiskAfter, kSharedSecureRights),
              0);
  }
}

TEST(BaseTableFaultTest, AFailedIndexBuildLeavesNoIndex) {
  for (int n = 1; n < 100; ++n) {
    TTableFixture fixture;
    {
      auto table = fixture.CreateClassification();
      for (int i = 1; i <= 3; ++i) {
        std::vector<uint8_t> record = TTableFixture::Record(*table, u"A" + IntToText(i), u"Név");
        ASSERT_EQ(table->AppendRecord(record.data()), i);
      }
      table->Close();
    }
    auto table = fixture.OpenClassification();
    fixture.Faults().FailWrite(n);
    const int16_t result = table->CreateUserIndex(u"Unit", u"MEGYS", false);
    fixture.Faults().Heal();
    table->Close();
    auto reopened = fixture.OpenClassification();
    EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{});
    EXPECT_EQ(reopened->GetRecordCount(), 3);
    if (result >= 0) {
      EXPECT_GE(reopened->FindIndexByName(u"Unit"), 0);
      EXPECT_GT(n, 1);
      return;
    }
    EXPECT_EQ(reopened->FindIndexByName(u"Unit"), -1) << "run " << n;
    EXPECT_FALSE(fixture.Exists("Qel!Unit.tdbi")) << "run " << n;
  }
  ADD_FAILURE() << "the index was never made";
}

// Every file a change wrote is synced before it returns, and no other.
TEST(BaseTableFaultTest, ASecureChangeSyncsTheFilesItWrote) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification(6, TTableFixture::kSecureRights);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"Név");
  int before = fixture.Faults().FlushCount();
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  EXPECT_EQ(fixture.Faults().FlushCount() - before, 3);  // data file and both indexes
  std::vector<uint8_t> unit = TTableFixture::Record(*table, u"A1", u"Név", u"kg");
  before = fixture.Faults().FlushCount();
  ASSERT_EQ(table->ReplaceRecord(unit.data(), record.data(), 1), 0);
  EXPECT_EQ(fixture.Faults().FlushCount() - before, 1);  // the data file alone
}

}  // namespace
}  // namespace tdb

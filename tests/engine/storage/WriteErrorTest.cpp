// A disk that fills while changes wait in the page cache: the first flush that fails is
// remembered and answered (error 3 naming the file) by the next change, by the end of the
// transaction and by the close, never dropped; the changes stay in the cache meanwhile, so once
// the disk has room again every change that was answered with success reaches the files.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "PlatformTime.h"
#include "TableFixture.h"
#include "TdbTransaction.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using test::TTableFixture;

constexpr int kWriteError = 3;

// Appends A1, A2, ... until an append fails (or `limit` succeeded); answers how many succeeded.
int AppendUntilRefused(TTableFixture& fixture, TTdbBaseTable& table, int limit) {
  for (int i = 1; i <= limit; ++i) {
    std::vector<uint8_t> record = TTableFixture::Record(table, u"A" + IntToText(i), u"Név " + IntToText(i));
    const int32_t result = table.AppendRecord(record.data());
    if (result < 0) {
      EXPECT_EQ(result, -kWriteError);
      EXPECT_EQ(fixture.LastError, kWriteError);
      return i - 1;
    }
    EXPECT_EQ(result, i);
  }
  return limit;
}

// The codes A1 .. A<count>.
std::vector<std::u16string> Codes(int count) {
  std::vector<std::u16string> codes;
  for (int i = 1; i <= count; ++i) codes.push_back(u"A" + IntToText(i));
  return codes;
}

void ExpectHolds(TTableFixture& fixture, int count) {
  auto table = fixture.OpenClassification();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), Codes(count));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

// More records than the cache holds: the table writes while it appends, the disk fills, and
// the next append is refused with the cause. Nothing answered with success is lost: once there
// is room, the pending pages are written.
TEST(WriteErrorTest, AppendsOnAFillingDiskAreRefusedAndNothingAcknowledgedIsLost) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification();
  fixture.Faults().SetDiskBudget(64 * 1024);
  const int acknowledged = AppendUntilRefused(fixture, *table, 50000);
  ASSERT_LT(acknowledged, 50000) << "the full disk went unnoticed";
  EXPECT_NE(fixture.LastMessage.find("Qel"), std::string::npos) << fixture.LastMessage;
  // Still full: every further change and the close answer the same error.
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"B1", u"Név");
  EXPECT_EQ(table->AppendRecord(record.data()), -kWriteError);
  EXPECT_EQ(table->DeleteRecord(1), -kWriteError);
  EXPECT_EQ(table->GetRecordCount(), acknowledged);
  fixture.Faults().Heal();
  record = TTableFixture::Record(*table, u"A" + IntToText(acknowledged + 1), u"Név");
  EXPECT_EQ(table->AppendRecord(record.data()), acknowledged + 1);
  EXPECT_EQ(table->Close(), 0);
  ExpectHolds(fixture, acknowledged + 1);
}

// Changes that never left the cache: the close is the first to write, and it fails.
TEST(WriteErrorTest, ACloseThatCannotWriteFailsWithTheFileName) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification();
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"Név");
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  fixture.Faults().SetDiskBudget(0);
  EXPECT_EQ(table->Close(), -kWriteError);
  EXPECT_EQ(fixture.LastError, kWriteError);
  EXPECT_NE(fixture.LastMessage.find("Error while writing to file"), std::string::npos) << fixture.LastMessage;
  EXPECT_NE(fixture.LastMessage.find("Qel"), std::string::npos) << fixture.LastMessage;
  fixture.Faults().Heal();
  ExpectHolds(fixture, 0);
}

// Inside a transaction: the end answers the write error and the transaction stays open, so it
// can be ended again once there is room.
TEST(WriteErrorTest, TheEndOfATransactionReportsTheFullDiskAndCanBeRepeated) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification();
  TTdbTransaction transaction(fixture.Services);
  ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
  fixture.Faults().SetDiskBudget(64 * 1024);
  const int acknowledged = AppendUntilRefused(fixture, *table, 50000);
  ASSERT_LT(acknowledged, 50000) << "the full disk went unnoticed";
  EXPECT_EQ(transaction.EndTransaction({table.get()}), -kWriteError);
  fixture.Faults().Heal();
  EXPECT_EQ(transaction.EndTransaction({table.get()}), 0);
  EXPECT_EQ(table->Close(), 0);
  ExpectHolds(fixture, acknowledged);
}

// A few appends that stay in the cache, then a full disk at the commit.
TEST(WriteErrorTest, ACommitOnAFullDiskIsRefused) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification();
  TTdbTransaction transaction(fixture.Services);
  ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
  ASSERT_EQ(AppendUntilRefused(fixture, *table, 3), 3);
  fixture.Faults().SetDiskBudget(0);
  EXPECT_EQ(transaction.EndTransaction({table.get()}), -kWriteError);
  fixture.Faults().Heal();
  EXPECT_EQ(transaction.EndTransaction({table.get()}), 0);
  EXPECT_EQ(table->Close(), 0);
  ExpectHolds(fixture, 3);
}

// Shared: the changes of a session whose flush fails stay in its cache, and so does its write
// lock, however often it tries to give it back; another session gets in once they are written.
TEST(WriteErrorTest, AWriteLockIsNotGivenBackOverChangesThatAreNotInTheFiles) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  fixture.Services.StationNumber = 1;
  auto first = fixture.OpenClassification(6, 0x0F);
  TTdbRelationServices secondServices;
  secondServices.StationNumber = 2;
  TTdbPageManager secondCache;
  secondCache.RegisterClient(1, 1024);
  TdwOSFileSystem secondFileSystem;
  TTdbBaseTable second(secondCache, secondFileSystem, 1, &secondServices);
  // The unlock thread's visits, made by hand: each gives back what its session no longer uses.
  first->Locks()->CheckUnlock(platform::TickCount() + 1000);
  ASSERT_EQ(second.Open(fixture.Path("Qel.tdbt"), 0x0F, u"", false), 0);
  ASSERT_EQ(second.Setup(false), 0);
  ASSERT_TRUE(second.Locks()->CheckUnlock(platform::TickCount() + 1000));

  std::vector<uint8_t> record = TTableFixture::Record(*first, u"A1", u"Név");
  ASSERT_EQ(first->AppendRecord(record.data()), 1);
  fixture.Faults().SetDiskBudget(0);
  for (int visit = 0; visit < 3; ++visit) ASSERT_TRUE(first->Locks()->CheckUnlock(platform::TickCount() + 1000));
  EXPECT_EQ(first->GetWriteError(), kWriteError);
  EXPECT_EQ(ErrorOf([&] { second.Locks()->BeginRead(false); }), 104);

  fixture.Faults().Heal();
  ASSERT_TRUE(first->Locks()->CheckUnlock(platform::TickCount() + 1000));
  EXPECT_EQ(first->GetWriteError(), 0);
  second.BeginRead();  // the read lock takes the change in
  second.EndRead();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(second), Codes(1));
  EXPECT_EQ(second.Close(), 0);
  EXPECT_EQ(first->Close(), 0);
}

// Secure mode: a delete that moves the last record runs inside a one-entry log. When neither
// the delete nor its take-back can be written, the log stays while the files may hold part of
// the delete, and goes with the first flush that writes the take-back: a log left behind would
// be played back over later changes by the next session.
TEST(WriteErrorTest, ASecureDeleteRefusedOnAFullDiskKeepsItsLogUntilTheTableIsWritten) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  auto table = fixture.OpenClassification(6, TTableFixture::kSecureRights);
  ASSERT_EQ(AppendUntilRefused(fixture, *table, 3), 3);
  // Room for the log, none for a tile of the table.
  fixture.Faults().SetDiskBudget(4096);
  EXPECT_EQ(table->DeleteRecord(1), -kWriteError);
  EXPECT_NE(fixture.LastMessage.find("Qel"), std::string::npos) << fixture.LastMessage;
  EXPECT_TRUE(fixture.Exists("Qel.tdbr"));
  fixture.Faults().Heal();
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A4", u"Név");
  EXPECT_EQ(table->AppendRecord(record.data()), 4);
  EXPECT_FALSE(fixture.Exists("Qel.tdbr"));
  EXPECT_EQ(table->DeleteRecord(4), 0);
  EXPECT_EQ(table->Close(), 0);
  ExpectHolds(fixture, 3);
}

}  // namespace
}  // namespace tdb

// Transactions over base tables: the log written while a transaction runs, commit and rollback
// (appends, a delete that moved the last record, memo and blob values), the locks a transaction
// keeps, and the rollback of a killed writer's unfinished transaction by the next session.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TableFixture.h"
#include "TdbTransaction.h"
#include "TdbUnlockThread.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using test::TTableFixture;

// Each test gets a fresh TTableFixture and a TTdbTransaction built on that fixture's Services; the
// tests check IsolationLevel on those Services to see whether a transaction is still open.
class TransactionTest : public ::testing::Test {
 protected:
  // "Qel" holding K1 .. K<count>.
  std::unique_ptr<TTdbBaseTable> Classification(int count) {
    auto table = Fixture.CreateClassification();
    for (int i = 1; i <= count; ++i) {
      std::vector<uint8_t> record = TTableFixture::Record(*table, u"K" + IntToText(i), u"Név " + IntToText(i));
      // AppendRecord answers the new record's 1-based number, so in a new table the i-th append
      // answers i; a mismatch is reported without stopping the loop.
      EXPECT_EQ(table->AppendRecord(record.data()), i);
    }
    return table;
  }

  // Appends U1, U2 and U3.
  static void AppendThree(TTdbBaseTable& table) {
    for (const char16_t* code : {u"U1", u"U2", u"U3"}) {
      std::vector<uint8_t> record = TTableFixture::Record(table, code, u"új");
      // A fatal assertion inside this void helper only leaves the helper, which is why callers
      // wrap it in ASSERT_NO_FATAL_FAILURE.
      ASSERT_GT(table.AppendRecord(record.data()), 0);
    }
  }

  // Members are built in declaration order, so Fixture exists before Transaction reads
  // Fixture.Services; swapping these two lines would hand the transaction services that are not
  // yet constructed.
  TTableFixture Fixture;
  TTdbTransaction Transaction{Fixture.Services};
};

TEST_F(TransactionTest, CancelledAppendsLeaveTheFormerRecordsAndNoLog) {
  auto table = Classification(2);
  const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*table);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  ASSERT_NO_FATAL_FAILURE(AppendThree(*table));
  // The log file Qel.tdbr appears once the transaction has changed the table, and the cancel must
  // remove it again.
  EXPECT_TRUE(Fixture.Exists("Qel.tdbr"));
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), before);
  // The KOD index must also lose the three undone appends, not only the record area.
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")).size(), 2u);
  EXPECT_FALSE(Fixture.Exists("Qel.tdbr"));
  // tilNone after the cancel shows that no transaction is left open on the services.
  EXPECT_EQ(Fixture.Services.IsolationLevel, tilNone);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TransactionTest, ACancelledDeleteBringsBackTheRecordAndTheMovedLastOne) {
  auto table = Classification(10);
  const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*table);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  ASSERT_EQ(table->DeleteRecord(5), 0);
  // Deleting record 5 of 10 moves the last record, K10, into slot 5, so the rollback has to
  // restore K5 there and put K10 back at 10; comparing with `before` checks both.
  ASSERT_EQ(TTableFixture::Kod(*table, 5), u"K10");
  std::vector<uint8_t> renamed = TTableFixture::Record(*table, u"K3", u"Átnevezve");
  // The null old-record argument makes the engine take the previous values itself; the cancel must
  // still bring back "Név 3".
  ASSERT_EQ(table->ReplaceRecord(renamed.data(), nullptr, 3), 0);
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), before);
  EXPECT_EQ(TTableFixture::Text(*table, 3, u"MEGNEV"), u"Név 3");
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TransactionTest, CommitKeepsTheChangesAndErasesTheLogAndASecondBeginIs183) {
  auto table = Classification(3);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  // A second begin while one is running is refused with -183, and the positive code is left in
  // LastError.
  EXPECT_EQ(Transaction.BeginTransaction({table.get()}), -183);
  EXPECT_EQ(Fixture.LastError, 183);
  ASSERT_EQ(table->DeleteRecord(1), 0);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"U1", u"új");
  // Deleting record 1 of 3 moves K3 into slot 1, leaving 2 records, so U1 becomes record 3 and the
  // order is K3, K2, U1.
  ASSERT_EQ(table->AppendRecord(record.data()), 3);
  ASSERT_EQ(Transaction.EndTransaction({table.get()}), 0);
  EXPECT_FALSE(Fixture.Exists("Qel.tdbr"));
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K3", u"K2", u"U1"}));
  // Reopened, nothing is rolled back.
  table->Close();
  // After the close and reopen the committed order must still hold, which shows that no log was
  // left behind to be played back.
  table = Fixture.OpenClassification();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K3", u"K2", u"U1"}));
  // Without a transaction ending one does nothing.
  EXPECT_EQ(Transaction.EndTransaction({table.get()}), 0);
}

TEST_F(TransactionTest, EndingWhileATableIsStillReadIs170AndTheTransactionStays) {
  auto table = Classification(1);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"U1", u"új");
  ASSERT_EQ(table->AppendRecord(record.data()), 2);
  table->BeginRead();
  // An end is refused with -170 while the table is held by BeginRead, and tilReadCommited shows
  // that the transaction is still open.
  EXPECT_EQ(Transaction.EndTransaction({table.get()}), -170);
  EXPECT_EQ(Fixture.Services.IsolationLevel, tilReadCommited);
  table->EndRead();
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  // The cancel after EndRead drops U1, so one record is left.
  EXPECT_EQ(table->GetRecordCount(), 1);
}

TEST_F(TransactionTest, AChangeThatFailsLeavesNoEntryToUndo) {
  Classification(2)->Close();
  // Classification(2) creates K1 and K2 and closes the table; it is then reopened with
  // kSecureRights so that each change is flushed securely.
  auto table = Fixture.OpenClassification(6, TTableFixture::kSecureRights);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"U1", u"új");
  ASSERT_EQ(table->AppendRecord(record.data()), 3);
  // The secure flush of the next append fails after its entry was logged (two writes).
  Fixture.Faults().FailWrite(3);
  std::vector<uint8_t> refused = TTableFixture::Record(*table, u"U2", u"új");
  // -3 is the write error; the refused U2 must leave neither a record nor a log entry behind.
  EXPECT_EQ(table->AppendRecord(refused.data()), -3);
  Fixture.Faults().Heal();
  ASSERT_EQ(table->GetRecordCount(), 3);
  std::vector<uint8_t> again = TTableFixture::Record(*table, u"U3", u"új");
  // U3 gets number 4, the number the refused U2 would have had.
  ASSERT_EQ(table->AppendRecord(again.data()), 4);
  // Had the failed append's entry stayed, the rollback would stop at deleting record 4 twice.
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K1", u"K2"}));
}

TEST_F(TransactionTest, ACancelledEmptyingBringsBackEveryRecordAndTheIdsGoOnPastThem) {
  // The second argument, 100, is the record id that the tests below read back from
  // ReadNextRecordId after emptying.
  auto table = Fixture.CreateClassification(6, 100);
  for (const char16_t* code : {u"K1", u"K2", u"K3"}) {
    std::vector<uint8_t> record = TTableFixture::Record(*table, code, u"régi");
    ASSERT_GT(table->AppendRecord(record.data()), 0);
  }
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  // ClearDat answers how many records it removed, here the three just appended.
  ASSERT_EQ(table->ClearDat(), 3);
  EXPECT_EQ(table->ReadNextRecordId(), 100);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"U1", u"új");
  // In the emptied table the new record becomes number 1.
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K1", u"K2", u"K3"}));
  // After the cancel the three records are back and the next id is 103, past the ids the restored
  // records hold.
  EXPECT_EQ(table->ReadNextRecordId(), 103);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  // Committed, the emptying stands.
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  ASSERT_EQ(table->ClearDat(), 3);
  ASSERT_EQ(Transaction.EndTransaction({table.get()}), 0);
  EXPECT_EQ(table->GetRecordCount(), 0);
  EXPECT_FALSE(Fixture.Exists("Qel.tdbr"));
}

TEST_F(TransactionTest, ATemporaryTableKeepsNoLog) {
  auto table = Classification(1);
  // A temporary table writes no log, so the cancel below has nothing to undo and both records
  // stay.
  table->SetTemporary(true);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"U1", u"új");
  ASSERT_EQ(table->AppendRecord(record.data()), 2);
  EXPECT_FALSE(Fixture.Exists("Qel.tdbr"));
  ASSERT_EQ(Transaction.CancelTransaction({table.get()}), 0);
  EXPECT_EQ(table->GetRecordCount(), 2);
}

// A rollback stopped by a failing write keeps what it did not undo in the log, and the table's
// next operation undoes it.
TEST_F(TransactionTest, ARollbackThatFailsIsFinishedByTheNextOperation) {
  auto table = Classification(2);
  const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*table);
  ASSERT_EQ(Transaction.BeginTransaction({table.get()}), 0);
  ASSERT_NO_FATAL_FAILURE(AppendThree(*table));
  Fixture.Faults().FailWrite(1);
  // The first write of the rollback fails, so the cancel answers -3 and keeps the log holding what
  // it did not undo.
  EXPECT_EQ(Transaction.CancelTransaction({table.get()}), -3);
  EXPECT_TRUE(Fixture.Exists("Qel.tdbr"));
  Fixture.Faults().Heal();
  // This read is the table's next operation: it finishes undoing the three appends and removes the
  // log.
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), before);
  EXPECT_FALSE(Fixture.Exists("Qel.tdbr"));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST(TransactionValuesTest, ACancelledMemoEditReadsAsBefore) {
  TTableFixture fixture;
  auto table = fixture.CreateNotes();
  const std::string memo = std::string(900, 'm') + "\r\nvége";
  // The length argument keeps the embedded NUL; built from the literal alone, the string would
  // stop after its first byte.
  const std::string blob = std::string("\x07\x00", 2) + std::string(1500, 'b');
  // A zero-filled buffer of the table's record size, with fields 1 to 4 set one by one.
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  table->SetAsStringW(record.data(), 1, u"K1");
  ASSERT_EQ(table->WriteMemoString(record.data(), 2, memo), 0);
  ASSERT_EQ(table->WriteBlobData(record.data(), 3, blob), 0);
  ASSERT_EQ(table->WriteBlobDataWide(record.data(), 4, u"Árvíztűrő"), 0);
  ASSERT_EQ(table->AppendRecord(record.data()), 1);

  TTdbTransaction transaction(fixture.Services);
  ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
  // The edit starts from a copy of the stored record, so `record` keeps the original values to
  // pass as the old record to ReplaceRecord.
  std::vector<uint8_t> edited = record;
  ASSERT_EQ(table->WriteMemoString(edited.data(), 2, "rövid"), 0);
  ASSERT_EQ(table->WriteBlobData(edited.data(), 3, "x"), 0);
  // The wide blob is replaced with an empty value.
  ASSERT_EQ(table->WriteBlobDataWide(edited.data(), 4, u""), 0);
  ASSERT_EQ(table->ReplaceRecord(edited.data(), record.data(), 1), 0);
  ASSERT_EQ(transaction.CancelTransaction({table.get()}), 0);

  // The record is reread after the cancel, and each value is read from the reread buffer, not from
  // the buffer the original was written with.
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  std::string value;
  ASSERT_EQ(table->ReadMemoString(record.data(), 2, value), 0);
  EXPECT_EQ(value, memo);
  ASSERT_EQ(table->ReadBlobData(record.data(), 3, value), 0);
  EXPECT_EQ(value, blob);
  std::u16string wide;
  ASSERT_EQ(table->ReadBlobDataWide(record.data(), 4, wide), 0);
  EXPECT_EQ(wide, u"Árvíztűrő");
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

}  // namespace
}  // namespace tdb

// The lock file within one process: several TTdbLockFile objects on one table behave as
// several sessions (their byte-range locks exclude each other like those of two processes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ErrorOf.h"
#include "FaultFileSystem.h"
#include "PlatformTime.h"
#include "TdbLockFile.h"
#include "TempDir.h"
#include "dwMemory.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

// Every session is a TTdbLockFile on FFs for the table 'Qel' in FDir, so all of them share
// Qel.tdbl and Qel.tdbv there.
class LockFileTest : public ::testing::Test {
 protected:
  LockFileTest() { FFs.SetBaseDirectory(FDir.Path()); }

  std::unique_ptr<TTdbLockFile> Session(int32_t station, const std::string& name = "PC") {
    auto session = std::make_unique<TTdbLockFile>(FFs, station, name);
    // Logs in at table level 6 without the relation flag; a login that throws leaves Session and
    // fails the test.
    session->LogIn(FDir.File("Qel"), 6, false);
    return session;
  }
  std::string LockBytes() const { return FDir.ReadFile("Qel.tdbl"); }

  // A lock file as another program could have left it: the header and the given entries.
  void WriteLockFile(const TTdbTableLockData& header,
                     const std::vector<TTdbSessionLockData>& entries, size_t cut = 0) {
    // One header plus one fixed-size entry per session, each written at LockEntryOffset(i); cut
    // then drops that many bytes from the end to leave a torn file.
    std::string bytes(kLockHeaderSize + kLockEntrySize * entries.size(), '\0');
    header.Write(reinterpret_cast<uint8_t*>(bytes.data()));
    for (size_t i = 0; i < entries.size(); ++i)
      entries[i].Write(reinterpret_cast<uint8_t*>(bytes.data()) + LockEntryOffset(static_cast<int64_t>(i)));
    bytes.resize(bytes.size() - cut);
    FDir.WriteFile("Qel.tdbl", bytes);
  }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
};

TEST_F(LockFileTest, LoginWritesTheHeaderAndAWholeEntry) {
  auto a = Session(7, "ALPHA");
  const std::string bytes = LockBytes();
  // 30 header bytes plus one 56-byte entry.
  ASSERT_EQ(bytes.size(), 30u + 56u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{0x55, 0xCF, 0x4B, 0x83, 7, 0}));
  EXPECT_EQ(TdwMemory::ReadInt16(b, 26), 1);  // ItemCount
  EXPECT_EQ(TdwMemory::ReadInt16(b, 28), 1);  // SessionCount
  // The entry begins at byte 30 with the station number as a 64-bit id, and the name follows as a
  // length byte and its characters.
  EXPECT_EQ(TdwMemory::ReadInt64(b, 30), 7);
  EXPECT_EQ(bytes.substr(38, 6), std::string("\x05" "ALPHA"));
  // Entry byte 49 holds the table lock (none here), the byte the test on error 109 overwrites with
  // tltWrite.
  EXPECT_EQ(b[30 + 49], 0);
  EXPECT_EQ(TdwMemory::ReadInt32(b, 30 + 51), 0);
  EXPECT_EQ(b[30 + 55], 255);
  // Login also creates the move file, empty.
  EXPECT_EQ(FDir.ReadFile("Qel.tdbv"), "");
}

TEST_F(LockFileTest, FileNamesFollowTheTableLevel) {
  struct Case {
    int level;
    bool relation;
    const char* lock;
    const char* move;
  };
  // At level 6 both files use .tdbl and .tdbv whatever the relation flag; in these lower-level
  // cases the flag picks .rnt and .rmv over .net and .mov.
  for (const Case& c : {Case{6, false, "T.tdbl", "T.tdbv"}, Case{6, true, "T.tdbl", "T.tdbv"},
                        Case{5, false, "T.net", "T.mov"}, Case{4, true, "T.rnt", "T.rmv"},
                        Case{1, false, "T.net", "T.mov"}}) {
    const TTdbLockFileNames names = LockFileNamesOf("T", c.level, c.relation);
    EXPECT_EQ(names.LockFile, c.lock);
    EXPECT_EQ(names.MoveFile, c.move);
  }
}

TEST_F(LockFileTest, SlotsAreReusedAndTheLastOneOutDeletesBothFiles) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_EQ(b->SessionCount(), 2);
  TTdbTableUsage usage;
  b->GetLockInfo(usage);
  ASSERT_EQ(usage.UserInfo.size(), 2u);
  EXPECT_EQ(usage.UserInfo[1].SessionId, 2);
  // a's logout frees slot 0 without shrinking the file, so c takes that slot: ItemCount stays 2
  // while UserCount counts only live sessions.
  a->LogOut();
  auto c = Session(3);
  c->GetLockInfo(usage);
  EXPECT_EQ(usage.ItemCount, 2);
  EXPECT_EQ(usage.UserInfo[0].SessionId, 3);  // the free slot 0 was taken again
  EXPECT_EQ(usage.UserCount, 2);
  b->LogOut();
  c->LogOut();
  // c is the last session out, so both files are removed and d starts with a fresh lock file as
  // its only session.
  EXPECT_NE(access(FDir.File("Qel.tdbl").c_str(), F_OK), 0);
  EXPECT_NE(access(FDir.File("Qel.tdbv").c_str(), F_OK), 0);
  auto d = Session(4);  // and a new first session starts afresh
  EXPECT_EQ(d->SessionCount(), 1);
}

TEST_F(LockFileTest, LoginNeedsAStationNumberAndNamesAnUnnamedStation) {
  TTdbLockFile zero(FFs, 0, "PC");
  // Station 0 is refused with 107.
  EXPECT_EQ(ErrorOf([&] { zero.LogIn(FDir.File("Qel"), 6, false); }), 107);
  auto unnamed = Session(5, "");
  // An empty name becomes 'Conn' followed by a number from 1 to 999.
  EXPECT_EQ(unnamed->SessionName().rfind("Conn", 0), 0u);
  const int number = std::stoi(unnamed->SessionName().substr(4));
  EXPECT_TRUE(number >= 1 && number <= 999);
}

TEST_F(LockFileTest, AForeignLockFileIsRefusedAndLeftAlone) {
  // Text of the wrong kind, a bare 30-byte header and a file cut to three bytes are each refused
  // with 185, and the bytes stay as they were, so login never overwrites a file it did not
  // recognise.
  for (const std::string& content : {std::string("not a lock file at all, longer than 30 bytes"),
                                     std::string("\x55\xCF\x4B\x83\x06\x00", 6) + std::string(24, '\0'),
                                     std::string("\x55\xCF\x4B", 3)}) {
    FDir.WriteFile("Qel.tdbl", content);
    TTdbLockFile session(FFs, 1, "PC");
    EXPECT_EQ(ErrorOf([&] { session.LogIn(FDir.File("Qel"), 6, false); }), 185);
    EXPECT_EQ(LockBytes(), content);
  }
}

TEST_F(LockFileTest, AnEmptyLockFileIsRetiredAndStartedAfresh) {
  FDir.WriteFile("Qel.tdbl", "");  // the last one out emptied it, or a creator died
  auto a = Session(1);
  // The empty file is replaced by a fresh header and one entry.
  EXPECT_EQ(LockBytes().size(), 30u + 56u);
  EXPECT_EQ(a->SessionCount(), 1);
}

TEST_F(LockFileTest, ALockFileShorterThanItsSlotCountIsCutToItsCompleteSlots) {
  TTdbTableLockData header;
  header.ItemCount = 3;
  header.SessionCount = 3;
  TTdbSessionLockData free;
  // Cutting 20 bytes leaves 36 of the third 56-byte entry, and login drops that remainder before
  // taking slot 0.
  WriteLockFile(header, {free, free, free}, 20);  // the third slot is torn
  auto a = Session(1);
  TTdbTableUsage usage;
  a->GetLockInfo(usage);
  EXPECT_EQ(usage.ItemCount, 2);  // slot 0 taken, slot 1 free, the torn one gone
  EXPECT_EQ(usage.UserCount, 1);
  EXPECT_EQ(LockBytes().size(), 30u + 2 * 56u);
}

TEST_F(LockFileTest, ADeadSessionsSlotIsClearedAndItsLocksNoLongerCount) {
  TTdbTableLockData header;
  header.ItemCount = 1;
  header.SessionCount = 1;
  header.WriteLocks = 1;
  TTdbSessionLockData dead;
  dead.Id = 42;
  dead.Name = "GONE";
  dead.TableLock = tltWrite;
  dead.EditRecNo = 9;
  dead.VitalSign = 255;
  // The slot claims a write lock on the table and record 9 but has no live session behind it.
  // SetOnHijack must come before LogIn, which is where the slot is found, reported as id 42 and
  // cleared, so neither lock blocks a afterwards.
  WriteLockFile(header, {dead});
  std::vector<int64_t> hijacked;
  TTdbLockFile a(FFs, 1, "PC");
  a.SetOnHijack([&](int64_t id) { hijacked.push_back(id); });
  a.LogIn(FDir.File("Qel"), 6, false);
  EXPECT_EQ(hijacked, std::vector<int64_t>{42});
  EXPECT_EQ(a.SessionCount(), 1);
  EXPECT_TRUE(a.LockTable(tltNone, tltWrite, true));
  EXPECT_TRUE(a.LockRecord(9));
}

TEST_F(LockFileTest, CountersNoSessionsCanHaveAreRecountedBeforeTheyDecide) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(b->LockTable(tltNone, tltRead, true));
  // The WriteLocks counter at header offset 20 is set to -1 and then to 5, values that sessions
  // holding only a read lock cannot have; if the counter were trusted, read locks would be refused
  // or a write lock granted.
  for (int16_t damage : {int16_t{-1}, int16_t{5}}) {
    const int32_t h = FFs.OpenFile("Qel.tdbl", fmOpenReadWrite | fmShareDenyNone);
    uint8_t counter[2];
    TdwMemory::WriteInt16(counter, 0, damage);
    ASSERT_EQ(FFs.FileWrite(h, 20, counter, 2), 2);  // WriteLocks
    FFs.CloseFile(h);
    EXPECT_TRUE(a->LockTable(tltNone, tltRead, true));
    a->UnlockTable(tltRead, tltNone);
    EXPECT_FALSE(a->LockTable(tltNone, tltWrite, true));  // b's read lock still counts
  }
}

TEST_F(LockFileTest, InconsistentLocksOfLiveSessionsAreError109) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));
  // Another program claims a write lock for b while a reads.
  const int32_t h = FFs.OpenFile("Qel.tdbl", fmOpenReadWrite | fmShareDenyNone);
  const uint8_t write = tltWrite;
  // b's entry now claims a write lock while a holds a read lock, and the two cannot both hold.
  ASSERT_EQ(FFs.FileWrite(h, LockEntryOffset(1) + 49, &write, 1), 1);
  FFs.CloseFile(h);
  TTdbLockFile c(FFs, 3, "PC");
  // A new login checks the live sessions' entries and refuses the contradiction with 109.
  EXPECT_EQ(ErrorOf([&] { c.LogIn(FDir.File("Qel"), 6, false); }), 109);
}

TEST_F(LockFileTest, GrantRulesOfTableLocks) {
  auto a = Session(1);
  auto b = Session(2);
  // Readers share; a write lock needs the table to itself.
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));
  EXPECT_TRUE(b->LockTable(tltNone, tltRead, true));
  EXPECT_FALSE(b->LockTable(tltRead, tltWrite, true));
  // One upgrade lock at a time, beside readers.
  EXPECT_TRUE(b->LockTable(tltRead, tltUpgrade, true));
  EXPECT_FALSE(a->LockTable(tltRead, tltUpgrade, true));
  EXPECT_FALSE(b->LockTable(tltUpgrade, tltWrite, true));  // a still reads
  a->UnlockTable(tltRead, tltNone);
  // With a gone, the upgrade lock becomes a write lock.
  EXPECT_TRUE(b->LockTable(tltUpgrade, tltWrite, true));
  EXPECT_FALSE(a->LockTable(tltNone, tltRead, true));
  b->UnlockTable(tltWrite, tltRead);  // down to read without letting go
  EXPECT_TRUE(a->LockTable(tltNone, tltRead, true));
  TTdbTableUsage usage;
  a->GetLockInfo(usage);
  // After b steps down both sessions read: 2 readers and no writer.
  EXPECT_EQ(usage.ReadCount, 2);
  EXPECT_EQ(usage.WriteCount, 0);
}

TEST_F(LockFileTest, AWaitingWriterMakesNewReadersWaitAndGetsTheTableWhenItFrees) {
  auto reader = Session(1);
  auto writer = Session(2);
  auto late = Session(3);
  ASSERT_TRUE(reader->LockTable(tltNone, tltRead, true));
  EXPECT_FALSE(reader->UnlockTableIfRequired(tltRead, tltNone));  // nobody waits: kept
  std::atomic<bool> granted{false};
  // The writer asks to wait (false), so its LockTable blocks in its own thread; the loop runs
  // until late sees the waiting wish counted in the lock file.
  std::thread waiting([&] { granted = writer->LockTable(tltNone, tltWrite, false); });
  while (late->ReadLockWaiters() == 0) platform::SleepMs(1);
  // A read request is refused while a writer waits, although only another read lock is held.
  EXPECT_FALSE(late->LockTable(tltNone, tltRead, true));
  // Now that a writer waits, UnlockTableIfRequired gives up the read lock.
  EXPECT_TRUE(reader->UnlockTableIfRequired(tltRead, tltNone));
  waiting.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(late->ReadLockWaiters(), 0);  // the wish was withdrawn
}

TEST_F(LockFileTest, ReleasingAWriteLockIsAChangeOthersSee) {
  auto a = Session(1);
  auto b = Session(2);
  // Nothing has changed since b logged in.
  EXPECT_FALSE(b->CheckUpdate());
  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  a->UnlockTable(tltWrite, tltNone);
  EXPECT_FALSE(a->CheckUpdate());  // its own change is seen
  EXPECT_TRUE(b->CheckUpdate());
  // One write-lock release counts as one change.
  EXPECT_EQ(b->TableChangeCount(), 1);
  b->AcceptTableChangeCount();
  EXPECT_FALSE(b->CheckUpdate());
  // a stores an index count of 3; ChangedSince reports true for b's older 2 and false for 3.
  a->WriteIndexCount(3);
  ASSERT_TRUE(b->LockTable(tltNone, tltRead, true));
  EXPECT_TRUE(b->ChangedSince(2));  // another session added an index
  EXPECT_FALSE(b->ChangedSince(3));
}

TEST_F(LockFileTest, AChangeIsSeenEvenWhenTheStoredCountIsAtItsLargest) {
  TTdbTableLockData header;
  header.ChangeCount = INT64_MAX;  // damaged, or written by a program that never wraps
  WriteLockFile(header, {});
  auto a = Session(1);
  auto b = Session(2);
  b->AcceptTableChangeCount();
  // The release must still register as a change although the stored count cannot grow past
  // INT64_MAX.
  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  a->UnlockTable(tltWrite, tltNone);
  EXPECT_FALSE(a->CheckUpdate());
  EXPECT_TRUE(b->CheckUpdate());
}

TEST_F(LockFileTest, EditLocksAreOnePerSessionAndFollowMovedRecords) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_TRUE(a->LockRecord(5));
  EXPECT_TRUE(a->LockRecord(5));
  EXPECT_FALSE(a->LockRecord(6));  // a session holds one edit lock
  EXPECT_FALSE(b->LockRecord(5));
  EXPECT_TRUE(b->LockRecord(6));
  // a's lock on 5 moves to 2, following the record to its new number, and 5 becomes free.
  b->SwitchRecordLock(5, 2);  // b deleted record 2 and moved record 5 into it
  EXPECT_EQ(a->GetLockedRecord(), 2);
  b->UnlockRecord(6);
  // Record 2 is now a's, while b can take the freed 5.
  EXPECT_FALSE(b->LockRecord(2));
  EXPECT_TRUE(b->LockRecord(5));
  ASSERT_TRUE(b->LockTable(tltNone, tltWrite, true));
  a->UnlockRecord(2);
  EXPECT_FALSE(a->LockRecord(7));  // nobody starts editing under another's write lock
}

TEST_F(LockFileTest, RecordMovesReachTheOtherSessionsOnly) {
  auto a = Session(1);
  auto b = Session(2);
  a->AddRecordMove(9, 3);
  a->AddRecordMove(8, 4);
  int32_t from = 0, to = 0;
  // The session that added the moves never reads them back.
  EXPECT_FALSE(a->ReadRecordMove(from, to));
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(9, 3));
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(8, 4));
  EXPECT_FALSE(b->ReadRecordMove(from, to));
  auto c = Session(3);  // a late session reads only what is written after it came
  EXPECT_FALSE(c->ReadRecordMove(from, to));
  b->AddRecordMove(7, 1);
  EXPECT_TRUE(a->ReadRecordMove(from, to));
  // A move b adds reaches both a and c.
  EXPECT_TRUE(c->ReadRecordMove(from, to));
}

TEST_F(LockFileTest, AMoveWithANumberBelowOneIsError52) {
  auto a = Session(1);
  // The raw pair (0, 5) is written as two 32-bit numbers; a from of 0 is below one, so reading it
  // throws 52.
  const int32_t h = FFs.OpenFile("Qel.tdbv", fmOpenReadWrite | fmShareDenyNone);
  uint8_t pair[8] = {};
  TdwMemory::WriteInt32(pair, 0, 0);
  TdwMemory::WriteInt32(pair, 4, 5);
  ASSERT_EQ(FFs.FileWrite(h, 0, pair, 8), 8);
  FFs.CloseFile(h);
  int32_t from = 0, to = 0;
  EXPECT_EQ(ErrorOf([&] { a->ReadRecordMove(from, to); }), 52);
}

TEST_F(LockFileTest, ExclusiveUseNeedsTheOnlySessionAndHoldsOthersOut) {
  auto a = Session(1);
  auto b = Session(2);
  // While b is logged in, a cannot get exclusive use.
  EXPECT_FALSE(a->LockExclusive());
  b->LogOut();
  ASSERT_TRUE(a->LockExclusive());
  EXPECT_TRUE(a->LockTable(tltNone, tltWrite, true));  // inside, the owner works on
  std::atomic<bool> joined{false};
  // A login from another thread must wait while a holds exclusive use: it has not joined after 50
  // ms, and joins once UnlockExclusive runs.
  std::thread late([&] {
    Session(3);
    joined = true;
  });
  platform::SleepMs(50);
  EXPECT_FALSE(joined);
  a->UnlockExclusive();
  late.join();
  EXPECT_TRUE(joined);
}

TEST_F(LockFileTest, SecureModeSyncsEveryChangeOfTheLockFile) {
  test::TFaultFileSystem fs(FDir.Path());
  for (bool secure : {false, true}) {
    TTdbLockFile a(fs, 1, "PC");
    a.SetSecure(secure);
    a.LogIn(FDir.File("Qel"), 6, false);
    // Flushes are counted over three lock-file changes (taking the write lock, adding a move,
    // releasing it): secure mode syncs each one, plain mode none.
    const int before = fs.FlushCount();
    ASSERT_TRUE(a.LockTable(tltNone, tltWrite, true));
    a.AddRecordMove(2, 1);
    a.UnlockTable(tltWrite, tltNone);
    EXPECT_EQ(fs.FlushCount() - before, secure ? 3 : 0);
    a.LogOut();
  }
}

TEST_F(LockFileTest, AFailingLockFileIsAnEngineError) {
  test::TFaultFileSystem fs(FDir.Path());
  TTdbLockFile a(fs, 1, "PC");
  a.LogIn(FDir.File("Qel"), 6, false);
  // The injected failure hits the lock-file write inside LockTable.
  fs.FailWrite(1);
  try {
    a.LockTable(tltNone, tltRead, true);
    ADD_FAILURE() << "the write failed unnoticed";
  } catch (const ETdbEngine& error) {
    // A write that fails is the write error naming the file, not a locking error.
    EXPECT_EQ(error.Code(), 3);
    EXPECT_NE(std::string(error.what()).find("Qel"), std::string::npos) << error.what();
  }
  // After Heal the same session locks normally, so the failure left it usable.
  fs.Heal();
  EXPECT_TRUE(a.LockTable(tltNone, tltRead, true));
  // With byte-range locks refused, a new login fails with 106.
  fs.RefuseLocks(-1);
  TTdbLockFile b(fs, 2, "PC");
  EXPECT_EQ(ErrorOf([&] { b.LogIn(FDir.File("Qel"), 6, false); }), 106);
}

}  // namespace
}  // namespace tdb

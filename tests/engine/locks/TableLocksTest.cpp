// Local lock counts of a base table over its lock file: the first lock takes the file-level
// lock, releases are delayed, refreshes run when others changed the table.
#include <gtest/gtest.h>

#include <list>
#include <thread>

#include "ErrorOf.h"
#include "PlatformTime.h"
#include "TdbTableLocks.h"
#include "TdbUnlockThread.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

// A base table as the locks see it: it records what they ask of it.
class TRecordingSite : public ITdbTableLockSite {
 public:
  bool FlushBeforeUnlock() override {
    ++Flushes;
    return !Unwritable;
  }
  void RaisePendingWriteError() override {
    if (Unwritable) throw ETdbEngine(3, {"Qel.tdbt"});
  }
  void UpdateTable() override { ++Updates; }
  int GetIndexCount() override { return IndexCount; }
  std::string GetLockName() override { return "Qel"; }

  bool Unwritable = false;  // the files cannot be written: flushes fail, the error stays
  int Flushes = 0;
  int Updates = 0;
  int IndexCount = 0;
};

class TableLocksTest : public ::testing::Test {
 protected:
  TableLocksTest() { FFs.SetBaseDirectory(FDir.Path()); }

  TTdbTableLocks& Table(int32_t station) {
    auto lockFile = std::make_unique<TTdbLockFile>(FFs, station, "PC");
    lockFile->LogIn(FDir.File("Qel"), 6, false);
    FSites.emplace_back();
    FTables.emplace_back(FSites.back(), std::move(lockFile));
    return FTables.back();
  }
  TRecordingSite& SiteOf(const TTdbTableLocks& table) {
    auto site = FSites.begin();
    for (auto it = FTables.begin(); &*it != &table; ++it) ++site;
    return *site;
  }
  // What the unlock thread does once the last release is old enough.
  static void UnlockLater(TTdbTableLocks& table) {
    ASSERT_TRUE(table.CheckUnlock(platform::TickCount() + 1000));
  }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
  std::list<TRecordingSite> FSites;
  std::list<TTdbTableLocks> FTables;
};

TEST_F(TableLocksTest, TheFileLevelLockIsTakenOnceAndGivenBackLater) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  a.BeginRead(true);
  a.BeginRead(true);
  EXPECT_EQ(a.UnlockAction(), tltRead);
  a.EndRead();
  a.EndRead();
  EXPECT_EQ(a.CountReadLocks(), 0);
  a.CheckUnlock(platform::TickCount() - 1);  // too young, and nobody waits
  EXPECT_EQ(a.UnlockAction(), tltRead);
  EXPECT_EQ(ErrorOf([&] { b.BeginWrite(false); }), 104);  // the read lock is still held
  UnlockLater(a);
  EXPECT_EQ(a.UnlockAction(), tltNone);
  b.BeginWrite(false);
  b.EndWrite();
}

TEST_F(TableLocksTest, AWriteLockIsFlushedBeforeItGoesAndTheOtherSessionRefreshes) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  b.BeginRead(true);  // the first lock after login takes in the table as it is
  b.EndRead();
  UnlockLater(b);
  const int updatesBefore = SiteOf(b).Updates;
  a.BeginUpgrade(true);
  a.BeginWrite(true);
  a.EndWrite();
  a.EndUpgrade();
  EXPECT_EQ(SiteOf(a).Flushes, 0);
  UnlockLater(a);
  EXPECT_EQ(SiteOf(a).Flushes, 1);
  EXPECT_TRUE(b.CheckUpdate());
  b.BeginRead(true);
  EXPECT_EQ(SiteOf(b).Updates, updatesBefore + 1);
  EXPECT_FALSE(b.CheckUpdate());
  b.EndRead();
}

// Changes that did not reach the files keep the write lock, however often the unlock thread
// tries, so no other session reads the table without them; the next write lock request answers
// the write error, and only the close lets the lock go.
TEST_F(TableLocksTest, AWriteLockWhoseFlushFailsIsKeptAndTheNextWriteReportsIt) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  a.BeginWrite(true);
  a.EndWrite();
  SiteOf(a).Unwritable = true;
  UnlockLater(a);
  UnlockLater(a);
  EXPECT_EQ(SiteOf(a).Flushes, 2);
  EXPECT_EQ(a.UnlockAction(), tltWrite);
  EXPECT_EQ(ErrorOf([&] { b.BeginRead(false); }), 104);
  EXPECT_EQ(ErrorOf([&] { a.BeginWrite(true); }), 3);
  EXPECT_EQ(a.CountWriteLocks(), 0);
  a.Close();
  b.BeginRead(false);
  b.EndRead();
}

TEST_F(TableLocksTest, AYoungPendingLockGoesAtOnceWhenAnotherSessionWaits) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  a.BeginWrite(true);
  a.EndWrite();
  std::thread waiting([&] {
    b.BeginWrite(true);
    b.EndWrite();
  });
  while (a.LockFile()->ReadLockWaiters() == 0) platform::SleepMs(1);
  ASSERT_TRUE(a.CheckUnlock(platform::TickCount() - 1));
  EXPECT_EQ(a.UnlockAction(), tltNone);
  EXPECT_EQ(SiteOf(a).Flushes, 1);
  waiting.join();
}

TEST_F(TableLocksTest, ReadsDoNotTurnIntoWrites) {
  TTdbTableLocks& a = Table(1);
  a.BeginRead(true);
  EXPECT_EQ(ErrorOf([&] { a.BeginUpgrade(true); }), 104);
  EXPECT_EQ(ErrorOf([&] { a.BeginWrite(true); }), 104);
  a.EndRead();
  EXPECT_EQ(ErrorOf([&] { a.BeginUpgrade(false); }), 104);  // upgrades always wait
  // A read lock left pending is converted in place.
  a.BeginWrite(false);
  EXPECT_EQ(a.UnlockAction(), tltWrite);
  a.BeginRead(true);  // reading under one's own write lock
  a.EndRead();
  a.EndWrite();
  EXPECT_EQ(a.CountWriteLocks(), 0);
}

TEST_F(TableLocksTest, AnotherSessionsWriteLockRefusesReadsThatDoNotWait) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  a.BeginWrite(true);
  EXPECT_EQ(ErrorOf([&] { b.BeginRead(false); }), 104);
  EXPECT_EQ(b.CountReadLocks(), 0);
  EXPECT_EQ(ErrorOf([&] { b.BeginExclusive(); }), 103);
  a.EndWrite();
  UnlockLater(a);
  b.BeginRead(false);
  b.EndRead();
}

TEST_F(TableLocksTest, ExclusiveUseGivesBackThePendingLock) {
  TTdbTableLocks& a = Table(1);
  a.BeginWrite(true);
  a.EndWrite();
  a.BeginExclusive();
  EXPECT_EQ(a.UnlockAction(), tltNone);
  EXPECT_EQ(SiteOf(a).Flushes, 1);
  a.BeginRead(true);
  a.EndRead();
  a.EndExclusive();
  TTdbTableLocks& b = Table(2);  // can join again
  EXPECT_EQ(b.NetUsers(), 2);
}

TEST_F(TableLocksTest, OneEditLockPerTableAndNoneOnAnotherSessionsRecord) {
  TTdbTableLocks& a = Table(1);
  TTdbTableLocks& b = Table(2);
  a.CheckEdit(5);
  a.CheckEdit(5);  // a second accessor of the same table on the same record
  EXPECT_EQ(ErrorOf([&] { a.CheckEdit(6); }), 105);
  EXPECT_EQ(ErrorOf([&] { b.CheckEdit(5); }), 105);
  a.EndEdit(5);
  EXPECT_EQ(ErrorOf([&] { b.CheckEdit(5); }), 105);
  a.EndEdit(5);
  b.CheckEdit(5);
  b.SwitchEdit(5, 1);  // b's record moved
  EXPECT_EQ(ErrorOf([&] { a.CheckEdit(1); }), 105);
  a.SetUseEditLocks(false);
  a.CheckEdit(1);  // edit locks off: only counted
  a.EndEdit(1);
  b.EndEdit(1);
}

TEST_F(TableLocksTest, ATransactionKeepsItsLastWriteLockUntilItEnds) {
  TTdbTableLocks& a = Table(1);
  a.SetTransactionHold(false, true);
  a.BeginWrite(true);
  a.EndWrite();
  EXPECT_FALSE(a.CheckUnlock(platform::TickCount() + 1000));
  EXPECT_EQ(a.UnlockAction(), tltWrite);
  a.EndTransactionHold();
  UnlockLater(a);
  EXPECT_EQ(a.UnlockAction(), tltNone);
}

TEST_F(TableLocksTest, WithoutALockFileOnlyCounts) {
  TRecordingSite site;
  TTdbTableLocks alone(site, nullptr);
  alone.BeginWrite(false);
  alone.BeginExclusive();
  alone.CheckEdit(3);
  EXPECT_EQ(ErrorOf([&] { alone.CheckEdit(4); }), 105);
  alone.EndEdit(3);
  alone.EndExclusive();
  alone.EndWrite();
  EXPECT_FALSE(alone.CheckUnlock(platform::TickCount() + 1000));
  TTdbTableUsage usage;
  alone.GetUsage(usage);
  EXPECT_EQ(usage.UserCount, 1);
  EXPECT_EQ(usage.ReadCount + usage.WriteCount + usage.ItemCount, 0);
  EXPECT_EQ(site.Flushes, 0);
}

TEST_F(TableLocksTest, TheUnlockThreadGivesBackUnusedLocksButNeverWaitsForABusyTable) {
  TTdbTableLocks& a = Table(1);
  TdwCriticalSection listSync;
  TTdbUnlockThread thread(listSync, [&](const std::function<void(TTdbTableLocks&)>& visit) {
    visit(a);
  });
  auto waitFor = [&](TTdbTableLockType lock) {
    for (int i = 0; i < 5000 && a.UnlockAction() != lock; ++i) platform::SleepMs(1);
    return a.UnlockAction() == lock;
  };
  {
    std::lock_guard<TdwCriticalSection> busy(a.LockingMutex());  // the owner works on
    a.BeginRead(true);
    a.EndRead();
    platform::SleepMs(60);
    EXPECT_EQ(a.UnlockAction(), tltRead);
  }
  EXPECT_TRUE(waitFor(tltNone));
  a.BeginWrite(true);
  a.EndWrite();
  EXPECT_TRUE(waitFor(tltNone));
  EXPECT_EQ(SiteOf(a).Flushes, 1);
}

}  // namespace
}  // namespace tdb

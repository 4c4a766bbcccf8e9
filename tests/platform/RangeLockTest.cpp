/*
 * Checks LockRange, UnlockRange and IsRangeHeldElsewhere on a scratch file. Locks through two
 * descriptors of one process conflict like locks of separate owners; read locks share and write
 * locks exclude. A lock lasts until its own descriptor closes or its process ends, and a write
 * lock needs a writable descriptor.
 */
#include "RangeLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tdb::platform {
namespace {

class RangeLockTest : public ::testing::Test {
 protected:
  int Open(int flags = O_RDWR) {
    const int fd = open(FPath.c_str(), flags);
    EXPECT_GE(fd, 0);
    return fd;
  }
  // FDir is declared before FPath, so the directory exists when FPath's initializer writes the
  // file.
  tdb::test::TTempDir FDir;
  std::string FPath = FDir.WriteFile("locked.dat", "0123456789");
};

// Two descriptors of one process conflict as if they were separate owners, yet
// IsRangeHeldElsewhere ignores the asking descriptor's own locks.
TEST_F(RangeLockTest, DescriptionsOfOneProcessConflict) {
  const int a = Open();
  const int b = Open();
  EXPECT_EQ(LockRange(a, 0, 4, true), TRangeLockResult::rlLocked);
  EXPECT_EQ(LockRange(b, 2, 4, true), TRangeLockResult::rlBusy);
  EXPECT_EQ(LockRange(b, 2, 4, false), TRangeLockResult::rlBusy);
  EXPECT_EQ(LockRange(b, 4, 4, true), TRangeLockResult::rlLocked) << "adjacent ranges are free";
  EXPECT_TRUE(IsRangeHeldElsewhere(b, 0, 1, false));
  EXPECT_FALSE(IsRangeHeldElsewhere(a, 0, 1, true)) << "own locks do not count";
  ASSERT_TRUE(UnlockRange(a, 0, 4));
  EXPECT_EQ(LockRange(b, 0, 4, true), TRangeLockResult::rlLocked);
  close(a);
  close(b);
}

TEST_F(RangeLockTest, ReadLocksShareWriteLocksExclude) {
  const int a = Open();
  const int b = Open();
  EXPECT_EQ(LockRange(a, 0, 1, false), TRangeLockResult::rlLocked);
  EXPECT_EQ(LockRange(b, 0, 1, false), TRangeLockResult::rlLocked);
  EXPECT_EQ(LockRange(b, 0, 1, true), TRangeLockResult::rlBusy) << "no upgrade past a reader";
  close(a);
  // Closing a released its read lock, so b may now take the write lock.
  EXPECT_EQ(LockRange(b, 0, 1, true), TRangeLockResult::rlLocked);
  close(b);
}

TEST_F(RangeLockTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  const int holder = Open();
  ASSERT_EQ(LockRange(holder, 0, 1, true), TRangeLockResult::rlLocked);
  close(Open());  // with classic record locks this close would drop the lock
  EXPECT_EQ(tdb::test::RunInChild([this] {
              const int fd = open(FPath.c_str(), O_RDWR);
              return LockRange(fd, 0, 1, true) == TRangeLockResult::rlBusy ? 0 : 1;
            }),
            0);
  close(holder);
}

TEST_F(RangeLockTest, LocksHoldAgainstOtherProcessesUntilClosed) {
  // TChildHolding keeps the child and its descriptor alive until Finish, so bytes 100 to 109 stay
  // locked meanwhile; 110 lies just past that range.
  tdb::test::TChildHolding child([this] {
    const int fd = open(FPath.c_str(), O_RDWR);  // stays open until the child ends
    return LockRange(fd, 100, 10, true) == TRangeLockResult::rlLocked ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  const int fd = Open();
  EXPECT_EQ(LockRange(fd, 105, 1, true), TRangeLockResult::rlBusy);
  EXPECT_TRUE(IsRangeHeldElsewhere(fd, 100, 1, false));
  EXPECT_EQ(LockRange(fd, 110, 1, true), TRangeLockResult::rlLocked);
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_EQ(LockRange(fd, 105, 1, true), TRangeLockResult::rlLocked) << "released by the exit";
  close(fd);
}

TEST_F(RangeLockTest, WriteLockNeedsAWritableDescriptor) {
  const int readOnly = Open(O_RDONLY);
  EXPECT_EQ(LockRange(readOnly, 0, 1, true), TRangeLockResult::rlFailed);
  // The failed write lock leaves errno at EBADF, while a read lock still works on the read-only
  // descriptor.
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(LockRange(readOnly, 0, 1, false), TRangeLockResult::rlLocked);
  close(readOnly);
}

}  // namespace
}  // namespace tdb::platform

// Sharing modes within one process and between processes (fork).
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

class SharingTest : public ::testing::Test {
 protected:
  // Every open through FFs resolves plain names such as 't.dat' inside the fixture's directory.
  SharingTest() { FFs.SetBaseDirectory(FDir.Path()); }

  // In a child process: 0 when the open succeeded, 1 when it failed with a sharing violation.
  int OpenInChild(uint32_t mode) {
    // The child builds its own TdwOSFileSystem, because the check is about another process; 2
    // marks any other failure, so a wrong error kind cannot pass as a sharing violation.
    return test::RunInChild([this, mode] {
      TdwOSFileSystem fs;
      fs.SetBaseDirectory(FDir.Path());
      const int32_t h = fs.OpenFile("t.dat", mode);
      if (h >= 0) return 0;
      return fs.GetLastError() == kErrorSharingViolation ? 1 : 2;
    });
  }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
  // Declared after FDir, so the directory exists when this is initialised; each test starts with
  // 't.dat' holding 'shared data'.
  std::string FPath = FDir.WriteFile("t.dat", "shared data");
};

TEST_F(SharingTest, OpensWithinTheProcessFollowTheSharingRules) {
  struct Case {
    uint32_t first;
    uint32_t second;
    bool allowed;
  };
  // Each row opens the file twice through the same FFs: the first open must succeed, and allowed
  // says whether the second is granted.
  const Case cases[] = {
      {0x40, 0x40, true},  {0x42, 0x42, true},  {0x40, 0x42, true},
      {0x10, 0x40, false}, {0x40, 0x10, false}, {0x12, 0x12, false},
      {0x10, 0x10, false}, {0x00, 0x40, false},  // compatibility mode shares nothing
      {0x20, 0x40, true},  {0x20, 0x42, false},  // deny write: readers welcome
      {0x42, 0x20, false}, {0x40, 0x20, true},   {0x20, 0x20, true},
      {0x30, 0x41, true},  {0x30, 0x40, false},  // deny read: writers welcome
  };
  for (const Case& c : cases) {
    const int32_t first = FFs.OpenFile("t.dat", c.first);
    ASSERT_GE(first, 0);
    const int32_t second = FFs.OpenFile("t.dat", c.second);
    EXPECT_EQ(second >= 0, c.allowed) << std::hex << c.first << " then " << c.second;
    if (second < 0) {
      EXPECT_EQ(FFs.GetLastError(), kErrorSharingViolation);
    }
    // Both handles are closed before the next row, so no row's opens influence the next pair.
    FFs.CloseFile(second);
    FFs.CloseFile(first);
  }
}

TEST_F(SharingTest, CreatingAFileInUseFailsAndKeepsIt) {
  const int32_t h = FFs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
  // Creating a file another handle of this process holds fails with a sharing violation; the
  // content check shows the file was not truncated on the way.
  EXPECT_EQ(FFs.CreateFile("t.dat"), -1);
  EXPECT_EQ(FFs.GetLastError(), kErrorSharingViolation);
  EXPECT_EQ(FDir.ReadFile("t.dat"), "shared data");
  FFs.CloseFile(h);
}

TEST_F(SharingTest, PhysicallyExclusiveOpensExclusively) {
  // With physical exclusivity on, even a deny-none open holds the file alone: a second file system
  // object here and a child process are both refused until the handle closes.
  FFs.SetPhysicallyExclusive(true);
  const int32_t h = FFs.OpenFile("t.dat", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(h, 0);
  TdwOSFileSystem plain;
  plain.SetBaseDirectory(FDir.Path());
  EXPECT_EQ(plain.OpenFile("t.dat", fmOpenRead | fmShareDenyNone), -1);
  EXPECT_EQ(OpenInChild(fmOpenRead | fmShareDenyNone), 1);
  FFs.CloseFile(h);
  EXPECT_EQ(OpenInChild(fmOpenRead | fmShareDenyNone), 0);
}

TEST_F(SharingTest, ExclusiveOpensHoldAgainstOtherProcesses) {
  struct Case {
    uint32_t held;
    uint32_t asked;
    int expected;  // 0 opened, 1 sharing violation
  };
  // The first two rows use modes that, as the in-process table shows, share with themselves; the
  // others pair modes that conflict there, and must conflict across processes too.
  const Case cases[] = {
      {0x40, 0x40, 0}, {0x42, 0x42, 0}, {0x40, 0x10, 1},
      {0x42, 0x12, 1}, {0x10, 0x40, 1}, {0x12, 0x42, 1},
  };
  for (const Case& c : cases) {
    const int32_t h = FFs.OpenFile("t.dat", c.held);
    ASSERT_GE(h, 0);
    EXPECT_EQ(OpenInChild(c.asked), c.expected) << std::hex << c.held << " / " << c.asked;
    FFs.CloseFile(h);
  }
}

// Of two handles in this process only one denies writing, yet that one alone keeps other processes
// out; closing it lets a deny-none child in while the other handle stays open.
TEST_F(SharingTest, TheLastExclusiveCloseSharesAgain) {
  const int32_t shared = FFs.OpenFile("t.dat", fmOpenRead | fmShareDenyWrite);
  const int32_t second = FFs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GE(second, 0);
  EXPECT_EQ(OpenInChild(fmOpenRead | fmShareDenyNone), 1) << "deny-write counts as exclusive";
  FFs.CloseFile(shared);
  EXPECT_EQ(OpenInChild(fmOpenRead | fmShareDenyNone), 0);
  // The remaining handle still blocks a child that asks for exclusive use.
  EXPECT_EQ(OpenInChild(fmOpenRead | fmShareExclusive), 1);
  FFs.CloseFile(second);
}

TEST_F(SharingTest, AnotherProcessSeesAFileInUse) {
  test::TChildHolding child([this] {
    static TdwOSFileSystem fs;  // kept open until the child ends
    fs.SetBaseDirectory(FDir.Path());
    return fs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone) >= 0 ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  // While the child holds the file, deleting it and opening it exclusively both fail, yet a
  // deny-none open succeeds, so the check depends on the requested mode and not only on the file
  // being in use.
  EXPECT_FALSE(FFs.DeleteFile("t.dat"));
  EXPECT_EQ(FFs.GetLastError(), kErrorSharingViolation);
  EXPECT_EQ(FFs.OpenFile("t.dat", fmOpenReadWrite | fmShareExclusive), -1);
  const int32_t shared = FFs.OpenFile("t.dat", fmOpenReadWrite | fmShareDenyNone);
  EXPECT_GE(shared, 0);
  FFs.CloseFile(shared);
  child.Finish();
  // Once the child has finished nothing holds the file, and deleting it succeeds.
  EXPECT_TRUE(FFs.DeleteFile("t.dat"));
}

TEST_F(SharingTest, ByteRangeLocksHoldAgainstOtherProcesses) {
  test::TChildHolding child([this] {
    static TdwOSFileSystem fs;
    fs.SetBaseDirectory(FDir.Path());
    const int32_t h = fs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
    return fs.LockFile(h, 0, 4, false) == 1 ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  const int32_t h = FFs.OpenFile("t.dat", fmOpenReadWrite | fmShareDenyNone);
  // The child holds bytes 0..3; the range 3..6 overlaps it at byte 3 and is refused with a lock
  // violation, while 4..8 starts just past it and is granted.
  EXPECT_EQ(FFs.LockFile(h, 3, 4, true), 0);
  EXPECT_EQ(FFs.GetLastError(), kErrorLockViolation);
  EXPECT_EQ(FFs.LockFile(h, 4, 5, true), 1);
  child.Finish();
  // The child's lock went with it, so 0..3 can now be taken exclusively beside the 4..8 lock this
  // handle still holds.
  EXPECT_EQ(FFs.LockFile(h, 0, 4, true), 1);
  FFs.CloseFile(h);
}

}  // namespace
}  // namespace tdb

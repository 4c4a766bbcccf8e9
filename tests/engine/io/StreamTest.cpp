/*
 * Exercises the two stream layers over a file system: TdwFileSystemStream raises exceptions on
 * failure, while TdwFileSystemTdbStream reports failures as negative codes and an Error() value.
 * After a failed read or a disk-full write the Tdb stream closes its handle, and its next call
 * reopens the file; a lock violation leaves the handle open. Each test runs on a TFaultFileSystem
 * rooted in a TTempDir. Its FailWrite, FailRead, SetDiskBudget and RefuseLocks inject failures,
 * and Heal clears them. The tests pin the error texts, the codes and whether the handle survives
 * each failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FaultFileSystem.h"
#include "TempDir.h"
#include "dwFileErrors.h"
#include "dwFileSystemStream.h"
#include "dwFileSystemTdbStream.h"

namespace tdb {
namespace {

// Adds 1 to every byte; enough to see where encryption was applied.
class TAddOneEncryption : public TTdbEncryption {
 public:
  // The transform works in place on the buffer it is given, so a changed caller buffer would show
  // the stream encrypted the caller's bytes and not a copy.
  void EncryptBlock(uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) ++data[i];
  }
  void DecryptBlock(uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) --data[i];
  }
};

class StreamTest : public ::testing::Test {
 protected:
  test::TTempDir FDir;
  test::TFaultFileSystem FFs{FDir.Path()};
};

TEST_F(StreamTest, FileSystemStreamReadsWritesAndSeeks) {
  TdwFileSystemStream stream("lock.tdbl", fmCreate, FFs);
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Position(), 6);
  // Seek returns the new absolute position: after 6 bytes, -2 from the end gives 4.
  EXPECT_EQ(stream.Seek(-2, soEnd), 4);
  char buffer[4] = {};
  // Read returns the count it got, 2 of the 4 asked, without raising; ReadBuffer below raises
  // EReadError when it is short.
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // The read left the position at 6, so -5 gives 1, and 'bc' follows.
  EXPECT_EQ(stream.Seek(-5, soCurrent), 1);
  stream.ReadBuffer(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
  EXPECT_EQ(stream.Seek(0, soBeginning), 0);
  // With a write failure injected, WriteBuffer raises EWriteError rather than returning a short
  // count.
  FFs.FailWrite(1);
  EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
}

TEST_F(StreamTest, FileSystemStreamCreationFailures) {
  try {
    TdwFileSystemStream stream("missing.tdbl", fmOpenReadWrite | fmShareDenyNone, FFs);
    FAIL() << "opened a missing file";
  } catch (const EdwFileNotFoundError& e) {
    // The missing file raises the not-found subclass, with a message built from the full path and
    // the system's error text.
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + FDir.File("missing.tdbl") +
                                         "\". No such file or directory");
  }
  TdwFileSystemStream holder("held.tdbl", fmCreate, FFs);  // created files are not shared
  try {
    TdwFileSystemStream stream("held.tdbl", fmOpenReadWrite | fmShareDenyNone, FFs);
    FAIL() << "opened a file held exclusively";
  } catch (const EdwFileNotFoundError&) {
    FAIL() << "wrong class";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \""), std::string::npos);
  }
  try {
    TdwFileSystemStream stream("nodir/x.tdbl", fmCreate, FFs);
    FAIL() << "created a file in a missing directory";
  } catch (const EdwFileAlreadyExistsError&) {
    FAIL() << "wrong class";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + FDir.File("nodir/x.tdbl") +
                                         "\". No such file or directory");
  }
}

TEST_F(StreamTest, FileSystemStreamLocks) {
  FDir.WriteFile("l.tdbl", "");
  TdwFileSystemStream a("l.tdbl", fmOpenReadWrite | fmShareDenyNone, FFs);
  TdwFileSystemStream b("l.tdbl", fmOpenRead | fmShareDenyNone, FFs);
  EXPECT_FALSE(a.IsRangeLocked(0, 4));
  EXPECT_TRUE(a.LockRange(0, 4, true));
  EXPECT_TRUE(a.IsRangeLocked(0, 4)) << "a range this very handle holds counts as locked";
  EXPECT_TRUE(a.IsRangeLocked(2, 1));
  // b's probe of 3..4 overlaps a's lock at byte 3 and sees it locked.
  EXPECT_TRUE(b.IsRangeLocked(3, 2));
  EXPECT_FALSE(b.LockRange(3, 1, false)) << "the OS file system answers only 0 or 1";
  EXPECT_TRUE(a.IsRangeLocked(0, 4)) << "probing did not release the lock";
  a.UnlockRange(0, 4, true);
  EXPECT_FALSE(b.IsRangeLocked(0, 4));

  // With locks refused, code -1 surfaces as EStreamError whose text names the stream as it was
  // opened, not the full path.
  FFs.RefuseLocks(-1);
  try {
    b.LockRange(10, 1, true);
    FAIL() << "a failing lock did not raise";
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot lock storage \"l.tdbl\"; error code = -1");
  }
}

TEST_F(StreamTest, TdbStreamRewriteResetAndReopen) {
  TdwFileSystemTdbStream stream(FFs);
  // Reset opens only an existing file: on a missing one it returns -1, sets Error() to 1 and keeps
  // no handle.
  EXPECT_EQ(stream.Reset("missing.log", fmOpenReadWrite | fmShareExclusive), -1);
  EXPECT_EQ(stream.Error(), 1);
  EXPECT_EQ(stream.Handle(), -1);

  FDir.WriteFile("redo.log", "old content");
  EXPECT_EQ(stream.Rewrite("redo.log", fmOpenReadWrite | fmShareExclusive,
                           lfrReadUser | lfrWriteUser | lfrReadGroup | lfrWriteGroup),
            0);
  EXPECT_EQ(stream.Size(), 0) << "rewriting empties the file";
  EXPECT_EQ(FFs.OpenFile("redo.log", fmOpenRead | fmShareDenyNone), -1)
      << "held with the caller's sharing";

  // Three bytes at offset 4 leave the emptied file 7 bytes long; later reads and Cut depend on
  // that size.
  EXPECT_EQ(stream.WriteNBytes(4, 3, "xyz", false), 0);
  char buffer[8] = {};
  FFs.FailRead(1);
  EXPECT_EQ(stream.ReadNBytes(4, 3, buffer, false), -2);
  EXPECT_EQ(stream.Handle(), -1) << "a failed read closes the file";
  EXPECT_EQ(stream.ReadNBytes(4, 3, buffer, false), 0) << "and the next use reopens it";
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  // Offset 5 plus 3 bytes needs byte 7, one past the end of the 7-byte file, so the short read
  // counts as a failure.
  EXPECT_EQ(stream.ReadNBytes(5, 3, buffer, false), -2) << "reading past the end";

  FFs.FailWrite(1, kErrorLockViolation);
  // A lock violation on write maps to -9 and, unlike the read and disk-full failures, keeps the
  // handle.
  EXPECT_EQ(stream.WriteNBytes(0, 1, "a", false), -9);
  EXPECT_GE(stream.Handle(), 0) << "a lock conflict leaves the file open";
  FFs.SetDiskBudget(2);
  // With SetDiskBudget(2) the 4-byte write runs out of space: -3, and the handle is closed.
  EXPECT_EQ(stream.WriteNBytes(0, 4, "abcd", false), -3);
  EXPECT_EQ(stream.Handle(), -1);
  FFs.Heal();

  // Cut works although the failed write closed the handle, so it reopens the file itself.
  EXPECT_EQ(stream.Cut(20), 0);
  EXPECT_EQ(stream.Size(), 7) << "cutting only shortens";
  EXPECT_EQ(stream.Cut(2), 0);
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Close(), 0);
  // Erase deletes the closed file; a second Erase, with the file gone, answers -3.
  EXPECT_EQ(stream.Erase(), 0);
  EXPECT_FALSE(FFs.FileExists("redo.log"));
  EXPECT_EQ(stream.Erase(), -3);
}

TEST_F(StreamTest, TdbStreamTransferErrorComesFromTheFailedCallNotAnEarlierLockProbe) {
  FDir.WriteFile("moves.tdbm", "abcdef");
  TdwFileSystemTdbStream holder(FFs);
  TdwFileSystemTdbStream stream(FFs);
  ASSERT_EQ(holder.Reset("moves.tdbm", fmOpenReadWrite | fmShareDenyNone), 0);
  ASSERT_EQ(stream.Reset("moves.tdbm", fmOpenReadWrite | fmShareDenyNone), 0);
  // holder's exclusive lock on 0..3 makes stream's probe report true and leaves a lock violation
  // as the last error, which the failing read below must not pick up.
  ASSERT_TRUE(holder.LockRange(0, 4, true));
  EXPECT_TRUE(stream.IsRangeLocked(0, 4)) << "leaves the lock violation as the last error";
  char buffer[8] = {};
  // Eight bytes at offset 4 of the 6-byte file yield only 2.
  EXPECT_EQ(stream.ReadNBytes(4, 8, buffer, false), -2) << "a short read is a read failure";
  EXPECT_EQ(stream.Handle(), -1);
}

TEST_F(StreamTest, TdbStreamEncryptsWithoutTouchingTheCallersBuffer) {
  TAddOneEncryption encryption;
  TdwFileSystemTdbStream stream(FFs);
  ASSERT_EQ(stream.Rewrite("moves.tdbm", fmOpenReadWrite | fmShareDenyNone, 0), 0);
  stream.SetEncryption(&encryption);
  const uint8_t plain[3] = {1, 2, 3};
  // The stored bytes become 2, 3, 4 while plain stays 1, 2, 3, so the stream encrypts a copy.
  EXPECT_EQ(stream.WriteNBytes(0, 3, plain, true), 0);
  EXPECT_EQ(plain[0], 1);
  uint8_t raw[3] = {};
  // Without decryption the raw stored bytes come back; with it, the original values return.
  EXPECT_EQ(stream.ReadNBytes(0, 3, raw, false), 0);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(stream.ReadNBytes(0, 3, raw, true), 0);
  EXPECT_EQ(raw[2], 3);
  EXPECT_EQ(stream.TestNBytes(0, 3, plain), 0) << "testing writes without encryption";
  EXPECT_EQ(stream.ReadNBytes(0, 3, raw, false), 0);
  // raw[0] is 1 again, so TestNBytes stored the bytes as given.
  EXPECT_EQ(raw[0], 1);
}

TEST_F(StreamTest, TdbStreamLockNestsAndReportsFailures) {
  TdwFileSystemTdbStream stream(FFs);
  TdwFileSystemTdbStream other(FFs);
  ASSERT_EQ(stream.Rewrite("m.tdbm", fmOpenReadWrite | fmShareDenyNone, 0), 0);
  ASSERT_EQ(other.Reset("m.tdbm", fmOpenRead | fmShareDenyNone), 0);
  // Lock nests: the second call also returns 1, and each Unlock undoes one level, so byte 0 stays
  // locked until the second Unlock.
  EXPECT_EQ(stream.Lock(), 1);
  EXPECT_EQ(stream.Lock(), 1);
  EXPECT_TRUE(other.IsRangeLocked(0, 1));
  EXPECT_FALSE(other.LockRange(0, 1, false));
  stream.Unlock();
  EXPECT_TRUE(other.IsRangeLocked(0, 1)) << "still held by the outer Lock";
  stream.Unlock();
  EXPECT_FALSE(other.IsRangeLocked(0, 1));
  EXPECT_EQ(other.Lock(), 1) << "a read-only stream locks too";
  other.Unlock();

  FFs.RefuseLocks(-1);
  // With locks refused, Lock answers -6 and records 6 in Error().
  EXPECT_EQ(stream.Lock(), -6);
  EXPECT_EQ(stream.Error(), 6);
  EXPECT_FALSE(stream.LockRange(4, 1, true)) << "no exception from this stream";
}

}  // namespace
}  // namespace tdb

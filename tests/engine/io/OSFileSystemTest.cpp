/*
 * Tests TdwOSFileSystem on a fresh temporary directory set as its base, so relative names resolve
 * inside it. It covers positioned reads and writes, sizes, creating and deleting, error codes and
 * their texts, existence checks, name lookup that ignores case, enumeration filtered by
 * attributes, and byte-range locks tied to a handle. The last test runs the opening side in child
 * processes, which drop root first so that file permissions apply. Handles are plain int32 values,
 * and a negative one answers failure, with the reason in GetLastError.
 */
#include "dwOSFileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "dwFileErrors.h"

namespace tdb {
namespace {

class OSFileSystemTest : public ::testing::Test {
 protected:
  OSFileSystemTest() { FFs.SetBaseDirectory(FDir.Path()); }

  // Sizes the buffer from the file's current size and reads it all from position 0, failing the
  // test on a short read.
  std::string ReadAll(int32_t handle) {
    std::string content(static_cast<size_t>(FFs.GetFileSize(handle)), '\0');
    EXPECT_EQ(FFs.FileRead(handle, 0, content.data(), static_cast<int32_t>(content.size())),
              static_cast<int32_t>(content.size()));
    return content;
  }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
};

TEST_F(OSFileSystemTest, PositionedTransfersAndSizes) {
  const int32_t h = FFs.CreateFile("data.bin");
  ASSERT_GE(h, 0);
  // The empty file grows to 13 bytes, and positions 0 to 9 read as zero bytes.
  EXPECT_EQ(FFs.FileWrite(h, 10, "abc", 3), 3) << "writing beyond the end extends the file";
  EXPECT_EQ(FFs.GetFileSize(h), 13);
  char buffer[8] = {};
  EXPECT_EQ(FFs.FileRead(h, 11, buffer, 8), 2) << "a read is cut at the end of the file";
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(FFs.FileRead(h, 0, buffer, 2), 2);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(FFs.FileRead(h, 100, buffer, 8), 0);
  EXPECT_EQ(FFs.FileRead(h, -1, buffer, 8), 0) << "a position that cannot be set answers 0";
  EXPECT_TRUE(FFs.EndOfFile(h, 13));
  EXPECT_FALSE(FFs.EndOfFile(h, 12));

  // A size larger than the file is ignored rather than padding the file.
  FFs.SetFileSize(h, 20);
  EXPECT_EQ(FFs.GetFileSize(h), 13) << "a larger size leaves the file as it is";
  FFs.SetFileSize(h, 11);
  EXPECT_EQ(FFs.GetFileSize(h), 11) << "a smaller size cuts the file";
  FFs.CloseFile(h);
  FFs.CloseFile(-1);  // ignored

  // The handle is closed, so a read answers -1 while GetFileSize throws.
  EXPECT_EQ(FFs.FileRead(h, 0, buffer, 1), -1) << "a closed handle";
  EXPECT_THROW(FFs.GetFileSize(h), EInOutError);
}

TEST_F(OSFileSystemTest, CreateFileEmptiesAnExistingFile) {
  FDir.WriteFile("old.bin", "old content");
  const int32_t h = FFs.CreateFile("old.bin");
  ASSERT_GE(h, 0);
  EXPECT_EQ(FFs.GetFileSize(h), 0);
  FFs.CloseFile(h);
}

TEST_F(OSFileSystemTest, CreateNewFileLeavesEveryExistingFileAlone) {
  FDir.WriteFile(".hidden.tdbt", "keep");
  FDir.WriteFile("Qel.tdbt", "keep too");
  // The case variant of Qel.tdbt is refused as well, since names match ignoring case. The
  // dot-named file also counts as existing here.
  for (const char* name : {".hidden.tdbt", "Qel.tdbt", "qel.TDBT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FFs.CreateNewFile(name), -1);
    EXPECT_EQ(FFs.GetLastError(), kErrorAlreadyExists);
  }
  EXPECT_EQ(FDir.ReadFile(".hidden.tdbt"), "keep");
  EXPECT_EQ(FDir.ReadFile("Qel.tdbt"), "keep too");
  const int32_t h = FFs.CreateNewFile("new.tdbt");
  ASSERT_GE(h, 0);
  EXPECT_EQ(FFs.FileWrite(h, 0, "x", 1), 1);
  FFs.CloseFile(h);
  EXPECT_EQ(FDir.ReadFile("new.tdbt"), "x");
}

TEST_F(OSFileSystemTest, ErrorCodesAndTheirTexts) {
  EXPECT_EQ(FFs.OpenFile("missing.dat", fmOpenRead | fmShareDenyNone), -1);
  EXPECT_EQ(FFs.GetLastError(), kErrorFileNotFound);
  ASSERT_TRUE(FFs.CreateDir("sub"));
  // Names match ignoring case, so SUB collides with sub.
  EXPECT_FALSE(FFs.CreateDir("SUB")) << "the name exists in another case";
  EXPECT_EQ(FFs.GetLastError(), kErrorAlreadyExists);
  EXPECT_EQ(FFs.OpenFile("sub", fmOpenRead | fmShareDenyNone), -1) << "a directory is no file";
  EXPECT_EQ(FFs.GetLastError(), EISDIR);
  FFs.SetLastError(1234);
  EXPECT_EQ(FFs.GetLastError(), 1234);

  EXPECT_EQ(FFs.GetErrorMessage(1000), "No locking support");
  EXPECT_EQ(FFs.GetErrorMessage(1001), "Unknown reason");
  EXPECT_EQ(FFs.GetErrorMessage(kErrorFileNotFound), "No such file or directory");
  EXPECT_EQ(FFs.GetErrorMessage(EACCES), "Permission denied");
  EXPECT_EQ(FFs.GetErrorMessage(kErrorSharingViolation),
            "The file is in use by another open that does not share it");
}

TEST_F(OSFileSystemTest, ExistenceTests) {
  FDir.WriteFile("plain.dat", "x");
  FDir.WriteFile(".hidden", "x");
  std::filesystem::create_directory(FDir.File("dir"));
  const std::string socketPath = FDir.File("system.sock");
  // Binds a Unix socket to put an entry in the directory that is neither a regular file nor a
  // directory.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte fewer than the buffer keeps the last byte of the zeroed address as
  // the terminator.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string name;
    bool file;
    bool directory;
  };
  // Dot-named entries and the socket count as neither kind. An absolute path, and one that leaves
  // the directory through ".." and re-enters it, resolve like plain names.
  const std::vector<Case> cases = {
      {"plain.dat", true, false},       {"PLAIN.DAT", true, false},
      {"dir", false, true},             {"dir/", false, true},
      {"DIR", false, true},             {".hidden", false, false},
      {"system.sock", false, false},    {"missing", false, false},
      {FDir.File("plain.dat"), true, false},
      {"../" + std::filesystem::path(FDir.Path()).filename().string() + "/dir", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FFs.FileExists(c.name), c.file) << c.name;
    EXPECT_EQ(FFs.DirectoryExists(c.name), c.directory) << c.name;
  }
  close(sock);
}

TEST_F(OSFileSystemTest, EnumerationFiltersByAttributes) {
  FDir.WriteFile("b.dat", "12345");
  FDir.WriteFile("A.DAT", "1");
  FDir.WriteFile("c.txt", "1");
  FDir.WriteFile(".h.dat", "1");
  std::filesystem::create_directory(FDir.File("d.dat"));

  // Collects every match for a pattern and attribute mask, then closes the search.
  auto list = [&](const std::string& pattern, uint32_t attr) {
    std::vector<std::string> names;
    TdwFindFileRec rec;
    for (bool more = FFs.FindFirstFile(pattern, attr, rec); more; more = FFs.FindNextFile(rec))
      names.push_back(rec.Name);
    FFs.FindFileClose(rec);
    return names;
  };
  // Mask 0 gives visible regular files only, faDirectory adds directories, and faAnyFile adds
  // dot-named entries too. Patterns match ignoring case, and the expected names are in byte order.
  EXPECT_EQ(list("*.dat", 0), (std::vector<std::string>{"A.DAT", "b.dat"}));
  EXPECT_EQ(list("*.dat", faDirectory), (std::vector<std::string>{"A.DAT", "b.dat", "d.dat"}));
  EXPECT_EQ(list("*.dat", faAnyFile),
            (std::vector<std::string>{".h.dat", "A.DAT", "b.dat", "d.dat"}));
  EXPECT_EQ(list("*", 0), (std::vector<std::string>{"A.DAT", "b.dat", "c.txt"}));
  EXPECT_TRUE(list("*.none", faAnyFile).empty());

  TdwFindFileRec rec;
  // An exact name in another case finds the entry under its stored spelling and fills in its size,
  // attributes and time. Since only one entry matches, FindNextFile then answers false.
  ASSERT_TRUE(FFs.FindFirstFile("B.DAT", 0, rec));
  EXPECT_EQ(rec.Name, "b.dat");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr & faDirectory, 0u);
  EXPECT_GT(rec.Time, 1600000000u);
  EXPECT_FALSE(FFs.FindNextFile(rec));
  FFs.FindFileClose(rec);
}

TEST_F(OSFileSystemTest, FilesAreFoundIgnoringCase) {
  std::filesystem::create_directory(FDir.File("Adat"));
  FDir.WriteFile("Adat/Qel.tdbt", "content");
  const int32_t h = FFs.OpenFile("adat/QEL.TDBT", fmOpenRead | fmShareDenyNone);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ReadAll(h), "content");
  FFs.CloseFile(h);
  // The existing Adat/Qel.tdbt is reused and emptied rather than a new ADAT directory being made.
  const int32_t created = FFs.CreateFile("ADAT/qel.tdbt");
  ASSERT_GE(created, 0) << "creating reuses the existing entry";
  FFs.CloseFile(created);
  EXPECT_EQ(FDir.ReadFile("Adat/Qel.tdbt"), "");
  EXPECT_FALSE(std::filesystem::exists(FDir.File("ADAT")));
}

TEST_F(OSFileSystemTest, DeleteAndRename) {
  FDir.WriteFile("a.dat", "a");
  FDir.WriteFile("b.dat", "b");
  // The target exists in another case, so the rename is refused instead of replacing b.dat.
  EXPECT_FALSE(FFs.RenameFile("a.dat", "B.DAT"));
  EXPECT_EQ(FFs.GetLastError(), kErrorAlreadyExists);
  EXPECT_TRUE(FFs.RenameFile("a.dat", "c.dat"));
  // A rename whose names differ only in case is allowed even though they match each other.
  EXPECT_TRUE(FFs.RenameFile("C.DAT", "C.dat")) << "a change of case only";
  EXPECT_EQ(FDir.ReadFile("C.dat"), "a");

  const int32_t h = FFs.OpenFile("b.dat", fmOpenRead | fmShareDenyNone);
  // While a handle is open, deleting or renaming answers kErrorSharingViolation.
  EXPECT_FALSE(FFs.DeleteFile("b.dat")) << "an open file cannot be deleted";
  EXPECT_EQ(FFs.GetLastError(), kErrorSharingViolation);
  EXPECT_FALSE(FFs.RenameFile("b.dat", "d.dat"));
  FFs.CloseFile(h);
  EXPECT_TRUE(FFs.DeleteFile("B.DAT"));
  EXPECT_FALSE(FFs.DeleteFile("b.dat"));
  EXPECT_EQ(FFs.GetLastError(), kErrorFileNotFound);
  EXPECT_TRUE(FFs.CreateDir("sub"));
  EXPECT_TRUE(FFs.RemoveDir("SUB"));
}

TEST_F(OSFileSystemTest, ReadOnlyHandlesRefuseWritesButLock) {
  FDir.WriteFile("ro.dat", "0123456789");
  const int32_t reader = FFs.OpenFile("ro.dat", fmOpenRead | fmShareDenyNone);
  const int32_t other = FFs.OpenFile("ro.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(FFs.FileWrite(reader, 0, "x", 1), -1);
  EXPECT_THROW(FFs.SetFileSize(reader, 2), EInOutError);
  EXPECT_EQ(FDir.ReadFile("ro.dat"), "0123456789");
  EXPECT_EQ(FFs.LockFile(reader, 0, 4, false), 1) << "read-only handles take exclusive locks";
  // The second handle's range 3 to 5 overlaps the reader's 0 to 4, so the lock is refused.
  EXPECT_EQ(FFs.LockFile(other, 3, 5, false), 0);
  EXPECT_EQ(FFs.GetLastError(), kErrorLockViolation);
  FFs.CloseFile(reader);
  FFs.CloseFile(other);
}

TEST_F(OSFileSystemTest, ByteRangeLocksBelongToTheHandle) {
  FDir.WriteFile("lock.dat", "");
  const int32_t a = FFs.OpenFile("lock.dat", fmOpenReadWrite | fmShareDenyNone);
  const int32_t b = FFs.OpenFile("lock.dat", fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(FFs.LockFile(a, 0, 4, true), 1);
  // The end is exclusive: 0 to 4 covers bytes 0 to 3, so b's lock from 3 conflicts while its lock
  // from 4 does not.
  EXPECT_EQ(FFs.LockFile(a, 2, 3, true), 0) << "overlapping a range of the same handle";
  EXPECT_EQ(FFs.LockFile(b, 3, 8, true), 0);
  EXPECT_EQ(FFs.LockFile(b, 4, 8, true), 1);
  // Unlocking needs the exact bounds that were locked.
  FFs.UnlockFile(a, 0, 3, true);  // not the bounds that were locked: nothing happens
  EXPECT_EQ(FFs.LockFile(b, 0, 1, true), 0);
  FFs.UnlockFile(a, 0, 4, true);
  EXPECT_EQ(FFs.LockFile(b, 0, 1, true), 1);
  EXPECT_EQ(FFs.LockFile(a, 5, 5, true), 0) << "an empty range";
  EXPECT_EQ(FFs.LockFile(a, 0, int64_t{1} << 62 | 1, true), 0) << "the sharing sentinel";
  FFs.CloseFile(b);
  // Closing b released its 4 to 8 range, so a can now take it.
  EXPECT_EQ(FFs.LockFile(a, 4, 8, true), 1) << "closing the handle released its locks";
  FFs.CloseFile(a);
}

// A file that may not be written is opened read-only underneath. Root may write anything, so
// the opening side runs in a child that gives up root first.
TEST_F(OSFileSystemTest, UnwritableFilesOpenForReadingOnly) {
  FDir.WriteFile("locked.dat", "abc");
  // The file is made read-only, and the directory stays reachable for the unprivileged user.
  chmod(FDir.File("locked.dat").c_str(), 0444);
  chmod(FDir.Path().c_str(), 0755);
  // Drops root only when the process runs as root, answering false if setuid fails. It then opens
  // the file with the given mode on its own file system object.
  const auto asUnprivileged = [this](uint32_t mode, int32_t& handle, TdwOSFileSystem& fs) {
    if (geteuid() == 0 && setuid(65534) != 0) return false;
    fs.SetBaseDirectory(FDir.Path());
    handle = fs.OpenFile("locked.dat", mode);
    return handle >= 0;
  };
  // Each failing step returns its own code from the child, so a nonzero result tells which step
  // failed.
  EXPECT_EQ(test::RunInChild([&] {
              TdwOSFileSystem fs;
              int32_t h = -1;
              if (!asUnprivileged(fmOpenRead | fmShareDenyNone, h, fs)) return 1;
              char buffer[3];
              if (fs.FileRead(h, 0, buffer, 3) != 3) return 2;
              if (fs.LockFile(h, 0, 1, true) != 0) return 3;  // no exclusive lock possible
              // Asking to write a file the user may not write fails with EACCES rather than
              // falling back to read-only.
              if (fs.OpenFile("locked.dat", fmOpenReadWrite | fmShareDenyNone) != -1) return 4;
              return fs.GetLastError() == EACCES ? 0 : 5;
            }),
            0);

  // An exclusive read-only open still keeps other processes out.
  test::TChildHolding child([&] {
    // Kept static so the object holding the exclusive handle outlives the lambda's return while
    // the child waits.
    static TdwOSFileSystem fs;
    int32_t h = -1;
    return asUnprivileged(fmOpenRead | fmShareExclusive, h, fs) ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  // The child's exclusive open keeps this process out, even when it asks only to share.
  EXPECT_EQ(FFs.OpenFile("locked.dat", fmOpenRead | fmShareDenyNone), -1);
  EXPECT_EQ(FFs.GetLastError(), kErrorSharingViolation);
  EXPECT_EQ(FFs.OpenFile("locked.dat", fmOpenRead | fmShareExclusive), -1);
  child.Finish();
  // After Finish the hold is gone, so a shared open succeeds again.
  const int32_t h = FFs.OpenFile("locked.dat", fmOpenRead | fmShareDenyNone);
  EXPECT_GE(h, 0);
  FFs.CloseFile(h);
}

}  // namespace
}  // namespace tdb

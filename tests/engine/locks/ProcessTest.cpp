// Sessions in real processes sharing one table's lock file: writers exclude each other and
// readers, edit locks exclude other processes, and a process killed while it holds locks is
// found dead by the next session and stops blocking.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <vector>

#include "ChildProcess.h"
#include "ErrorOf.h"
#include "PlatformTime.h"
#include "TdbTableLocks.h"
#include "TdbUnlockThread.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

class TQuietSite : public ITdbTableLockSite {
 public:
  bool FlushBeforeUnlock() override { return true; }
  void RaisePendingWriteError() override {}
  void UpdateTable() override {}
  int GetIndexCount() override { return 0; }
  std::string GetLockName() override { return "Qel"; }
};

// One session of a separate program on the table Qel in `dir`: a file system of its own, a lock
// file logged in, and the table's lock counts over it.
class TProgram {
 public:
  TProgram(const std::string& dir, int32_t station, TTdbLockFile::THijackEvent onHijack = nullptr) {
    FFs.SetBaseDirectory(dir);
    auto lockFile = std::make_unique<TTdbLockFile>(FFs, station, "P" + std::to_string(station));
    lockFile->SetOnHijack(std::move(onHijack));
    lockFile->LogIn(dir + "/Qel", 6, false);
    FTable.emplace(FSite, std::move(lockFile));
  }
  TTdbLockFile& LockFile() { return *FTable->LockFile(); }
  TTdbTableLocks& Table() { return *FTable; }

 private:
  TdwOSFileSystem FFs;
  TQuietSite FSite;
  std::optional<TTdbTableLocks> FTable;
};

// Marks a critical section in the directory: creating the mark fails while another holder has
// it, which is what the locks must prevent.
class TMark {
 public:
  explicit TMark(const std::string& path) : FPath(path) {
    FFd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  }
  ~TMark() {
    if (FFd < 0) return;
    close(FFd);
    unlink(FPath.c_str());
  }
  bool Held() const { return FFd >= 0; }

 private:
  std::string FPath;
  int FFd = -1;
};

int64_t ReadNumber(const std::string& path) {
  std::ifstream in(path);
  int64_t value = 0;
  in >> value;
  return value;
}

void WriteNumber(const std::string& path, int64_t value) { std::ofstream(path, std::ios::trunc) << value; }

enum TChildResult { crFine = 0, crWritersOverlapped = 1, crReaderMetWriter = 2, crEditsOverlapped = 3,
                    crNoProgress = 4 };

// One process's share of the work: for `seconds`, write (a read-modify-write of a counter file
// under upgrade and write locks), read (no writer may be at work meanwhile) and edit record 1.
int WorkOnTheTable(const std::string& dir, int32_t station, int seconds) {
  TProgram program(dir, station);
  TTdbTableLocks& table = program.Table();
  TdwCriticalSection listSync;
  TTdbUnlockThread unlockThread(listSync, [&](const std::function<void(TTdbTableLocks&)>& visit) {
    visit(table);
  });
  int64_t writes = 0, edits = 0, refusedEdits = 0;
  const uint64_t end = platform::TickCount() + static_cast<uint64_t>(seconds) * 1000;
  for (int round = 0; platform::TickCount() < end; ++round) {
    if (round % 3 == 0) {
      table.BeginUpgrade(true);
      table.BeginWrite(true);
      {
        TMark writing(dir + "/writing");
        if (!writing.Held()) return crWritersOverlapped;
        WriteNumber(dir + "/counter", ReadNumber(dir + "/counter") + 1);
        ++writes;
      }
      table.EndWrite();
      table.EndUpgrade();
    } else if (round % 3 == 1) {
      table.BeginRead(true);
      const bool writerAtWork = access((dir + "/writing").c_str(), F_OK) == 0;
      table.EndRead();
      if (writerAtWork) return crReaderMetWriter;
    } else if (ErrorOf([&] { table.CheckEdit(1); }) == 105) {
      ++refusedEdits;
    } else {
      {
        TMark editing(dir + "/editing");
        if (!editing.Held()) return crEditsOverlapped;
        platform::SleepMs(1);
        ++edits;
      }
      table.EndEdit(1);
    }
  }
  WriteNumber(dir + "/writes" + std::to_string(station), writes);
  return writes > 0 && edits + refusedEdits > 0 ? crFine : crNoProgress;
}

TEST(ProcessTest, WritersAndEditorsInSeveralProcessesNeverOverlap) {
  test::TTempDir dir;
  WriteNumber(dir.File("counter"), 0);
  constexpr int kProcesses = 3;
  std::vector<pid_t> children;
  for (int32_t station = 1; station <= kProcesses; ++station) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 255;
      try {
        code = WorkOnTheTable(dir.Path(), station, 3);
      } catch (...) {
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), crFine);
  }
  int64_t writes = 0;
  for (int32_t station = 1; station <= kProcesses; ++station)
    writes += ReadNumber(dir.File("writes" + std::to_string(station)));
  EXPECT_EQ(ReadNumber(dir.File("counter")), writes);  // no increment was lost
  EXPECT_NE(access(dir.File("Qel.tdbl").c_str(), F_OK), 0);  // the last one out removed it
}

TEST(ProcessTest, AnotherProcesssReadAndEditLocksAreRespected) {
  test::TTempDir dir;
  test::TChildHolding holder([&] {
    static TProgram program(dir.Path(), 9);  // lives until the child ends
    program.Table().BeginRead(true);
    program.Table().CheckEdit(5);
    return 0;
  });
  ASSERT_EQ(holder.SetUpResult(), 0);
  TProgram program(dir.Path(), 1);
  TTdbTableLocks& table = program.Table();
  EXPECT_EQ(ErrorOf([&] { table.BeginWrite(false); }), 104);
  EXPECT_EQ(ErrorOf([&] { table.CheckEdit(5); }), 105);
  table.CheckEdit(6);
  table.EndEdit(6);
  table.BeginRead(false);
  table.EndRead();
}

TEST(ProcessTest, AProcessKilledWhileHoldingLocksIsFoundDeadAndCleared) {
  test::TTempDir dir;
  std::vector<int64_t> seenDead;
  TProgram program(dir.Path(), 1, [&](int64_t id) { seenDead.push_back(id); });
  TTdbLockFile& before = program.LockFile();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TProgram program(dir.Path(), 66);
    TTdbLockFile& victim = program.LockFile();
    const char ok = victim.LockTable(tltNone, tltWrite, true) && victim.LockRecord(7) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_FALSE(before.LockTable(tltNone, tltRead, true));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  // A session already in finds the dead one when a lock is refused...
  EXPECT_TRUE(before.LockRecord(7));
  EXPECT_EQ(seenDead, std::vector<int64_t>{66});
  EXPECT_TRUE(before.LockTable(tltNone, tltWrite, true));
  before.UnlockTable(tltWrite, tltNone);
  before.UnlockRecord(7);
  TTdbTableUsage usage;
  before.GetLockInfo(usage);
  EXPECT_EQ(usage.UserCount, 1);
  EXPECT_EQ(usage.WriteCount, 0);
  EXPECT_FALSE(usage.UserInfo[1].InUse);
}

TEST(ProcessTest, AWaiterFindsAHolderThatDiesDuringItsWaitWithinSeconds) {
  test::TTempDir dir;
  std::vector<int64_t> seenDead;
  TProgram program(dir.Path(), 1, [&](int64_t id) { seenDead.push_back(id); });
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TProgram holder(dir.Path(), 66);
    const char ok = holder.LockFile().LockTable(tltNone, tltWrite, true) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    // Dies holding the lock once the parent is surely waiting for it.
    platform::SleepMs(300);
    kill(getpid(), SIGKILL);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  close(ready[0]);
  close(ready[1]);

  // The whole wait would take about 20 seconds; the dead holder is found while waiting.
  const uint64_t start = platform::TickCount();
  EXPECT_TRUE(program.LockFile().LockTable(tltNone, tltWrite, false));
  EXPECT_LT(platform::TickCount() - start, 5000U);
  EXPECT_EQ(seenDead, std::vector<int64_t>{66});
  waitpid(pid, nullptr, 0);
  program.LockFile().UnlockTable(tltWrite, tltNone);
  TTdbTableUsage usage;
  program.LockFile().GetLockInfo(usage);
  EXPECT_EQ(usage.WaitCount, 0);
  EXPECT_EQ(usage.WriteCount, 0);
}

TEST(ProcessTest, ANewSessionClearsTheSlotOfAKilledProcessAtLogin) {
  test::TTempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TProgram program(dir.Path(), 66);
    program.LockFile().LockTable(tltNone, tltUpgrade, true);
    kill(getpid(), SIGKILL);
  }
  waitpid(pid, nullptr, 0);
  std::vector<int64_t> seenDead;
  TProgram program(dir.Path(), 1, [&](int64_t id) { seenDead.push_back(id); });
  TTdbLockFile& next = program.LockFile();
  EXPECT_EQ(seenDead, std::vector<int64_t>{66});
  EXPECT_EQ(next.SessionCount(), 1);
  EXPECT_TRUE(next.LockTable(tltNone, tltUpgrade, true));
}

TEST(ProcessTest, AChildNeverLogsOutItsParentsSession) {
  test::TTempDir dir;
  TdwOSFileSystem fs;
  fs.SetBaseDirectory(dir.Path());
  auto parent = std::make_unique<TTdbLockFile>(fs, 1, "PARENT");
  parent->LogIn(dir.File("Qel"), 6, false);
  ASSERT_TRUE(parent->LockRecord(3));
  const int child = test::RunInChild([&] {
    const int used = ErrorOf([&] { parent->LockRecord(4); });
    parent.reset();  // the inherited object goes without touching the file
    return used;
  });
  EXPECT_EQ(child, 110);
  EXPECT_EQ(parent->GetLockedRecord(), 3);
  EXPECT_EQ(parent->SessionCount(), 1);
  TProgram other(dir.Path(), 2);
  EXPECT_EQ(other.LockFile().SessionCount(), 2);
  EXPECT_FALSE(other.LockFile().LockRecord(3));
}

}  // namespace
}  // namespace tdb

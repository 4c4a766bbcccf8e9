// Processes that log into a table at the same moment while it has no lock file, or while the
// last session out is retiring it: every login succeeds (or waits), and all of them end up in
// one lock file, so a write lock still excludes every other process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ErrorOf.h"
#include "PlatformTime.h"
#include "TdbLockFile.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

constexpr int kOverlap = 250;  // exit status: two writers were at work at once

// Logs in and out `cycles` times; each time writes once under the table's write lock, marked
// by a file that only one holder can create.
int LogInAndOut(const std::string& dir, int32_t station, int cycles) {
  TdwOSFileSystem fs;
  fs.SetBaseDirectory(dir);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    TTdbLockFile lockFile(fs, station, "P" + std::to_string(station));
    if (const int error = ErrorOf([&] { lockFile.LogIn(dir + "/Qel", 6, false); })) return error;
    if (!lockFile.LockTable(tltNone, tltWrite, false)) return 104;
    const std::string mark = dir + "/writing";
    const int fd = open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) return kOverlap;
    platform::SleepMs(1);
    close(fd);
    unlink(mark.c_str());
    lockFile.UnlockTable(tltWrite, tltNone);
    if (const int error = ErrorOf([&] { lockFile.LogOut(); })) return error;
  }
  return 0;
}

TEST(FirstLoginTest, SimultaneousFirstLoginsAndLastLogoutsAllSucceed) {
  constexpr int kRounds = 300;
  constexpr int kProcesses = 6;
  for (int round = 0; round < kRounds; ++round) {
    test::TTempDir dir;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int32_t station = 1; station <= kProcesses; ++station) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(start[1]);
        char go = 0;
        // All children leave this read together, when the parent closes the pipe.
        static_cast<void>(read(start[0], &go, 1));
        int code = 255;
        try {
          code = LogInAndOut(dir.Path(), station, 1);
        } catch (...) {
        }
        _exit(code);
      }
      children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round << ", station " << i + 1;
    }
    EXPECT_NE(access(dir.File("Qel.tdbl").c_str(), F_OK), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace tdb

// Processes that create, open and delete one file name at the same moment: a deletion removes
// only a file nobody holds, never one that took the name after the deleter looked it up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

constexpr int kRemovedWhileHeld = 250;

bool NameStandsFor(const std::string& path, int32_t handle, TdwOSFileSystem& fs) {
  TdwFileIdentity named;
  struct stat held {};
  return fs.GetFileIdentity(path, named) && fstat(handle, &held) == 0 &&
         named.Device == held.st_dev && named.Inode == held.st_ino;
}

// Each round creates the file, opens it, or deletes it. An open file that the name stood for
// once it was held must keep the name until it is closed.
int Churn(const std::string& dir, unsigned seed, int rounds) {
  TdwOSFileSystem fs;
  fs.SetBaseDirectory(dir);
  const std::string path = dir + "/t.dat";
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    switch (random() % 4) {
      case 0: {
        const int32_t created = fs.CreateNewFile("t.dat");
        if (created >= 0) fs.CloseFile(created);
        break;
      }
      case 1: {
        const int32_t held = fs.OpenFile("t.dat", fmOpenReadWrite | fmShareDenyNone);
        if (held < 0) break;
        const bool named = NameStandsFor(path, held, fs);
        usleep(random() % 50);
        const bool stillNamed = NameStandsFor(path, held, fs);
        fs.CloseFile(held);
        if (named && !stillNamed) return kRemovedWhileHeld;
        break;
      }
      default:
        fs.DeleteFile("t.dat");
        break;
    }
  }
  return 0;
}

TEST(DeleteRaceTest, ADeletionNeverRemovesAFileAnotherProcessHolds) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 5000;
  test::TTempDir dir;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Churn(dir.Path(), static_cast<unsigned>(i + 1), kRounds));
    children.push_back(pid);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace tdb

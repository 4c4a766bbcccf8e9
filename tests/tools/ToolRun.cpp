/*
 * Runs the built tool as a child process and collects what it wrote and how it ended. RunTool
 * spawns the tool with standard input opened from a file and standard output and error redirected
 * to files in the work directory, then reads those files back into the result. WaitFor either
 * blocks until the child ends or polls it against a deadline and kills it. Status stays -1 unless
 * the child exited normally.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tdb::test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// The child's wait status, killing it once `limitSeconds` (0: none) have passed.
int WaitFor(pid_t pid, int limitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    // With a limit, WNOHANG makes waitpid return 0 while the child runs, so the loop polls every
    // 10 ms. Without one, waitpid blocks, so the deadline check is never reached.
    const pid_t ended = waitpid(pid, &status, limitSeconds > 0 ? WNOHANG : 0);
    if (ended == pid) return status;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie is left behind.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TToolResult RunTool(const std::string& workDir, const std::vector<std::string>& args, const std::string& inputPath,
                    int limitSeconds) {
  const std::string outPath = workDir + "/tool.out";
  const std::string errPath = workDir + "/tool.err";
  std::vector<std::string> words{VILKORA_TDBTOOL};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must outlive the posix_spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  TToolResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    const int status = WaitFor(pid, limitSeconds);
    if (status != -1 && WIFEXITED(status)) result.Status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.Out = ReadWholeFile(outPath);
  result.Err = ReadWholeFile(errPath);
  return result;
}

}  // namespace tdb::test

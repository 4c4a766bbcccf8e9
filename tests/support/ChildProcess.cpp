/*
 * Runs test code in forked children. RunInChild waits for a child that runs one body and reports
 * its exit status. TChildHolding parks a child on a pipe after its setup so the parent can probe
 * it, until Finish or the destructor closes that pipe. Children always leave through _exit.
 */
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tdb::test {

namespace {

// Retries until waitpid succeeds; a child ended by a signal answers -1.
int WaitFor(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void EndChild(int code) { _exit(code); }

}  // namespace

int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Stays 255 when body throws, and only the low eight bits of an answer reach the parent.
    int code = 255;
    try {
      code = body();
    } catch (...) {
    }
    EndChild(code);
  }
  return WaitFor(pid);
}

TChildHolding::TChildHolding(const std::function<int()>& setUp) {
  int toChild[2];
  int toParent[2];
  if (pipe(toChild) != 0 || pipe(toParent) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(toChild[1]);
    close(toParent[0]);
    unsigned char answer = 255;
    try {
      answer = static_cast<unsigned char>(setUp());
    } catch (...) {
    }
    (void)!write(toParent[1], &answer, 1);
    char go = 0;
    (void)!read(toChild[0], &go, 1);  // returns when the parent writes or closes
    EndChild(0);
  }
  close(toChild[0]);
  close(toParent[1]);
  FPid = pid;
  FToChild = toChild[1];
  unsigned char answer = 255;
  // A child that died before writing sends no byte, and that reads as 255.
  if (read(toParent[0], &answer, 1) != 1) answer = 255;
  close(toParent[0]);
  FSetUpResult = answer;
}

TChildHolding::~TChildHolding() { Finish(); }

int TChildHolding::Finish() {
  if (FPid < 0) return -1;
  // Closing the write end wakes the child's blocked read; FPid of -1 then makes any later call
  // answer -1.
  close(FToChild);
  const int status = WaitFor(FPid);
  FPid = -1;
  return status;
}

}  // namespace tdb::test

// Runs a piece of a test in a real second process (fork), for behaviour between processes:
// byte-range locks, exclusive opens. The child runs `body` and exits with its answer, never
// returning into the test framework.
#pragma once

#include <functional>

namespace tdb::test {

// The child's exit status (body's answer, 0..255), or -1 when it did not exit normally.
int RunInChild(const std::function<int()>& body);

// A child that stays alive between steps: it runs `setUp`, tells the parent, then waits until
// the parent lets it go (destructor or Finish), so the parent can probe what it holds.
class TChildHolding {
 public:
  explicit TChildHolding(const std::function<int()>& setUp);
  ~TChildHolding();
  TChildHolding(const TChildHolding&) = delete;
  TChildHolding& operator=(const TChildHolding&) = delete;

  // The answer of setUp (it is known once the constructor returns).
  int SetUpResult() const { return FSetUpResult; }
  // Lets the child end and answers its exit status.
  int Finish();

 private:
  int FPid = -1;
  int FToChild = -1;
  int FSetUpResult = -1;
};

}  // namespace tdb::test

// The engine's mutex: one re-entrant, always exclusive critical section. The owning thread may
// enter again; every Enter needs its Leave. ForWriting is accepted for the callers' sake and
// ignored (there is no shared mode).
#pragma once

#include <mutex>

namespace tdb {

class TdwCriticalSection {
 public:
  TdwCriticalSection() = default;
  TdwCriticalSection(const TdwCriticalSection&) = delete;
  TdwCriticalSection& operator=(const TdwCriticalSection&) = delete;

  void Enter(bool forWriting = true);
  void Leave(bool forWriting = true);
  bool TryEnter(bool forWriting = true);

  // BasicLockable, so std::lock_guard / std::unique_lock can hold it.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex FCriticalSection;
};

}  // namespace tdb

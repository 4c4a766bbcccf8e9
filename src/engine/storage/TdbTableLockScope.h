// A table lock held for a scope, together with the table's locking mutex, so the catalogue's
// unlock thread never flushes or gives back the table in the middle of the scope.
#pragma once

#include "TdbTableLocks.h"

namespace tdb {

class TTdbTableLockScope {
 public:
  using TBegin = void (TTdbTableLocks::*)(bool);
  using TEnd = void (TTdbTableLocks::*)();

  TTdbTableLockScope(TTdbTableLocks& locks, TBegin begin, TEnd end)
      : FLocks(locks), FEnd(end) {
    FLocks.LockingMutex().lock();
    try {
      (FLocks.*begin)(true);
    } catch (...) {
      FLocks.LockingMutex().unlock();
      throw;
    }
  }
  ~TTdbTableLockScope() {
    (FLocks.*FEnd)();
    FLocks.LockingMutex().unlock();
  }
  TTdbTableLockScope(const TTdbTableLockScope&) = delete;
  TTdbTableLockScope& operator=(const TTdbTableLockScope&) = delete;

 private:
  TTdbTableLocks& FLocks;
  TEnd FEnd;
};

inline TTdbTableLockScope ReadLockScope(TTdbTableLocks& locks) {
  return TTdbTableLockScope(locks, &TTdbTableLocks::BeginRead, &TTdbTableLocks::EndRead);
}

inline TTdbTableLockScope UpgradeLock(TTdbTableLocks& locks) {
  return TTdbTableLockScope(locks, &TTdbTableLocks::BeginUpgrade, &TTdbTableLocks::EndUpgrade);
}

inline TTdbTableLockScope WriteLock(TTdbTableLocks& locks) {
  return TTdbTableLockScope(locks, &TTdbTableLocks::BeginWrite, &TTdbTableLocks::EndWrite);
}

}  // namespace tdb

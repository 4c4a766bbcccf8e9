// The background thread of one open catalogue that gives back file-level table locks no
// longer needed. Every 5 ms it takes the catalogue's relation-list critical section and visits
// each open table's locks (TTdbTableLocks::CheckUnlock), which only tries the table's mutex and
// never waits for it. Errors of a visit are ignored; the table meets them at its next lock.
//
// Created and destroyed by the catalogue's thread; destruction wakes the thread from its pause
// and waits for it to end. A child made by fork has no such thread running: its copy of the object is dropped
// without being joined.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "TdbTableLocks.h"
#include "TdwCriticalSection.h"

namespace tdb {

class TTdbUnlockThread {
 public:
  // Calls its argument for the locks of every open base table; runs under relationListSync.
  using TForEachTable = std::function<void(const std::function<void(TTdbTableLocks&)>&)>;

  TTdbUnlockThread(TdwCriticalSection& relationListSync, TForEachTable forEachTable);
  ~TTdbUnlockThread();
  TTdbUnlockThread(const TTdbUnlockThread&) = delete;
  TTdbUnlockThread& operator=(const TTdbUnlockThread&) = delete;

  static constexpr uint32_t kPeriod = 5;  // milliseconds

 private:
  void Run();

  TdwCriticalSection& FRelationListSync;
  TForEachTable FForEachTable;
  std::mutex FStopMutex;
  std::condition_variable FStopSignal;
  bool FStopping = false;  // guarded by FStopMutex
  uint32_t FForkGeneration;
  std::unique_ptr<std::thread> FThread;
};

}  // namespace tdb

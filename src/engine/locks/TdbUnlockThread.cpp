#include "TdbUnlockThread.h"

#include <chrono>

#include "PlatformFork.h"
#include "PlatformTime.h"

namespace tdb {

TTdbUnlockThread::TTdbUnlockThread(TdwCriticalSection& relationListSync, TForEachTable forEachTable)
    : FRelationListSync(relationListSync),
      FForEachTable(std::move(forEachTable)),
      FForkGeneration(platform::ForkGeneration()),
      FThread(std::make_unique<std::thread>([this] { Run(); })) {}

TTdbUnlockThread::~TTdbUnlockThread() {
  if (platform::ForkGeneration() != FForkGeneration) {
    // Only the forking thread lives on in a child; joining a thread that does not exist here
    // would never return.
    static_cast<void>(FThread.release());
    return;
  }
  {
    std::lock_guard<std::mutex> stop(FStopMutex);
    FStopping = true;
  }
  FStopSignal.notify_one();
  FThread->join();
}

void TTdbUnlockThread::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> stop(FStopMutex);
      if (FStopSignal.wait_for(stop, std::chrono::milliseconds(kPeriod), [this] { return FStopping; })) return;
    }
    try {
      std::lock_guard<TdwCriticalSection> guard(FRelationListSync);
      const uint64_t ticks = platform::TickCount();
      FForEachTable([ticks](TTdbTableLocks& locks) { locks.CheckUnlock(ticks); });
    } catch (...) {
      // Ignored: the table meets a lasting fault at its next lock.
    }
  }
}

}  // namespace tdb

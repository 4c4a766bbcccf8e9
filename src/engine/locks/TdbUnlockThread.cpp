#include "TdbUnlockThread.h"

#include <mutex>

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
  FStopping = true;
  FThread->join();
}

void TTdbUnlockThread::Run() {
  while (!FStopping) {
    platform::SleepMs(kPeriod);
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

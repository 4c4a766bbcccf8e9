/*
 * The first call registers a pthread_atfork child handler that raises the counter; every call
 * returns the counter's current value.
 */
#include "PlatformFork.h"

#include <pthread.h>

#include <atomic>

namespace tdb::platform {

namespace {

std::atomic<uint32_t> gGeneration{0};

}  // namespace

uint32_t ForkGeneration() {
  static const bool armed = [] {
    pthread_atfork(nullptr, nullptr, [] { gGeneration.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)armed;
  return gGeneration.load(std::memory_order_relaxed);
}

}  // namespace tdb::platform

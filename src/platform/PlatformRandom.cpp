#include "PlatformRandom.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>

namespace tdb::platform {

namespace {

struct TRandomState {
  std::mutex Mutex;
  pid_t SeededFor = -1;
  std::mt19937_64 Generator;
};

TRandomState& State() {
  static TRandomState state;
  return state;
}

}  // namespace

uint32_t Random(uint32_t range) {
  if (range == 0) return 0;
  TRandomState& state = State();
  std::lock_guard<std::mutex> guard(state.Mutex);
  const pid_t pid = getpid();
  if (state.SeededFor != pid) {
    std::random_device device;
    const auto now = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<uint32_t>(now),
                       static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(pid)};
    state.Generator.seed(seed);
    state.SeededFor = pid;
  }
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(state.Generator);
}

}  // namespace tdb::platform

#include "PlatformRandom.h"

#include <chrono>
#include <mutex>
#include <random>

#include "PlatformFork.h"

namespace tdb::platform {

namespace {

struct TRandomState {
  std::mutex Mutex;
  bool Seeded = false;
  uint32_t SeededIn = 0;  // fork generation: a child seeds anew instead of repeating its parent
  std::mt19937_64 Generator;
};

TRandomState& State() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TRandomState& state = *new TRandomState;
  return state;
}

}  // namespace

uint32_t Random(uint32_t range) {
  if (range == 0) return 0;
  TRandomState& state = State();
  std::lock_guard<std::mutex> guard(state.Mutex);
  // The fork counter, not getpid(): drawing is on every table unlock and must cost no system call.
  const uint32_t generation = ForkGeneration();
  if (!state.Seeded || state.SeededIn != generation) {
    std::random_device device;
    const auto now = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32)};
    state.Generator.seed(seed);
    state.Seeded = true;
    state.SeededIn = generation;
  }
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(state.Generator);
}

}  // namespace tdb::platform

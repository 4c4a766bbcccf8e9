// A process-wide table of N owned objects addressed by handles 1..N (handle h is slot h - 1),
// the shape of the session list, the cursor table and the statement list. A new object takes
// the lowest free slot, so handles are reused lowest first. Every access is made under the
// table's own critical section, so two threads never receive the same handle.
//
// A child made by fork inherits the parent's objects, which stand for the parent's sessions,
// files and locks: the child neither sees them (Find answers nullptr, Add treats their slots as
// free) nor closes or frees them; it lets go of them. Its own objects it uses and closes as
// any process does.
//
// REQUIRES: an object found through Find is used by one thread at a time and is not taken out
// by another thread while in use (handles are not shared between threads without outside
// synchronisation).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "PlatformFork.h"
#include "TdwCriticalSection.h"

namespace tdb {

template <class T, int N>
class TTdbSlotTable {
 public:
  static constexpr int kSlotCount = N;

  TTdbSlotTable() = default;
  TTdbSlotTable(const TTdbSlotTable&) = delete;
  TTdbSlotTable& operator=(const TTdbSlotTable&) = delete;
  ~TTdbSlotTable() {
    for (int slot = 0; slot < N; ++slot) LetGoIfInherited(slot);
  }

  // Fills the lowest free slot with make(handle), which may set the object up, under the lock.
  // Returns the handle, or 0 when every slot is taken (or make gave no object). An exception
  // from make leaves the slot empty and passes on.
  template <class Make>
  int Add(Make&& make) {
    std::lock_guard lock(FLock);
    for (int slot = 0; slot < N; ++slot) {
      LetGoIfInherited(slot);
      if (FSlots[slot]) continue;
      const int handle = slot + 1;
      FGenerations[slot] = platform::ForkGeneration();
      FSlots[slot] = make(handle);
      return FSlots[slot] ? handle : 0;
    }
    return 0;
  }

  // The object of a handle, nullptr unless 1 <= handle <= N and the slot is occupied.
  T* Find(int handle) const {
    if (handle < 1 || handle > N) return nullptr;
    std::lock_guard lock(FLock);
    return FGenerations[handle - 1] == platform::ForkGeneration() ? FSlots[handle - 1].get() : nullptr;
  }

  // Empties the slot and hands its object over.
  std::unique_ptr<T> Take(int handle) {
    if (handle < 1 || handle > N) return nullptr;
    std::lock_guard lock(FLock);
    LetGoIfInherited(handle - 1);
    return std::move(FSlots[handle - 1]);
  }

  // At the end of the process: takes every object out in slot order and lets `dispose` close it
  // before it is freed. A failure to close cannot be reported any more and is passed over.
  template <class Dispose>
  void DisposeAll(Dispose&& dispose) noexcept {
    for (int handle = 1; handle <= N; ++handle) {
      std::unique_ptr<T> object = Take(handle);
      if (!object) continue;
      try {
        dispose(*object);
      } catch (...) {
      }
    }
  }

  // The handles of the occupied slots whose object satisfies `pred`, in slot order.
  template <class Pred>
  std::vector<int> Handles(Pred&& pred) const {
    std::vector<int> handles;
    std::lock_guard lock(FLock);
    for (int slot = 0; slot < N; ++slot) {
      if (FSlots[slot] && FGenerations[slot] == platform::ForkGeneration() && pred(*FSlots[slot]))
        handles.push_back(slot + 1);
    }
    return handles;
  }

 private:
  // Releases an object a forked child inherited, without closing or freeing it.
  void LetGoIfInherited(int slot) noexcept {
    if (FSlots[slot] && FGenerations[slot] != platform::ForkGeneration()) static_cast<void>(FSlots[slot].release());
  }

  mutable TdwCriticalSection FLock;
  std::array<std::unique_ptr<T>, N> FSlots;
  std::array<uint32_t, N> FGenerations{};  // the fork generation each object was made in
};

}  // namespace tdb

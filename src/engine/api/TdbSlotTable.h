// A process-wide table of N owned objects addressed by handles 1..N (handle h is slot h - 1),
// the shape of the session list, the cursor table and the statement list. A new object takes
// the lowest free slot, so handles are reused lowest first. Every access is made under the
// table's own critical section, so two threads never receive the same handle.
//
// REQUIRES: an object found through Find is used by one thread at a time and is not taken out
// by another thread while in use (handles are not shared between threads without outside
// synchronisation).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "TdwCriticalSection.h"

namespace tdb {

template <class T, int N>
class TTdbSlotTable {
 public:
  static constexpr int kSlotCount = N;

  TTdbSlotTable() = default;
  TTdbSlotTable(const TTdbSlotTable&) = delete;
  TTdbSlotTable& operator=(const TTdbSlotTable&) = delete;

  // Fills the lowest free slot with make(handle), which may set the object up, under the lock.
  // Returns the handle, or 0 when every slot is taken (or make gave no object). An exception
  // from make leaves the slot empty and passes on.
  template <class Make>
  int Add(Make&& make) {
    std::lock_guard lock(FLock);
    for (int slot = 0; slot < N; ++slot) {
      if (FSlots[slot]) continue;
      const int handle = slot + 1;
      FSlots[slot] = make(handle);
      return FSlots[slot] ? handle : 0;
    }
    return 0;
  }

  // The object of a handle, nullptr unless 1 <= handle <= N and the slot is occupied.
  T* Find(int handle) const {
    if (handle < 1 || handle > N) return nullptr;
    std::lock_guard lock(FLock);
    return FSlots[handle - 1].get();
  }

  // Empties the slot and hands its object over.
  std::unique_ptr<T> Take(int handle) {
    if (handle < 1 || handle > N) return nullptr;
    std::lock_guard lock(FLock);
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

  // In a child made by fork: lets go of every object without closing or freeing it, since the
  // objects stand for the parent's sessions, files and locks, which the child must not touch.
  void Abandon() noexcept {
    std::lock_guard lock(FLock);
    for (std::unique_ptr<T>& object : FSlots) static_cast<void>(object.release());
  }

  // The handles of the occupied slots whose object satisfies `pred`, in slot order.
  template <class Pred>
  std::vector<int> Handles(Pred&& pred) const {
    std::vector<int> handles;
    std::lock_guard lock(FLock);
    for (int slot = 0; slot < N; ++slot) {
      if (FSlots[slot] && pred(*FSlots[slot])) handles.push_back(slot + 1);
    }
    return handles;
  }

 private:
  mutable TdwCriticalSection FLock;
  std::array<std::unique_ptr<T>, N> FSlots;
};

}  // namespace tdb

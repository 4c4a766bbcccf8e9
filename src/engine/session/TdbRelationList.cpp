/*
 * Maps relation handles to relations for the whole process. Each public call checks the handle,
 * takes the lock and first drops any entries inherited across a fork. It then reads or writes the
 * vector directly at the handle's index.
 */
#include "TdbRelationList.h"

#include <algorithm>
#include <cassert>

#include "PlatformFork.h"

namespace tdb {

TRelationList::TRelationList() : FForkGeneration(platform::ForkGeneration()) {}

void TRelationList::ForgetParentEntries() const {
  const uint32_t generation = platform::ForkGeneration();
  // Same generation as when the list was built or last used means no fork happened since;
  // otherwise this is a fork child, so every parent entry is nulled.
  if (generation == FForkGeneration) return;
  std::fill(FEntries.begin(), FEntries.end(), nullptr);
  FForkGeneration = generation;
}

TRelationList& TRelationList::Instance() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TRelationList& list = *new TRelationList;
  return list;
}

bool TRelationList::IsValidHandle(int32_t handle) {
  // The slot is the handle's low byte: 257 gives session 2, slot 1 (valid); 256 and 511 give slots
  // 0 and 255, both rejected.
  const int32_t slot = handle % 256;
  return handle >= 1 && handle <= kMaxHandle && slot >= 1 && slot <= kMaxRltnIdx;
}

void TRelationList::Enter(int32_t handle, TTdbRelation* relation) {
  assert(IsValidHandle(handle));
  const std::lock_guard<std::mutex> guard(FLock);
  ForgetParentEntries();
  FEntries[static_cast<size_t>(handle)] = relation;
}

void TRelationList::Remove(int32_t handle, const TTdbRelation* relation) {
  if (!IsValidHandle(handle)) return;
  const std::lock_guard<std::mutex> guard(FLock);
  ForgetParentEntries();
  TTdbRelation*& entry = FEntries[static_cast<size_t>(handle)];
  // Clears only while the entry still names this relation, so a stale Remove cannot undo a later
  // Enter for the same handle.
  if (entry == relation) entry = nullptr;
}

TTdbRelation* TRelationList::Find(int32_t handle) const {
  if (!IsValidHandle(handle)) return nullptr;
  const std::lock_guard<std::mutex> guard(FLock);
  ForgetParentEntries();
  return FEntries[static_cast<size_t>(handle)];
}

}  // namespace tdb

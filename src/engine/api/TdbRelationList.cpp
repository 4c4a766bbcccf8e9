/*
 * Maps relation handles to relations in a fixed array of atomic pointers; every call checks the
 * handle's form first, and Add requires it.
 */
#include "TdbRelationList.h"

#include <cassert>

namespace tdb {

bool TTdbRelationList::IsWellFormed(int rltnHdl) {
  // Negative handles take slot 0 and fail; 512 has slot 0 and 511 slot 255, both rejected.
  const int slot = rltnHdl >= 0 ? SlotOf(rltnHdl) : 0;
  return rltnHdl >= 1 && rltnHdl <= kMaxHandle && slot >= 1 && slot <= kSlotsPerSession;
}

void TTdbRelationList::Add(int rltnHdl, TTdbRelation* relation) {
  assert(IsWellFormed(rltnHdl));
  FRelations[static_cast<size_t>(rltnHdl)].store(relation, std::memory_order_release);
}

void TTdbRelationList::Remove(int rltnHdl) {
  if (IsWellFormed(rltnHdl)) {
    FRelations[static_cast<size_t>(rltnHdl)].store(nullptr, std::memory_order_release);
  }
}

TTdbRelation* TTdbRelationList::Find(int rltnHdl) const {
  if (!IsWellFormed(rltnHdl)) return nullptr;
  return FRelations[static_cast<size_t>(rltnHdl)].load(std::memory_order_acquire);
}

}  // namespace tdb

// TRelationList: the process-wide map from relation handles to relations, for every session at
// once. A relation handle is (session handle - 1) x 256 + relation slot, with sessions 1..100
// and slots 1..254, so the list has one entry per possible handle. Catalogues enter a relation
// when it takes its slot and remove it before the relation goes.
//
// Any thread may call; the entries are read and written under the list's lock. A relation
// found here stays valid only while its catalogue keeps it open (the catalogue's thread).
// A child made by fork starts with an empty list: its parent's relations are not its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "TdbRelation.h"

namespace tdb {

using TTdbRltnIdx = uint16_t;

constexpr int kMaxSessions = 100;
constexpr TTdbRltnIdx kMaxRltnIdx = 254;

// The relation handle of a slot of a session.
constexpr int32_t TdbRelationHandle(int32_t sessionHdl, TTdbRltnIdx rltnIdx) {
  return (sessionHdl - 1) * 256 + rltnIdx;
}

class TRelationList {
 public:
  static constexpr int32_t kMaxHandle = TdbRelationHandle(kMaxSessions, kMaxRltnIdx);

  static TRelationList& Instance();

  // REQUIRES: a valid handle (session 1..100, slot 1..254).
  void Enter(int32_t handle, TTdbRelation* relation);
  // Removes the entry when it still names `relation`.
  void Remove(int32_t handle, const TTdbRelation* relation);
  // The relation of a handle; null for a handle outside the sessions' slots or a free entry.
  TTdbRelation* Find(int32_t handle) const;

 private:
  static bool IsValidHandle(int32_t handle);
  // REQUIRES: FLock held. Empties the list in a child made by fork since it was last used.
  void ForgetParentEntries() const;

  mutable std::mutex FLock;
  mutable uint32_t FForkGeneration;
  mutable std::vector<TTdbRelation*> FEntries = std::vector<TTdbRelation*>(kMaxHandle + 1, nullptr);

  TRelationList();
};

}  // namespace tdb

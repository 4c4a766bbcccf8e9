// The process-wide relation list: relation handle -> relation, for every session at once, as an
// array with one entry per possible handle. A relation handle is (session - 1) * 256 + slot,
// slot 1..254 of that session's catalogue, so the handles of sessions 1..100 lie in 1..25598
// and a handle whose low byte is 0 or 255 names no slot.
//
// The catalogue that opens a relation enters it here and removes it before the relation goes;
// the list never owns a relation. Entries are atomic: threads working on different sessions
// touch different entries, and a look-up never sees a torn pointer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tdb {

class TTdbRelation;

class TTdbRelationList {
 public:
  static constexpr int kSlotsPerSession = 254;
  static constexpr int kMaxSessions = 100;
  static constexpr int kMaxHandle = (kMaxSessions - 1) * 256 + kSlotsPerSession;

  static int HandleOf(int sessHdl, int slot) { return (sessHdl - 1) * 256 + slot; }
  static int SessionOf(int rltnHdl) { return rltnHdl / 256 + 1; }
  static int SlotOf(int rltnHdl) { return rltnHdl % 256; }
  // Whether the handle can name a relation at all: in range, with a slot of 1..254.
  static bool IsWellFormed(int rltnHdl);

  TTdbRelationList() = default;
  TTdbRelationList(const TTdbRelationList&) = delete;
  TTdbRelationList& operator=(const TTdbRelationList&) = delete;

  // REQUIRES: IsWellFormed(rltnHdl).
  void Add(int rltnHdl, TTdbRelation* relation);
  void Remove(int rltnHdl);
  // The relation of a handle, nullptr when the handle is not well formed or its entry empty.
  TTdbRelation* Find(int rltnHdl) const;

 private:
  std::array<std::atomic<TTdbRelation*>, kMaxHandle + 1> FRelations{};
};

}  // namespace tdb

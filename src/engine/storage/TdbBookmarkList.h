// TTdbBookmarkList: record numbers in an order of their own (the rows of a static result set,
// a sorted filter). A slot holding 0 or a negative number is a hole left by a deletion, so the
// positions of the other entries stay where readers found them until the list is compressed.
// FSize slots are used, FCount of them live; storage grows to 1024 slots first, then doubles.
// Find on a long list answers from a map of number to slot, built on first use and kept up to
// date by appends, deletions and single replacements, so marking rows one by one stays linear in
// all; an operation that moves slots drops the map.
//
// Not thread-safe: the owning cursor uses it on its own thread.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace tdb {

class TTdbBookmarkList {
 public:
  int32_t Size() const { return FSize; }
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }

  void Append(int32_t recNo);
  // REQUIRES: 0 <= index <= Size().
  void InsertAt(int32_t index, int32_t recNo);
  // Slot of the number, -1 when absent or recNo <= 0.
  int32_t Find(int32_t recNo) const;
  void Delete(int32_t recNo);
  // REQUIRES: 0 <= index < Size().
  void DeleteAt(int32_t index);
  // The next live slot in either direction, -1 at the ends.
  int32_t FindFirst() const;
  int32_t FindNext(int32_t index) const;
  int32_t FindPrev(int32_t index) const;
  int32_t FindLast() const;
  // Position of the number among the live entries (from 0), -1 when absent.
  int32_t FindSequence(int32_t recNo) const;
  // Adds the number when absent, removes it when present.
  void Flip(int32_t recNo);
  void Compress();
  // Compresses and sorts ascending by record number.
  void Sort();
  void CopyFrom(const TTdbBookmarkList& other);
  // Bit i set gives record number i + 1 (bit 0 is the low bit of byte 0).
  void CopyFromBitArray(std::span<const uint8_t> bits);
  // Entries whose bit (record number - 1) is clear, or lies beyond the array, become holes.
  void IntersectWithBitArray(std::span<const uint8_t> bits);
  // The live entries as consecutive Int32 values (little-endian); REQUIRES 4 x Count() bytes.
  void WriteTo(uint8_t* buffer) const;

  // REQUIRES: capacity >= Size().
  void SetCapacity(int32_t capacity);
  // Drops the storage beyond the used slots.
  void Shrink() { SetCapacity(FSize); }
  void Clear();
  // REQUIRES: 0 <= index < Size().
  int32_t GetItem(int32_t index) const { return FItems[static_cast<size_t>(index)]; }
  void SetItem(int32_t index, int32_t recNo);

 private:
  void Grow(int32_t needed);
  void DropTrailingHoles();
  static bool Live(int32_t value) { return value > 0; }
  // The map of slots follows a slot that became live or a hole.
  void SlotFilled(int32_t index, int32_t recNo);
  void SlotEmptied(int32_t recNo);
  void ForgetSlots();

  std::vector<int32_t> FItems;  // FItems.size() is the capacity
  int32_t FSize = 0;
  int32_t FCount = 0;
  // Slot of every live number (its first slot when it occurs twice); valid while FSlotsBuilt.
  mutable std::unordered_map<int32_t, int32_t> FSlots;
  mutable bool FSlotsBuilt = false;
  mutable bool FRepeats = false;  // a number occurs in more than one live slot
};

}  // namespace tdb

/*
 * Keeps an ordered list of record numbers in a vector whose slots may be holes, with a count of
 * live slots and an optional number-to-slot map for Find. Single-slot changes go through InsertAt,
 * DeleteAt and SetItem, which adjust FCount and report to SlotFilled and SlotEmptied so a built
 * map stays right. Anything that shifts or rewrites many slots calls ForgetSlots instead, and the
 * next long Find rebuilds the map.
 */
#include "TdbBookmarkList.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "dwMemory.h"

namespace tdb {

namespace {

constexpr int32_t kFirstCapacity = 1024;
// Below this many slots a scan is cheaper than keeping the map.
constexpr int32_t kMappedFindSize = 64;

bool BitSet(std::span<const uint8_t> bits, int64_t bit) {
  const auto byte = static_cast<size_t>(bit / 8);
  // Bits beyond the array read as clear; for example, bit 9 is bit 1 of byte 1.
  return byte < bits.size() && (bits[byte] >> (bit % 8) & 1) != 0;
}

// Quicksort with the median of the first, middle and last slot as the pivot; the smaller side
// is sorted by recursion and the larger one by the loop, so the stack stays logarithmic.
void QuickSort(int32_t* items, int64_t low, int64_t high) {
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    // Orders the first, middle and last slot so the median lands in the middle: 5, 3, 1 becomes 1,
    // 3, 5 with pivot 3. The ends then hold values that stop both inner scans inside the range.
    if (items[middle] < items[low]) std::swap(items[middle], items[low]);
    if (items[high] < items[low]) std::swap(items[high], items[low]);
    if (items[high] < items[middle]) std::swap(items[high], items[middle]);
    const int32_t pivot = items[middle];
    int64_t i = low;
    int64_t j = high;
    while (i <= j) {
      while (items[i] < pivot) ++i;
      while (pivot < items[j]) --j;
      if (i <= j) std::swap(items[i++], items[j--]);
    }
    if (j - low < high - i) {
      QuickSort(items, low, j);
      low = i;
    } else {
      QuickSort(items, i, high);
      high = j;
    }
  }
}

}  // namespace

void TTdbBookmarkList::Grow(int32_t needed) {
  if (needed <= Capacity()) return;
  // Capacity is computed in 64 bits so doubling cannot overflow. From empty, needing 1 slot gives
  // 1024; at 1024, needing 1025 gives 2048.
  int64_t capacity = Capacity() < kFirstCapacity ? kFirstCapacity : Capacity();
  while (capacity < needed) capacity *= 2;
  FItems.resize(static_cast<size_t>(capacity), 0);
}

void TTdbBookmarkList::Append(int32_t recNo) { InsertAt(FSize, recNo); }

void TTdbBookmarkList::InsertAt(int32_t index, int32_t recNo) {
  assert(index >= 0 && index <= FSize);
  Grow(FSize + 1);
  // Slots after the new one move.
  if (index < FSize) ForgetSlots();
  // Shifts the slots from index to FSize-1 one place right into the room Grow made; an append
  // moves nothing and keeps the map.
  std::copy_backward(FItems.begin() + index, FItems.begin() + FSize, FItems.begin() + FSize + 1);
  FItems[static_cast<size_t>(index)] = recNo;
  ++FSize;
  if (Live(recNo)) {
    ++FCount;
    SlotFilled(index, recNo);
  }
}

int32_t TTdbBookmarkList::Find(int32_t recNo) const {
  if (!Live(recNo)) return -1;
  // A short list without a map is scanned. Once the map is built, it answers even after the list
  // shrinks, until something forgets it.
  if (!FSlotsBuilt && FSize < kMappedFindSize) {
    const auto end = FItems.begin() + FSize;
    const auto found = std::find(FItems.begin(), end, recNo);
    return found == end ? -1 : static_cast<int32_t>(found - FItems.begin());
  }
  if (!FSlotsBuilt) {
    FSlots.reserve(static_cast<size_t>(FCount));
    // emplace keeps the first slot of a repeated number, and a failed emplace marks the repeat.
    for (int32_t i = 0; i < FSize; ++i)
      if (const int32_t value = FItems[static_cast<size_t>(i)]; Live(value) && !FSlots.emplace(value, i).second)
        FRepeats = true;
    FSlotsBuilt = true;
  }
  const auto found = FSlots.find(recNo);
  return found == FSlots.end() ? -1 : found->second;
}

void TTdbBookmarkList::SlotFilled(int32_t index, int32_t recNo) {
  if (!FSlotsBuilt) return;
  const auto [entry, added] = FSlots.emplace(recNo, index);
  if (added) return;
  // A repeated number: the map keeps its first slot, which this one only is when it came first.
  if (index < entry->second) {
    ForgetSlots();
  } else {
    FRepeats = true;
  }
}

void TTdbBookmarkList::SlotEmptied(int32_t recNo) {
  if (!FSlotsBuilt) return;
  // Another slot of a repeated number may have to take over.
  if (FRepeats) {
    ForgetSlots();
  } else {
    FSlots.erase(recNo);
  }
}

void TTdbBookmarkList::ForgetSlots() {
  FSlots.clear();
  FSlotsBuilt = false;
  FRepeats = false;
}

void TTdbBookmarkList::Delete(int32_t recNo) {
  const int32_t index = Find(recNo);
  if (index >= 0) DeleteAt(index);
}

void TTdbBookmarkList::DeleteAt(int32_t index) {
  assert(index >= 0 && index < FSize);
  int32_t& slot = FItems[static_cast<size_t>(index)];
  if (Live(slot)) {
    --FCount;
    SlotEmptied(slot);
  }
  // The slot becomes a hole in place so later slots keep their positions; only holes at the end
  // are dropped from Size.
  slot = 0;
  DropTrailingHoles();
}

void TTdbBookmarkList::DropTrailingHoles() {
  while (FSize > 0 && !Live(FItems[static_cast<size_t>(FSize - 1)])) --FSize;
}

int32_t TTdbBookmarkList::FindFirst() const { return FindNext(-1); }

int32_t TTdbBookmarkList::FindNext(int32_t index) const {
  // An index below -1 starts at slot 0, and FindPrev likewise clamps an index past the end to
  // Size.
  for (int32_t i = std::max(index + 1, 0); i < FSize; ++i)
    if (Live(FItems[static_cast<size_t>(i)])) return i;
  return -1;
}

int32_t TTdbBookmarkList::FindPrev(int32_t index) const {
  for (int32_t i = std::min(index, FSize) - 1; i >= 0; --i)
    if (Live(FItems[static_cast<size_t>(i)])) return i;
  return -1;
}

int32_t TTdbBookmarkList::FindLast() const { return FindPrev(FSize); }

// The first slot's place among the live slots: its index, less the holes before it (counted
// only when the list has holes, which a freshly built filter list has not).
int32_t TTdbBookmarkList::FindSequence(int32_t recNo) const {
  const int32_t index = Find(recNo);
  // With no holes, the slot already is the position. Example: slots 4, 0, 9 give 9 slot 2 and
  // position 1.
  if (index < 0 || FCount == FSize) return index;
  const auto begin = FItems.begin();
  return static_cast<int32_t>(std::count_if(begin, begin + index, [](int32_t value) { return Live(value); }));
}

void TTdbBookmarkList::Flip(int32_t recNo) {
  if (!Live(recNo)) return;
  const int32_t index = Find(recNo);
  if (index >= 0)
    DeleteAt(index);
  else
    Append(recNo);
}

void TTdbBookmarkList::Compress() {
  ForgetSlots();
  // remove_if keeps the live numbers in order, and the vacated tail is zeroed.
  const auto end = std::remove_if(FItems.begin(), FItems.begin() + FSize, [](int32_t v) { return !Live(v); });
  std::fill(end, FItems.begin() + FSize, 0);
  FSize = static_cast<int32_t>(end - FItems.begin());
  FCount = FSize;
}

void TTdbBookmarkList::Sort() {
  Compress();
  if (FSize > 1) QuickSort(FItems.data(), 0, FSize - 1);
}

void TTdbBookmarkList::CopyFrom(const TTdbBookmarkList& other) {
  Clear();
  // Copies only the other list's live numbers, packed without holes, so Size equals Count
  // afterwards.
  Grow(other.FCount);
  for (int32_t i = 0; i < other.FSize; ++i)
    if (const int32_t value = other.FItems[static_cast<size_t>(i)]; Live(value)) FItems[static_cast<size_t>(FSize++)] = value;
  FCount = FSize;
}

void TTdbBookmarkList::CopyFromBitArray(std::span<const uint8_t> bits) {
  Clear();
  // The cap keeps bit + 1 within Int32; numbers are appended in ascending order.
  const int64_t bitCount = std::min<int64_t>(static_cast<int64_t>(bits.size()) * 8, INT32_MAX);
  for (int64_t bit = 0; bit < bitCount; ++bit)
    if (BitSet(bits, bit)) Append(static_cast<int32_t>(bit + 1));
}

void TTdbBookmarkList::IntersectWithBitArray(std::span<const uint8_t> bits) {
  // Slots turn into holes without SlotEmptied, so the map is dropped first. Size is not trimmed,
  // so any trailing holes remain.
  ForgetSlots();
  for (int32_t i = 0; i < FSize; ++i) {
    int32_t& slot = FItems[static_cast<size_t>(i)];
    if (Live(slot) && !BitSet(bits, int64_t{slot} - 1)) {
      slot = 0;
      --FCount;
    }
  }
}

void TTdbBookmarkList::WriteTo(uint8_t* buffer) const {
  size_t offset = 0;
  for (int32_t i = 0; i < FSize; ++i)
    if (const int32_t value = FItems[static_cast<size_t>(i)]; Live(value)) {
      TdwMemory::WriteInt32(buffer, offset, value);
      offset += 4;
    }
}

void TTdbBookmarkList::SetCapacity(int32_t capacity) {
  assert(capacity >= FSize);
  FItems.resize(static_cast<size_t>(capacity), 0);
  FItems.shrink_to_fit();
}

void TTdbBookmarkList::Clear() {
  ForgetSlots();
  FItems.clear();
  FItems.shrink_to_fit();
  FSize = 0;
  FCount = 0;
}

void TTdbBookmarkList::SetItem(int32_t index, int32_t recNo) {
  assert(index >= 0 && index < FSize);
  int32_t& slot = FItems[static_cast<size_t>(index)];
  // Count changes by +1 for hole to live, by -1 for live to hole, and by 0 otherwise; the old
  // number leaves the map before the new one enters.
  FCount += (Live(recNo) ? 1 : 0) - (Live(slot) ? 1 : 0);
  if (Live(slot)) SlotEmptied(slot);
  slot = recNo;
  if (Live(recNo)) SlotFilled(index, recNo);
}

}  // namespace tdb

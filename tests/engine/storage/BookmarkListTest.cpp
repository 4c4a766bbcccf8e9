/*
 * Checks a list of record numbers in which a deleted entry leaves a hole, a slot holding 0, that
 * keeps its place until Compress. Size counts slots up to the last live one, while Count counts
 * only live entries. A long random run compares Find and FindSequence with a plain scan of the
 * slots. Smaller cases pin down holes, Flip, Sort, how capacity grows, and the exchange with bit
 * arrays and byte buffers. Every case builds its lists with ListOf and reads them back with Slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TdbBookmarkList.h"
#include "dwMemory.h"

namespace tdb {
namespace {

// Reads every slot below Size through GetItem, holes included as 0, so a test compares the raw
// layout and not just the live entries.
std::vector<int32_t> Slots(const TTdbBookmarkList& list) {
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < list.Size(); ++i) slots.push_back(list.GetItem(i));
  return slots;
}

// Appends in the order given, so each number's slot is its position among the arguments.
TTdbBookmarkList ListOf(std::initializer_list<int32_t> numbers) {
  TTdbBookmarkList list;
  for (int32_t n : numbers) list.Append(n);
  return list;
}

// Find answers from a map on long lists: after every kind of change it must still give the
// first slot of a number, as a scan of the slots does, repeated numbers and holes included,
// and FindSequence its place among the live slots.
TEST(BookmarkListTest, FindGivesTheFirstSlotAfterEveryKindOfChange) {
  // The fixed seed makes a failure repeat with the same step and number in its message. Numbers
  // run from 1 to 300, so repeats are common and 0 is never probed.
  std::mt19937 random(11);
  const auto number = [&] { return static_cast<int32_t>(random() % 300) + 1; };
  TTdbBookmarkList list;
  for (int step = 0; step < 20000; ++step) {
    // Three of eight draws append, so the list grows overall. The rest flip, delete, overwrite or
    // insert at a random slot. Only one draw in 400 compresses, so holes pile up.
    switch (random() % 8) {
      case 0: case 1: case 2: list.Append(number()); break;
      case 3: list.Flip(number()); break;
      case 4: list.Delete(number()); break;
      case 5:
        if (list.Size() > 0) list.SetItem(static_cast<int32_t>(random() % static_cast<uint32_t>(list.Size())), number());
        break;
      // The bound is Size + 1, so an insert may also land just after the last slot.
      case 6: list.InsertAt(static_cast<int32_t>(random() % static_cast<uint32_t>(list.Size() + 1)), number()); break;
      case 7:
        if (random() % 50 == 0) list.Compress();
        break;
    }
    const int32_t probe = number();
    const std::vector<int32_t> slots = Slots(list);
    const auto first = std::find(slots.begin(), slots.end(), probe);
    // The expected answer is the index of the first slot holding the probe, or -1 when no slot
    // does.
    const int32_t expected = first == slots.end() ? -1 : static_cast<int32_t>(first - slots.begin());
    ASSERT_EQ(list.Find(probe), expected) << "step " << step << " number " << probe;
    // The expected sequence counts the live slots (above 0) before that first match; for example,
    // slots {4, 0, 9} give 9 the sequence 1.
    const auto live = std::count_if(slots.begin(), first, [](int32_t slot) { return slot > 0; });
    ASSERT_EQ(list.FindSequence(probe), expected < 0 ? -1 : static_cast<int32_t>(live))
        << "step " << step << " number " << probe;
  }
}

// Delete(6) makes {5, 0, 7}: Size stays 3 and Count is 2. 7 is at slot 2 but is live entry 1. The
// hole is not found as the number 0, and FindNext and FindPrev step over it.
TEST(BookmarkListTest, HolesKeepTheirSlotsUntilCompressed) {
  TTdbBookmarkList list = ListOf({5, 6, 7});
  list.Delete(6);
  EXPECT_EQ(Slots(list), (std::vector<int32_t>{5, 0, 7}));
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindSequence(7), 1);
  EXPECT_EQ(list.Find(7), 2);
  EXPECT_EQ(list.Find(0), -1);
  EXPECT_EQ(list.FindNext(0), 2);
  EXPECT_EQ(list.FindPrev(2), 0);
  list.Compress();
  EXPECT_EQ(Slots(list), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(list.Count(), 2);
}

// DeleteAt(2) empties slot 2, leaving {1, 0, 0}. Trailing holes do not count toward Size, which is
// therefore 1. Once every slot is a hole, Size is 0 and FindFirst and FindLast answer -1.
TEST(BookmarkListTest, TrailingHolesLeaveTheUsedSize) {
  TTdbBookmarkList list = ListOf({1, 2, 3});
  list.Delete(2);
  list.DeleteAt(2);
  EXPECT_EQ(list.Size(), 1);
  EXPECT_EQ(list.FindLast(), 0);
  list.Delete(1);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list.FindFirst(), -1);
  EXPECT_EQ(list.FindLast(), -1);
}

// Flip adds 9, which is absent, and removes 4, which is present, leaving only 9 at sequence 0.
TEST(BookmarkListTest, FlipAddsOrRemoves) {
  TTdbBookmarkList list = ListOf({4});
  list.Flip(9);
  list.Flip(4);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindSequence(9), 0);
  EXPECT_EQ(list.Find(4), -1);
}

TEST(BookmarkListTest, SortOrdersTheLiveEntriesOfAnyInput) {
  std::mt19937 random(7);
  // The sizes 0 to 3 cover the trivial lists, and 3000 covers a long one.
  for (int size : {0, 1, 2, 3, 50, 3000}) {
    TTdbBookmarkList list;
    std::vector<int32_t> expected;
    for (int i = 0; i < size; ++i) {
      // Many repeats and runs: the worst inputs of a careless quicksort.
      const int32_t n = i % 3 == 0 ? 5 : static_cast<int32_t>(random() % 100) + 1;
      list.Append(n);
      expected.push_back(n);
    }
    // Deleting slot 1 leaves a hole, and the expected list drops that entry. So Sort must both
    // order the live entries and leave no hole among the slots.
    if (size > 2) {
      list.DeleteAt(1);
      expected.erase(expected.begin() + 1);
    }
    list.Sort();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Slots(list), expected) << size;
  }
}

// The first append reserves 1024 slots, and the 1025th append doubles that to 2048. Shrink cuts
// the reserve to exactly the 1025 used slots. An insert at the front still works on that full list
// and moves 1 to slot 1.
TEST(BookmarkListTest, CapacityGrowsTo1024ThenDoubles) {
  TTdbBookmarkList list;
  list.Append(1);
  EXPECT_EQ(list.Capacity(), 1024);
  for (int32_t n = 2; n <= 1025; ++n) list.Append(n);
  EXPECT_EQ(list.Capacity(), 2048);
  list.Shrink();
  EXPECT_EQ(list.Capacity(), 1025);
  list.InsertAt(0, 77);
  EXPECT_EQ(list.GetItem(0), 77);
  EXPECT_EQ(list.GetItem(1), 1);
}

TEST(BookmarkListTest, BitArraysAndCopies) {
  TTdbBookmarkList list;
  const std::vector<uint8_t> bits{0b00000101, 0b10000000};  // records 1, 3 and 16
  // Bit k, counted from the lowest bit of the first byte, stands for record k + 1. Bits 0 and 2 of
  // byte 0 give records 1 and 3, and bit 7 of byte 1 is bit 15, giving record 16.
  list.CopyFromBitArray(bits);
  EXPECT_EQ(Slots(list), (std::vector<int32_t>{1, 3, 16}));
  TTdbBookmarkList other = ListOf({16, 2, 3, 40});
  other.IntersectWithBitArray(bits);  // 40 lies beyond the array
  // 2 is not set and 40 is beyond the array, so only 16 and 3 stay.
  EXPECT_EQ(other.Count(), 2);
  TTdbBookmarkList copy;
  copy.CopyFrom(other);
  // The copy holds only the live entries, in their order, with no holes between them.
  EXPECT_EQ(Slots(copy), (std::vector<int32_t>{16, 3}));
  std::vector<uint8_t> buffer(8);
  // WriteTo puts each entry as a four-byte integer, one after another, so two entries fill the
  // eight bytes.
  copy.WriteTo(buffer.data());
  EXPECT_EQ(TdwMemory::ReadInt32(buffer.data(), 0), 16);
  EXPECT_EQ(TdwMemory::ReadInt32(buffer.data(), 4), 3);
}

}  // namespace
}  // namespace tdb

/*
 * Tests a paged B-tree index. A fixture creates the tree in a test tree file, adds and removes int
 * items whose key is also their record number, and reads raw pages to check how the tree is laid
 * out. It can flush, close and reopen the tree, and optionally edit the file's bytes in between,
 * which is how damage is planted. One parameterised test runs random operations against a
 * reference model across versions, page sizes and key kinds. The other tests cover splits, merges,
 * borrows, corruption detection, free-page reuse, sequence numbers, preloading, cross-process
 * updates, undo and page-size calculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TdbBTree.h"
#include "TreeModel.h"

namespace tdb::test {
namespace {

class BTreeFixture {
 public:
  BTreeFixture(uint16_t version, TKeyKind kind, int32_t pageSize) : FVersion(version), FKind(kind) {
    // The item size must be set before New, because New derives the tree's order from the page
    // size and the item size (see GeometryIsChecked).
    FTree = Make(FFile.Create());
    FTree->SetItemSize(ItemSizeOf(kind));
    FTree->New(pageSize);
  }
  std::unique_ptr<TTdbBTree> Make(TTdbClientStorage& storage) {
    // Make serves both creation and every reopen, so a reopened tree gets the same version and the
    // same key order as the one that created it.
    return std::make_unique<TTdbBTree>(storage, FVersion, FVersion >= 4 ? 6 : 0, LessOf(FKind));
  }
  void Reopen(const std::function<void(std::string& bytes)>& change = {}) {
    // Flushing before Close makes sure the change callback sees every written page in the file's
    // bytes.
    FTree->Flush();
    FTree->Close();
    FTree = Make(FFile.Reopen(change));
    FTree->Open();
  }
  TTdbBTree& Tree() { return *FTree; }
  TTreeFile& File() { return FFile; }
  TTdbClientStorage& Storage() { return FFile.Storage(); }
  void InsertInts(std::initializer_list<int32_t> keys) {
    for (int32_t key : keys) Insert(key);
  }
  // The key is used as both record number and key, so each key gives one distinct 8-byte item, and
  // inserting a key twice adds nothing.
  void Insert(int32_t key) { FTree->Insert(IntItem(key, key).data(), 8); }
  bool Delete(int32_t key) { return FTree->Delete(IntItem(key, key).data()); }
  // Items of page pageNo as keys (Int kind), p0 first.
  std::vector<int32_t> Page(int32_t pageNo) {
    auto site = FFile.Storage().ReadPage(pageNo);
    // The item count is an int16 at offset ptr, and items start at offset data, each being a
    // ptr-byte page pointer followed by the 8-byte item. For version 6 the key of item i sits at 6
    // + 12i + 8, so item 0 is at 14.
    const int32_t ptr = FVersion >= 4 ? 4 : 2;
    const int32_t item = 8 + ptr;
    const int32_t data = FVersion >= 4 ? 6 : 4;
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < site->ReadInt16(ptr); ++i) keys.push_back(site->ReadInt32(data + i * item + ptr + 4));
    return keys;
  }

 private:
  uint16_t FVersion;
  TKeyKind FKind;
  TTreeFile FFile;
  // FTree is declared after FFile, so it is destroyed first, while the storage it refers to still
  // exists.
  std::unique_ptr<TTdbBTree> FTree;
};

struct TModelCase {
  uint16_t Version;
  int32_t PageSize;
  TKeyKind Kind;
};

class BTreeModelTest : public ::testing::TestWithParam<TModelCase> {};

TEST_P(BTreeModelTest, RandomOperationsMatchTheModel) {
  const TModelCase c = GetParam();
  BTreeFixture fixture(c.Version, c.Kind, c.PageSize);
  // Each case gets its own reproducible seed; for version 6 and page size 256 it is 1234 + 42 +
  // 256 = 1532.
  TTreeModel model(c.Kind, 1234u + c.Version * 7u + static_cast<uint32_t>(c.PageSize),
                   TTreeUnderTest{[&]() -> TTdbTreeBase& { return fixture.Tree(); },
                                  [&] { fixture.Reopen(); },
                                  [](bool everFilled) { return everFilled ? 1 : -1; }});
  model.Run(4, 3000, 3000);
}

INSTANTIATE_TEST_SUITE_P(
    PageSizesAndKeys, BTreeModelTest,
    ::testing::Values(TModelCase{6, 256, TKeyKind::kkInt}, TModelCase{6, 256, TKeyKind::kkString},
                      TModelCase{5, 512, TKeyKind::kkDescending},
                      TModelCase{4, 256, TKeyKind::kkNullString},
                      TModelCase{6, 4096, TKeyKind::kkInt}, TModelCase{3, 256, TKeyKind::kkInt},
                      TModelCase{2, 512, TKeyKind::kkString},
                      TModelCase{1, 256, TKeyKind::kkNullString}),
    [](const auto& info) {
      return "V" + std::to_string(info.param.Version) + "_" + std::to_string(info.param.PageSize) +
             "_" + KeyKindName(info.param.Kind);
    });

// Page size 256 and Int items (12 bytes with the pointer): order N = 10.
constexpr int32_t kN = 10;

TEST(BTreeTest, AscendingInsertOfTwoNPlusOneSplitsTheRoot) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  // The order follows from (256 - 6) / 12 / 2 = 10.
  ASSERT_EQ(f.Tree().Order(), kN);
  uint8_t out[8];
  EXPECT_EQ(f.Tree().Find(IntItem(1, 1).data(), out, 8), -1) << "empty tree";
  // The 21st ascending key overflows the root's 2N items. The middle key 11 stays in root page 1,
  // and keys 1..10 and 12..21 go to two leaves of N items each.
  for (int32_t key = 1; key <= 2 * kN + 1; ++key) f.Insert(key);
  EXPECT_EQ(f.Tree().GetHeight(), 2);
  EXPECT_EQ(f.Page(1), std::vector<int32_t>{kN + 1});
  EXPECT_EQ(f.Page(2).size(), size_t{kN});
  EXPECT_EQ(f.Page(3).size(), size_t{kN});
  // Key 999 is above every key in the tree, so Find answers 1, where the empty tree answered -1.
  EXPECT_EQ(f.Tree().Find(IntItem(1, 999).data(), out, 8), 1) << "greater than every key";
  f.Insert(5);  // already there: not inserted twice
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, 2 * kN + 1);
}

TEST(BTreeTest, DeletingTheOnlyItemLeavesAnEmptyRoot) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  f.Insert(7);
  EXPECT_FALSE(f.Delete(8));
  EXPECT_TRUE(f.Delete(7));
  EXPECT_EQ(f.Tree().GetHeight(), 1);
  EXPECT_TRUE(f.Page(1).empty());
  uint8_t out[8];
  EXPECT_EQ(f.Tree().FindFirst(out, 8), 1);
  // A tree that once held items answers 1 when empty, not the -1 of a tree never filled.
  EXPECT_EQ(f.Tree().Find(IntItem(1, 1).data(), out, 8), 1);
}

// Builds root [110] over a left leaf (page 3: the old root's first half moves there when the
// root splits) and a right leaf (page 2: the split's new page) of N items each; extra keys go
// left.
void BuildTwoLeaves(BTreeFixture& f, int extraLeft) {
  for (int32_t key = 100; key <= 100 + 2 * kN; ++key) f.Insert(key);  // root 110, 100..109, 111..120
  // Keys from 50 sort below 100, so they all land in the left leaf (page 3).
  for (int32_t i = 0; i < extraLeft; ++i) f.Insert(50 + i);
}

// Two damaged items make a search answer an item at or behind the one a step starts from.
// Forwards: the left leaf's last item becomes the right leaf's first and the separator its
// second; backwards the mirror image. Such walks went round for ever.
TEST(BTreeTest, AStepThatDoesNotMoveOnIsCorruption) {
  struct TCase {
    bool Forward;
    int32_t LeafPage, LeafItem, LeafKey, SeparatorKey;
  } cases[] = {{true, 3, kN, 111, 112}, {false, 2, 1, 109, 108}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Forward ? "forward" : "backward");
    BTreeFixture f(6, TKeyKind::kkInt, 256);
    BuildTwoLeaves(f, 0);
    auto setItem = [](std::string& bytes, int32_t page, int32_t i, int32_t key) {
      // The offset is page start + 6-byte header + 12-byte slot + 4 bytes of pointer. Page 3, item
      // 10 gives 768 + 6 + 108 + 4 = 886. Record and key are both written so the item stays (key,
      // key).
      const size_t at = static_cast<size_t>(page * 256 + 6 + (i - 1) * 12 + 4);
      TdwMemory::WriteInt32(bytes.data(), at, key);
      TdwMemory::WriteInt32(bytes.data(), at + 4, key);
    };
    f.Reopen([&](std::string& bytes) {
      setItem(bytes, c.LeafPage, c.LeafItem, c.LeafKey);
      setItem(bytes, 1, 1, c.SeparatorKey);
    });
    uint8_t item[8], step[8];
    ASSERT_EQ(c.Forward ? f.Tree().FindFirst(item, 8) : f.Tree().FindLast(item, 8), 0);
    try {
      // The tree holds only 21 items, so 100 successful steps can only mean the walk is cycling.
      for (int steps = 0; steps < 100; ++steps) {
        ASSERT_EQ(c.Forward ? f.Tree().FindNext(item, step, 8) : f.Tree().FindPrev(item, step, 8), 0);
        // The found item becomes the start of the next step.
        std::copy(step, step + 8, item);
      }
      ADD_FAILURE() << "the walk went round";
    } catch (const ETdbTreeError& e) {
      EXPECT_EQ(e.Code(), kTreeErrorCorrupt);
    }
  }
}

TEST(BTreeTest, UnderflowMergesWithAnEqualSiblingAndCollapsesTheRoot) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  BuildTwoLeaves(f, 0);
  // The right leaf drops to 9 items. The left leaf has exactly N and cannot lend, so 10 +
  // separator + 9 = 20 items fill one page, and the emptied root is dropped.
  ASSERT_TRUE(f.Delete(115));  // right leaf N - 1, left sibling N: merge to 2N
  EXPECT_EQ(f.Tree().GetHeight(), 1) << "the root lost its last item and collapsed";
  EXPECT_EQ(f.Page(1).size(), size_t{2 * kN});
  EXPECT_EQ(f.Page(1).front(), 100);
  // Index kN follows the left leaf's keys 100..109 at indices 0..9.
  EXPECT_EQ(f.Page(1)[kN], 110) << "the separator came down between the halves";
}

TEST(BTreeTest, UnderflowBorrowsFromAFullerLeftSibling) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  BuildTwoLeaves(f, 1);  // left leaf N + 1
  // The left leaf has 11 items, so it lends one instead of merging. Both leaves end with 10 items.
  ASSERT_TRUE(f.Delete(115));
  EXPECT_EQ(f.Tree().GetHeight(), 2);
  EXPECT_EQ(f.Page(1), std::vector<int32_t>{109}) << "the left leaf's last item moved up";
  EXPECT_EQ(f.Page(2).front(), 110) << "the old separator went in front of the right leaf";
  EXPECT_EQ(f.Page(2).size(), size_t{kN});
  EXPECT_EQ(f.Page(3).size(), size_t{kN});
}

TEST(BTreeTest, DeletingAnInnerItemTakesTheLeftmostKeyOfItsRightSubtree) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  BuildTwoLeaves(f, 0);
  f.Insert(121);  // right leaf N + 1
  // The right leaf has 11 items, so giving up 111 leaves it 10 and no underflow follows.
  ASSERT_TRUE(f.Delete(110));
  EXPECT_EQ(f.Page(1), std::vector<int32_t>{111});
  EXPECT_EQ(f.Page(2).front(), 112);
}

class BTreeFreeListTest : public ::testing::TestWithParam<uint16_t> {};

// Versions 3 and up keep freed pages on a list; 1 and 2 lose them until a rebuild.
TEST_P(BTreeFreeListTest, APageFreedByAMergeIsTheNextPageASplitTakes) {
  const uint16_t version = GetParam();
  BTreeFixture f(version, TKeyKind::kkInt, 256);
  const int32_t n = f.Tree().Order();
  // Keys 1..2n+1 split the root. The next n+1 keys fill the right leaf to 2n+1 and split it,
  // giving n + 1 + n + 1 + n = 3n + 2 items.
  for (int32_t key = 1; key <= 3 * n + 2; ++key) f.Insert(key);  // root + 3 leaves
  ASSERT_EQ(f.Tree().PageCount(), 4);
  ASSERT_EQ(f.Page(1).size(), 2u);
  ASSERT_TRUE(f.Delete(3 * n + 2));  // the last leaf underflows and merges into its left one
  ASSERT_EQ(f.Page(1).size(), 1u);
  f.Reopen();
  // The merged leaf holds 2n items, so one more forces a split that needs a new page. With a free
  // list that page is the one the merge freed.
  f.Insert(1000);  // the merged leaf is full: it splits
  EXPECT_EQ(f.Tree().PageCount(), version >= 3 ? 4 : 5) << "the freed page was reused";
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  // 3n + 2 - 1 deleted + 1 inserted.
  EXPECT_EQ(count, 3 * n + 2);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, BTreeFreeListTest, ::testing::Values(2, 3, 6));

TEST(BTreeTest, SequenceNumbersAreEstimatedAboveAThousandPages) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  for (int32_t key = 0; key < 16000; ++key) f.Insert(key);
  const int32_t pageCount = f.Tree().PageCount();
  ASSERT_GT(pageCount, 1000);
  const std::vector<int32_t> root = f.Page(1);
  for (int32_t key : {-5, 4000, 12345, 99999}) {
    const auto smaller = std::count_if(root.begin(), root.end(), [key](int32_t k) { return k < key; });
    // Above a thousand pages the position is estimated from the root alone: pages times 1.5 N
    // items each, scaled by the share of root keys below the key, rounded, plus 1. Key -5 has no
    // smaller root keys, so it is expected at 1.
    const double estimate = double(pageCount) * 1.5 * kN * double(smaller) / double(root.size());
    EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(0, key).data()),
              static_cast<int64_t>(std::nearbyint(estimate)) + 1)
        << key;
  }
}

TEST(BTreeTest, PreloadReadsEveryPageOnce) {
  BTreeFixture f(6, TKeyKind::kkInt, 4096);
  for (int32_t key = 0; key < 5000; ++key) f.Insert(key);
  f.Reopen();
  // Reads are counted from after the reopen, so only Preload and the walk are measured.
  const int32_t before = f.Storage().ReadCount();
  f.Tree().Preload();
  const int32_t preloaded = f.Storage().ReadCount() - before;
  EXPECT_EQ(preloaded, (f.Tree().PageCount() + 1) / 2) << "two pages a tile, page 0 read already";
  uint8_t out[8];
  for (int rc = f.Tree().FindFirst(out, 8); rc == 0;) {
    // The current item is copied out first, because out is also where FindNext writes the next
    // one.
    std::vector<uint8_t> item(out, out + 8);
    rc = f.Tree().FindNext(item.data(), out, 8);
  }
  EXPECT_EQ(f.Storage().ReadCount() - before, preloaded) << "the walk found every page cached";
}

// A second process (its own page cache) sees the first one's flushed changes after Update.
TEST(BTreeTest, UpdateRereadsWhatAnotherProcessChanged) {
  BTreeFixture f(6, TKeyKind::kkInt, 4096);
  for (int32_t key = 0; key < 100; ++key) f.Insert(key);
  f.Reopen();  // shared now, no longer as created
  TTdbPageManager otherCache;
  // A separate page manager and client gives the second tree a cache of its own, so it can only
  // see what reaches the file.
  otherCache.RegisterClient(1, 4096);
  TTdbClientStorage otherStorage(otherCache, f.File().FileSystem(), 1);
  otherStorage.SetName(f.Storage().Name());
  otherStorage.SetPageSize(4096);
  otherStorage.Open(false, false);
  TTdbBTree other(otherStorage, 6, 6, LessOf(TKeyKind::kkInt));
  other.Open();
  uint8_t out[8];
  ASSERT_EQ(other.FindLast(out, 8), 0);
  EXPECT_EQ(TdwMemory::ReadInt32(out, 4), 99);
  for (int32_t key = 100; key < 2000; ++key) f.Insert(key);
  // Without this flush the inserts would sit only in f's cache, and Update would find nothing new
  // in the file.
  f.Tree().Flush();
  other.Update();
  ASSERT_EQ(other.FindLast(out, 8), 0);
  EXPECT_EQ(TdwMemory::ReadInt32(out, 4), 1999);
  int64_t count = 0, wrong = 0;
  other.Check(count, wrong);
  EXPECT_EQ(count, 2000);
  other.Close();
  otherStorage.Close();
}

TEST(BTreeTest, UndoDropsChangesSinceTheLastFlush) {
  BTreeFixture f(6, TKeyKind::kkInt, 4096);
  for (int32_t key = 0; key < 1000; ++key) f.Insert(key);
  f.Tree().Flush();
  for (int32_t key = 1000; key < 3000; ++key) f.Insert(key);
  // Only the 1000 keys flushed before remain, 0..999.
  f.Tree().Undo();
  uint8_t out[8];
  ASSERT_EQ(f.Tree().FindLast(out, 8), 0);
  EXPECT_EQ(TdwMemory::ReadInt32(out, 4), 999);
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, 1000);
}

TEST(BTreeTest, SequenceNumbersAreExactForSmallTrees) {
  BTreeFixture f(6, TKeyKind::kkInt, 256);
  // An empty tree answers 0.
  EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(1, 1).data()), 0);
  for (int32_t key = 0; key < 500; ++key) f.Insert(key * 2);
  // Keys 0, 2, .., 998: the position of (record 0, key) is 1 + the count of smaller keys.
  for (int32_t key : {0, 1, 2, 77, 500, 998, 999, 5000})
    EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(0, key).data()), std::min(500, (key + 1) / 2) + 1)
        << key;
}

TEST(BTreeTest, PageSizeFromItemSizeAndCapacity) {
  // KeySize excludes the page pointer: items are KeySize + 4 bytes in version 6 and KeySize + 2 in
  // version 3, as the 12- and 102-byte notes show.
  struct TCase {
    uint16_t Version;
    int32_t KeySize;
    int64_t Capacity;
    int32_t PageSize;
  } cases[] = {
      {6, 8, 1000000, 4096},         // 12-byte items: 341 per page
      {6, 200, 1000, 8192},          // 204-byte items: at least 40 per page
      {6, 5000, 10, 262144},         // a page must hold 39 items
      {6, 8, 2000000000, 16777216},  // capacity beyond 2^31 / 2: doubles to the maximum
      {3, 100, 1000, 4096},          // 102 bytes: 40 per page, 40 * 65535 >= 2000
      {3, 100, 2000000, 8192},       // 80 per page
      {3, 100, 10000000, 16384},     // would need more; stops at the maximum
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TTdbBTree::CalcPageSize(c.Version, c.KeySize, c.Capacity), c.PageSize)
        << c.Version << "/" << c.KeySize << "/" << c.Capacity;
}

TEST(BTreeTest, GeometryIsChecked) {
  TTreeFile file;
  TTdbBTree tree(file.Create(), 6, 6, LessOf(TKeyKind::kkInt));
  tree.SetItemSize(200);
  EXPECT_THROW(tree.New(128), ETdbTreeError) << "below 256 bytes";
  // A 204-byte item (200 + 4 pointer) fits once in 250 bytes, and 1 / 2 gives order 0.
  EXPECT_THROW(tree.New(256), ETdbTreeError) << "order 0";
  tree.New(4096);
  // (4096 - 6) / 204 = 20, halved to order 10.
  EXPECT_EQ(tree.Order(), (4096 - 6) / 204 / 2);
}

}  // namespace
}  // namespace tdb::test

// Trees built bottom-up against trees of the same items inserted one at a time: both walks
// must hand out the same items, the built tree must keep the page rules the insert code keeps
// (and go on taking inserts and deletes), and a build stopped half way must leave a whole
// tree of the items it placed.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "TdbBPlusTree.h"
#include "TdbBTree.h"
#include "TreeModel.h"

namespace tdb::test {
namespace {

struct TBuildCase {
  const char* Name;
  bool BPlus;
  uint16_t Version;
  int32_t PageSize;
  TKeyKind Kind;
  std::vector<int32_t> Sizes;
};

void PrintTo(const TBuildCase& c, std::ostream* os) { *os << c.Name; }

// One tree of the case in a file of its own.
class TCaseTree {
 public:
  explicit TCaseTree(const TBuildCase& c) : FCase(c) {
    FTree = Make(FFile.Create());
    FTree->New(c.PageSize);
  }
  TTdbTreeBase& Tree() { return *FTree; }
  TTreeFile& File() { return FFile; }
  void Reopen() {
    FTree->Flush();
    FTree->Close();
    FTree = Make(FFile.Reopen());
    FTree->Open();
  }
  std::vector<TItem> Walk() {
    std::vector<TItem> items;
    TItem item(static_cast<size_t>(ItemSizeOf(FCase.Kind)));
    for (int rc = FTree->FindFirst(item.data(), static_cast<int32_t>(item.size())); rc == 0;
         rc = FTree->FindNext(items.emplace_back(item).data(), item.data(), static_cast<int32_t>(item.size()))) {
    }
    return items;
  }

 private:
  std::unique_ptr<TTdbTreeBase> Make(TTdbClientStorage& storage) {
    if (FCase.BPlus) return std::make_unique<TTdbBPlusTree>(storage, 6, LessOf(FCase.Kind), ItemSizeOf(FCase.Kind));
    auto tree = std::make_unique<TTdbBTree>(storage, FCase.Version, FCase.Version >= 4 ? 6 : 0, LessOf(FCase.Kind));
    tree->SetItemSize(ItemSizeOf(FCase.Kind));
    return tree;
  }

  TBuildCase FCase;
  TTreeFile FFile;
  std::unique_ptr<TTdbTreeBase> FTree;
};

// Distinct items in ascending order, many with equal keys (record numbers tell them apart).
std::vector<TItem> SortedItems(TKeyKind kind, int32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::set<TItem, TModelLess> items(TModelLess{LessOf(kind)});
  while (static_cast<int32_t>(items.size()) < count) items.insert(RandomItem(kind, random, count / 3 + 2));
  return {items.begin(), items.end()};
}

// Builds from the items, answering the items placed; the source fails when asked for item
// `failAt` (0: never).
int64_t BuildFrom(TTdbTreeBase& tree, TKeyKind kind, const std::vector<TItem>& items, size_t failAt,
                  int64_t& placed) {
  size_t next = 0;
  tree.Build(
      [&](const uint8_t*& item, int32_t& size) {
        if (failAt != 0 && next + 1 == failAt) throw std::runtime_error("source failed");
        if (next == items.size()) return false;
        item = items[next].data();
        size = RealSizeOf(kind, items[next++]);
        return true;
      },
      placed);
  return placed;
}

// B-tree: every page but the root holds N to 2N items and every leaf lies at the height.
void ExpectBTreeShape(TCaseTree& built, int32_t version) {
  auto& tree = static_cast<TTdbBTree&>(built.Tree());
  const int32_t height = tree.GetHeight();
  if (height == 0) return;
  tree.Flush();
  const int32_t pointer = version >= 4 ? 4 : 2;
  const int32_t itemSize = tree.KeySize() + pointer;
  const int32_t data = version >= 4 ? 6 : 4;
  std::function<void(int32_t, int32_t)> visit = [&](int32_t pageNo, int32_t level) {
    auto page = built.File().Storage().ReadPage(pageNo);
    const int32_t count = page->ReadInt16(pointer);
    if (level > 1) {
      EXPECT_GE(count, tree.Order()) << "page " << pageNo;
    }
    EXPECT_LE(count, 2 * tree.Order()) << "page " << pageNo;
    const auto child = [&](int32_t i) {
      const int32_t at = i == 0 ? 0 : data + (i - 1) * itemSize;
      return version >= 4 ? page->ReadInt32(at) : page->ReadInt16(at);
    };
    for (int32_t i = 0; i <= count; ++i) {
      if (level == height) {
        EXPECT_EQ(child(i), 0) << "leaf " << pageNo;
      } else {
        visit(child(i), level + 1);
      }
    }
  };
  visit(1, 1);
}

// B+ tree: the leaves, reached from the root along first children, chain both ways and hold
// every item.
void ExpectLeafChain(TCaseTree& built, size_t itemCount) {
  auto& tree = static_cast<TTdbBPlusTree&>(built.Tree());
  if (tree.GetHeight() == 0) return;
  tree.Flush();
  const auto page = [&](int32_t pageNo) { return built.File().Storage().ReadPage(pageNo); };
  int32_t pageNo = page(0)->ReadInt32(6 + 6);
  for (int32_t level = 1; level < tree.GetHeight(); ++level) pageNo = page(pageNo)->ReadInt32(0);
  size_t items = 0;
  for (int32_t previous = 0; pageNo != 0 && items <= itemCount;) {
    auto leaf = page(pageNo);
    EXPECT_EQ(leaf->ReadInt32(0), previous) << "leaf " << pageNo;
    items += static_cast<uint16_t>(leaf->ReadInt16(TTdbBPlusTree::kPageSize - 2));
    previous = pageNo;
    pageNo = leaf->ReadInt32(4);
  }
  EXPECT_EQ(items, itemCount);
}

void ExpectSound(TCaseTree& built, const TBuildCase& c, const std::vector<TItem>& items) {
  int64_t count = 0, wrong = 0;
  built.Tree().Check(count, wrong);
  EXPECT_EQ(count, static_cast<int64_t>(items.size()));
  EXPECT_EQ(wrong, 0);
  if (c.BPlus) {
    ExpectLeafChain(built, items.size());
  } else {
    ExpectBTreeShape(built, c.Version);
  }
}

class TreeBuildTest : public ::testing::TestWithParam<TBuildCase> {};

TEST_P(TreeBuildTest, ABuiltTreeHoldsWhatInsertsWouldAndTakesFurtherChanges) {
  const TBuildCase& c = GetParam();
  for (const int32_t size : c.Sizes) {
    SCOPED_TRACE(size);
    const std::vector<TItem> items = SortedItems(c.Kind, size, 7u + static_cast<uint32_t>(size));
    TCaseTree built(c);
    TCaseTree inserted(c);
    int64_t placed = -1;
    ASSERT_EQ(BuildFrom(built.Tree(), c.Kind, items, 0, placed), size);
    for (const TItem& item : items) inserted.Tree().Insert(item.data(), RealSizeOf(c.Kind, item));
    built.Reopen();
    EXPECT_EQ(built.Walk(), items);
    EXPECT_EQ(built.Walk(), inserted.Walk());
    ExpectSound(built, c, items);

    // The insert and delete code on the built tree, splitting and merging its pages.
    std::mt19937 random(static_cast<uint32_t>(size));
    std::set<TItem, TModelLess> model(items.begin(), items.end(), TModelLess{LessOf(c.Kind)});
    for (int i = 0; i < 3 * size + 50; ++i) {
      TItem item = RandomItem(c.Kind, random, size / 3 + 2);
      if (i % 3 == 2 && !model.empty()) {
        const auto stored = model.lower_bound(item);
        item = stored == model.end() ? *model.begin() : *stored;
        EXPECT_TRUE(built.Tree().Delete(item.data()));
        model.erase(item);
      } else {
        built.Tree().Insert(item.data(), RealSizeOf(c.Kind, item));
        model.insert(item);
      }
    }
    const std::vector<TItem> changed(model.begin(), model.end());
    EXPECT_EQ(built.Walk(), changed);
    ExpectSound(built, c, changed);
  }
}

TEST_P(TreeBuildTest, ABuildStoppedHalfWayLeavesAWholeTreeOfThePlacedItems) {
  const TBuildCase& c = GetParam();
  const int32_t size = c.Sizes.back();
  const std::vector<TItem> items = SortedItems(c.Kind, size, 11);
  for (const size_t failAt : {size_t{1}, size_t{2}, static_cast<size_t>(size / 2), static_cast<size_t>(size)}) {
    SCOPED_TRACE(failAt);
    TCaseTree built(c);
    int64_t placed = -1;
    EXPECT_THROW(BuildFrom(built.Tree(), c.Kind, items, failAt, placed), std::runtime_error);
    EXPECT_EQ(placed, static_cast<int64_t>(failAt - 1));
    const std::vector<TItem> first(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(failAt - 1));
    built.Reopen();
    EXPECT_EQ(built.Walk(), first);
    ExpectSound(built, c, first);
  }
}

// Sizes cross the page boundaries: a B-tree of 256-byte pages and Int items takes 2N = 20 items
// a page, a leaf is built with 18; a B+ leaf takes some 360 Int items or a dozen long strings.
INSTANTIATE_TEST_SUITE_P(
    Trees, TreeBuildTest,
    ::testing::Values(
        TBuildCase{"BTreeInt", false, 6, 256, TKeyKind::kkInt,
                   {0, 1, 2, 17, 18, 19, 20, 21, 22, 28, 29, 37, 38, 39, 40, 41, 57, 58, 59, 400, 3000}},
        TBuildCase{"BTreeV3String", false, 3, 256, TKeyKind::kkString, {1, 8, 9, 10, 11, 12, 19, 20, 21, 700}},
        TBuildCase{"BTreeV1NullString", false, 1, 512, TKeyKind::kkNullString, {5, 15, 16, 17, 33, 34, 35, 900}},
        TBuildCase{"BTreeV5Descending", false, 5, 4096, TKeyKind::kkDescending, {300, 301, 600, 5000}},
        TBuildCase{"BPlusInt", true, 6, 4096, TKeyKind::kkInt, {0, 1, 2, 365, 366, 367, 368, 369, 735, 20000}},
        TBuildCase{"BPlusLongString", true, 6, 4096, TKeyKind::kkLongString, {1, 11, 12, 13, 14, 15, 30, 500, 3000}},
        TBuildCase{"BPlusNullString", true, 6, 4096, TKeyKind::kkNullString, {3, 100, 4000}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tdb::test

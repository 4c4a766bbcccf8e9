#include <gtest/gtest.h>

#include "TdbBPlusTree.h"
#include "TreeModel.h"

namespace tdb::test {
namespace {

constexpr int32_t kPage = TTdbBPlusTree::kPageSize;

class BPlusFixture {
 public:
  explicit BPlusFixture(TKeyKind kind) : FKind(kind) {
    FTree = Make(FFile.Create());
    FTree->New(kPage);
  }
  std::unique_ptr<TTdbBPlusTree> Make(TTdbClientStorage& storage) {
    return std::make_unique<TTdbBPlusTree>(storage, 6, LessOf(FKind), ItemSizeOf(FKind));
  }
  void Reopen(const std::function<void(std::string& bytes)>& change = {}) {
    FTree->Flush();
    FTree->Close();
    FTree = Make(FFile.Reopen(change));
    FTree->Open();
  }
  TTdbBPlusTree& Tree() { return *FTree; }
  void Insert(const TItem& item) { FTree->Insert(item.data(), RealSizeOf(FKind, item)); }

  // Raw page reading, independent of the tree's code.
  struct TRawPage {
    std::vector<uint8_t> Bytes;
    int32_t Int32(int32_t at) const { return TdwMemory::ReadInt32(Bytes.data(), static_cast<size_t>(at)); }
    int32_t Count() const { return static_cast<uint16_t>(TdwMemory::ReadInt16(Bytes.data(), kPage - 2)); }
    int32_t End(int32_t k) const {
      return static_cast<uint16_t>(TdwMemory::ReadInt16(Bytes.data(), static_cast<size_t>(kPage - 4 - 2 * k)));
    }
    int32_t Prev() const { return Int32(0); }
    int32_t Next() const { return Int32(4); }
  };
  TRawPage Page(int32_t pageNo) {
    FTree->Flush();
    auto site = FFile.Storage().ReadPage(pageNo);
    TRawPage page;
    page.Bytes.assign(site->Memory(), site->Memory() + kPage);
    return page;
  }
  int32_t Header(int32_t field) { return Page(0).Int32(6 + field); }
  int32_t Root() { return Header(6); }

  // The leftmost leaf, then along the chain: every previous pointer names the leaf before.
  // Answers the leaves in chain order.
  std::vector<int32_t> LeafChain() {
    std::vector<int32_t> leaves;
    if (FTree->GetHeight() == 0) return leaves;
    int32_t pageNo = Root();
    for (int32_t level = 1; level < FTree->GetHeight(); ++level) pageNo = Page(pageNo).Int32(0);
    int32_t previous = 0;
    while (pageNo != 0 && leaves.size() < 100000) {
      const TRawPage page = Page(pageNo);
      EXPECT_EQ(page.Prev(), previous) << "leaf " << pageNo;
      leaves.push_back(pageNo);
      previous = pageNo;
      pageNo = page.Next();
    }
    return leaves;
  }
  int32_t ChainItemCount() {
    int32_t count = 0;
    for (int32_t leaf : LeafChain()) count += Page(leaf).Count();
    return count;
  }

 private:
  TKeyKind FKind;
  TTreeFile FFile;
  std::unique_ptr<TTdbBPlusTree> FTree;
};

class BPlusTreeModelTest : public ::testing::TestWithParam<TKeyKind> {};

TEST_P(BPlusTreeModelTest, RandomOperationsMatchTheModel) {
  BPlusFixture fixture(GetParam());
  TTreeModel model(GetParam(), 99u + static_cast<uint32_t>(GetParam()),
                   TTreeUnderTest{[&]() -> TTdbTreeBase& { return fixture.Tree(); },
                                  [&] { fixture.Reopen(); }, [](bool) { return 1; }});
  model.Run(4, 4000, 6000);
  EXPECT_EQ(fixture.ChainItemCount(), static_cast<int32_t>(model.Model().size()))
      << "the leaf chain holds every item";
}

INSTANTIATE_TEST_SUITE_P(Keys, BPlusTreeModelTest,
                         ::testing::Values(TKeyKind::kkInt, TKeyKind::kkDescending,
                                           TKeyKind::kkString, TKeyKind::kkNullString,
                                           TKeyKind::kkLongString),
                         [](const auto& info) { return std::string(KeyKindName(info.param)); });

std::string Text(char first, int number, size_t length) {
  std::string text = first + std::to_string(1000 + number);
  text.resize(length, 'x');
  return text;
}

TEST(BPlusTreeTest, TheSplitPointIsChosenByBytes) {
  BPlusFixture f(TKeyKind::kkLongString);
  for (int i = 0; i < 100; ++i) f.Insert(StringItem(TKeyKind::kkLongString, i, Text('a', i, 10)));
  int big = 0;
  while (f.Tree().GetHeight() == 1) {
    f.Insert(StringItem(TKeyKind::kkLongString, 1000 + big, Text('b', big, 200)));
    ++big;
  }
  const std::vector<int32_t> leaves = f.LeafChain();
  ASSERT_EQ(leaves.size(), 2u);
  const auto left = f.Page(leaves[0]);
  const auto right = f.Page(leaves[1]);
  // By count the right leaf would get about half of the 100 + `big` entries; by bytes it gets
  // only long ones, and the existing bytes are shared evenly (the new entry came on top).
  EXPECT_GT(left.Count(), 100);
  EXPECT_EQ(left.Count() + right.Count(), 100 + big);
  EXPECT_NEAR(left.End(left.Count() - 1) - 8, right.End(right.Count() - 1) - 8 - 205, 2 * 205);
}

// Items inserted in ascending order go after the last one without a search while the path
// stays on the rightmost leaf; a duplicate, a smaller item, a deletion or a search in between
// must not misplace the next one.
TEST(BPlusTreeTest, AscendingInsertsPlaceEveryItemAsASearchWould) {
  constexpr TKeyKind kKind = TKeyKind::kkLongString;
  BPlusFixture f(kKind);
  std::set<TItem, TModelLess> model(TModelLess{LessOf(kKind)});
  auto insert = [&](const TItem& item) {
    f.Insert(item);
    model.insert(item);
  };
  TItem out(static_cast<size_t>(ItemSizeOf(kKind)));
  for (int32_t i = 0; i < 3000; ++i) {
    const TItem item = StringItem(kKind, i, Text('m', i, 100));
    insert(item);
    switch (i % 7) {
      case 1: insert(item); break;                                            // already there
      case 2: insert(StringItem(kKind, 5000 + i, Text('m', i / 2, 100))); break;  // inside
      case 3: insert(StringItem(kKind, i - 1, Text('m', i, 100))); break;       // same key, before
      case 4:
        ASSERT_TRUE(f.Tree().Delete(item.data()));
        model.erase(item);
        break;
      case 5: ASSERT_EQ(f.Tree().Find(item.data(), out.data(), ItemSizeOf(kKind)), 0); break;
      default: break;
    }
  }
  ASSERT_GT(f.Tree().GetHeight(), 2);
  std::vector<TItem> walked;
  for (int rc = f.Tree().FindFirst(out.data(), ItemSizeOf(kKind)); rc == 0 && walked.size() <= model.size();) {
    walked.push_back(out);
    TItem next(out.size());
    rc = f.Tree().FindNext(out.data(), next.data(), ItemSizeOf(kKind));
    out = next;
  }
  ASSERT_EQ(walked.size(), model.size());
  const TModelLess less{LessOf(kKind)};
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(),
                         [&](const TItem& a, const TItem& b) { return !less(a, b) && !less(b, a); }));
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, static_cast<int64_t>(model.size()));
  EXPECT_EQ(wrong, 0);
}

// The unique check searches the key before the append inserts its item: the insert of an item
// that goes right before the entry the search handed out takes the search's path (two
// comparisons); any other item is searched for from the root.
TEST(BPlusTreeTest, AnInsertRightBeforeTheEntryASearchHandedOutTakesItsPath) {
  TTreeFile file;
  int64_t comparisons = 0;
  const TVglFun less = LessOf(TKeyKind::kkInt);
  TTdbBPlusTree tree(file.Create(), 6, [&](const uint8_t* x, const uint8_t* y) { return ++comparisons, less(x, y); },
                     ItemSizeOf(TKeyKind::kkInt));
  tree.New(kPage);
  for (int32_t key = 0; key < 20000; key += 2) tree.Insert(IntItem(key, key).data(), 8);
  ASSERT_EQ(tree.GetHeight(), 2);
  struct TCase {
    int32_t Searched, Inserted;
    bool OnThePath;
  };
  for (const TCase c : {TCase{1001, 1001, true}, TCase{1001, 1003, false}, TCase{1001, 999, false},
                        TCase{19999, 19999, false}}) {
    SCOPED_TRACE(c.Inserted);
    TItem found(8);
    tree.Find(IntItem(0, c.Searched).data(), found.data(), 8);
    comparisons = 0;
    tree.Insert(IntItem(7, c.Inserted).data(), 8);
    if (c.OnThePath) {
      EXPECT_EQ(comparisons, 2);
    } else {
      EXPECT_GT(comparisons, 2);
    }
    EXPECT_EQ(tree.Find(IntItem(7, c.Inserted).data(), found.data(), 8), 0);
    EXPECT_EQ(found, IntItem(7, c.Inserted));
  }
  int64_t count = 0, wrong = 0;
  tree.Check(count, wrong);
  EXPECT_EQ(count, 10000 + 4);
  EXPECT_EQ(wrong, 0);
}

TEST(BPlusTreeTest, ASplitLinksTheNewLeafBetweenItsNeighbours) {
  BPlusFixture f(TKeyKind::kkInt);
  int32_t key = 0;
  while (f.LeafChain().size() < 2) f.Insert(IntItem(key, key * 10)), ++key;
  const std::vector<int32_t> before = f.LeafChain();
  // Keys well inside the first leaf's range, until it splits.
  for (int32_t i = 0; f.LeafChain().size() == 2; ++i) f.Insert(IntItem(100000 + i, (i % 100) * 10 + 1));
  const std::vector<int32_t> after = f.LeafChain();  // checks every previous pointer
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.front(), before.front());
  EXPECT_EQ(after.back(), before.back());
  EXPECT_EQ(f.Page(before.back()).Prev(), after[1]) << "the follower's previous names the new leaf";
}

TEST(BPlusTreeTest, UnderfullLeavesMergeOnlyWhenBothFit) {
  BPlusFixture f(TKeyKind::kkLongString);
  // Three leaves of long keys; emptying the first one merges it with the second only when
  // their entries fit in one page.
  int32_t i = 0;
  while (f.LeafChain().size() < 3) f.Insert(StringItem(TKeyKind::kkLongString, i, Text('k', i, 150))), ++i;
  const std::vector<int32_t> leaves = f.LeafChain();
  int32_t firstCount = f.Page(leaves[0]).Count();
  ASSERT_GT(firstCount, 10);
  // Delete from the first leaf until it is below 30 %: the second leaf is about half full, so
  // both fit and they merge.
  int32_t deleted = 0;
  while (f.LeafChain().size() == 3) {
    ASSERT_TRUE(f.Tree().Delete(StringItem(TKeyKind::kkLongString, deleted, Text('k', deleted, 150)).data()));
    ++deleted;
  }
  const int32_t fill = (8 + (firstCount - deleted + 1) * 155 + 2 * (firstCount - deleted + 1) + 2) * 100 / kPage;
  EXPECT_LT(fill, 30 + 5) << "the merge came only when the leaf fell below 30 %";
  EXPECT_EQ(f.LeafChain().front(), leaves[0]);
  EXPECT_EQ(f.ChainItemCount(), i - deleted);

  // A full neighbour: fill the (new) second leaf, then empty the first below 30 %: no merge.
  BPlusFixture g(TKeyKind::kkInt);
  int32_t k = 0;
  while (g.LeafChain().size() < 2) g.Insert(IntItem(k, k)), ++k;
  for (int32_t j = 0; g.LeafChain().size() == 2 && j < 100000; ++j) {
    const TItem item = IntItem(1000000 + j, k + j);
    g.Insert(item);
    if (g.LeafChain().size() == 3) g.Tree().Delete(item.data());  // keep exactly two leaves
    if (g.Page(g.LeafChain()[1]).Count() * 10 > (kPage - 10) - 30) break;
  }
  const std::vector<int32_t> two = g.LeafChain();
  ASSERT_EQ(two.size(), 2u);
  const int32_t leftCount = g.Page(two[0]).Count();
  for (int32_t j = 0; j < leftCount - 5; ++j) ASSERT_TRUE(g.Tree().Delete(IntItem(j, j).data()));
  EXPECT_EQ(g.LeafChain().size(), 2u) << "the neighbour is too full: nothing moves";
  EXPECT_EQ(g.Page(two[0]).Count(), 5);
}

TEST(BPlusTreeTest, DeletingTheLastItemEmptiesTheTreeAndCountsOperations) {
  BPlusFixture f(TKeyKind::kkInt);
  const int64_t counter = f.Tree().GetItemCount();
  f.Insert(IntItem(1, 5));
  EXPECT_FALSE(f.Tree().Delete(IntItem(2, 5).data()));
  EXPECT_TRUE(f.Tree().Delete(IntItem(1, 5).data()));
  EXPECT_EQ(f.Tree().GetItemCount(), counter + 2);
  EXPECT_EQ(f.Tree().GetHeight(), 0);
  EXPECT_EQ(f.Tree().PageCount(), 1) << "the freed root was the last page: the file shrank";
  uint8_t out[8];
  EXPECT_EQ(f.Tree().Find(IntItem(1, 1).data(), out, 8), 1);
  EXPECT_EQ(f.Tree().FindNext(IntItem(1, 1).data(), out, 8), -1);
  f.Insert(IntItem(3, 7));
  EXPECT_EQ(f.Tree().GetHeight(), 1);
  EXPECT_EQ(f.Tree().FindFirst(out, 8), 0);
  EXPECT_EQ(TdwMemory::ReadInt32(out, 4), 7);
}

// Two damaged entries make a search answer an item at or behind the one a step starts from.
// Forwards: the left leaf's last entry becomes the right leaf's first and the separator its
// second; backwards: the right leaf's first entry and the separator become the left leaf's
// last. Such walks went round for ever.
TEST(BPlusTreeTest, AStepThatDoesNotMoveOnIsCorruption) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    BPlusFixture f(TKeyKind::kkInt);
    for (int32_t key = 0; f.LeafChain().size() < 2; ++key) f.Insert(IntItem(key, key));
    const std::vector<int32_t> leaves = f.LeafChain();
    const int32_t root = f.Root();
    const auto left = f.Page(leaves[0]);
    const auto right = f.Page(leaves[1]);
    const int32_t leftLast = 8 + 8 * (left.Count() - 1);
    const int32_t leftLastKey = left.Int32(leftLast + 4);
    const int32_t rightFirstKey = right.Int32(8 + 4);
    const int32_t rightSecondKey = right.Int32(16 + 4);
    auto setEntry = [](std::string& bytes, int32_t page, int32_t offset, int32_t key) {
      const size_t at = static_cast<size_t>(page) * kPage + static_cast<size_t>(offset);
      TdwMemory::WriteInt32(bytes.data(), at, key);
      TdwMemory::WriteInt32(bytes.data(), at + 4, key);
    };
    f.Reopen([&](std::string& bytes) {
      if (forward) {
        setEntry(bytes, leaves[0], leftLast, rightFirstKey);
        setEntry(bytes, root, 4, rightSecondKey);
      } else {
        setEntry(bytes, leaves[1], 8, leftLastKey);
        setEntry(bytes, root, 4, leftLastKey);
      }
    });
    uint8_t item[8], step[8];
    ASSERT_EQ(forward ? f.Tree().FindFirst(item, 8) : f.Tree().FindLast(item, 8), 0);
    try {
      for (int steps = 0; steps < 2000; ++steps) {
        ASSERT_EQ(forward ? f.Tree().FindNext(item, step, 8) : f.Tree().FindPrev(item, step, 8), 0);
        std::copy(step, step + 8, item);
      }
      ADD_FAILURE() << "the walk went round";
    } catch (const ETdbTreeError& e) {
      EXPECT_EQ(e.Code(), kTreeErrorCorrupt);
    }
  }
}

TEST(BPlusTreeTest, TheOperationCounterWrapsAsUnsigned) {
  BPlusFixture f(TKeyKind::kkInt);
  f.Insert(IntItem(1, 1));
  auto setCounter = [&](uint32_t value) {
    f.Reopen([value](std::string& bytes) { TdwMemory::WriteUInt32(bytes.data(), 6 + 18, value); });
  };
  setCounter(2147483647u);
  f.Insert(IntItem(2, 2));
  EXPECT_EQ(f.Tree().GetItemCount(), 2147483648);
  setCounter(4294967295u);
  ASSERT_TRUE(f.Tree().Delete(IntItem(2, 2).data()));
  EXPECT_EQ(f.Tree().GetItemCount(), 0);
}

TEST(BPlusTreeTest, AFreedPageInTheMiddleIsNotReusedBySplits) {
  BPlusFixture f(TKeyKind::kkInt);
  int32_t key = 0;
  while (f.LeafChain().size() < 4) f.Insert(IntItem(key, key)), ++key;
  // Empty the first leaf entirely: it merges into its right neighbour and goes to the free list
  // (it is not the last page).
  const std::vector<int32_t> leaves = f.LeafChain();
  int32_t deleted = 0;
  while (f.LeafChain().size() == 4) {
    ASSERT_TRUE(f.Tree().Delete(IntItem(deleted, deleted).data()));
    ++deleted;
  }
  const int32_t freed = f.Tree().FreeHead();
  ASSERT_NE(freed, 0);
  const int32_t pageCount = f.Tree().PageCount();
  ASSERT_LT(freed, pageCount - 1);
  while (f.Tree().PageCount() == pageCount) f.Insert(IntItem(key, key)), ++key;
  EXPECT_EQ(f.Tree().PageCount(), pageCount + 1) << "the file grew";
  EXPECT_EQ(f.Tree().FreeHead(), freed);
  for (int32_t leaf : f.LeafChain()) EXPECT_NE(leaf, freed);
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, key - deleted);
  EXPECT_EQ(wrong, 0);
}

TEST(BPlusTreeTest, SequenceNumbersCountTheSmallerItems) {
  BPlusFixture f(TKeyKind::kkInt);
  EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(0, 1).data()), 0);
  for (int32_t key = 0; key < 3000; ++key) f.Insert(IntItem(key, key * 2));
  ASSERT_GT(f.LeafChain().size(), 3u);
  for (int32_t key : {-1, 0, 1, 777, 4000, 5998, 5999, 100000})
    EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(0, key).data()),
              std::min(3000, std::max(0, (key + 1) / 2)) + 1)
        << key;
  // Positions asked again after the items before them changed: the leaves moved.
  for (int32_t key = 0; key < 1000; ++key) ASSERT_TRUE(f.Tree().Delete(IntItem(key, key * 2).data()));
  for (int32_t key = 0; key < 300; ++key) f.Insert(IntItem(key, -1 - key));
  // Now keys -300..-1 and 2000, 2002, ... 5998.
  const std::pair<int32_t, int64_t> cases[] = {{-301, 1}, {-150, 151}, {0, 301}, {2000, 301},
                                               {2001, 302}, {5998, 2300}, {100000, 2301}};
  for (const auto& [key, position] : cases)
    EXPECT_EQ(f.Tree().CalcItemSequenceNo(IntItem(0, key).data()), position) << key;
}

TEST(BPlusTreeTest, ClearCutsTheFileToOnePage) {
  BPlusFixture f(TKeyKind::kkInt);
  for (int32_t key = 0; key < 3000; ++key) f.Insert(IntItem(key, key));  // not flushed
  ASSERT_GT(f.Tree().PageCount(), 4);
  f.Tree().Clear();
  EXPECT_EQ(f.Tree().GetHeight(), 0);
  EXPECT_EQ(f.Tree().PageCount(), 1);
  EXPECT_EQ(f.Tree().FreeHead(), 0);
  EXPECT_LE(f.Tree().GetSize(), 8192);
  for (int32_t key = 0; key < 10; ++key) f.Insert(IntItem(key, key));
  f.Reopen();
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, 10);
}

TEST(BPlusTreeTest, UndoDropsChangesSinceTheLastFlush) {
  BPlusFixture f(TKeyKind::kkInt);
  for (int32_t key = 0; key < 1000; ++key) f.Insert(IntItem(key, key));
  f.Tree().Flush();
  for (int32_t key = 1000; key < 5000; ++key) f.Insert(IntItem(key, key));
  for (int32_t key = 0; key < 500; ++key) ASSERT_TRUE(f.Tree().Delete(IntItem(key, key).data()));
  f.Tree().Undo();
  int64_t count = 0, wrong = 0;
  f.Tree().Check(count, wrong);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(f.ChainItemCount(), 1000);
}

TEST(BPlusTreeTest, ItemsTooLargeForAQuarterPageAreRefused) {
  TTreeFile file;
  TTdbBPlusTree tree(file.Create(), 6, LessOf(TKeyKind::kkInt), 2000);
  tree.New(kPage);
  std::vector<uint8_t> item(2000, 1);
  EXPECT_THROW(tree.Insert(item.data(), 1001), ETdbTreeError);
  tree.Insert(item.data(), 1000);
  EXPECT_EQ(tree.GetHeight(), 1);
}

}  // namespace
}  // namespace tdb::test

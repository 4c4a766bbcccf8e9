// A tree in a file of its own and a std::set model ordered by the same comparison: random
// operations run on both, every answer is compared, and the file is closed and reopened
// between rounds. Steps often go on from the item the tree answered last, as a walk does, with
// changes in between.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "FaultFileSystem.h"
#include "TdbPageMan.h"
#include "TdbTreeBase.h"
#include "TempDir.h"
#include "TreeTestKeys.h"

namespace tdb::test {

// A paged file in a temporary directory with its own page manager, on a file system that can
// be told to fail.
class TTreeFile {
 public:
  TTreeFile() { FPageManager.RegisterClient(1, 40960); }
  ~TTreeFile() { FStorage.reset(); }

  TTdbClientStorage& Create(const std::string& name = "tree.idx") {
    FStorage = MakeStorage(name);
    FStorage->NewStorage();
    return *FStorage;
  }
  // `change` may edit the closed file's bytes first (damage, or a state no operation reaches
  // quickly).
  TTdbClientStorage& Reopen(const std::function<void(std::string& bytes)>& change = {}) {
    const std::string name = FStorage->Name();
    FStorage->Close();
    if (change) {
      std::string bytes = FDir.ReadFile(name);
      change(bytes);
      FDir.WriteFile(name, bytes);
    }
    FStorage = MakeStorage(name);
    FStorage->Open(false, false);
    return *FStorage;
  }
  TTdbClientStorage& Storage() { return *FStorage; }
  const TTempDir& Dir() const { return FDir; }
  TFaultFileSystem& FileSystem() { return FFileSystem; }
  TTdbPageManager& PageManager() { return FPageManager; }

 private:
  std::unique_ptr<TTdbClientStorage> MakeStorage(const std::string& name) {
    auto storage = std::make_unique<TTdbClientStorage>(FPageManager, FFileSystem, 1);
    storage->SetName(name);
    storage->SetPageSize(4096);
    return storage;
  }

  TTempDir FDir;
  TFaultFileSystem FFileSystem{FDir.Path()};
  TTdbPageManager FPageManager;
  std::unique_ptr<TTdbClientStorage> FStorage;
};

using TItem = std::vector<uint8_t>;

struct TModelLess {
  TVglFun Less;
  bool operator()(const TItem& a, const TItem& b) const { return Less(a.data(), b.data()); }
};

// The tree's operations as the model test needs them; emptyFind is what Find answers on a
// tree without items (the B-tree says -1 before its first insert, 1 after).
struct TTreeUnderTest {
  std::function<TTdbTreeBase&()> Tree;
  std::function<void()> Reopen;
  std::function<int(bool everFilled)> EmptyFind;
};

class TTreeModel {
 public:
  TTreeModel(TKeyKind kind, uint32_t seed, TTreeUnderTest tree)
      : FKind(kind), FSize(ItemSizeOf(kind)), FRandom(seed), FModel(TModelLess{LessOf(kind)}),
        FTree(std::move(tree)) {}

  // rounds of `operations` random operations each, reopening the file between rounds.
  void Run(int rounds, int operations, int32_t keyRange) {
    for (int round = 0; round < rounds; ++round) {
      for (int op = 0; op < operations; ++op) {
        Step(keyRange);
        if (::testing::Test::HasFailure()) return;
      }
      CompareWholeOrder();
      FTree.Reopen();
    }
    int64_t itemCount = 0;
    int64_t wrongSort = 0;
    FTree.Tree().Check(itemCount, wrongSort);
    EXPECT_EQ(itemCount, static_cast<int64_t>(FModel.size()));
    EXPECT_EQ(wrongSort, 0);
  }

  void CompareWholeOrder() {
    TTdbTreeBase& tree = FTree.Tree();
    TItem found(static_cast<size_t>(FSize));
    std::vector<TItem> forward;
    int rc = tree.FindFirst(found.data(), FSize);
    while (rc == 0 && forward.size() <= FModel.size()) {
      forward.push_back(found);
      TItem next(static_cast<size_t>(FSize));
      rc = tree.FindNext(found.data(), next.data(), FSize);
      found = next;
    }
    ASSERT_EQ(rc, 1);
    ASSERT_EQ(forward.size(), FModel.size());
    EXPECT_TRUE(std::equal(forward.begin(), forward.end(), FModel.begin(), Same()));
    std::vector<TItem> backward;
    rc = tree.FindLast(found.data(), FSize);
    while (rc == 0 && backward.size() <= FModel.size()) {
      backward.push_back(found);
      TItem previous(static_cast<size_t>(FSize));
      rc = tree.FindPrev(found.data(), previous.data(), FSize);
      found = previous;
    }
    ASSERT_EQ(rc, 1);
    EXPECT_TRUE(std::equal(backward.begin(), backward.end(), FModel.rbegin(), FModel.rend(), Same()));
  }

  const std::set<TItem, TModelLess>& Model() const { return FModel; }

 private:
  // Items compare equal when neither sorts first (bytes past a string's length may differ).
  std::function<bool(const TItem&, const TItem&)> Same() const {
    auto less = FModel.key_comp();
    return [less](const TItem& a, const TItem& b) { return !less(a, b) && !less(b, a); };
  }

  TItem Existing() {
    auto it = FModel.begin();
    std::advance(it, static_cast<long>(FRandom() % FModel.size()));
    return *it;
  }

  void Step(int32_t keyRange) {
    TTdbTreeBase& tree = FTree.Tree();
    const auto same = Same();
    TItem item = RandomItem(FKind, FRandom, keyRange);
    TItem out(static_cast<size_t>(FSize));
    const int choice = static_cast<int>(FRandom() % 100);
    if (choice < 40) {
      if (FModel.count(item) != 0) return;  // callers never add an item twice
      tree.Insert(item.data(), RealSizeOf(FKind, item));
      FModel.insert(item);
      FEverFilled = true;
    } else if (choice < 65) {
      if (!FModel.empty() && FRandom() % 4 != 0) item = Existing();
      const bool present = FModel.erase(item) != 0;
      ASSERT_EQ(tree.Delete(item.data()), present);
    } else if (choice < 80) {
      const int rc = tree.Find(item.data(), out.data(), FSize);
      auto it = FModel.lower_bound(item);
      if (FModel.empty()) {
        ASSERT_EQ(rc, FTree.EmptyFind(FEverFilled));
      } else if (it == FModel.end()) {
        ASSERT_EQ(rc, 1);
      } else {
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(same(out, *it));
        FLast = out;
      }
    } else if (choice < 84) {
      const int rc = tree.FindFirst(out.data(), FSize);
      ASSERT_EQ(rc, FModel.empty() ? 1 : 0);
      if (rc == 0) {
        ASSERT_TRUE(same(out, *FModel.begin()));
        FLast = out;
      }
    } else if (choice < 88) {
      const int rc = tree.FindLast(out.data(), FSize);
      ASSERT_EQ(rc, FModel.empty() ? 1 : 0);
      if (rc == 0) {
        ASSERT_TRUE(same(out, *FModel.rbegin()));
        FLast = out;
      }
    } else {
      const bool forward = choice < 94;
      const bool present = !FModel.empty() && FRandom() % 5 != 0;
      if (present) item = FRandom() % 2 == 0 && !FLast.empty() ? FLast : Existing();
      auto it = FModel.find(item);
      const int rc = forward ? tree.FindNext(item.data(), out.data(), FSize)
                             : tree.FindPrev(item.data(), out.data(), FSize);
      if (it == FModel.end()) {
        ASSERT_EQ(rc, -1);
      } else if (forward) {
        auto next = std::next(it);
        ASSERT_EQ(rc, next == FModel.end() ? 1 : 0);
        if (rc == 0) {
          ASSERT_TRUE(same(out, *next));
          FLast = out;
        }
      } else {
        ASSERT_EQ(rc, it == FModel.begin() ? 1 : 0);
        if (rc == 0) {
          ASSERT_TRUE(same(out, *std::prev(it)));
          FLast = out;
        }
      }
    }
  }

  TKeyKind FKind;
  int32_t FSize;
  std::mt19937 FRandom;
  std::set<TItem, TModelLess> FModel;
  TTreeUnderTest FTree;
  bool FEverFilled = false;
  TItem FLast;  // the item a navigation answered last (it may have been deleted since)
};

}  // namespace tdb::test

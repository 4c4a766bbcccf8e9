// The bottom-up build of a B-tree. The sorted items fill leaves left to right, and the item
// after each full leaf is kept back as the separator between it and the next leaf; the levels
// above are made from those separators, each page taking its children and the separators
// between them, the separator between two pages going up. The root is always page 1: the
// first leaf is written there and moves to a page of its own when a second leaf starts.
//
// Every page but the root must hold N to 2N items. Leaves are filled to seven eighths (at
// least N); the last one, which may hold fewer than N, shares with the leaf before it. The
// pages of an inner level hold their children's separators evenly divided.
#include <algorithm>
#include <cstring>

#include "TdbBTree.h"
#include "dwMemory.h"

namespace tdb {

int32_t TTdbBTree::BuildLeafFill() const { return std::max(FOrder, FPageCapacity - FPageCapacity / 8); }

void TTdbBTree::SetBuildItem(const uint8_t* key, int32_t keySize, int32_t child) {
  u.assign(static_cast<size_t>(FKeySize) + 4, 0);
  TdwMemory::WriteInt32(u.data(), 0, child);
  std::memcpy(u.data() + 4, key, static_cast<size_t>(std::clamp(keySize, 0, FKeySize)));
}

void TTdbBTree::Build(const TItemSource& next, int64_t& placed) {
  placed = 0;
  if (GetHeight() != 0) throw ETdbTreeError(kTreeErrorCorrupt, "A tree is built only when empty");
  Close();
  const int32_t leafFill = BuildLeafFill();
  TTdbBuildLevel leaves;  // with a separator after the last leaf while its next leaf is not begun
  TTdbStoragePageSite& leaf = *FWork;
  const auto fill = [&] {
    const uint8_t* item = nullptr;
    int32_t itemSize = 0;
    while (next(item, itemSize)) {
      SetBuildItem(item, itemSize, 0);
      if (leaves.Pages.empty()) {
        leaves.Pages.push_back(AllocatePage(leaf));
      } else if (leaves.KeyCount() == leaves.Pages.size()) {
        if (leaves.Pages.front() == 1) MoveFirstLeaf(leaves);
        leaves.Pages.push_back(AllocatePage(leaf));
      } else if (Count(leaf) >= leafFill) {
        leaves.AddKey(u.data() + 4, FKeySize);
        ++placed;
        continue;
      }
      InsertInto(leaf, Count(leaf), u.data());
      ++placed;
    }
  };
  RunBuild(fill, [&] { FinishBuild(leaves); }, placed);
}

void TTdbBTree::MoveFirstLeaf(TTdbBuildLevel& leaves) {
  LoadTreePage(*FWork2, 1);
  const int32_t movedNo = AllocatePage(*FWork);
  FWork->CopyFrom(*FWork2);
  leaves.Pages.front() = movedNo;
}

void TTdbBTree::FinishBuild(TTdbBuildLevel& leaves) {
  if (leaves.Pages.empty()) {
    Close();
    return;
  }
  MendLastLeaf(leaves);
  int32_t height = 1;
  TTdbBuildLevel level = std::move(leaves);
  for (; level.Pages.size() > 1; ++height) level = BuildInnerLevel(level);
  if (level.Pages[0] != 1) {
    // A build that failed right after its first leaf moved ends with that leaf alone.
    LoadTreePage(*FWork, level.Pages[0]);
    LoadTreePage(*FWork2, 1);
    FWork2->CopyFrom(*FWork);
    FreePage(level.Pages[0]);
  }
  WriteHeader(hfHeight, height);
  Close();
}

// The last leaf (none when the build ended on a separator) and the leaf before it, with the
// separator between them, become one leaf when their items fit, else two of at least N each.
void TTdbBTree::MendLastLeaf(TTdbBuildLevel& leaves) {
  const bool dangling = leaves.KeyCount() == leaves.Pages.size();
  if (!dangling) {
    if (leaves.Pages.size() == 1) return;
    LoadTreePage(*FWork, leaves.Pages.back());
    if (Count(*FWork) >= FOrder) return;
  }
  const size_t itemSize = static_cast<size_t>(FKeySize) + 4;
  std::vector<uint8_t> items;
  const auto take = [&](int32_t pageNo) {
    LoadTreePage(*FWork, pageNo);
    for (int32_t i = 1; i <= Count(*FWork); ++i) {
      items.resize(items.size() + itemSize);
      ReadItem(*FWork, i, items.data() + items.size() - itemSize);
    }
  };
  const size_t leftAt = leaves.Pages.size() - (dangling ? 1 : 2);
  take(leaves.Pages[leftAt]);
  SetBuildItem(leaves.Key(leftAt), FKeySize, 0);
  items.insert(items.end(), u.begin(), u.end());
  if (!dangling) take(leaves.Pages.back());
  const auto total = static_cast<int32_t>(items.size() / itemSize);
  const auto write = [&](TTdbStoragePageSite& page, int32_t from, int32_t count) {
    SetCount(page, 0);
    for (int32_t i = 0; i < count; ++i) InsertInto(page, i, items.data() + static_cast<size_t>(from + i) * itemSize);
  };
  leaves.DropLastKey();
  if (total <= FPageCapacity) {
    if (!dangling) {
      FreePage(leaves.Pages.back());
      leaves.Pages.pop_back();
    }
    LoadTreePage(*FWork, leaves.Pages.back());
    write(*FWork, 0, total);
    return;
  }
  const int32_t left = (total - 1) / 2;
  if (dangling) {
    if (leaves.Pages.front() == 1) MoveFirstLeaf(leaves);
    leaves.Pages.push_back(AllocatePage(*FWork));
  }
  LoadTreePage(*FWork, leaves.Pages[leftAt]);
  write(*FWork, 0, left);
  LoadTreePage(*FWork, leaves.Pages.back());
  write(*FWork, left + 1, total - 1 - left);
  leaves.AddKey(items.data() + static_cast<size_t>(left) * itemSize + 4, FKeySize);
}

TTdbBuildLevel TTdbBTree::BuildInnerLevel(const TTdbBuildLevel& below) {
  // As few pages as hold the children at the leaves' fill, unless that leaves a page with
  // fewer than N separators: then as few as hold them at full capacity, which never does.
  const auto children = static_cast<int64_t>(below.Pages.size());
  const auto pagesFor = [&](int64_t perPage) { return (children + perPage - 1) / perPage; };
  int64_t pages = pagesFor(int64_t{BuildLeafFill()} + 1);
  if (pages > 1 && children / pages < FOrder + 1) pages = pagesFor(int64_t{FPageCapacity} + 1);
  TTdbBuildLevel above;
  for (int64_t g = 0; g < pages; ++g) {
    const auto first = static_cast<size_t>(g * children / pages);
    const auto end = static_cast<size_t>((g + 1) * children / pages);
    TTdbStoragePageSite& page = *FWork;
    int32_t pageNo = 1;
    if (pages == 1) {
      LoadTreePage(page, 1);
    } else {
      pageNo = AllocatePage(page);
    }
    SetChild(page, 0, below.Pages[first]);
    SetCount(page, 0);
    for (size_t c = first + 1; c < end; ++c) {
      SetBuildItem(below.Key(c - 1), below.KeySize(c - 1), below.Pages[c]);
      InsertInto(page, Count(page), u.data());
    }
    if (g > 0) above.AddKey(below.Key(first - 1), below.KeySize(first - 1));
    above.Pages.push_back(pageNo);
  }
  return above;
}

}  // namespace tdb

// The bottom-up build of a B+ tree: the sorted items fill leaves left to right, each leaf
// chained to the one before; the first item of every leaf but the first becomes its separator,
// and each level above is filled the same way from the separators of the level below, until
// one page, the root, is left.
#include <algorithm>

#include "TdbBPlusTree.h"

namespace tdb {

namespace {

// Built pages are filled to this many bytes (entries and slot table together), so inserts
// after the build find room before they split. Entries are at most a quarter page, so a built
// inner page takes at least three.
constexpr int32_t kBuildFill = TTdbBPlusTree::kPageSize * 9 / 10;
constexpr int32_t kSlotTableBase = 2;  // the entry count

}  // namespace

bool TTdbBPlusTree::TakesEntry(const TTdbStoragePageSite& page, bool leaf, int32_t entrySize) const {
  const int32_t n = Count(page);
  return UsedEnd(page, leaf) + entrySize + 2 * (n + 1) + kSlotTableBase <= kBuildFill;
}

void TTdbBPlusTree::Build(const TItemSource& next, int64_t& placed) {
  placed = 0;
  if (GetHeight() != 0) throw ETdbTreeError(kTreeErrorCorrupt, "A tree is built only when empty");
  Close();
  FPages.resize(1);
  TTdbBuildLevel leaves;
  const auto fill = [&] {
    const uint8_t* item = nullptr;
    int32_t itemSize = 0;
    while (next(item, itemSize)) {
      if (itemSize < 4 || itemSize > std::min(FMaxItemSize, kMaxEntrySize))
        throw ETdbTreeError(kTreeErrorGeometry, "Index item of " + std::to_string(itemSize) + " bytes does not fit");
      TTdbStoragePageSite& leaf = LevelSite(0);
      if (!leaves.Pages.empty() && TakesEntry(leaf, true, itemSize + FValueSize)) {
        PutEntry(leaf, true, Count(leaf), item, itemSize, 0);
        ++placed;
        continue;
      }
      // A fresh leaf joins the level once it holds its first item.
      TTdbStoragePageSite& fresh = *FWorkPageSite;
      const int32_t freshNo = AppendPage(fresh);
      PutEntry(fresh, true, 0, item, itemSize, 0);
      if (!leaves.Pages.empty()) {
        fresh.WriteInt32(kPrevOffset, leaf.PageNo());
        leaves.AddKey(item, itemSize);
      }
      leaves.Pages.push_back(freshNo);
      if (leaves.Pages.size() > 1) leaf.WriteInt32(kNextOffset, freshNo);
      std::swap(FPages[0].Site, FWorkPageSite);
      ++placed;
    }
  };
  RunBuild(fill, [&] { FinishBuild(leaves, placed); }, placed);
}

void TTdbBPlusTree::FinishBuild(TTdbBuildLevel& leaves, int64_t placed) {
  // A failure between a leaf's first item and its joining may leave the level a key ahead of
  // its pages (the leaf before the unjoined one may still point at it).
  if (leaves.Pages.empty()) {
    Close();
    return;
  }
  while (leaves.KeyCount() >= leaves.Pages.size()) leaves.DropLastKey();
  TTdbStoragePageSite& last = *FWork2;
  LoadTreePage(last, leaves.Pages.back(), true);
  last.WriteInt32(kNextOffset, 0);
  int32_t height = 1;
  TTdbBuildLevel level = std::move(leaves);
  for (; level.Pages.size() > 1; ++height) level = BuildInnerLevel(level);
  WriteHeader(hfRoot, level.Pages[0]);
  WriteHeader(hfHeight, height);
  WriteHeader(hfCounter, static_cast<int32_t>(static_cast<uint32_t>(ReadHeader(hfCounter)) +
                                              static_cast<uint32_t>(placed)));
  Close();
}

TTdbBuildLevel TTdbBPlusTree::BuildInnerLevel(const TTdbBuildLevel& below) {
  // Page g takes children starts[g] .. starts[g + 1] - 1; the separator before its first child
  // goes up.
  const size_t children = below.Pages.size();
  const int32_t empty = ItemOffset(false) + kSlotTableBase;
  std::vector<size_t> starts{0};
  int32_t used = empty;
  for (size_t c = 1; c < children; ++c) {
    const int32_t entry = below.KeySize(c - 1) + 4 + 2;
    if (used + entry > kBuildFill) {
      starts.push_back(c);
      used = empty;
    } else {
      used += entry;
    }
  }
  // A last page of one child would hold no separator: it takes the last child of the page
  // before, which holds at least three more.
  if (starts.size() > 1 && starts.back() == children - 1) --starts.back();
  TTdbBuildLevel above;
  for (size_t g = 0; g < starts.size(); ++g) {
    const size_t first = starts[g];
    const size_t end = g + 1 < starts.size() ? starts[g + 1] : children;
    TTdbStoragePageSite& page = *FWorkPageSite;
    const int32_t pageNo = AppendPage(page);
    page.WriteInt32(0, below.Pages[first]);
    for (size_t c = first + 1; c < end; ++c)
      PutEntry(page, false, Count(page), below.Key(c - 1), below.KeySize(c - 1), below.Pages[c]);
    if (g > 0) above.AddKey(below.Key(first - 1), below.KeySize(first - 1));
    above.Pages.push_back(pageNo);
  }
  return above;
}

}  // namespace tdb

// The B-tree of order N that holds the fixed-size items of an index file. Every page except
// the root holds N to 2N items; an item carries the child pointer of the subtree right of it.
// The root is always page 1 (page 0 holds the header), so no root number is stored.
//
// Tree header in page 0 (versions 4-6 at offset 6, after the file's signature and version;
// versions 1-3 at offset 0):
//
//   v4-6  v1-3  SIZE(4-6/1-3)  MEANING
//   +0    +0    4 / 2          page size
//   +4    +2    2 / 2          key size: bytes of an item without child pointer (record no + key)
//   +6    +4    2 / 2          item size: key size + child pointer (4 / 2)
//   +8    +6    2 / 2          height, 0 for an empty tree
//   +10   +8    4 / 2          page count: highest page number in use
//   +14   +10   2 / 2          order N
//   +16   +12   2 / 2          page capacity 2N
//   +18   -     4              head of the free-page list (v1-3: Int16 in the last two bytes of
//                              page 0, kept at version 3 only)
//   +22   -     2              reserved
//
// Tree page:  +0 p0 (leftmost child; 0 in a leaf), 4 / 2 bytes;  then item count m (Int16);
// then m items from offset 6 / 4, each the child pointer followed by the key bytes.
//
// A freed page (free list, versions >= 3) has count 0 and p0 = -(next free page).
//
// Items outside the tree (arguments and results) are the key bytes alone; inside, an item in
// memory is an Int32 child pointer followed by the key bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TdbTreeBase.h"

namespace tdb {

class TTdbBTree : public TTdbTreeBase {
 public:
  static constexpr int32_t kSequenceNoEstimatePages = 1000;

  // offset: 6 at versions 4-6, 0 at versions 1-3.
  TTdbBTree(TTdbClientStorage& storage, uint16_t version, int32_t offset, TVglFun less);
  ~TTdbBTree() override;

  // The key size (record number + key: the index's item size) of a tree still to be made.
  void SetItemSize(int32_t itemSize) { FKeySize = itemSize; }
  int32_t KeySize() const { return FKeySize; }

  // Page size for a new file from the key size and the wanted capacity.
  static int32_t CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity);
  static int32_t MaxPageSize(uint16_t version) { return version >= 4 ? 16777216 : 16384; }

  uint16_t GetVersion() const override { return FVersion; }
  int32_t GetHeight() override;
  int64_t GetItemCount() override;
  int32_t GetHeaderSize() const override { return FVersion >= 4 ? 24 : 14; }
  int32_t GetPageSize() const override { return FPageSize; }
  int32_t CalcCapacity() const override;
  int32_t Order() const { return FOrder; }
  int32_t PageCount();  // highest page number in use
  std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const override;

  void New(int32_t pageSize) override;
  void Open() override;
  void Preload() override;
  void Undo() override;
  void Update() override;
  void Close() override;
  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;

  // Find: -1 also for an empty tree. FindNext / FindPrev: -1 when the item is not there.
  int FindFirst(uint8_t* item, int32_t maxSize) override;
  int FindLast(uint8_t* item, int32_t maxSize) override;
  int FindNext(const uint8_t* item, uint8_t* succItem, int32_t succSize) override;
  int FindPrev(const uint8_t* item, uint8_t* prevItem, int32_t prevSize) override;
  int Find(const uint8_t* item, uint8_t* foundItem, int32_t foundSize) override;
  // Exact up to 1000 pages, above that estimated from the root page.
  int64_t CalcItemSequenceNo(const uint8_t* key) override;
  // Above kSequenceNoEstimatePages pages a position is estimated from the root page.
  bool SequenceNoIsExact() override { return PageCount() <= kSequenceNoEstimatePages; }

  // An item already present is not inserted again.
  void Insert(const uint8_t* item, int32_t itemSize) override;
  bool Delete(const uint8_t* item) override;
  void Clear() override;
  // Leaves filled to seven eighths, inner pages evenly (TdbBTreeBuild.cpp).
  void Build(const TItemSource& next, int64_t& placed) override;

 private:
  struct TPathSlot {
    std::unique_ptr<TTdbStoragePageSite> Site;
    int32_t Pos = 0;  // items on the page smaller than the searched one: child Pos was taken
  };

  int32_t PtrSize() const { return FVersion >= 4 ? 4 : 2; }
  enum THeaderField { hfPageSize, hfKeySize, hfItemSize, hfHeight, hfPageCount, hfOrder,
                      hfCapacity, hfFreeHead };
  int32_t ReadHeader(THeaderField field);
  void WriteHeader(THeaderField field, int32_t value);
  int32_t FreeHead() { return KeepsFreeList() ? ReadHeader(hfFreeHead) : 0; }
  bool KeepsFreeList() const { return FVersion >= 3; }
  int32_t MaxPageCount() const { return FVersion >= 4 ? 1073741822 : 32766; }

  // Page access. Items are numbered from 1; child 0 is p0.
  int32_t Count(const TTdbStoragePageSite& page) const;
  void SetCount(TTdbStoragePageSite& page, int32_t count);
  int32_t Child(const TTdbStoragePageSite& page, int32_t i) const;
  void SetChild(TTdbStoragePageSite& page, int32_t i, int32_t child);
  int32_t ItemOffset(int32_t i) const { return FDataOffset + (i - 1) * FItemSize; }
  const uint8_t* Key(const TTdbStoragePageSite& page, int32_t i) const {
    return page.GetAddress(ItemOffset(i) + PtrSize());
  }
  // In-memory item (Int32 pointer + key) <-> page item i.
  void ReadItem(const TTdbStoragePageSite& page, int32_t i, uint8_t* item) const;
  void WriteItem(TTdbStoragePageSite& page, int32_t i, const uint8_t* item);

  // Loads a tree page, checking its number and item count.
  void LoadTreePage(TTdbStoragePageSite& site, int32_t pageNo);
  TTdbStoragePageSite& Level(int32_t level) { return *FPath[level].Site; }
  // Number of items smaller than item; found when the next one equals it.
  int32_t SearchPage(const TTdbStoragePageSite& page, const uint8_t* item, bool& found) const;
  // Fills the path from the root; the level where the item was found, or 0.
  int32_t SearchPath(const uint8_t* item);
  // A page met again above `level` on the path (or the walk) is a cycle.
  void CheckNotAbove(int32_t pageNo, int32_t level, bool walking);
  // Descends from the page at `level` along its first (or last) children to the leaf.
  void DescendEdge(int32_t level, bool leftmost);
  int CopyOut(const TTdbStoragePageSite& page, int32_t i, uint8_t* dest, int32_t size) const;
  // CopyOut of the item a walk step lands on (a step from `from`: once it is known to have moved
  // on), remembered as the walk's last item.
  int HandOut(const TTdbStoragePageSite& page, int32_t i, uint8_t* dest, int32_t size);
  int StepOut(const TTdbStoragePageSite& page, int32_t i, const uint8_t* from, bool forward, uint8_t* dest,
              int32_t size);
  // A step from the item the walk handed out last, in an unchanged tree, that cannot find that
  // item again met a page that leads its search astray.
  void CheckNotLost(const uint8_t* item) const;
  // Climbing after the leaf: the first level at or above fromLevel with an item right (left) of
  // the path; 0 when there is none.
  int32_t ClimbNext(int32_t fromLevel);
  int32_t ClimbPrev(int32_t fromLevel);

  int32_t AllocatePage(TTdbStoragePageSite& site);
  void EnsurePagesForSplits(int32_t height);
  void FreePage(int32_t pageNo);
  // Inserts in-memory item u at position pos + 1 of a full page; the item moving up goes to v.
  void SplitPage(TTdbStoragePageSite& page, int32_t pos, const uint8_t* u, uint8_t* v);
  void InsertInto(TTdbStoragePageSite& page, int32_t pos, const uint8_t* item);
  void RemoveFrom(TTdbStoragePageSite& page, int32_t i);
  void Rebalance(int32_t level);

  // Bottom-up build: items a built leaf takes; the key (and child) in u; the first leaf
  // leaving page 1 to the root; the end of the build, its last leaf and the levels above.
  int32_t BuildLeafFill() const;
  void SetBuildItem(const uint8_t* key, int32_t keySize, int32_t child);
  void MoveFirstLeaf(TTdbBuildLevel& leaves);
  void FinishBuild(TTdbBuildLevel& leaves);
  void MendLastLeaf(TTdbBuildLevel& leaves);
  TTdbBuildLevel BuildInnerLevel(const TTdbBuildLevel& below);

  // In-order walk of the subtree at pageNo (depth-first, every page at most once per walk).
  template <class Visit>
  void Walk(int32_t level, int32_t pageNo, int64_t& budget, Visit& visit);
  TTdbStoragePageSite& WalkSite(int32_t level);
  int64_t SubtreeSize(int32_t level, int32_t pageNo, int64_t& budget);
  int64_t CountLess(int32_t level, int32_t pageNo, const uint8_t* key, int64_t& budget);

  uint16_t FVersion;
  int32_t FDataOffset;
  int32_t FPageSize = 0;
  int32_t FKeySize = 0;
  int32_t FItemSize = 0;
  int32_t FOrder = 0;
  int32_t FPageCapacity = 0;
  std::vector<TPathSlot> FPath;  // levels 1..height; slot 0 unused
  int32_t FWalkHeight = 0;
  std::unique_ptr<TTdbStoragePageSite> FWork;
  std::unique_ptr<TTdbStoragePageSite> FWork2;
  std::vector<std::unique_ptr<TTdbStoragePageSite>> FWalk;
  std::vector<uint8_t> u, v, w;     // in-memory items
  std::vector<uint8_t> FHandedOut;  // the walk's last item while the tree is unchanged, or empty
  std::vector<uint8_t> FSplitBuffer;
};

}  // namespace tdb

// The B+ tree of variable-length items (level-6 indexes with string keys). Every item lives in
// a leaf; leaves are chained both ways; inner pages hold separator keys and child numbers.
// Entries are stored with their real length in slotted 4096-byte pages.
//
// Tree header (at offset 6 of page 0, after the file's signature and version):
//   OFFSET  SIZE  MEANING
//   +0      4     page count, page 0 included (1 for a new file)
//   +4      2     height: 0 for an empty tree, 1 when the root is a leaf
//   +6      4     root page number
//   +10     4     head of the list of freed pages (0: none); a freed page's first 4 bytes
//                 hold the next one
//   +14     4     page size (always 4096)
//   +18     4     operation counter: +1 for every insert and delete, unsigned, wrapping
//
// Page layout (entries numbered from 0):
//   page size - 2        Int16 entry count n
//   page size - 4 - 2k   Int16 end offset of entry k; entry k starts at the end of entry k - 1
//                        (entry 0 at the item offset)
//   leaf  (item offset 8): +0 previous leaf, +4 next leaf (0: none); entry = item bytes
//   inner (item offset 4): +0 child 0; entry k = separator key + Int32 child k + 1, which
//                        holds the items not smaller than separator k
//
// Navigation climbs through the parents of the current path, not along the leaf chain. A walk
// (FindNext / FindPrev on the item the previous call handed out, known by its bytes) goes on
// from the path it left, so a step costs the step check's one comparison instead of a search
// from the root. An insert of an item past the last one, after an insert at the end of the
// rightmost leaf, goes there without a search; so does an insert of an item that goes right
// before the entry a search just handed out (the unique check before an append).
// Positions (CalcItemSequenceNo) come from a directory of the leaves in key order with the
// items before each, built by one walk over the leaves and kept while the header shows no
// change. Splits always append pages; freed pages go to the free list (or shorten the file when they
// are its last page) and are not reused.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "TdbTreeBase.h"

namespace tdb {

class TTdbBPlusTree : public TTdbTreeBase {
 public:
  static constexpr int32_t kPageSize = 4096;
  // The longest item a page split can always place (a page then holds at least three).
  static constexpr int32_t kMaxEntrySize = 1000;

  // maxItemSize: the index's item size (record number + longest key); the comparison reads at
  // most that many bytes of an item.
  TTdbBPlusTree(TTdbClientStorage& storage, int32_t offset, TVglFun less, int32_t maxItemSize);
  ~TTdbBPlusTree() override;

  // The index's item size, once the definition is known.
  void SetItemSize(int32_t maxItemSize);

  uint16_t GetVersion() const override { return 6; }
  int32_t GetHeight() override;
  int64_t GetItemCount() override;  // the operation counter, 0 to 2^32 - 1
  int32_t GetHeaderSize() const override { return 22; }
  int32_t GetPageSize() const override { return kPageSize; }
  int32_t CalcCapacity() const override { return 2147483647; }
  int32_t PageCount();  // pages of the file, page 0 included
  int32_t FreeHead();
  std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const override;

  void New(int32_t pageSize) override;  // the page size is always 4096
  void Open() override;
  void Preload() override;
  void Undo() override;
  void Update() override;
  void Close() override;
  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;

  // Find: 1 also for an empty tree. FindNext / FindPrev: -1 when the item is not there.
  int FindFirst(uint8_t* item, int32_t maxSize) override;
  int FindLast(uint8_t* item, int32_t maxSize) override;
  int FindNext(const uint8_t* item, uint8_t* succItem, int32_t succSize) override;
  int FindPrev(const uint8_t* item, uint8_t* prevItem, int32_t prevSize) override;
  int Find(const uint8_t* item, uint8_t* foundItem, int32_t foundSize) override;
  int64_t CalcItemSequenceNo(const uint8_t* key) override;
  bool SequenceNoIsExact() override { return true; }

  // itemSize: the bytes the item really uses (at most kMaxEntrySize). An item already present
  // is not inserted again.
  void Insert(const uint8_t* item, int32_t itemSize) override;
  bool Delete(const uint8_t* item) override;
  void Clear() override;
  // Leaves and inner pages filled to nine tenths (TdbBPlusTreeBuild.cpp).
  void Build(const TItemSource& next, int64_t& placed) override;

 private:
  // Leaf header: the previous and the next leaf.
  static constexpr int32_t kPrevOffset = 0;
  static constexpr int32_t kNextOffset = 4;

  struct TLevel {
    std::unique_ptr<TTdbStoragePageSite> Site;
    int32_t Pos = 0;  // inner: the child taken; leaf: entries not greater than the item
  };
  enum THeaderField { hfPageCount = 0, hfHeight = 4, hfRoot = 6, hfFreeHead = 10, hfPageSize = 14,
                      hfCounter = 18 };
  int32_t ReadHeader(THeaderField field);
  void WriteHeader(THeaderField field, int32_t value);
  int32_t Root();
  void CountOperation();

  // Page access; `leaf` decides the item offset.
  static int32_t ItemOffset(bool leaf) { return leaf ? 8 : 4; }
  int32_t Count(const TTdbStoragePageSite& page) const;
  int32_t End(const TTdbStoragePageSite& page, int32_t k) const;
  static size_t SlotOffset(int32_t k) { return static_cast<size_t>(kPageSize - 4 - 2 * k); }
  int32_t Start(const TTdbStoragePageSite& page, bool leaf, int32_t k) const {
    return k == 0 ? ItemOffset(leaf) : End(page, k - 1);
  }
  int32_t UsedEnd(const TTdbStoragePageSite& page, bool leaf) const {
    const int32_t n = Count(page);
    return n == 0 ? ItemOffset(leaf) : End(page, n - 1);
  }
  int32_t FreeSpace(const TTdbStoragePageSite& page, bool leaf) const;
  int32_t Fill(const TTdbStoragePageSite& page, bool leaf) const;
  // Key bytes of entry k (the value or child pointer excluded), checked against the page.
  int32_t KeySize(const TTdbStoragePageSite& page, bool leaf, int32_t k) const;
  // The entry's key for the comparison: in the page, or copied when the comparison might read
  // past the page's end.
  const uint8_t* KeyForCompare(const TTdbStoragePageSite& page, bool leaf, int32_t k);
  // The entry's key copied and zero-padded, as CopyOut hands it out.
  const uint8_t* PaddedKey(const TTdbStoragePageSite& page, bool leaf, int32_t k);
  int32_t Child(const TTdbStoragePageSite& page, int32_t i) const;
  void SetCount(TTdbStoragePageSite& page, int32_t n);
  void SetEnd(TTdbStoragePageSite& page, int32_t k, int32_t end);

  bool IsLeafLevel(int32_t level) { return level == static_cast<int32_t>(FPages.size()) - 1; }
  TTdbStoragePageSite& LevelSite(int32_t level);
  void LoadTreePage(TTdbStoragePageSite& site, int32_t pageNo, bool leaf);
  // Entries not greater than item.
  int32_t SearchPage(const TTdbStoragePageSite& page, bool leaf, const uint8_t* item);
  // Loads the path from the root down to the leaf that holds (or would hold) item.
  void Descend(const uint8_t* item);
  // A page met again on the path above `levels` is a cycle.
  void CheckNotOnPath(int32_t pageNo, int32_t levels);
  // Loads the path below `level` along the first (or last) children.
  void DescendEdge(int32_t level, bool leftmost);
  // Moves the path to the neighbouring leaf through the parents; false at the end.
  bool NextLeaf();
  bool PrevLeaf();
  // The leaf of the path moved on to the next one with entries; false at the end.
  bool NextFilledLeaf();
  bool PrevFilledLeaf();
  int CopyOut(const TTdbStoragePageSite& page, bool leaf, int32_t k, uint8_t* dest, int32_t size);
  // CopyOut of the leaf entry a step from `from` lands on, once it is known to have moved on
  // (judged on the bytes handed out, which the next step starts from).
  int StepOut(const TTdbStoragePageSite& leaf, int32_t k, const uint8_t* from, bool forward, uint8_t* dest,
              int32_t size);
  // Whether the leaf entry before the leaf position equals item.
  bool Present(const uint8_t* item);
  // Puts the path on item (the leaf position just past it): kept from the previous call when
  // it still stands there, else searched from the root. False when item is not stored.
  bool PathTo(const uint8_t* item);
  // Answers 0 for leaf entry k, handed out, and keeps the path on it for the next step.
  int HandedOut(int32_t k);
  // After an insert that kept its path: whether item goes after the last entry of the tree, the
  // path standing at the end of the rightmost leaf, where the search from the root would put it.
  bool PastRightEdge(const uint8_t* item);
  // After a search that handed out an entry: whether item goes right before it, behind the
  // entry before it on the same leaf (so the search from the root would put it there too); the
  // leaf position is then set there. An insert after the unique check's search of its key
  // takes that search's path.
  bool JustBeforeHandedOut(const uint8_t* item);
  enum TPathMark { pmNone, pmOnEntry, pmInserted };
  // Keeps the path for the next call.
  void MarkPath(TPathMark mark);

  int32_t AppendPage(TTdbStoragePageSite& site);
  void FreePage(int32_t pageNo);
  void PutEntry(TTdbStoragePageSite& page, bool leaf, int32_t pos, const uint8_t* key,
                int32_t keySize, int32_t child);
  void RemoveEntry(TTdbStoragePageSite& page, bool leaf, int32_t pos);
  // Appends entries [from, to) of source to the end of dest.
  void AppendEntries(TTdbStoragePageSite& dest, const TTdbStoragePageSite& source, bool leaf,
                     int32_t from, int32_t to);
  void InsertEntry(int32_t level, int32_t pos, const uint8_t* key, int32_t keySize,
                   int32_t child);
  void SetNeighbour(int32_t pageNo, int32_t offset, int32_t value);
  void Rebalance(int32_t level);
  bool TryMerge(int32_t level, int32_t a);

  // Bottom-up build: whether a page being filled takes another entry; the levels above the
  // leaves, then the header.
  bool TakesEntry(const TTdbStoragePageSite& page, bool leaf, int32_t entrySize) const;
  void FinishBuild(TTdbBuildLevel& leaves, int64_t placed);
  TTdbBuildLevel BuildInnerLevel(const TTdbBuildLevel& below);

  // Where each leaf stands in key order, for positions without a walk over the leaves before.
  struct TTdbTreeState {
    int32_t Counter = 0;
    int32_t PageCount = 0;
    int32_t Root = 0;
    int32_t Height = 0;
    bool operator==(const TTdbTreeState&) const = default;
  };
  struct TLeafDirectory {
    bool Valid = false;
    TTdbTreeState State;  // the header it was built on
    // (leaf page, items in the leaves before it), sorted by page
    std::vector<std::pair<int32_t, int64_t>> ItemsBefore;
    int64_t Items = 0;
  };
  // REQUIRES: a tree of height > 0.
  const TLeafDirectory& LeafDirectory();

  int32_t FMaxItemSize;
  int32_t FValueSize = 0;
  std::vector<TLevel> FPages;  // level 0: the root
  // What the path kept from the last call stands on, while nothing has changed the tree since:
  // every other use of the path clears the mark, and the operation counter, read again, tells
  // of a change by another session.
  TPathMark FPathMark = pmNone;
  int64_t FPathMarkCounter = 0;
  std::unique_ptr<TTdbStoragePageSite> FWorkPageSite;
  std::unique_ptr<TTdbStoragePageSite> FWork2;
  std::vector<uint8_t> FCompareBuffer;
  std::vector<uint8_t> FSeparator;
  TLeafDirectory FLeafDirectory;
};

}  // namespace tdb

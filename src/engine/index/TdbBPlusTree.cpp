/*
 * Keeps a B+ tree of byte-string items in fixed-size pages of a client storage. Page 0 holds the
 * header at FOffset; inner pages hold child page numbers between separator keys; leaves hold the
 * items and carry previous and next links. Navigation and changes walk from the root into FPages,
 * which keeps one loaded page site and one position per level. Next, previous and insert reuse
 * that path while the header's operation counter is unchanged since the path was marked. Inserts
 * split full pages upward and may add a root, and deletes merge underfilled neighbours upward and
 * may drop it. A leaf directory, rebuilt by a walk over the leaves, gives sequence numbers.
 */
#include "TdbBPlusTree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dwMemory.h"

namespace tdb {

namespace {

// Upper limit on the header's height field; any larger value is reported as corruption instead of
// being followed.
constexpr int32_t kMaxHeight = 40;

}  // namespace

// Items are at least 4 bytes, so FMaxItemSize is raised to 4 when given smaller. The two work
// sites hold pages loaded off the path: a split's new page, a merge's pair, preloading, and
// free-list and neighbour writes.
TTdbBPlusTree::TTdbBPlusTree(TTdbClientStorage& storage, int32_t offset, TVglFun less,
                             int32_t maxItemSize)
    : TTdbTreeBase(storage, offset, std::move(less)),
      FMaxItemSize(std::max(maxItemSize, 4)),
      FWorkPageSite(storage.CreatePageSite()),
      FWork2(storage.CreatePageSite()),
      FCompareBuffer(static_cast<size_t>(FMaxItemSize), 0) {}

TTdbBPlusTree::~TTdbBPlusTree() = default;

void TTdbBPlusTree::SetItemSize(int32_t maxItemSize) {
  FMaxItemSize = std::max(maxItemSize, 4);
  FCompareBuffer.assign(static_cast<size_t>(FMaxItemSize), 0);
}

std::unique_ptr<TTdbTreeBase> TTdbBPlusTree::Clone(TTdbClientStorage& storage) const {
  return std::make_unique<TTdbBPlusTree>(storage, FOffset, Less, FMaxItemSize);
}

// ---- header ----

int32_t TTdbBPlusTree::ReadHeader(THeaderField field) {
  // Header fields are byte offsets from FOffset on the header page. The height is a 16-bit field
  // and the other fields are 32-bit.
  TTdbStoragePageSite& page = HeaderPage();
  return field == hfHeight ? page.ReadInt16(FOffset + field) : page.ReadInt32(FOffset + field);
}

void TTdbBPlusTree::WriteHeader(THeaderField field, int32_t value) {
  TTdbStoragePageSite& page = HeaderPage();
  if (field == hfHeight)
    page.WriteInt16(FOffset + field, static_cast<int16_t>(value));
  else
    page.WriteInt32(FOffset + field, value);
}

int32_t TTdbBPlusTree::GetHeight() {
  const int32_t height = ReadHeader(hfHeight);
  if (height < 0 || height > kMaxHeight) Corrupt("height " + std::to_string(height));
  return height;
}

int32_t TTdbBPlusTree::PageCount() {
  const int32_t pageCount = ReadHeader(hfPageCount);
  if (pageCount < 1) Corrupt("page count");
  return pageCount;
}

int32_t TTdbBPlusTree::FreeHead() { return ReadHeader(hfFreeHead); }

int32_t TTdbBPlusTree::Root() {
  const int32_t root = ReadHeader(hfRoot);
  // Page 0 is the header, so a valid root lies in 1..PageCount()-1.
  if (root < 1 || root >= PageCount()) Corrupt("root page " + std::to_string(root));
  return root;
}

// Returns the operation counter read as unsigned, in the range 0..4294967295. Callers compare it
// to spot changes.
int64_t TTdbBPlusTree::GetItemCount() { return static_cast<uint32_t>(ReadHeader(hfCounter)); }

// The counter only tells that the tree changed: it runs through all 2^32 values and wraps.
void TTdbBPlusTree::CountOperation() {
  WriteHeader(hfCounter, static_cast<int32_t>(static_cast<uint32_t>(ReadHeader(hfCounter)) + 1u));
}

// The pageSize argument is ignored and kPageSize is always used. The header page is zeroed and
// then set to an empty tree: height 0, root field 1 and free head 0.
void TTdbBPlusTree::New(int32_t /*pageSize*/) {
  Close();
  FStorage->SetPageSize(kPageSize);
  FStorage->SetPageCount(1);
  FHeaderPage->InitPage(0);
  FHeaderPage->Modify();
  TdwMemory::Fill(FHeaderPage->Memory(), 0, kPageSize, 0);
  WriteHeader(hfPageCount, 1);
  WriteHeader(hfHeight, 0);
  WriteHeader(hfRoot, 1);
  WriteHeader(hfFreeHead, 0);
  WriteHeader(hfPageSize, kPageSize);
  WriteHeader(hfCounter, 0);
}

// Checks run in this order: the page size, then the header's page count against the storage, then
// the root (only for a non-empty tree), then the free-list head, where 0 means the list is empty.
void TTdbBPlusTree::Open() {
  Close();
  if (ReadHeader(hfPageSize) != kPageSize)
    throw ETdbTreeError(kTreeErrorGeometry, "Invalid page size of the index tree");
  if (FStorage->PageSize() != kPageSize) FStorage->SetPageSize(kPageSize);
  const int32_t pageCount = PageCount();
  if (pageCount > FStorage->PageCount())
    throw ETdbTreeError(kTreeErrorRead, "Index tree has fewer pages than its header says");
  if (GetHeight() > 0) Root();
  const int32_t freeHead = FreeHead();
  if (freeHead < 0 || freeHead >= pageCount) Corrupt("free list");
}

void TTdbBPlusTree::Close() {
  FPathMark = pmNone;
  FLeafDirectory = TLeafDirectory{};
  FPages.clear();
  FWorkPageSite->UnloadPage();
  FWork2->UnloadPage();
  TTdbTreeBase::Close();
}

void TTdbBPlusTree::Undo() {
  Close();
  TTdbTreeBase::Undo();
}

void TTdbBPlusTree::Update() {
  Close();
  TTdbTreeBase::Update();
}

// Loads each tree page once through the work site, which is left holding the last page.
void TTdbBPlusTree::Preload() {
  const int32_t pageCount = PageCount();
  for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) FWorkPageSite->LoadPage(pageNo);
}

// Drops every page except the header. The operation counter is left unchanged.
void TTdbBPlusTree::Clear() {
  Close();
  WriteHeader(hfHeight, 0);
  WriteHeader(hfRoot, 1);
  WriteHeader(hfFreeHead, 0);
  WriteHeader(hfPageCount, 1);
  FStorage->SetPageCount(1);
}

// ---- page access ----

// The slot table is read on every comparison of a search: straight from the page's bytes.
int32_t TTdbBPlusTree::Count(const TTdbStoragePageSite& page) const {
  return TdwMemory::ReadUInt16(page.Memory(), kPageSize - 2);
}

// REQUIRES: 0 <= k < the slot room a loaded page was checked for (LoadTreePage), so the slot
// lies inside the page.
int32_t TTdbBPlusTree::End(const TTdbStoragePageSite& page, int32_t k) const {
  return TdwMemory::ReadUInt16(page.Memory(), SlotOffset(k));
}

// Page layout: the entry count is the last two bytes, and SetEnd stores entry k's end at kPageSize
// - 4 - 2k. The slot table grows down from the page end while entries grow up from ItemOffset.
void TTdbBPlusTree::SetCount(TTdbStoragePageSite& page, int32_t n) {
  page.WriteInt16(kPageSize - 2, static_cast<int16_t>(n));
}

void TTdbBPlusTree::SetEnd(TTdbStoragePageSite& page, int32_t k, int32_t end) {
  page.WriteInt16(kPageSize - 4 - 2 * k, static_cast<int16_t>(end));
}

int32_t TTdbBPlusTree::FreeSpace(const TTdbStoragePageSite& page, bool leaf) const {
  // Example: 10 entries with a used end of 500 leave kPageSize - 522 bytes, 20 for the slots and 2
  // for the count.
  return kPageSize - 2 * Count(page) - 2 - UsedEnd(page, leaf);
}

// Percent of the page in use, rounded down. Delete rebalances a leaf below 30, and Rebalance
// recurses to a parent below 50 after a merge.
int32_t TTdbBPlusTree::Fill(const TTdbStoragePageSite& page, bool leaf) const {
  return (UsedEnd(page, leaf) + 2 * Count(page) + 2) * 100 / kPageSize;
}

// Entry k runs from Start to End: the key, then FValueSize bytes on a leaf or a 4-byte child page
// number on an inner page. Corrupt is called when the entry leaves the used area or the key length
// falls outside 1..max(FMaxItemSize, kMaxEntrySize).
int32_t TTdbBPlusTree::KeySize(const TTdbStoragePageSite& page, bool leaf, int32_t k) const {
  const int32_t start = Start(page, leaf, k);
  const int32_t end = End(page, k);
  const int32_t size = end - start - (leaf ? FValueSize : 4);
  if (k < 0 || k >= Count(page) || start < ItemOffset(leaf) || end > UsedEnd(page, leaf) ||
      size < 1 || size > std::max(FMaxItemSize, kMaxEntrySize))
    Corrupt("entry " + std::to_string(k) + " of page " + std::to_string(page.PageNo()));
  return size;
}

// The key is given in place only when FMaxItemSize bytes from its start remain inside the page;
// otherwise a zero-padded copy is returned. That copy lives in the single FCompareBuffer, so each
// Less call here takes at most one key from this method, the other side being a caller's item.
const uint8_t* TTdbBPlusTree::KeyForCompare(const TTdbStoragePageSite& page, bool leaf,
                                            int32_t k) {
  KeySize(page, leaf, k);
  const int32_t start = Start(page, leaf, k);
  if (start + FMaxItemSize <= kPageSize) return page.GetAddress(start);
  return PaddedKey(page, leaf, k);
}

const uint8_t* TTdbBPlusTree::PaddedKey(const TTdbStoragePageSite& page, bool leaf, int32_t k) {
  const int32_t size = KeySize(page, leaf, k);
  // A key longer than FMaxItemSize (KeySize allows up to kMaxEntrySize) grows the buffer. The
  // whole buffer is zeroed so that bytes past the key are zeros.
  if (static_cast<int32_t>(FCompareBuffer.size()) < size) FCompareBuffer.resize(static_cast<size_t>(size));
  std::fill(FCompareBuffer.begin(), FCompareBuffer.end(), 0);
  page.CopyTo(FCompareBuffer.data(), Start(page, leaf, k), size);
  return FCompareBuffer.data();
}

// Child 0 is the 4 bytes at offset 0 of an inner page. Child i > 0 is the page number stored after
// the key of entry i - 1, so child i covers items from separator i - 1 up to separator i.
int32_t TTdbBPlusTree::Child(const TTdbStoragePageSite& page, int32_t i) const {
  if (i == 0) return page.ReadInt32(0);
  KeySize(page, false, i - 1);
  return page.ReadInt32(End(page, i - 1) - 4);
}

TTdbStoragePageSite& TTdbBPlusTree::LevelSite(int32_t level) {
  TLevel& slot = FPages[static_cast<size_t>(level)];
  // A level's site is made on first use and kept for as long as FPages keeps that level.
  if (!slot.Site) slot.Site = FStorage->CreatePageSite();
  return *slot.Site;
}

void TTdbBPlusTree::LoadTreePage(TTdbStoragePageSite& site, int32_t pageNo, bool leaf) {
  // Tree pages are 1..PageCount()-1. After loading, the slot table must fit behind the item area
  // and the used bytes must end before it, which keeps later Start and End reads inside the page.
  if (pageNo < 1 || pageNo >= PageCount())
    Corrupt("page number " + std::to_string(pageNo) + " outside the tree");
  site.LoadPage(pageNo);
  const int32_t n = Count(site);
  const int32_t slots = 2 * n + 2;
  if (slots > kPageSize - ItemOffset(leaf)) Corrupt("entry count on page " + std::to_string(pageNo));
  const int32_t used = UsedEnd(site, leaf);
  if (used < ItemOffset(leaf) || used > kPageSize - slots)
    Corrupt("entries run into the slot table on page " + std::to_string(pageNo));
}

// Returns the number of entries whose key is not greater than item. For example, keys 10, 20, 30
// with item 20 give 2: entry 1 is what Present checks for a match, and on an inner page child 2 is
// followed, so an equal key goes right of its separator.
int32_t TTdbBPlusTree::SearchPage(const TTdbStoragePageSite& page, bool leaf,
                                  const uint8_t* item) {
  int32_t low = 0;
  int32_t high = Count(page);
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (Less(item, KeyForCompare(page, leaf, middle)))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

void TTdbBPlusTree::Descend(const uint8_t* item) {
  const int32_t height = GetHeight();
  // After the walk, FPages[l].Pos is the child taken at each inner level and the SearchPage result
  // at the leaf.
  FPages.resize(static_cast<size_t>(height));
  int32_t pageNo = Root();
  for (int32_t level = 0; level < height; ++level) {
    const bool leaf = level == height - 1;
    TTdbStoragePageSite& site = LevelSite(level);
    LoadTreePage(site, pageNo, leaf);
    const int32_t c = SearchPage(site, leaf, item);
    FPages[static_cast<size_t>(level)].Pos = c;
    if (!leaf) {
      pageNo = Child(site, c);
      // A child that is already loaded on a level above would make the walk loop.
      CheckNotOnPath(pageNo, level + 1);
    }
  }
}

void TTdbBPlusTree::CheckNotOnPath(int32_t pageNo, int32_t levels) {
  for (int32_t l = 0; l < levels; ++l)
    if (FPages[static_cast<size_t>(l)].Site->PageNo() == pageNo)
      Corrupt("page " + std::to_string(pageNo) + " is its own descendant");
}

// Reloads every level below `level` along the child at its parent's position. Each level is left
// at its leftmost end (Pos 0) or its rightmost end (Pos = Count, the last child).
void TTdbBPlusTree::DescendEdge(int32_t level, bool leftmost) {
  const int32_t height = static_cast<int32_t>(FPages.size());
  for (int32_t l = level + 1; l < height; ++l) {
    const bool leaf = l == height - 1;
    TTdbStoragePageSite& parent = LevelSite(l - 1);
    const int32_t childNo = Child(parent, FPages[static_cast<size_t>(l - 1)].Pos);
    CheckNotOnPath(childNo, l);
    TTdbStoragePageSite& site = LevelSite(l);
    LoadTreePage(site, childNo, leaf);
    FPages[static_cast<size_t>(l)].Pos = leftmost ? 0 : Count(site);
  }
}

// Moves to the next leaf through the path rather than the leaf links. The deepest inner level with
// a child to the right steps one on, and the levels below it go leftmost. Returns false on the
// last leaf and leaves the path unchanged.
bool TTdbBPlusTree::NextLeaf() {
  for (int32_t l = static_cast<int32_t>(FPages.size()) - 2; l >= 0; --l) {
    TLevel& slot = FPages[static_cast<size_t>(l)];
    if (slot.Pos < Count(*slot.Site)) {
      ++slot.Pos;
      DescendEdge(l, true);
      return true;
    }
  }
  return false;
}

bool TTdbBPlusTree::PrevLeaf() {
  for (int32_t l = static_cast<int32_t>(FPages.size()) - 2; l >= 0; --l) {
    TLevel& slot = FPages[static_cast<size_t>(l)];
    if (slot.Pos > 0) {
      --slot.Pos;
      DescendEdge(l, false);
      return true;
    }
  }
  return false;
}

bool TTdbBPlusTree::NextFilledLeaf() {
  // Empty leaves are skipped. The budget of PageCount() steps stops a walk that would never end.
  for (int32_t budget = PageCount(); budget > 0; --budget) {
    if (!NextLeaf()) return false;
    if (Count(*FPages.back().Site) > 0) return true;
  }
  Corrupt("endless leaf walk");
}

bool TTdbBPlusTree::PrevFilledLeaf() {
  for (int32_t budget = PageCount(); budget > 0; --budget) {
    if (!PrevLeaf()) return false;
    if (Count(*FPages.back().Site) > 0) return true;
  }
  Corrupt("endless leaf walk");
}

// Copies min(key size, size) bytes and zero-fills the rest of dest, so an item handed out into an
// FMaxItemSize buffer has the same bytes PaddedKey would give.
int TTdbBPlusTree::CopyOut(const TTdbStoragePageSite& page, bool leaf, int32_t k, uint8_t* dest,
                           int32_t size) {
  const int32_t keySize = KeySize(page, leaf, k);
  const int32_t copied = std::min(keySize, size);
  page.CopyTo(dest, Start(page, leaf, k), copied);
  if (size > copied) std::memset(dest + copied, 0, static_cast<size_t>(size - copied));
  return 0;
}

int TTdbBPlusTree::StepOut(const TTdbStoragePageSite& leaf, int32_t k, const uint8_t* from, bool forward,
                           uint8_t* dest, int32_t size) {
  CheckStep(from, PaddedKey(leaf, true, k), forward);
  return CopyOut(leaf, true, k, dest, size);
}

bool TTdbBPlusTree::Present(const uint8_t* item) {
  const TLevel& leaf = FPages.back();
  // SearchPage has already made the entry before Pos not greater than item; here it must also be
  // not smaller, which means equal.
  return leaf.Pos > 0 && !Less(KeyForCompare(*leaf.Site, true, leaf.Pos - 1), item);
}

bool TTdbBPlusTree::PathTo(const uint8_t* item) {
  // The walk hands back the bytes it was given (the entry, zero-padded): the same bytes are the
  // same item under any comparison.
  if (std::exchange(FPathMark, pmNone) == pmOnEntry && !FPages.empty() && GetItemCount() == FPathMarkCounter) {
    const TLevel& leaf = FPages.back();
    if (leaf.Pos > 0 && leaf.Pos <= Count(*leaf.Site) &&
        std::memcmp(PaddedKey(*leaf.Site, true, leaf.Pos - 1), item, static_cast<size_t>(FMaxItemSize)) == 0)
      return true;
  }
  Descend(item);
  return Present(item);
}

// Setting Pos = k + 1 leaves the handed-out entry at Pos - 1, the same place a Descend to it
// gives. PathTo and JustBeforeHandedOut both start from there.
int TTdbBPlusTree::HandedOut(int32_t k) {
  FPages.back().Pos = k + 1;
  MarkPath(pmOnEntry);
  return 0;
}

void TTdbBPlusTree::MarkPath(TPathMark mark) {
  FPathMark = mark;
  FPathMarkCounter = GetItemCount();
}

// Serves ascending loads. After an insert at the end of a leaf reached through the last child on
// every inner level, a larger item belongs at that same position, so no descent is needed.
bool TTdbBPlusTree::PastRightEdge(const uint8_t* item) {
  if (FPages.empty() || GetItemCount() != FPathMarkCounter) return false;
  for (size_t l = 0; l + 1 < FPages.size(); ++l)
    if (FPages[l].Pos != Count(*FPages[l].Site)) return false;
  const TLevel& leaf = FPages.back();
  const int32_t n = Count(*leaf.Site);
  return n > 0 && leaf.Pos == n && Less(KeyForCompare(*leaf.Site, true, n - 1), item);
}

// After entry k was handed out, an item strictly between entries k - 1 and k goes to position k. k
// must be at least 1 so that both neighbours lie in this leaf.
bool TTdbBPlusTree::JustBeforeHandedOut(const uint8_t* item) {
  if (FPages.empty() || GetItemCount() != FPathMarkCounter) return false;
  TLevel& leaf = FPages.back();
  const int32_t k = leaf.Pos - 1;
  if (k < 1 || k >= Count(*leaf.Site) || !Less(item, KeyForCompare(*leaf.Site, true, k)) ||
      !Less(KeyForCompare(*leaf.Site, true, k - 1), item))
    return false;
  leaf.Pos = k;
  return true;
}

// ---- navigation ----

int TTdbBPlusTree::Find(const uint8_t* item, uint8_t* foundItem, int32_t foundSize) {
  // Returns 0 and copies out the first item not less than item, which is the exact match or the
  // next greater one, possibly on a later leaf. Returns 1 when there is none.
  FPathMark = pmNone;
  if (GetHeight() == 0) return 1;
  Descend(item);
  TLevel& leaf = FPages.back();
  if (Present(item)) {
    CopyOut(*leaf.Site, true, leaf.Pos - 1, foundItem, foundSize);
    return HandedOut(leaf.Pos - 1);
  }
  if (leaf.Pos < Count(*leaf.Site)) {
    CopyOut(*leaf.Site, true, leaf.Pos, foundItem, foundSize);
    return HandedOut(leaf.Pos);
  }
  if (!NextFilledLeaf()) return 1;
  CopyOut(*FPages.back().Site, true, 0, foundItem, foundSize);
  return HandedOut(0);
}

int TTdbBPlusTree::FindFirst(uint8_t* item, int32_t maxSize) {
  FPathMark = pmNone;
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  FPages.resize(static_cast<size_t>(height));
  LoadTreePage(LevelSite(0), Root(), height == 1);
  FPages[0].Pos = 0;
  DescendEdge(0, true);
  if (Count(*FPages.back().Site) == 0 && !NextFilledLeaf()) return 1;
  CopyOut(*FPages.back().Site, true, 0, item, maxSize);
  return HandedOut(0);
}

int TTdbBPlusTree::FindLast(uint8_t* item, int32_t maxSize) {
  FPathMark = pmNone;
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  FPages.resize(static_cast<size_t>(height));
  LoadTreePage(LevelSite(0), Root(), height == 1);
  // Pos = Count selects the root's last child.
  FPages[0].Pos = Count(LevelSite(0));
  DescendEdge(0, false);
  if (Count(*FPages.back().Site) == 0 && !PrevFilledLeaf()) return 1;
  TTdbStoragePageSite& leaf = *FPages.back().Site;
  CopyOut(leaf, true, Count(leaf) - 1, item, maxSize);
  return HandedOut(Count(leaf) - 1);
}

// Returns -1 for an empty tree or when item is absent, 1 when item is the last, and otherwise 0
// with the successor copied out.
int TTdbBPlusTree::FindNext(const uint8_t* item, uint8_t* succItem, int32_t succSize) {
  if (GetHeight() == 0) return -1;
  if (!PathTo(item)) return -1;
  TLevel& leaf = FPages.back();
  if (leaf.Pos < Count(*leaf.Site)) {
    StepOut(*leaf.Site, leaf.Pos, item, true, succItem, succSize);
    return HandedOut(leaf.Pos);
  }
  if (!NextFilledLeaf()) return 1;
  StepOut(*FPages.back().Site, 0, item, true, succItem, succSize);
  return HandedOut(0);
}

int TTdbBPlusTree::FindPrev(const uint8_t* item, uint8_t* prevItem, int32_t prevSize) {
  if (GetHeight() == 0) return -1;
  if (!PathTo(item)) return -1;
  TLevel& leaf = FPages.back();
  // Pos - 1 is item itself, so its predecessor in the same leaf is at Pos - 2.
  if (leaf.Pos >= 2) {
    StepOut(*leaf.Site, leaf.Pos - 2, item, false, prevItem, prevSize);
    return HandedOut(leaf.Pos - 2);
  }
  if (!PrevFilledLeaf()) return 1;
  TTdbStoragePageSite& previous = *FPages.back().Site;
  StepOut(previous, Count(previous) - 1, item, false, prevItem, prevSize);
  return HandedOut(Count(previous) - 1);
}

// 1 + the items smaller than key: the items of the leaves before the key's leaf, known from the
// leaf directory, and those smaller than key in that leaf.
int64_t TTdbBPlusTree::CalcItemSequenceNo(const uint8_t* key) {
  if (GetHeight() == 0 || LeafDirectory().Items == 0) return 0;
  FPathMark = pmNone;
  Descend(key);
  const TTdbStoragePageSite& leaf = *FPages.back().Site;
  const auto& leaves = FLeafDirectory.ItemsBefore;
  // ItemsBefore is sorted by page number, and counts are never negative, so searching with 0 as
  // the count lands on the leaf's own pair.
  const auto found = std::lower_bound(leaves.begin(), leaves.end(), std::pair<int32_t, int64_t>(leaf.PageNo(), 0));
  if (found == leaves.end() || found->first != leaf.PageNo())
    Corrupt("leaf " + std::to_string(leaf.PageNo()) + " is not in the leaf chain");
  // Counts the keys strictly smaller than key. For example, 120 items in earlier leaves and keys
  // 5, 7, 9 with key 8 give low 2 and a result of 123.
  int32_t low = 0;
  int32_t high = Count(leaf);
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (Less(KeyForCompare(leaf, true, middle), key))
      low = middle + 1;
    else
      high = middle;
  }
  return found->second + low + 1;
}

// Rebuilt by one walk over the leaves when the header tells of a change since the last walk
// (the operation counter, the page count and the root; Close forgets it for a change made
// otherwise: a build, a clear, an undo).
const TTdbBPlusTree::TLeafDirectory& TTdbBPlusTree::LeafDirectory() {
  const TTdbTreeState state{ReadHeader(hfCounter), PageCount(), Root(), GetHeight()};
  if (FLeafDirectory.Valid && FLeafDirectory.State == state) return FLeafDirectory;
  FLeafDirectory = TLeafDirectory{};
  FPathMark = pmNone;
  FPages.resize(static_cast<size_t>(state.Height));
  LoadTreePage(LevelSite(0), state.Root, state.Height == 1);
  FPages[0].Pos = 0;
  DescendEdge(0, true);
  auto& leaves = FLeafDirectory.ItemsBefore;
  int64_t items = 0;
  // Empty leaves are listed too. Leaves come in key order, each paired with the number of items in
  // the leaves before it.
  do {
    if (static_cast<int32_t>(leaves.size()) >= state.PageCount) Corrupt("a leaf is reached twice");
    leaves.emplace_back(FPages.back().Site->PageNo(), items);
    items += Count(*FPages.back().Site);
  } while (NextLeaf());
  // Sorting by page number serves the binary search in CalcItemSequenceNo and puts a page seen
  // twice next to itself.
  std::sort(leaves.begin(), leaves.end());
  const auto twice = std::adjacent_find(leaves.begin(), leaves.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; });
  if (twice != leaves.end()) Corrupt("a leaf is reached twice");
  FLeafDirectory.Items = items;
  FLeafDirectory.State = state;
  FLeafDirectory.Valid = true;
  return FLeafDirectory;
}

// Walks all items in order. wrongSortCount counts each item that is not strictly greater than the
// one before, so duplicates are counted as well.
void TTdbBPlusTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  std::vector<uint8_t> previous(static_cast<size_t>(FMaxItemSize));
  if (FindFirst(previous.data(), FMaxItemSize) != 0) return;
  FPathMark = pmNone;
  int32_t leaves = 0;
  do {
    if (++leaves >= PageCount()) Corrupt("a leaf is reached twice");
    TTdbStoragePageSite& leaf = *FPages.back().Site;
    for (int32_t k = 0; k < Count(leaf); ++k) {
      if (itemCount > 0 && !Less(previous.data(), KeyForCompare(leaf, true, k))) ++wrongSortCount;
      CopyOut(leaf, true, k, previous.data(), FMaxItemSize);
      ++itemCount;
    }
  } while (NextFilledLeaf());
}

// ---- changes ----

int32_t TTdbBPlusTree::AppendPage(TTdbStoragePageSite& site) {
  // The new page takes the number PageCount(), the header count rises by one and the page is
  // zero-filled. The free list is not consulted here.
  const int32_t pageNo = PageCount();
  if (pageNo == 2147483647) throw ETdbTreeError(kTreeErrorCapacity, "The index file is full");
  WriteHeader(hfPageCount, pageNo + 1);
  site.InitPage(pageNo);
  site.Modify();
  TdwMemory::Fill(site.Memory(), 0, kPageSize, 0);
  return pageNo;
}

// The last page is cut from the storage once every site holding it has unloaded it. Any other page
// goes onto the free list: its first 4 bytes take the old head, and 0 ends the list.
void TTdbBPlusTree::FreePage(int32_t pageNo) {
  const int32_t pageCount = PageCount();
  if (pageNo == pageCount - 1) {
    for (TLevel& level : FPages)
      if (level.Site && level.Site->PageNo() == pageNo) level.Site->UnloadPage();
    if (FWorkPageSite->PageNo() == pageNo) FWorkPageSite->UnloadPage();
    if (FWork2->PageNo() == pageNo) FWork2->UnloadPage();
    WriteHeader(hfPageCount, pageCount - 1);
    FStorage->SetPageCount(pageCount - 1);
    return;
  }
  FWork2->LoadPage(pageNo);
  FWork2->WriteInt32(0, FreeHead());
  WriteHeader(hfFreeHead, pageNo);
}

void TTdbBPlusTree::PutEntry(TTdbStoragePageSite& page, bool leaf, int32_t pos,
                             const uint8_t* key, int32_t keySize, int32_t child) {
  const int32_t n = Count(page);
  const int32_t entrySize = keySize + (leaf ? FValueSize : 4);
  if (pos < n) KeySize(page, leaf, pos);
  if (pos > n || FreeSpace(page, leaf) < entrySize + 2) Corrupt("no room for an entry");
  const int32_t start = Start(page, leaf, pos);
  const int32_t used = UsedEnd(page, leaf);
  // Bytes from the entry's start to the used end move up by the entry size. Example: 3 entries,
  // pos 1, entry size 12. Slots 2 and 1 move to 3 and 2 with their ends raised by 12, and slot 1
  // becomes start + 12.
  page.Copy(start, start + entrySize, used - start);
  page.CopyFrom(key, start, keySize);
  if (!leaf) page.WriteInt32(start + keySize, child);
  // The ends of the entries behind move one slot on, straight in the page's bytes (the free
  // space checked above holds the new slot).
  page.Modify();
  uint8_t* memory = page.Memory();
  // Runs from the top down so each slot is read before the write to the slot above it can
  // overwrite it.
  for (int32_t k = n - 1; k >= pos; --k)
    TdwMemory::WriteUInt16(memory, SlotOffset(k + 1), static_cast<uint16_t>(End(page, k) + entrySize));
  SetEnd(page, pos, start + entrySize);
  SetCount(page, n + 1);
}

// Closes the gap by moving the later bytes down and lowering the ends of the later entries by the
// removed size.
void TTdbBPlusTree::RemoveEntry(TTdbStoragePageSite& page, bool leaf, int32_t pos) {
  const int32_t n = Count(page);
  KeySize(page, leaf, pos);
  const int32_t start = Start(page, leaf, pos);
  const int32_t end = End(page, pos);
  page.Copy(end, start, UsedEnd(page, leaf) - end);
  page.Modify();
  uint8_t* memory = page.Memory();
  for (int32_t k = pos; k < n - 1; ++k)
    TdwMemory::WriteUInt16(memory, SlotOffset(k), static_cast<uint16_t>(End(page, k + 1) - (end - start)));
  SetCount(page, n - 1);
}

// Copies entries from..to-1 of source, which lie back to back, behind dest's last entry and
// rebases their ends. Example: source start 100, ends 130 and 150, dest used end 200 give ends 230
// and 250.
void TTdbBPlusTree::AppendEntries(TTdbStoragePageSite& dest, const TTdbStoragePageSite& source,
                                  bool leaf, int32_t from, int32_t to) {
  if (from >= to) return;
  const int32_t n = Count(dest);
  const int32_t destEnd = UsedEnd(dest, leaf);
  const int32_t sourceStart = Start(source, leaf, from);
  const int32_t sourceEnd = End(source, to - 1);
  if (sourceStart < ItemOffset(leaf) || sourceEnd < sourceStart || sourceEnd > UsedEnd(source, leaf) ||
      destEnd + (sourceEnd - sourceStart) + 2 * (n + to - from) + 2 > kPageSize)
    Corrupt("entries to move do not fit");
  dest.CopyFrom(source.GetAddress(sourceStart), destEnd, End(source, to - 1) - sourceStart);
  for (int32_t k = from; k < to; ++k)
    SetEnd(dest, n + k - from, End(source, k) - sourceStart + destEnd);
  SetCount(dest, n + to - from);
}

void TTdbBPlusTree::SetNeighbour(int32_t pageNo, int32_t offset, int32_t value) {
  // 0 marks the end of the leaf chain, so there is nothing to link.
  if (pageNo == 0) return;
  if (pageNo < 1 || pageNo >= PageCount()) Corrupt("leaf chain");
  FWork2->LoadPage(pageNo);
  FWork2->WriteInt32(offset, value);
}

void TTdbBPlusTree::Insert(const uint8_t* item, int32_t itemSize) {
  // The mark is taken and cleared in one step, so it serves only the insert that directly follows
  // a marked operation.
  const TPathMark mark = std::exchange(FPathMark, pmNone);
  if (itemSize < 4 || itemSize > std::min(FMaxItemSize, kMaxEntrySize))
    throw ETdbTreeError(kTreeErrorGeometry,
                        "Index item of " + std::to_string(itemSize) + " bytes does not fit");
  // For the first item, a new leaf becomes the root and the tree gets height 1.
  if (GetHeight() == 0) {
    FPages.resize(1);
    TTdbStoragePageSite& root = LevelSite(0);
    const int32_t pageNo = AppendPage(root);
    WriteHeader(hfRoot, pageNo);
    WriteHeader(hfHeight, 1);
    PutEntry(root, true, 0, item, itemSize, 0);
    CountOperation();
    return;
  }
  // The quick placements leave the leaf position where the item belongs without a Descend. After a
  // Descend, an item already present makes the insert do nothing.
  const bool placed = mark == pmInserted ? PastRightEdge(item) : mark == pmOnEntry && JustBeforeHandedOut(item);
  if (!placed) {
    Descend(item);
    if (Present(item)) return;
  }
  // Without a split the path stays on the pages it went through, the item placed at the leaf
  // position.
  const bool fits = FreeSpace(*FPages.back().Site, true) >= itemSize + FValueSize + 2;
  // fits must be taken before this call: a split rewrites pages on the path, and only without a
  // split do the path and the mark stay usable.
  InsertEntry(static_cast<int32_t>(FPages.size()) - 1, FPages.back().Pos, item, itemSize, 0);
  CountOperation();
  if (fits) {
    // Moving Pos past the new item lets a larger item inserted next pass PastRightEdge.
    ++FPages.back().Pos;
    MarkPath(pmInserted);
  }
}

// Puts an entry at pos on the path page at `level`. When that page lacks room, it splits the page
// and inserts the separator into the parent the same way, up to a new root.
void TTdbBPlusTree::InsertEntry(int32_t level, int32_t pos, const uint8_t* key, int32_t keySize,
                                int32_t child) {
  const bool leaf = IsLeafLevel(level);
  const int32_t entrySize = keySize + (leaf ? FValueSize : 4);
  if (FreeSpace(LevelSite(level), leaf) >= entrySize + 2) {
    PutEntry(LevelSite(level), leaf, pos, key, keySize, child);
    return;
  }
  if (level == 0) {
    // A new inner root above the old one.
    TLevel top;
    // The old root becomes child 0 of the new root, which is put in front of FPages, so the page
    // to split is now at level 1.
    top.Site = FStorage->CreatePageSite();
    const int32_t rootNo = AppendPage(*top.Site);
    top.Site->WriteInt32(0, LevelSite(0).PageNo());
    FPages.insert(FPages.begin(), std::move(top));
    WriteHeader(hfRoot, rootNo);
    WriteHeader(hfHeight, static_cast<int32_t>(FPages.size()));
    level = 1;
  }
  TTdbStoragePageSite& page = LevelSite(level);
  const int32_t n = Count(page);
  const int32_t offset = ItemOffset(leaf);
  // The split point: the first entry ending at or beyond the middle of the used bytes.
  const int32_t middle = (UsedEnd(page, leaf) + offset) / 2;
  int32_t s = 0;
  while (s < n - 1 && End(page, s) < middle) ++s;
  if (pos == s + 1) ++s;
  // Entries s.. (leaf) or s + 1.. (inner) move; the new entry goes to the side of its position.
  // Move the split point until that side can take it.
  auto usage = [&](int32_t from, int32_t to) {
    // Gives the bytes plus slots used by entries from..to-1.
    return from >= to ? 0 : End(page, to - 1) - Start(page, leaf, from) + 2 * (to - from);
  };
  // Checks whether the side receiving the new entry fits one page: the left keeps entries
  // 0..split-1, and the right gets firstMoved..n-1.
  auto fits = [&](int32_t split) {
    const int32_t firstMoved = leaf ? split : split + 1;
    const int32_t room = kPageSize - offset - 2;
    if (pos <= split) return usage(0, split) + entrySize + 2 <= room;
    return usage(firstMoved, n) + entrySize + 2 <= room;
  };
  // Should that side be too full, the split moves next to the insert position, where one of
  // the two sides always has room (entries are at most a quarter page).
  const int32_t lowest = leaf ? 1 : 0;
  const int32_t candidates[] = {s, pos, pos - 1};
  bool found = false;
  for (int32_t candidate : candidates) {
    if (candidate >= lowest && candidate <= n - 1 && fits(candidate)) {
      s = candidate;
      found = true;
      break;
    }
  }
  if (!found) Corrupt("a page cannot be split");

  // The separator is copied before the page is cut. In a leaf it is the first key moved right; in
  // an inner page, entry s goes up and stays on neither side.
  const int32_t separatorSize = KeySize(page, leaf, s);
  FSeparator.assign(page.GetAddress(Start(page, leaf, s)),
                    page.GetAddress(Start(page, leaf, s)) + separatorSize);
  TTdbStoragePageSite& fresh = *FWorkPageSite;
  const int32_t freshNo = AppendPage(fresh);
  // The new leaf is linked into the chain between the split page and its old next leaf.
  if (leaf) {
    const int32_t next = page.ReadInt32(kNextOffset);
    fresh.WriteInt32(kPrevOffset, page.PageNo());
    fresh.WriteInt32(kNextOffset, next);
    page.WriteInt32(kNextOffset, freshNo);
    AppendEntries(fresh, page, true, s, n);
    SetNeighbour(next, kPrevOffset, freshNo);
  } else {
    // Entry s's child becomes child 0 of the new inner page.
    fresh.WriteInt32(0, Child(page, s + 1));
    AppendEntries(fresh, page, false, s + 1, n);
  }
  SetCount(page, s);
  if (pos <= s)
    PutEntry(page, leaf, pos, key, keySize, child);
  else
    PutEntry(fresh, leaf, pos - (leaf ? s : s + 1), key, keySize, child);
  // A local copy is needed because the parent's InsertEntry may split again and overwrite
  // FSeparator.
  const std::vector<uint8_t> separator = FSeparator;
  // Inserted at the parent's position, the separator's child (the new page) comes right after the
  // split page.
  InsertEntry(level - 1, FPages[static_cast<size_t>(level - 1)].Pos, separator.data(),
              separatorSize, freshNo);
}

// Returns false for an empty tree or an absent item. FPages is cleared at the end because merges
// may free pages that are on the path.
bool TTdbBPlusTree::Delete(const uint8_t* item) {
  FPathMark = pmNone;
  if (GetHeight() == 0) return false;
  Descend(item);
  if (!Present(item)) return false;
  const int32_t leafLevel = static_cast<int32_t>(FPages.size()) - 1;
  TTdbStoragePageSite& leaf = LevelSite(leafLevel);
  RemoveEntry(leaf, true, FPages.back().Pos - 1);
  if (Fill(leaf, true) < 30) Rebalance(leafLevel);
  CountOperation();
  FPages.clear();
  return true;
}

void TTdbBPlusTree::Rebalance(int32_t level) {
  // The root is removed only when it is empty. An inner root with no separator has a single child,
  // which becomes the root; an empty leaf root leaves the tree at height 0.
  if (level == 0) {
    TTdbStoragePageSite& root = LevelSite(0);
    if (Count(root) > 0) return;
    const int32_t rootNo = root.PageNo();
    const int32_t height = GetHeight();
    if (height > 1) {
      WriteHeader(hfRoot, Child(root, 0));
    }
    WriteHeader(hfHeight, height - 1);
    FreePage(rootNo);
    return;
  }
  // a is this page's child index in the parent. It first tries merging with the right neighbour
  // through separator a, then with the left one through separator a - 1.
  const int32_t a = FPages[static_cast<size_t>(level - 1)].Pos;
  const int32_t parentCount = Count(LevelSite(level - 1));
  bool merged = a < parentCount && TryMerge(level, a);
  if (!merged && a > 0) merged = TryMerge(level, a - 1);
  if (merged && Fill(LevelSite(level - 1), false) < 50) Rebalance(level - 1);
}

// Merges child a + 1 into child a. needed counts both used areas with the page's item offset once,
// both slot tables and the count field, plus for inner pages the lowered separator with its 4-byte
// child and slot. A false return leaves the pages unchanged.
bool TTdbBPlusTree::TryMerge(int32_t level, int32_t a) {
  const bool leaf = IsLeafLevel(level);
  TTdbStoragePageSite& parent = LevelSite(level - 1);
  KeySize(parent, false, a);  // checks the separator and the right child's place
  TTdbStoragePageSite& left = *FWorkPageSite;
  TTdbStoragePageSite& right = *FWork2;
  const int32_t rightNo = Child(parent, a + 1);
  const int32_t leftNo = Child(parent, a);
  // Neither page may already be one of its own ancestors on the path.
  CheckNotOnPath(leftNo, level);
  CheckNotOnPath(rightNo, level);
  if (leftNo == rightNo) Corrupt("a page is its own neighbour");
  LoadTreePage(left, leftNo, leaf);
  LoadTreePage(right, rightNo, leaf);
  const int32_t offset = ItemOffset(leaf);
  const int32_t leftCount = Count(left);
  const int32_t rightCount = Count(right);
  const int32_t separatorSize = leaf ? 0 : KeySize(parent, false, a);
  const int32_t needed = UsedEnd(left, leaf) + UsedEnd(right, leaf) - offset +
                         2 * (leftCount + rightCount) + (leaf ? 2 : 8 + separatorSize);
  if (needed > kPageSize) return false;
  if (leaf) {
    const int32_t next = right.ReadInt32(kNextOffset);
    left.WriteInt32(kNextOffset, next);
    AppendEntries(left, right, true, 0, rightCount);
    SetNeighbour(next, kPrevOffset, left.PageNo());
  } else {
    // The separator comes down as an entry whose child is the right page's child 0.
    PutEntry(left, false, leftCount, parent.GetAddress(Start(parent, false, a)), separatorSize,
             Child(right, 0));
    AppendEntries(left, right, false, 0, rightCount);
  }
  // Parent entry a goes, and with it the pointer to the right page, which is then freed.
  RemoveEntry(parent, false, a);
  FreePage(rightNo);
  return true;
}

}  // namespace tdb

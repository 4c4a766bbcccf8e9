/*
 * Keeps fixed-size index items in a classic B-tree of order N, whose pages hold N to 2N items (the
 * root fewer), in the page layouts of tree versions 1 to 6; page 0 holds the header and page 1 is
 * always the root. Every operation starts with a search from the root that leaves one page site
 * and position per level in FPath. Inserts split pages upward along that path, deletes borrow or
 * merge upward along it, and FindNext/FindPrev climb it instead of following links between pages.
 * Walks for counting and checking use their own sites (FWalk), so they leave the search path
 * untouched.
 */
#include "TdbBTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dwMemory.h"

namespace tdb {

namespace {

// The path holds at most this many levels; a deeper tree is refused as corrupt.
constexpr int32_t kMaxHeight = 30;

// Header field positions: offset at versions 4-6 (from the header offset) and whether it is
// 32 bits there; offset at versions 1-3 (always 16 bits; -1: the last two bytes of page 0).
struct TFieldPlace {
  int32_t Offset4;
  bool Wide4;
  int32_t Offset1;
};
// Indexed by THeaderField in declaration order. For example, the height is the Int16 at header
// offset 8 from version 4 on and at offset 6 before that; the free head of versions 1-3 sits in
// the last two bytes of page 0 instead.
constexpr TFieldPlace kFields[] = {
    {0, true, 0},     // page size
    {4, false, 2},    // key size
    {6, false, 4},    // item size
    {8, false, 6},    // height
    {10, true, 8},    // page count
    {14, false, 10},  // order
    {16, false, 12},  // capacity
    {18, true, -1},   // free head
};

}  // namespace

// FDataOffset is the page's p0 pointer (4 bytes from version 4 on, 2 before) plus the Int16 item
// count. FPath gets kMaxHeight + 1 slots because levels are numbered from 1.
TTdbBTree::TTdbBTree(TTdbClientStorage& storage, uint16_t version, int32_t offset, TVglFun less)
    : TTdbTreeBase(storage, offset, std::move(less)),
      FVersion(version),
      FDataOffset(version >= 4 ? 6 : 4),
      FPath(kMaxHeight + 1),
      FWork(storage.CreatePageSite()),
      FWork2(storage.CreatePageSite()) {}

TTdbBTree::~TTdbBTree() = default;

// Doubles from 4096 up to the version's maximum, in three stages that each stop at that maximum:
// until an item plus 8 bytes fits, then until a page holds about 40 items, then until capacity
// reaches twice the one asked for. Example, version 4 with 200-byte keys: items of 204 bytes, and
// 4096 / 204 + 1 = 21 is under 40, so 8192 is taken if allowed (8192 / 204 + 1 = 41).
int32_t TTdbBTree::CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity) {
  const int64_t itemSize = int64_t{maxKeySize} + (version >= 4 ? 4 : 2);
  const int64_t maxPageSize = MaxPageSize(version);
  const int64_t dataOffset = version >= 4 ? 6 : 4;
  int64_t pageSize = 4096;
  auto grow = [&](bool wanted) {
    if (!wanted || pageSize * 2 > maxPageSize) return false;
    pageSize *= 2;
    return true;
  };
  auto capacityOf = [&](int64_t size) -> int64_t {
    const int64_t perPage = (size - dataOffset) / itemSize;
    // From version 4 on, any page that fits one item gives the full Int32 capacity; earlier
    // versions multiply the items per page by 65535.
    if (version >= 4) return perPage == 0 ? 0 : 2147483647;
    return perPage * 65535;
  };
  while (grow(pageSize < itemSize + 8)) {}
  while (grow(pageSize / itemSize + 1 < 40)) {}
  while (grow(capacityOf(pageSize) < 2 * capacity)) {}
  return static_cast<int32_t>(pageSize);
}

// From version 4 on, a field lives at FOffset plus Offset4 and is Int32 or Int16 by Wide4. Earlier
// versions use Int16 at FOffset plus Offset1, where Offset1 -1 means the last two bytes of the
// header page.
int32_t TTdbBTree::ReadHeader(THeaderField field) {
  const TFieldPlace& place = kFields[field];
  TTdbStoragePageSite& page = HeaderPage();
  if (FVersion >= 4)
    return place.Wide4 ? page.ReadInt32(FOffset + place.Offset4)
                       : page.ReadInt16(FOffset + place.Offset4);
  return page.ReadInt16(place.Offset1 >= 0 ? FOffset + place.Offset1 : page.PageSize() - 2);
}

void TTdbBTree::WriteHeader(THeaderField field, int32_t value) {
  const TFieldPlace& place = kFields[field];
  TTdbStoragePageSite& page = HeaderPage();
  if (FVersion >= 4) {
    if (place.Wide4)
      page.WriteInt32(FOffset + place.Offset4, value);
    else
      page.WriteInt16(FOffset + place.Offset4, static_cast<int16_t>(value));
  } else {
    page.WriteInt16(place.Offset1 >= 0 ? FOffset + place.Offset1 : page.PageSize() - 2,
                    static_cast<int16_t>(value));
  }
}

// The bound also keeps every level index inside FPath, which has kMaxHeight + 1 slots.
int32_t TTdbBTree::GetHeight() {
  const int32_t height = ReadHeader(hfHeight);
  if (height < 0 || height > kMaxHeight) Corrupt("height " + std::to_string(height));
  return height;
}

// Counts tree pages only, page 0 excluded: Clear sets it to 0 while the storage keeps one page.
int32_t TTdbBTree::PageCount() {
  const int32_t pageCount = ReadHeader(hfPageCount);
  if (pageCount < 0 || pageCount > MaxPageCount()) Corrupt("page count");
  return pageCount;
}

// Not a count of stored items: storage pages times the items one page can hold, so it bounds the
// count and includes page 0 and free pages.
int64_t TTdbBTree::GetItemCount() { return int64_t{FStorage->PageCount()} * FPageCapacity; }

int32_t TTdbBTree::CalcCapacity() const {
  return FVersion >= 4 ? 2147483647 : FPageCapacity * 65535;
}

std::unique_ptr<TTdbTreeBase> TTdbBTree::Clone(TTdbClientStorage& storage) const {
  auto tree = std::make_unique<TTdbBTree>(storage, FVersion, FOffset, Less);
  tree->SetItemSize(FKeySize);
  return tree;
}

// The order is half of the items that fit after the p0 pointer and the count. Example, version 4,
// page 4096, 200-byte keys: items of 204 bytes, (4096 - 6) / 204 = 20, order 10, capacity 20. The
// 32767 limit keeps 2N within the page's Int16 count.
void TTdbBTree::New(int32_t pageSize) {
  const int32_t itemSize = FKeySize + PtrSize();
  if (FKeySize <= 0 || pageSize < 256 || pageSize > MaxPageSize(FVersion))
    throw ETdbTreeError(kTreeErrorGeometry, "Invalid page size " + std::to_string(pageSize));
  const int32_t order = (pageSize - FDataOffset) / itemSize / 2;
  if (order == 0 || 2 * order > 32767)
    throw ETdbTreeError(kTreeErrorGeometry, "Invalid order for page size " +
                                                std::to_string(pageSize));
  FItemSize = itemSize;
  FOrder = order;
  FPageCapacity = 2 * order;
  FPageSize = pageSize;
  Close();
  FStorage->SetPageSize(pageSize);
  FStorage->SetPageCount(1);
  FHeaderPage->InitPage(0);
  FHeaderPage->Modify();
  TdwMemory::Fill(FHeaderPage->Memory(), 0, static_cast<size_t>(pageSize), 0);
  WriteHeader(hfPageSize, pageSize);
  WriteHeader(hfKeySize, FKeySize);
  WriteHeader(hfItemSize, itemSize);
  WriteHeader(hfHeight, 0);
  WriteHeader(hfPageCount, 0);
  WriteHeader(hfOrder, order);
  WriteHeader(hfCapacity, FPageCapacity);
  if (KeepsFreeList()) WriteHeader(hfFreeHead, 0);
}

void TTdbBTree::Open() {
  Close();
  const int32_t pageSize = ReadHeader(hfPageSize);
  FKeySize = ReadHeader(hfKeySize);
  FItemSize = ReadHeader(hfItemSize);
  FOrder = ReadHeader(hfOrder);
  FPageCapacity = ReadHeader(hfCapacity);
  // Refuses any header whose fields disagree with the formulas New uses, so every later offset
  // rests on consistent key, item and order sizes.
  if (pageSize < 256 || pageSize > MaxPageSize(FVersion) || FKeySize <= 0 ||
      FItemSize != FKeySize + PtrSize() || FOrder <= 0 ||
      FOrder != (pageSize - FDataOffset) / FItemSize / 2 || FPageCapacity != 2 * FOrder)
    throw ETdbTreeError(kTreeErrorGeometry, "Invalid tree geometry");
  FPageSize = pageSize;
  // The header page is unloaded before the storage page size may change, so it is loaded again at
  // the new size.
  FHeaderPage->UnloadPage();
  if (FStorage->PageSize() != pageSize) FStorage->SetPageSize(pageSize);
  GetHeight();
  const int32_t pageCount = PageCount();
  // Tree pages are numbered 1..pageCount after page 0, so the storage must hold at least pageCount
  // + 1 pages.
  if (pageCount > FStorage->PageCount() - 1)
    throw ETdbTreeError(kTreeErrorRead, "Index tree has fewer pages than its header says");
  const int32_t freeHead = FreeHead();
  if (freeHead < 0 || freeHead > pageCount) Corrupt("free list");
}

void TTdbBTree::Close() {
  // An empty FHandedOut ends any walk, so CheckNotLost then reports nothing.
  FHandedOut.clear();
  for (TPathSlot& slot : FPath)
    if (slot.Site) slot.Site->UnloadPage();
  for (auto& site : FWalk) site->UnloadPage();
  FWork->UnloadPage();
  FWork2->UnloadPage();
  TTdbTreeBase::Close();
}

void TTdbBTree::Undo() {
  Close();
  TTdbTreeBase::Undo();
}

void TTdbBTree::Update() {
  Close();
  TTdbTreeBase::Update();
}

void TTdbBTree::Preload() {
  const int32_t pageCount = PageCount();
  // Loads pages 1..pageCount in turn through the single FWork site.
  for (int32_t pageNo = 1; pageNo <= pageCount; ++pageNo) FWork->LoadPage(pageNo);
}

// Resets the height, page count and free head and cuts the storage back to page 0; old page
// contents are left as they are, since nothing points at them any more.
void TTdbBTree::Clear() {
  Close();
  WriteHeader(hfHeight, 0);
  WriteHeader(hfPageCount, 0);
  if (KeepsFreeList()) WriteHeader(hfFreeHead, 0);
  FStorage->SetPageCount(1);
}

// ---- page access ----

int32_t TTdbBTree::Count(const TTdbStoragePageSite& page) const {
  // Page layout: p0 child pointer at offset 0 (PtrSize bytes), the Int16 item count right after
  // it, then items 1..count, each a child pointer followed by the key.
  return page.ReadInt16(PtrSize());
}

void TTdbBTree::SetCount(TTdbStoragePageSite& page, int32_t count) {
  page.WriteInt16(PtrSize(), static_cast<int16_t>(count));
}

int32_t TTdbBTree::Child(const TTdbStoragePageSite& page, int32_t i) const {
  // Child 0 is p0; child i (i >= 1) is the pointer stored with item i, whose subtree holds the
  // keys between key i and key i + 1.
  const int32_t offset = i == 0 ? 0 : ItemOffset(i);
  return FVersion >= 4 ? page.ReadInt32(offset) : page.ReadInt16(offset);
}

void TTdbBTree::SetChild(TTdbStoragePageSite& page, int32_t i, int32_t child) {
  const int32_t offset = i == 0 ? 0 : ItemOffset(i);
  if (FVersion >= 4)
    page.WriteInt32(offset, child);
  else
    page.WriteInt16(offset, static_cast<int16_t>(child));
}

// Converts to the in-memory item form shared by u, v and w: always an Int32 child, then the key,
// whatever the page's pointer width.
void TTdbBTree::ReadItem(const TTdbStoragePageSite& page, int32_t i, uint8_t* item) const {
  TdwMemory::WriteInt32(item, 0, Child(page, i));
  page.CopyTo(item + 4, ItemOffset(i) + PtrSize(), FKeySize);
}

void TTdbBTree::WriteItem(TTdbStoragePageSite& page, int32_t i, const uint8_t* item) {
  SetChild(page, i, TdwMemory::ReadInt32(item, 0));
  page.CopyFrom(item + 4, ItemOffset(i) + PtrSize(), FKeySize);
}

void TTdbBTree::LoadTreePage(TTdbStoragePageSite& site, int32_t pageNo) {
  // Page numbers outside 1..pageCount and counts outside 0..2N are reported as corruption before
  // any offset is computed from them.
  if (pageNo < 1 || pageNo > PageCount())
    Corrupt("page number " + std::to_string(pageNo) + " outside the tree");
  site.LoadPage(pageNo);
  const int32_t count = Count(site);
  if (count < 0 || count > FPageCapacity)
    Corrupt("item count " + std::to_string(count) + " on page " + std::to_string(pageNo));
}

// Binary search for the number of keys less than item, which is also the child to descend into.
// Example, keys 10, 20, 30: item 20 gives 1 with found set, 25 gives 2, 5 gives 0. Key is 1-based,
// hence middle + 1.
int32_t TTdbBTree::SearchPage(const TTdbStoragePageSite& page, const uint8_t* item,
                              bool& found) const {
  int32_t low = 0;
  int32_t high = Count(page);
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (Less(Key(page, middle + 1), item))
      low = middle + 1;
    else
      high = middle;
  }
  // Equality is judged by Less alone: the first key not less than item must not be greater either.
  found = low < Count(page) && !Less(item, Key(page, low + 1));
  return low;
}

// Returns the level whose page holds item, with FPath[level].Pos the number of keys before it. It
// returns 0 when item is absent; the path then runs down to the leaf, whose Pos is the insertion
// point. Slots below a hit keep whatever they held before.
int32_t TTdbBTree::SearchPath(const uint8_t* item) {
  const int32_t height = GetHeight();
  int32_t pageNo = 1;
  for (int32_t level = 1; level <= height; ++level) {
    TPathSlot& slot = FPath[level];
    if (!slot.Site) slot.Site = FStorage->CreatePageSite();
    CheckNotAbove(pageNo, level, false);
    LoadTreePage(*slot.Site, pageNo);
    bool found = false;
    slot.Pos = SearchPage(*slot.Site, item, found);
    if (found) return level;
    if (level < height) pageNo = Child(*slot.Site, slot.Pos);
  }
  return 0;
}

// Searches and walks keep separate site arrays; `walking` picks the one checked for the page
// already sitting on an upper level.
void TTdbBTree::CheckNotAbove(int32_t pageNo, int32_t level, bool walking) {
  for (int32_t l = 1; l < level; ++l) {
    const TTdbStoragePageSite* site = walking ? FWalk[static_cast<size_t>(l)].get() : FPath[l].Site.get();
    if (site != nullptr && site->PageNo() == pageNo)
      Corrupt("page " + std::to_string(pageNo) + " is its own descendant");
  }
}

// From `level` down, loads child Pos of each page and sets the next Pos to 0 (leftmost) or to the
// count (rightmost). The leaf's slot then stands before its first or after its last item.
void TTdbBTree::DescendEdge(int32_t level, bool leftmost) {
  const int32_t height = GetHeight();
  for (int32_t l = level; l < height; ++l) {
    TPathSlot& below = FPath[l + 1];
    if (!below.Site) below.Site = FStorage->CreatePageSite();
    const int32_t childNo = Child(Level(l), FPath[l].Pos);
    CheckNotAbove(childNo, l + 1, false);
    LoadTreePage(*below.Site, childNo);
    below.Pos = leftmost ? 0 : Count(*below.Site);
  }
}

int TTdbBTree::CopyOut(const TTdbStoragePageSite& page, int32_t i, uint8_t* dest,
                       int32_t size) const {
  // An out-of-range position means an inner page that should hold an item holds none. At most
  // FKeySize bytes are copied.
  if (i < 1 || i > Count(page)) Corrupt("empty page inside the tree");
  page.CopyTo(dest, ItemOffset(i) + PtrSize(), std::min(size, FKeySize));
  return 0;
}

int TTdbBTree::HandOut(const TTdbStoragePageSite& page, int32_t i, uint8_t* dest, int32_t size) {
  CopyOut(page, i, dest, size);
  // FHandedOut keeps the key bytes given out. A later FindNext/FindPrev that cannot find them
  // again then tells the walk's own item vanishing apart from an unknown item.
  FHandedOut.assign(Key(page, i), Key(page, i) + FKeySize);
  return 0;
}

int TTdbBTree::StepOut(const TTdbStoragePageSite& page, int32_t i, const uint8_t* from, bool forward,
                       uint8_t* dest, int32_t size) {
  if (i < 1 || i > Count(page)) Corrupt("empty page inside the tree");
  // CheckStep is given the starting item, the landing key and the direction before the landing key
  // is handed out.
  CheckStep(from, Key(page, i), forward);
  return HandOut(page, i, dest, size);
}

void TTdbBTree::CheckNotLost(const uint8_t* item) const {
  if (!FHandedOut.empty() && std::memcmp(item, FHandedOut.data(), FHandedOut.size()) == 0)
    Corrupt("the item a walk stands on cannot be found again");
}

// From fromLevel upward, finds the nearest ancestor whose taken child has a key to its right (Pos
// < count). That key, at Pos + 1, is the next item after the subtree just left; 0 means the right
// edge of the tree.
int32_t TTdbBTree::ClimbNext(int32_t fromLevel) {
  for (int32_t l = fromLevel; l >= 1; --l)
    if (FPath[l].Pos < Count(Level(l))) return l;
  return 0;
}

// Mirror of ClimbNext: the nearest ancestor with a key left of the taken child, found at Pos; 0
// means the left edge.
int32_t TTdbBTree::ClimbPrev(int32_t fromLevel) {
  for (int32_t l = fromLevel; l >= 1; --l)
    if (FPath[l].Pos >= 1) return l;
  return 0;
}

// ---- navigation ----

int TTdbBTree::Find(const uint8_t* item, uint8_t* foundItem, int32_t foundSize) {
  // Answers -1 for an empty tree and 1 when item is above every key. When item is absent, the
  // smallest larger one is the leaf's key Pos + 1 if there is one, else an ancestor's separator.
  // Example: item 55 in a leaf 40, 50 that lies left of root separator 60 gives Pos 2 = count, and
  // ClimbNext returns the root, whose key Pos + 1 is 60.
  const int32_t height = GetHeight();
  if (height == 0) return -1;
  int32_t level = SearchPath(item);
  if (level == 0) level = FPath[height].Pos < Count(Level(height)) ? height : ClimbNext(height - 1);
  if (level == 0) return 1;
  const int32_t i = FPath[level].Pos + 1;
  if (i <= Count(Level(level))) CheckFound(item, Key(Level(level), i));
  return CopyOut(Level(level), i, foundItem, foundSize);
}

int TTdbBTree::FindFirst(uint8_t* item, int32_t maxSize) {
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  if (!FPath[1].Site) FPath[1].Site = FStorage->CreatePageSite();
  LoadTreePage(Level(1), 1);
  FPath[1].Pos = 0;
  DescendEdge(1, true);
  // Only a root leaf emptied by deletes has no item here.
  if (Count(Level(height)) == 0) return 1;
  return HandOut(Level(height), 1, item, maxSize);
}

int TTdbBTree::FindLast(uint8_t* item, int32_t maxSize) {
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  if (!FPath[1].Site) FPath[1].Site = FStorage->CreatePageSite();
  LoadTreePage(Level(1), 1);
  FPath[1].Pos = Count(Level(1));
  DescendEdge(1, false);
  const int32_t count = Count(Level(height));
  if (count == 0) return 1;
  return HandOut(Level(height), count, item, maxSize);
}

// The item must be stored, else -1. After a hit at key k of an inner page, the successor is the
// leftmost item of child k. After a hit in a leaf, it is the next key there, else an ancestor's
// separator, else 1 at the end.
int TTdbBTree::FindNext(const uint8_t* item, uint8_t* succItem, int32_t succSize) {
  const int32_t height = GetHeight();
  const int32_t level = height == 0 ? 0 : SearchPath(item);
  if (level == 0) {
    CheckNotLost(item);
    return -1;
  }
  // k is the item's 1-based position on its page.
  const int32_t k = FPath[level].Pos + 1;
  if (level < height) {
    FPath[level].Pos = k;
    DescendEdge(level, true);
    return StepOut(Level(height), 1, item, true, succItem, succSize);
  }
  if (k < Count(Level(level))) return StepOut(Level(level), k + 1, item, true, succItem, succSize);
  const int32_t up = ClimbNext(level - 1);
  return up == 0 ? 1 : StepOut(Level(up), FPath[up].Pos + 1, item, true, succItem, succSize);
}

// Mirror of FindNext. An inner hit at key k goes to the rightmost item of child k - 1. A leaf hit
// takes the key before it, else the separator at the ancestor's Pos.
int TTdbBTree::FindPrev(const uint8_t* item, uint8_t* prevItem, int32_t prevSize) {
  const int32_t height = GetHeight();
  const int32_t level = height == 0 ? 0 : SearchPath(item);
  if (level == 0) {
    CheckNotLost(item);
    return -1;
  }
  const int32_t k = FPath[level].Pos + 1;
  if (level < height) {
    FPath[level].Pos = k - 1;
    DescendEdge(level, false);
    return StepOut(Level(height), Count(Level(height)), item, false, prevItem, prevSize);
  }
  if (k > 1) return StepOut(Level(level), k - 1, item, false, prevItem, prevSize);
  const int32_t up = ClimbPrev(level - 1);
  return up == 0 ? 1 : StepOut(Level(up), FPath[up].Pos, item, false, prevItem, prevSize);
}

// ---- changes ----

int32_t TTdbBTree::AllocatePage(TTdbStoragePageSite& site) {
  // Free pages are reused first: a free page has count 0 and the next free page's number negated
  // in p0, which is checked here. Otherwise the page count grows by one, within MaxPageCount.
  const int32_t head = FreeHead();
  int32_t pageNo = 0;
  if (head != 0) {
    LoadTreePage(site, head);
    const int32_t next = -Child(site, 0);
    if (Count(site) != 0 || next < 0 || next > PageCount()) Corrupt("free list");
    WriteHeader(hfFreeHead, next);
    pageNo = head;
  } else {
    pageNo = PageCount() + 1;
    if (pageNo > MaxPageCount())
      throw ETdbTreeError(kTreeErrorCapacity, "The maximum capacity of the index is reached");
    WriteHeader(hfPageCount, pageNo);
    site.InitPage(pageNo);
  }
  // Every page handed out starts with p0 0 and no items.
  SetChild(site, 0, 0);
  SetCount(site, 0);
  return pageNo;
}

// A split cascade that ran out of page numbers halfway would lose the item moving up, so the
// pages it may take are counted before anything changes: one per full page on the path from
// the leaf up, and one more when the root splits.
void TTdbBTree::EnsurePagesForSplits(int32_t height) {
  int32_t needed = 0;
  // Example, height 3 with the leaf and level 2 full and the root not: needed = 2. With the root
  // full as well it is 4, since a root split also takes the lower page. The free list is walked
  // only for the pages fresh numbers cannot give.
  for (int32_t level = height; level >= 1 && Count(Level(level)) >= FPageCapacity; --level)
    needed += level == 1 ? 2 : 1;
  const int32_t fresh = MaxPageCount() - PageCount();
  if (needed <= fresh) return;
  int32_t freePages = 0;
  for (int32_t pageNo = FreeHead(); pageNo != 0 && freePages < needed - fresh; ++freePages) {
    LoadTreePage(*FWork, pageNo);
    pageNo = -Child(*FWork, 0);
  }
  if (fresh + freePages < needed)
    throw ETdbTreeError(kTreeErrorCapacity, "The maximum capacity of the index is reached");
}

void TTdbBTree::FreePage(int32_t pageNo) {
  // Pushes the page on the list: count 0 and the old head negated in p0, the shape AllocatePage
  // checks when popping.
  if (!KeepsFreeList()) return;  // versions 1 and 2 lose the page until a rebuild
  FWork2->LoadPage(pageNo);
  SetCount(*FWork2, 0);
  SetChild(*FWork2, 0, -FreeHead());
  WriteHeader(hfFreeHead, pageNo);
}

void TTdbBTree::InsertInto(TTdbStoragePageSite& page, int32_t pos, const uint8_t* item) {
  // pos is the number of items before the new one, as SearchPage returns it; items pos+1..count
  // move one slot right.
  const int32_t count = Count(page);
  page.Copy(ItemOffset(pos + 1), ItemOffset(pos + 2), (count - pos) * FItemSize);
  WriteItem(page, pos + 1, item);
  SetCount(page, count + 1);
}

void TTdbBTree::RemoveFrom(TTdbStoragePageSite& page, int32_t i) {
  const int32_t count = Count(page);
  page.Copy(ItemOffset(i + 1), ItemOffset(i), (count - i) * FItemSize);
  SetCount(page, count - 1);
}

// The 2N + 1 items (the page's and u at pos + 1) are divided: items 1..N stay, item N + 1
// moves up (into v), the last N go to a new page whose p0 is the moving item's old child.
void TTdbBTree::SplitPage(TTdbStoragePageSite& page, int32_t pos, const uint8_t* u,
                          uint8_t* v) {
  // The buffer holds items in page form; u arrives with an Int32 child, narrowed before version 4.
  // Example, order 2 with 10, 20, 30, 40 and 25 at pos 2: the buffer is 10, 20, 25, 30, 40. 25
  // moves up; the page keeps 10, 20 and the new page gets 30, 40 with 25's old child as p0.
  const size_t itemSize = static_cast<size_t>(FItemSize);
  FSplitBuffer.resize((static_cast<size_t>(FPageCapacity) + 1) * itemSize);
  uint8_t* buffer = FSplitBuffer.data();
  const size_t before = static_cast<size_t>(pos) * itemSize;
  page.CopyTo(buffer, ItemOffset(1), static_cast<int32_t>(before));
  uint8_t* placed = buffer + before;
  if (FVersion >= 4)
    TdwMemory::WriteInt32(placed, 0, TdwMemory::ReadInt32(u, 0));
  else
    TdwMemory::WriteInt16(placed, 0, static_cast<int16_t>(TdwMemory::ReadInt32(u, 0)));
  std::memcpy(placed + PtrSize(), u + 4, static_cast<size_t>(FKeySize));
  page.CopyTo(placed + itemSize, ItemOffset(pos + 1), (FPageCapacity - pos) * FItemSize);

  const int32_t order = FOrder;
  const uint8_t* moving = buffer + static_cast<size_t>(order) * itemSize;
  const int32_t movingChild =
      FVersion >= 4 ? TdwMemory::ReadInt32(moving, 0) : TdwMemory::ReadInt16(moving, 0);
  TdwMemory::WriteInt32(v, 0, movingChild);
  std::memcpy(v + 4, moving + PtrSize(), static_cast<size_t>(FKeySize));

  const int32_t freshNo = AllocatePage(*FWork);
  page.CopyFrom(buffer, ItemOffset(1), order * FItemSize);
  SetCount(page, order);
  SetChild(*FWork, 0, movingChild);
  FWork->CopyFrom(moving + itemSize, ItemOffset(1), order * FItemSize);
  SetCount(*FWork, order);
  // v's child is replaced last, so the item moving up points at the new right half.
  TdwMemory::WriteInt32(v, 0, freshNo);
}

void TTdbBTree::Insert(const uint8_t* item, int32_t itemSize) {
  FHandedOut.clear();
  // u and v hold one item each in item form; the key is zero-padded and copied up to FKeySize
  // bytes.
  u.assign(static_cast<size_t>(FKeySize) + 4, 0);
  v.assign(u.size(), 0);
  std::memcpy(u.data() + 4, item, static_cast<size_t>(std::clamp(itemSize, 0, FKeySize)));
  int32_t height = GetHeight();
  // A new tree starts as a single leaf root on page 1.
  if (height == 0) {
    WriteHeader(hfPageCount, 1);
    if (KeepsFreeList()) WriteHeader(hfFreeHead, 0);
    if (!FPath[1].Site) FPath[1].Site = FStorage->CreatePageSite();
    TTdbStoragePageSite& root = Level(1);
    root.InitPage(1);
    SetChild(root, 0, 0);
    SetCount(root, 0);
    InsertInto(root, 0, u.data());
    WriteHeader(hfHeight, 1);
    return;
  }
  // An item already stored is not inserted again. The search leaves the insertion position on
  // every level, and EnsurePagesForSplits fails before any page changes.
  if (SearchPath(u.data() + 4) != 0) return;
  EnsurePagesForSplits(height);
  uint8_t* current = u.data();
  uint8_t* moving = v.data();
  // Each full page on the way up splits, and its middle item becomes the item to insert one level
  // higher. The swap reuses the consumed buffer for the next split's output, so two buffers
  // suffice.
  for (int32_t level = height;; --level) {
    TTdbStoragePageSite& page = Level(level);
    if (Count(page) < FPageCapacity) {
      InsertInto(page, FPath[level].Pos, current);
      return;
    }
    // A root split adds a level, so a tree already at kMaxHeight stops before the root changes.
    if (level == 1 && height == kMaxHeight)
      throw ETdbTreeError(kTreeErrorCapacity, "The index tree is too high");
    SplitPage(page, FPath[level].Pos, current, moving);
    if (level == 1) break;
    std::swap(current, moving);
  }
  // The root split: its first half moves to another page and page 1 becomes the new root.
  TTdbStoragePageSite& root = Level(1);
  // The root keeps page number 1: its remaining left half is copied to a new page, which becomes
  // p0 of a root holding only the moving item, whose child is the right half.
  const int32_t lowerNo = AllocatePage(*FWork2);
  FWork2->CopyFrom(root);
  SetChild(root, 0, lowerNo);
  SetCount(root, 0);
  InsertInto(root, 0, moving);
  WriteHeader(hfHeight, height + 1);
}

// Returns false when the item is not stored. A hit on an inner page takes its successor's key, so
// the removal always happens in a leaf; Rebalance then works up along the path DescendEdge
// extended.
bool TTdbBTree::Delete(const uint8_t* item) {
  FHandedOut.clear();
  const int32_t height = GetHeight();
  const int32_t level = height == 0 ? 0 : SearchPath(item);
  if (level == 0) return false;
  const int32_t k = FPath[level].Pos + 1;
  if (level < height) {
    // Replace the key (not the child pointer) by the leftmost key of the right subtree, then
    // delete that one from its leaf.
    FPath[level].Pos = k;
    DescendEdge(level, true);
    TTdbStoragePageSite& leaf = Level(height);
    if (Count(leaf) == 0) Corrupt("empty leaf");
    // Pos at `level` is now k, so the leaf is the leftmost descendant of child k.
    Level(level).CopyFrom(Key(leaf, 1), ItemOffset(k) + PtrSize(), FKeySize);
    RemoveFrom(leaf, 1);
  } else {
    RemoveFrom(Level(level), k);
  }
  Rebalance(height);
  return true;
}

void TTdbBTree::Rebalance(int32_t level) {
  // For each level from the leaf up to level 2 that fell under N items, the neighbour is the right
  // one for child 0 and the left one otherwise; s is the parent's separator between the pair.
  w.assign(static_cast<size_t>(FKeySize) + 4, 0);
  v.assign(w.size(), 0);
  for (int32_t l = level; l > 1; --l) {
    TTdbStoragePageSite& page = Level(l);
    if (Count(page) >= FOrder) return;
    TTdbStoragePageSite& parent = Level(l - 1);
    const int32_t c = FPath[l - 1].Pos;  // the page is child c of its parent
    const int32_t parentCount = Count(parent);
    if (c > parentCount || parentCount == 0) Corrupt("path");
    TTdbStoragePageSite& sibling = *FWork;
    const int32_t s = c == 0 ? 1 : c;  // the separator between left and right
    LoadTreePage(sibling, Child(parent, c == 0 ? 1 : c - 1));
    if (sibling.PageNo() == page.PageNo()) Corrupt("a page is its own neighbour");
    TTdbStoragePageSite& left = c == 0 ? page : sibling;
    TTdbStoragePageSite& right = c == 0 ? sibling : page;
    const int32_t leftCount = Count(left);
    const int32_t rightCount = Count(right);
    // Merges when both pages plus the separator fit in one. Example, order 2 with pages of 1 and 2
    // items: 1 + 1 + 2 = 4 = 2N. The separator comes down with the right page's p0 as its child
    // and the right page's items follow it. The parent loses an item, so the loop checks it next.
    if (leftCount + rightCount < 2 * FOrder) {
      ReadItem(parent, s, w.data());
      const int32_t rightNo = TdwMemory::ReadInt32(w.data(), 0);
      TdwMemory::WriteInt32(w.data(), 0, Child(right, 0));
      WriteItem(left, leftCount + 1, w.data());
      left.CopyFrom(right.GetAddress(ItemOffset(1)), ItemOffset(leftCount + 2),
                    rightCount * FItemSize);
      SetCount(left, leftCount + 1 + rightCount);
      RemoveFrom(parent, s);
      FreePage(rightNo);
      continue;
    }
    // Otherwise one item rotates through the parent, whose count stays the same, so no level above
    // needs a change.
    ReadItem(parent, s, w.data());  // the old separator; its child is the right page
    const int32_t rightNo = TdwMemory::ReadInt32(w.data(), 0);
    TdwMemory::WriteInt32(w.data(), 0, Child(right, 0));
    // Borrowing from the right: the separator joins the end of the left page with the old right p0
    // as its child. The right page's first key goes up and its child becomes the new right p0.
    if (c == 0) {
      ReadItem(right, 1, v.data());
      WriteItem(left, leftCount + 1, w.data());
      SetCount(left, leftCount + 1);
      SetChild(right, 0, TdwMemory::ReadInt32(v.data(), 0));
      RemoveFrom(right, 1);
    } else {
      // Borrowing from the left: the separator goes to the front of the right page with the old
      // right p0. The left page's last child becomes the right p0 and its key goes up.
      ReadItem(left, leftCount, v.data());
      InsertInto(right, 0, w.data());
      SetChild(right, 0, TdwMemory::ReadInt32(v.data(), 0));
      SetCount(left, leftCount - 1);
    }
    // The separator going up keeps pointing at the right page.
    TdwMemory::WriteInt32(v.data(), 0, rightNo);
    WriteItem(parent, s, v.data());
    return;
  }
  // Reached when the loop runs out, after merges up to level 2 or with a height of 1. A root left
  // with no items is replaced by its only child's contents, keeping the root on page 1, and the
  // tree loses a level.
  const int32_t height = GetHeight();
  TTdbStoragePageSite& root = Level(1);
  if (height > 1 && Count(root) == 0) {
    const int32_t childNo = Child(root, 0);
    LoadTreePage(*FWork, childNo);
    root.CopyFrom(*FWork);
    FreePage(childNo);
    WriteHeader(hfHeight, height - 1);
  }
}

// ---- walks ----

TTdbStoragePageSite& TTdbBTree::WalkSite(int32_t level) {
  while (static_cast<int32_t>(FWalk.size()) <= level) FWalk.push_back(FStorage->CreatePageSite());
  // FWalk grows on demand, one site per level, apart from FPath.
  return *FWalk[static_cast<size_t>(level)];
}

// In-order walk (child 0, key 1, child 1, ...), so visit sees keys in sort order. The budget
// starts at the page count and drops by one per page, so going below zero means some page is
// reached twice.
template <class Visit>
void TTdbBTree::Walk(int32_t level, int32_t pageNo, int64_t& budget, Visit& visit) {
  if (--budget < 0) Corrupt("a page is reached twice");
  TTdbStoragePageSite& site = WalkSite(level);
  CheckNotAbove(pageNo, level, true);
  LoadTreePage(site, pageNo);
  const int32_t count = Count(site);
  for (int32_t i = 0; i <= count; ++i) {
    if (level < FWalkHeight) Walk(level + 1, Child(site, i), budget, visit);
    if (i < count) visit(Key(site, i + 1));
  }
}

// Items of one subtree, counted through the same walk and budget.
int64_t TTdbBTree::SubtreeSize(int32_t level, int32_t pageNo, int64_t& budget) {
  int64_t count = 0;
  auto visit = [&count](const uint8_t*) { ++count; };
  Walk(level, pageNo, budget, visit);
  return count;
}

// Items less than key in this subtree: the smaller keys on the page plus the whole subtrees left
// of the search position. Then comes either the whole child left of an equal key or a descent into
// the child where key would go. A leaf adds only its smaller keys.
int64_t TTdbBTree::CountLess(int32_t level, int32_t pageNo, const uint8_t* key,
                             int64_t& budget) {
  if (--budget < 0) Corrupt("a page is reached twice");
  TTdbStoragePageSite& site = WalkSite(level);
  CheckNotAbove(pageNo, level, true);
  LoadTreePage(site, pageNo);
  bool found = false;
  const int32_t smaller = SearchPage(site, key, found);
  int64_t total = smaller;
  if (level == FWalkHeight) return total;
  for (int32_t i = 0; i < smaller; ++i) total += SubtreeSize(level + 1, Child(site, i), budget);
  if (found) return total + SubtreeSize(level + 1, Child(site, smaller), budget);
  return total + CountLess(level + 1, Child(site, smaller), key, budget);
}

// Gives the 1-based position of key. Past kSequenceNoEstimatePages tree pages it is estimated from
// the root alone at 1.5N items per page. Example, 1000 pages, order 10, a root of 4 keys with 1
// smaller: 1000 * 15 * 1 / 4 = 3750, answer 3751. Smaller trees are counted exactly.
int64_t TTdbBTree::CalcItemSequenceNo(const uint8_t* key) {
  FWalkHeight = GetHeight();
  if (FWalkHeight == 0) return 0;
  const int32_t pageCount = PageCount();
  if (pageCount > kSequenceNoEstimatePages) {
    TTdbStoragePageSite& root = WalkSite(1);
    LoadTreePage(root, 1);
    bool found = false;
    const int32_t smaller = SearchPage(root, key, found);
    const int32_t count = Count(root);
    if (count == 0) return 1;
    const double estimate = double(pageCount) * 1.5 * FOrder * smaller / count;
    return static_cast<int64_t>(std::nearbyint(estimate)) + 1;
  }
  int64_t budget = pageCount;
  return CountLess(1, 1, key, budget) + 1;
}

// Counts every item in key order and every item not strictly greater than the one before it.
void TTdbBTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  FWalkHeight = GetHeight();
  if (FWalkHeight == 0) return;
  int64_t budget = PageCount();
  std::vector<uint8_t> previous(static_cast<size_t>(FKeySize));
  auto visit = [&](const uint8_t* key) {
    if (itemCount > 0 && !Less(previous.data(), key)) ++wrongSortCount;
    std::memcpy(previous.data(), key, previous.size());
    ++itemCount;
  };
  Walk(1, 1, budget, visit);
}

}  // namespace tdb

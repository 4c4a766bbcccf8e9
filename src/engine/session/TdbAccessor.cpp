// Accessor navigation: the three access orders, ranges, filters, positions and sequence
// numbers, the lazily read record buffer, saving positions and the relation's events.
#include "TdbAccessor.h"

#include <algorithm>
#include <cstdlib>

#include "TdbBaseTable.h"
#include "TdbConditionBounds.h"
#include "TdbSqlCondition.h"
#include "TdbText.h"

namespace tdb {

namespace {
// Error numbers raised here: kNoPermission when TakeOver is given an accessor of another relation,
// kIndexCorrupt when an index number names no index file, and kIndexReadError when an item an
// index step has just handed out cannot be stepped from.
constexpr int kNoPermission = 34;
constexpr int kIndexCorrupt = 95;
constexpr int kIndexReadError = 91;
}  // namespace

// Holds the order, range, direction and place of an accessor as SavedPosition takes them and
// RestoreOrderAndPosition puts them back. The filter, the bookmark list and the edit state are not
// part of it, so restoring never changes which rows pass or which records are listed.
struct TTdbAccessor::TSavedPosition {
  TTdbLongIndexInfo RangeLowerBound;
  TTdbLongIndexInfo RangeUpperBound;
  TTdbLongIndexInfo CurrentIndexInfo;
  int IndexNo;
  TTdbAccessType AccessType;
  bool Reverse;
  bool RecBufUpdated;
  bool RecordDeleted;
  int32_t BookmarkIndex;
  int32_t SequenceNo;
  int32_t RecordNo;
};

// FTable is null when the relation is not a TTdbBaseTable, and IndexName then builds a name from
// the number. The three record buffers all get the relation's record size. SetPosition swaps
// FScanBuf and FCurrentRecBuf, and UnswitchRecBuffer swaps in FSwitchedRecBuf, which relies on
// those sizes being equal.
TTdbAccessor::TTdbAccessor(TTdbRelation& relation, TTdbRltnIdx rltnIdx, std::u16string tag,
                           TTdbSessionSettings& settings, const TTdbRelationServices& services)
    : FRelation(relation),
      FTable(dynamic_cast<TTdbBaseTable*>(&relation)),
      FRltnIdx(rltnIdx),
      FName(tag),
      FTag(std::move(tag)),
      FSettings(settings),
      FServices(services),
      FCurrentRecBuf(static_cast<size_t>(relation.GetRecordSize()), 0),
      FScanBuf(FCurrentRecBuf.size(), 0),
      FWorkRecBuf(FCurrentRecBuf.size(), 0) {
  FBookmarks.SetCapacity(1000);
  // Registers with the relation, and the destructor unregisters. The relation is held by
  // reference, so it must outlive the accessor.
  FRelation.AddAccessor(this);
}

TTdbAccessor::~TTdbAccessor() { FRelation.RemoveAccessor(this); }

void TTdbAccessor::ReportError(const ETdbEngine& error) const {
  // Errors are only passed on when an OnError handler is set; without one they go nowhere.
  if (FServices.OnError) FServices.OnError(error);
}

bool TTdbAccessor::ReadOnly() const {
  // Read-only means none of the append, edit or delete rights is granted; any one of them is
  // enough to make the accessor writable.
  return (FRelation.Rights() & (tdbright::kAppend | tdbright::kEdit | tdbright::kDelete)) == 0;
}

const TTdbSortDef* TTdbAccessor::CurrentSortDef() const {
  // There is no sort definition outside index order, or when the current index number has no file;
  // IndexInfoSize then answers 0.
  if (FCurrentAccessType != TTdbAccessType::tatIndex) return nullptr;
  TTdbIndexFile* file = FRelation.GetIndexFile(FCurrentIndexNo);
  return file ? file->IndexDef() : nullptr;
}

int32_t TTdbAccessor::IndexInfoSize() const {
  const TTdbSortDef* definition = CurrentSortDef();
  return definition ? definition->FSize : 0;
}

TTdbIndexFile& TTdbAccessor::RequireIndex(int indexNo) {
  // A number outside 0 .. kMaxAccessId - 1 is never passed to the relation. That case and a
  // missing file both raise kIndexCorrupt, naming the index.
  if (TTdbIndexFile* file = indexNo >= 0 && indexNo < kMaxAccessId ? FRelation.GetIndexFile(indexNo) : nullptr)
    return *file;
  throw ETdbEngine(kIndexCorrupt, {IndexName(indexNo)});
}

std::string TTdbAccessor::IndexName(int indexNo) const {
  // Without a base table the name is made from the number, so index 3 becomes "Index#3".
  return FTable ? Utf16ToUtf8(FTable->GetIndexName(indexNo)) : "Index#" + std::to_string(indexNo);
}

void TTdbAccessor::ItemOfRecord(int32_t recNo, const uint8_t* record, TTdbLongIndexInfo& item) {
  // Builds the record's item in the current index, with recNo included, so two records with equal
  // keys still give different items. Raises through RequireIndex when the current index has gone.
  TTdbSortDef& definition = *RequireIndex(FCurrentIndexNo).IndexDef();
  item = TTdbLongIndexInfo(definition);
  CalcIndexInfo(record, definition, recNo, item);
}

// In index order the current key is the current record's: a record another session changed
// since the cursor found it is followed to its new place, where its new item replaced the old
// one in the index. A record whose item the index does not show that way disagrees with its
// index (damage): the position stays on the item it was found by, since the record's key could
// lead back to items already passed and a walk over the index would never end. An item an index
// step has just handed out, with no change to the table since, is never replaced that way: a
// damaged tree may hand out an item its own search cannot find again.
void TTdbAccessor::FollowRecordKey() {
  TTdbLongIndexInfo item;
  ItemOfRecord(FCurrentRecordNo, FCurrentRecBuf.data(), item);
  // The record's item replaces the cursor's in three cases: the key was marked stale by
  // RecordChanged; the two items are byte for byte equal; or the item was not freshly stepped to,
  // the index holds the record's new item, and it no longer holds the old one.
  const bool follow = FKeyStale || item.Bytes() == FCurrentIndexInfo.Bytes() ||
                      (!FItemFresh && IndexHolds(item) && !IndexHolds(FCurrentIndexInfo));
  if (follow) FCurrentIndexInfo = std::move(item);
  // Cleared in every case, so a key found not to agree is not looked at again until the next
  // change.
  FKeyStale = false;
}

// Looks the item up under a read lock. The search buffer is padded with zeros to the index's item
// size, and Suche_Index answering nonzero means no item was found. The item counts as held only
// when neither IndexLess comparison puts one side below the other, that is, when the two are
// equal.
bool TTdbAccessor::IndexHolds(const TTdbLongIndexInfo& item) {
  const TReadLock lock(FRelation);
  TTdbIndexFile& index = RequireIndex(FCurrentIndexNo);
  const TTdbSortDef& definition = *index.IndexDef();
  std::vector<uint8_t> found = item.Bytes();
  found.resize(static_cast<size_t>(definition.FSize), 0);
  if (index.Suche_Index(found.data()) != 0) return false;
  bool unique = true;
  return !IndexLess(item.Data(), found.data(), definition, 0, unique) &&
         !IndexLess(found.data(), item.Data(), definition, 0, unique);
}

// --- Record buffer ------------------------------------------------------------------------

const uint8_t* TTdbAccessor::RecordPtr() {
  // Reads the record lazily: the first access after the position or the record changed fills the
  // buffer, and later ones reuse it.
  if (!FCurrentRecBufUpdated) UpdateRecBuf();
  return FCurrentRecBuf.data();
}

void TTdbAccessor::UpdateRecBuf() {
  // While appending or editing the buffer holds the values being written.
  if (FCurrentEditState == TTdbEditState::esBrowse) {
    // Before the first row, after the last, or on a deleted record there is nothing to read, so
    // the buffer is zeroed. A failed read is treated the same way instead of being raised.
    const bool onRecord = FCurrentRecordNo >= 1 && !FRecordDeleted;
    if (!onRecord || FRelation.ReadRecord(FCurrentRecordNo, FCurrentRecBuf.data()) < 0)
      std::fill(FCurrentRecBuf.begin(), FCurrentRecBuf.end(), 0);
    else if (FCurrentAccessType == TTdbAccessType::tatIndex)
      Guarded([&] {
        // Only index order has a key to follow, and that is only checked once the record has
        // really been read.
        FollowRecordKey();
        return 0;
      });
  }
  // Set even when the buffer was zeroed, so it is not read again until an event or a move clears
  // the flag. Outside browse mode the buffer is left untouched.
  FCurrentRecBufUpdated = true;
}

int16_t TTdbAccessor::GetRecord(uint8_t* recBuffer) {
  // Copies a whole record; recBuffer must hold at least the relation's record size.
  std::copy_n(RecordPtr(), FCurrentRecBuf.size(), recBuffer);
  return 0;
}

int16_t TTdbAccessor::SetRecord(const uint8_t* recBuffer) {
  std::copy_n(recBuffer, FCurrentRecBuf.size(), FCurrentRecBuf.begin());
  // Marking the buffer as read keeps UpdateRecBuf from overwriting the caller's values with the
  // stored record.
  FCurrentRecBufUpdated = true;
  return 0;
}

// --- Entries of the access order ----------------------------------------------------------

bool TTdbAccessor::InsideRange(const TEntry& entry) {
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo: {
      const int32_t lower = FRangeLowerBound.RecordNo();
      const int32_t upper = FRangeUpperBound.RecordNo();
      // A bound whose RecordNo is 0 is open. With lower 5 and upper 0, records 5 up to the end are
      // inside; with both at 0, every record is.
      return (lower == 0 || entry.RecordNo >= lower) && (upper == 0 || entry.RecordNo <= upper);
    }
    case TTdbAccessType::tatIndex:
      // An unset bound is passed as null. The entry's item is tested, so this needs an entry built
      // from an index step or from ItemOfRecord.
      return FRelation.TestFilterRange(FCurrentIndexNo, FRangeLowerBound.RecordNo() != 0 ? &FRangeLowerBound : nullptr,
                                       FRangeUpperBound.RecordNo() != 0 ? &FRangeUpperBound : nullptr, entry.Item,
                                       0) == 0;
    default:
      return true;
  }
}

// Raises a failure a relation's step in index `indexNo` answered (below -1: an engine error,
// whose message names the index).
int16_t TTdbAccessor::Checked(int16_t result, int indexNo) const {
  // Results of -1 (no such item) and 0 are returned for the caller to handle. Anything lower is
  // raised, with the index named in the message.
  if (result < -1) TdbRaiseResult(result, {IndexName(indexNo)});
  return result;
}

bool TTdbAccessor::IndexEntryAt(bool low, TEntry& entry) {
  RequireIndex(FCurrentIndexNo);
  const int indexNo = FCurrentIndexNo;
  int16_t result;
  // With a lower bound, FindSortInfo places the item at the bound; an answer of 0 means there is
  // no item there, so the order is empty.
  if (low && FRangeLowerBound.RecordNo() != 0) {
    if (Checked(FRelation.FindSortInfo(indexNo, FRangeLowerBound, entry.Item), indexNo) == 0) return false;
    result = 0;
  } else if (!low && FRangeUpperBound.RecordNo() != 0) {
    // The first item after the range, then one back.
    TTdbLongIndexInfo after;
    // Nothing lies after the range, so the index's last item is the range's upper end. InsideRange
    // below still rejects it if it lies before the lower bound.
    if (Checked(FRelation.FindSortInfo(indexNo, FRangeUpperBound, after), indexNo) == 0) {
      result = FRelation.FindLastIndexInfo(indexNo, entry.Item);
    } else {
      entry.Item = std::move(after);
      result = FRelation.FindPrevIndexInfo(indexNo, entry.Item);
    }
  } else {
    result = low ? FRelation.FindFirstIndexInfo(indexNo, entry.Item) : FRelation.FindLastIndexInfo(indexNo, entry.Item);
  }
  // Marked fresh because the index has just handed this item out; StepIndexEntry treats losing a
  // fresh item as damage.
  if (Checked(result, indexNo) != 0) return false;
  entry.RecordNo = entry.Item.RecordNo();
  entry.Fresh = true;
  return InsideRange(entry);
}

bool TTdbAccessor::StepIndexEntry(bool up, TEntry& entry) {
  const int indexNo = FCurrentIndexNo;
  TTdbLongIndexInfo& item = entry.Item;
  int16_t result = up ? FRelation.FindNextIndexInfo(indexNo, item) : FRelation.FindPrevIndexInfo(indexNo, item);
  // -1 means the current item is no longer in the index. An item that was fresh cannot have left
  // legitimately, so that case is raised as kIndexReadError instead of searching again.
  if (Checked(result, indexNo) == -1) {
    if (entry.Fresh) throw ETdbEngine(kIndexReadError, {IndexName(indexNo)});
    // The item left the index (its record was deleted or rewritten): go on from where it was.
    TTdbLongIndexInfo found;
    // Stepping up, the item found from the old one's place is itself the next entry. Stepping
    // down, it is stepped back from, or the index's last item is used when nothing lies after the
    // old place.
    const bool any = Checked(FRelation.FindSortInfo(indexNo, item, found), indexNo) != 0;
    if (up) {
      if (!any) return false;
      item = std::move(found);
      result = 0;
    } else if (!any) {
      result = FRelation.FindLastIndexInfo(indexNo, item);
    } else {
      item = std::move(found);
      result = FRelation.FindPrevIndexInfo(indexNo, item);
    }
  }
  if (Checked(result, indexNo) != 0) return false;
  entry.RecordNo = item.RecordNo();
  entry.Fresh = true;
  return InsideRange(entry);
}

bool TTdbAccessor::BookmarkEntry(int32_t index, TEntry& entry) {
  // BookmarkIndex is recorded even when it is negative, which is how the list marks its end, so a
  // later step starts from a known index.
  entry.BookmarkIndex = index;
  if (index < 0) return false;
  entry.RecordNo = FBookmarks.GetItem(index);
  return true;
}

bool TTdbAccessor::EndEntry(bool low, TEntry& entry) {
  entry.Vacated = false;
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo: {
      const int32_t count = FRelation.GetRecordCount();
      const int32_t lower = FRangeLowerBound.RecordNo();
      const int32_t upper = FRangeUpperBound.RecordNo();
      // Clamps the end to the range and the record count. With count 10, lower 0 and upper 20, the
      // low end is 1 and the high end is 10. An empty relation gives record 1 against count 0 and
      // answers false.
      entry.RecordNo = low ? std::max(1, lower) : upper > 0 ? std::min(count, upper) : count;
      return entry.RecordNo >= 1 && entry.RecordNo <= count && InsideRange(entry);
    }
    case TTdbAccessType::tatBookmarks:
      return BookmarkEntry(low ? FBookmarks.FindFirst() : FBookmarks.FindLast(), entry);
    case TTdbAccessType::tatIndex:
      return IndexEntryAt(low, entry);
    case TTdbAccessType::tatNone:
      break;
  }
  return false;
}

bool TTdbAccessor::StepEntry(bool up, TEntry& entry) {
  const bool vacated = entry.Vacated;
  entry.Vacated = false;
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo: {
      // A deleted record's number now holds the record moved into it, not yet visited.
      entry.RecordNo = up ? (vacated ? entry.RecordNo : entry.RecordNo + 1) : entry.RecordNo - 1;
      return entry.RecordNo >= 1 && entry.RecordNo <= FRelation.GetRecordCount() && InsideRange(entry);
    }
    case TTdbAccessType::tatBookmarks:
      return BookmarkEntry(up ? FBookmarks.FindNext(entry.BookmarkIndex) : FBookmarks.FindPrev(entry.BookmarkIndex),
                           entry);
    case TTdbAccessType::tatIndex:
      return StepIndexEntry(up, entry);
    case TTdbAccessType::tatNone:
      break;
  }
  return false;
}

bool TTdbAccessor::Passes(int32_t recNo) {
  // Without a filter every entry passes and no record is read.
  if (!FFilter) return true;
  // Reads the record into FScanBuf and caches it by number. FScanRecordNo is set to 0 before
  // reading, so a read that raises does not leave a buffer labelled with the wrong record.
  if (FScanRecordNo != recNo) {
    FScanRecordNo = 0;
    if (const int16_t result = FRelation.ReadRecord(recNo, FScanBuf.data()); result < 0) TdbRaiseResult(result);
    FScanRecordNo = recNo;
  }
  // Only ttTrue passes; a condition that evaluates to unknown rejects the row just as false does.
  return FFilter->Evaluate(FScanBuf.data()) == TTdbTruth::ttTrue;
}

bool TTdbAccessor::SeekValid(bool forward, TEntry& entry, bool stepFirst, int32_t& passed) {
  // The physical direction is the logical one flipped by FReverse. passed counts every entry
  // stepped over, including those the filter rejects, and callers use it to adjust sequence
  // numbers.
  const bool up = forward != FReverse;
  if (stepFirst) {
    if (!StepEntry(up, entry)) return false;
    ++passed;
  }
  while (!Passes(entry.RecordNo)) {
    if (!StepEntry(up, entry)) return false;
    ++passed;
  }
  return true;
}

TTdbAccessor::TEntry TTdbAccessor::CurrentEntry() const {
  TEntry entry;
  entry.RecordNo = FCurrentRecordNo;
  entry.BookmarkIndex = FBookmarkIndex;
  entry.Item = FCurrentIndexInfo;
  // A deleted current record is carried as Vacated, so the next record-number step up stays on its
  // number.
  entry.Vacated = FRecordDeleted;
  entry.Fresh = FItemFresh;
  return entry;
}

void TTdbAccessor::SetPosition(const TEntry& entry, int32_t sequenceNo) {
  FCurrentRecordNo = entry.RecordNo;
  FBookmarkIndex = entry.BookmarkIndex;
  if (FCurrentAccessType == TTdbAccessType::tatIndex) FCurrentIndexInfo = entry.Item;
  FItemFresh = entry.Fresh;
  FRecordDeleted = false;
  FKeyStale = false;
  if (FCurrentAccessType == TTdbAccessType::tatRecordNo)
    sequenceNo = FReverse ? FRelation.GetRecordCount() - entry.RecordNo + 1 : entry.RecordNo;
  FCurrentSequenceNo = sequenceNo;
  // When the filter has just read this very record, the buffers are swapped instead of reading the
  // record again. An edit keeps its work buffer in either case.
  if (FCurrentEditState == TTdbEditState::esBrowse && FScanRecordNo == entry.RecordNo) {
    // The filter read the record already.
    std::swap(FScanBuf, FCurrentRecBuf);
    FScanRecordNo = 0;
    FCurrentRecBufUpdated = true;
  } else if (FCurrentEditState == TTdbEditState::esBrowse) {
    FCurrentRecBufUpdated = false;
  }
}

void TTdbAccessor::SetEndPosition(bool afterLast, int32_t sequenceNo) {
  // A work record keeps its number while the accessor runs past the end.
  if (afterLast && FCurrentEditState != TTdbEditState::esBrowse) return;
  // 0 marks the place after the last row and -1 the place before the first; Next and Prior branch
  // on these two values.
  FCurrentRecordNo = afterLast ? 0 : -1;
  FBookmarkIndex = -1;
  FRecordDeleted = false;
  FKeyStale = false;
  FCurrentSequenceNo = sequenceNo;
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
}

void TTdbAccessor::SyncCurrentKey() {
  // Only a record changed since the cursor reached it needs its key rebuilt. Deleted records and
  // end positions have no record to read.
  if (!FKeyStale || FCurrentAccessType != TTdbAccessType::tatIndex || FCurrentRecordNo < 1 || FRecordDeleted) return;
  if (const int16_t result = FRelation.ReadRecord(FCurrentRecordNo, FScanBuf.data()); result < 0)
    TdbRaiseResult(result);
  FScanRecordNo = FCurrentRecordNo;
  // Recomputes the cursor's item from the record as it is now, so the next index step starts from
  // the record's current key instead of one that may have left the index.
  ItemOfRecord(FCurrentRecordNo, FScanBuf.data(), FCurrentIndexInfo);
  FKeyStale = false;
}

void TTdbAccessor::SyncBookmarkIndex() {
  // List positions shift whenever the list changes, so the index is looked up again by record
  // number; -1 means the record is not listed.
  FBookmarkIndex = FCurrentRecordNo >= 1 ? FBookmarks.Find(FCurrentRecordNo) : -1;
}

void TTdbAccessor::PlaceOn(int32_t recNo) {
  TEntry entry;
  entry.RecordNo = recNo;
  int32_t sequenceNo = -1;
  if (FCurrentAccessType == TTdbAccessType::tatBookmarks) {
    entry.BookmarkIndex = FBookmarks.Find(recNo);
    const int32_t place = FBookmarks.FindSequence(recNo);
    // FindSequence answers a 0-based place. With 5 entries and place 1, the sequence number is 2
    // forward and 4 in reverse. In index order it stays -1 until SequenceNo works it out.
    if (place >= 0) sequenceNo = FReverse ? FBookmarks.Count() - place : place + 1;
  } else if (FCurrentAccessType == TTdbAccessType::tatIndex) {
    if (FScanRecordNo != recNo) {
      FScanRecordNo = 0;
      if (const int16_t result = FRelation.ReadRecord(recNo, FScanBuf.data()); result < 0) TdbRaiseResult(result);
      FScanRecordNo = recNo;
    }
    // The item is built from the record as stored, so the cursor lands on the record's present
    // key.
    ItemOfRecord(recNo, FScanBuf.data(), entry.Item);
  }
  SetPosition(entry, sequenceNo);
}

// --- Navigation -----------------------------------------------------------------------------

int16_t TTdbAccessor::First() {
  return Guarded([&]() -> int16_t {
    const TReadLock lock(FRelation);
    TEntry entry;
    int32_t passed = 0;
    // The end of the order nearest to the first row depends on FReverse. An empty or fully
    // filtered order puts the cursor after the last row, with sequence number -2.
    if (!EndEntry(!FReverse, entry) || !SeekValid(true, entry, false, passed)) {
      SetEndPosition(true, -2);
      return kMissingRow;
    }
    // The sequence number counts the entries stepped over; with two entries rejected by the
    // filter, the first row gets 3.
    SetPosition(entry, 1 + passed);
    return 0;
  });
}

int16_t TTdbAccessor::Last() {
  return Guarded([&]() -> int16_t {
    const TReadLock lock(FRelation);
    TEntry entry;
    int32_t passed = 0;
    if (!EndEntry(FReverse, entry) || !SeekValid(false, entry, false, passed)) {
      SetEndPosition(true, -2);
      return kMissingRow;
    }
    // With a range, the index's item count does not give this row's place, so the sequence number
    // is left unknown (-1).
    SetPosition(entry, HasRange() ? -1 : OrderEntryCount() - passed);
    return 0;
  });
}

int16_t TTdbAccessor::MoveStep(bool forward) {
  return Guarded([&]() -> int16_t {
    const TReadLock lock(FRelation);
    // Must run before CurrentEntry, so that a record changed under the cursor is stepped from its
    // new key.
    SyncCurrentKey();
    TEntry entry = CurrentEntry();
    int32_t passed = 0;
    if (!SeekValid(forward, entry, true, passed)) {
      // Running off forward leaves the cursor after the last row with sequence -1. Running off
      // backward leaves it before the first row with sequence 0.
      SetEndPosition(forward, forward ? -1 : 0);
      return kMissingRow;
    }
    // An unknown sequence number (0 or below) stays unknown; a known one moves by the number of
    // entries stepped.
    const int32_t sequenceNo = FCurrentSequenceNo > 0 ? FCurrentSequenceNo + (forward ? passed : -passed) : -1;
    SetPosition(entry, sequenceNo);
    return 0;
  });
}

int16_t TTdbAccessor::Next() {
  // From before the first row, Next is First. From after the last row, there is nothing further.
  if (FCurrentRecordNo == -1) return First();
  if (FCurrentRecordNo == 0) return kMissingRow;
  return MoveStep(true);
}

int16_t TTdbAccessor::Prior() {
  // From before the first row as from after the last: onto the last row.
  if (FCurrentRecordNo <= 0) return Last();
  return MoveStep(false);
}

int16_t TTdbAccessor::MoveBy(int32_t delta) {
  if (delta == 0) {
    // A delta of 0 checks that the current record is still a valid row. If it is not, the cursor
    // moves to its successor, or to the last row when there is none. Before the first row,
    // kMissingRow is answered.
    return Guarded([&]() -> int16_t {
      // A number beyond the count is a record deleted as the last one: its place in the order
      // is still known, so the walk goes on to its successor as after any other deletion.
      if (FCurrentRecordNo > FRelation.GetRecordCount()) FRecordDeleted = true;
      if (FCurrentRecordNo == -1) return kMissingRow;
      if (FCurrentRecordNo >= 1 && !FRecordDeleted && IsValidRecord(FCurrentRecordNo)) return 0;
      const int16_t result = FCurrentRecordNo == 0 ? kMissingRow : MoveStep(true);
      return result == kMissingRow ? Last() : result;
    });
  }
  int16_t result = 0;
  // Steps one row at a time and stops at the first failure. The 64-bit absolute value keeps a
  // delta of INT32_MIN from overflowing.
  for (int64_t step = 0; step < std::abs(static_cast<int64_t>(delta)) && result == 0; ++step)
    result = delta > 0 ? Next() : Prior();
  return result;
}

void TTdbAccessor::ToBoT() {
  FCurrentRecordNo = -1;
  FBookmarkIndex = -1;
  FRecordDeleted = false;
  FKeyStale = false;
  // Before the first row the sequence number is 0, which is a known value, not -1.
  FCurrentSequenceNo = 0;
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
}

bool TTdbAccessor::IsValidRecord(int32_t recNo) {
  // Combines the order, the range and the filter. A record that cannot be read counts as invalid
  // instead of being raised, whereas the filter's own read in Passes raises.
  if (recNo < 1 || recNo > FRelation.GetRecordCount()) return false;
  TEntry entry;
  entry.RecordNo = recNo;
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatBookmarks:
      if (FBookmarks.Find(recNo) < 0) return false;
      break;
    case TTdbAccessType::tatIndex:
      if (FScanRecordNo != recNo) {
        FScanRecordNo = 0;
        if (FRelation.ReadRecord(recNo, FScanBuf.data()) < 0) return false;
        FScanRecordNo = recNo;
      }
      // The range is tested against the record's item as stored; in index order, cache hits share
      // FScanBuf with Passes.
      ItemOfRecord(recNo, FScanBuf.data(), entry.Item);
      if (!InsideRange(entry)) return false;
      break;
    case TTdbAccessType::tatRecordNo:
      if (!InsideRange(entry)) return false;
      break;
    case TTdbAccessType::tatNone:
      return false;
  }
  return Passes(recNo);
}

int16_t TTdbAccessor::GotoRecord(int32_t recNo) {
  return Guarded([&]() -> int16_t {
    if (!IsValidRecord(recNo)) return kMissingRow;
    PlaceOn(recNo);
    return 0;
  });
}

int16_t TTdbAccessor::GotoSequenceNo(int32_t sequenceNo) {
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo:
      // Record-number order maps the place straight to a number. With 10 records in reverse, place
      // 3 is record 8. Out-of-range values fail in IsValidRecord.
      return GotoRecord(FReverse ? FRelation.GetRecordCount() - sequenceNo + 1 : sequenceNo);
    case TTdbAccessType::tatBookmarks: {
      if (sequenceNo < 1 || sequenceNo > FBookmarks.Count()) return kMissingRow;
      // The list is walked entry by entry from the chosen end, so the cost grows with the place
      // asked for.
      int32_t index = FReverse ? FBookmarks.FindLast() : FBookmarks.FindFirst();
      for (int32_t n = 1; n < sequenceNo; ++n)
        index = FReverse ? FBookmarks.FindPrev(index) : FBookmarks.FindNext(index);
      return GotoRecord(FBookmarks.GetItem(index));
    }
    case TTdbAccessType::tatIndex:
      return Guarded([&]() -> int16_t {
        // A place outside the order still moves the cursor to the nearest end, but answers
        // kOutsideSequence instead of 0.
        const auto outside = [](int16_t result) { return result == 0 ? kOutsideSequence : result; };
        if (sequenceNo < 1) return outside(First());
        if (sequenceNo == 1) return First();
        const TReadLock lock(FRelation);
        const int32_t rows = RecordCount();
        if (rows >= 0 && sequenceNo > rows) return outside(Last());
        if (rows >= 0 && sequenceNo == rows) return Last();
        // Start from whichever known row is nearest.
        int32_t from = 1;
        int32_t distance = sequenceNo - 1;
        // Example: with 100 rows and place 90, the start is 89 steps from the front and 10 from
        // the back, so the walk starts at Last and goes 10 back.
        if (rows >= 0 && rows - sequenceNo < distance) {
          from = rows;
          distance = rows - sequenceNo;
        }
        TSavedPosition saved = SavedPosition();
        int16_t result = 0;
        // A known current place nearer than either end is used instead. From place 85, MoveBy(5)
        // reaches 90 without going to either end.
        if (FCurrentRecordNo >= 1 && FCurrentSequenceNo > 0 && std::abs(sequenceNo - FCurrentSequenceNo) < distance)
          from = FCurrentSequenceNo;
        else
          result = from == 1 ? First() : Last();
        if (result == 0) result = MoveBy(sequenceNo - from);
        // An unknown row count: the walk itself finds out that the order is shorter.
        if (result == kMissingRow && sequenceNo > from) return outside(Last());
        // A failed walk puts back the order and position as they were before the call.
        if (result != 0) RestoreOrderAndPosition(std::move(saved));
        return result;
      });
    case TTdbAccessType::tatNone:
      break;
  }
  return kMissingRow;
}

int32_t TTdbAccessor::LocateRecord2(int indexNo, const TTdbLongIndexInfo& searchInfo, int itemCount,
                                    bool& exactMatch) {
  return Guarded([&]() -> int32_t {
    const TReadLock lock(FRelation);
    const TTdbSortDef& definition = *RequireIndex(indexNo).IndexDef();
    const int levels = static_cast<int>(definition.Items.size());
    // The number of key levels to compare is clamped to between 1 and the index's level count, so
    // 0 compares one level and too large a value compares all of them.
    itemCount = std::clamp(itemCount, 1, std::max(levels, 1));
    const bool exactRequested = exactMatch;
    TTdbLongIndexInfo found;
    if (Checked(FRelation.FindSortInfo(indexNo, searchInfo, found), indexNo) == 0) return 0;
    const TTdbLongIndexInfo searched = [&] {
      // The search item as long as the found one, so both compare level by level.
      TTdbLongIndexInfo item = searchInfo;
      item.Bytes().resize(std::max(item.Bytes().size(), found.Bytes().size()), 0);
      return item;
    }();
    for (;;) {
      // equal is compared with itemCount, so a hit needs the first itemCount levels of the found
      // item to match the search item.
      const int equal = TTdbRelation::FindSortKeyDiff(found.Data(), searched.Data(), definition);
      // The index is in key order, so once an exact match is asked for, the first item that does
      // not match ends the search; no later item could match.
      if (exactRequested && equal < itemCount) return 0;
      // Items whose records fail the range, the filter or the bookmark list are skipped. The first
      // valid record is placed on, and its number is returned; 0 means nothing was found.
      if (IsValidRecord(found.RecordNo())) {
        PlaceOn(found.RecordNo());
        exactMatch = equal >= itemCount;
        return found.RecordNo();
      }
      if (Checked(FRelation.FindNextIndexInfo(indexNo, found), indexNo) != 0) return 0;
    }
  });
}

// --- Order, range, filter, bookmarks ------------------------------------------------------

int16_t TTdbAccessor::SetAccess(int accessId, bool reverse) {
  return Guarded([&]() -> int16_t {
    // The index is checked before anything changes, so an invalid access id raises and leaves the
    // order as it was.
    if (accessId != kRecordNoAccessId && accessId != kBookmarkAccessId) RequireIndex(accessId);
    ClearRange();
    // The current record is kept by its number across the change; a deleted one gives 0, meaning
    // no record to keep.
    const int32_t current = FCurrentRecordNo >= 1 && !FRecordDeleted ? FCurrentRecordNo : 0;
    FReverse = reverse;
    if (accessId == kRecordNoAccessId) {
      FCurrentAccessType = TTdbAccessType::tatRecordNo;
      FCurrentIndexNo = kNoIndexNo;
    } else if (accessId == kBookmarkAccessId) {
      FCurrentAccessType = TTdbAccessType::tatBookmarks;
      FCurrentIndexNo = kNoIndexNo;
      if (current == 0 || FBookmarks.Find(current) < 0) {
        // Not on a listed record: onto the first entry, before it when the list is empty.
        const int32_t index = reverse ? FBookmarks.FindLast() : FBookmarks.FindFirst();
        if (index < 0) {
          ToBoT();
        } else {
          PlaceOn(FBookmarks.GetItem(index));
        }
        return 0;
      }
    } else {
      FCurrentAccessType = TTdbAccessType::tatIndex;
      FCurrentIndexNo = accessId;
    }
    if (current != 0) {
      PlaceOn(current);
    } else {
      // Without a current record the place in the new order is unknown.
      FCurrentSequenceNo = -1;
    }
    return 0;
  });
}

int16_t TTdbAccessor::SetBestAccess(TTdbCondition& condition) {
  return Guarded([&]() -> int16_t {
    TTdbSqlCondition* prepared = condition.PreparedSqlCondition();
    if (prepared == nullptr) return kNoIndexNo;
    TTdbLongIndexInfo lower;
    TTdbLongIndexInfo upper;
    // Returns kNoIndexNo when the condition has no prepared SQL form or no index fits it.
    // Otherwise it switches to the chosen index in the current direction and limits it to the
    // condition's bounds.
    const int indexNo = FindBestIndexAndBounds(*prepared, FRelation, lower, upper);
    if (indexNo < 0) return kNoIndexNo;
    if (const int16_t result = SetAccess(indexNo, FReverse); result < 0) return result;
    SetRange(lower, upper);
    return static_cast<int16_t>(indexNo);
  });
}

void TTdbAccessor::SetRange(const TTdbLongIndexInfo& lower, const TTdbLongIndexInfo& upper) {
  FRangeLowerBound = lower;
  FRangeUpperBound = upper;
  // Setting a range does not move the cursor; the current row may now lie outside it until the
  // next move.
  ForgetSequenceNo();
}

void TTdbAccessor::ClearRange() {
  FRangeLowerBound = TTdbLongIndexInfo();
  FRangeUpperBound = TTdbLongIndexInfo();
  ForgetSequenceNo();
}

void TTdbAccessor::ForgetSequenceNo() {
  // A position counts from the start of the range: another range gives the row another place.
  if (FCurrentRecordNo < 1) return;
  // Only a forward record-number order lets the record number serve as the place; in every other
  // case the place becomes unknown.
  FCurrentSequenceNo = FCurrentAccessType == TTdbAccessType::tatRecordNo && !FReverse ? FCurrentRecordNo : -1;
}

// Does not move the cursor, so the current row may no longer pass until the next move or
// MoveBy(0).
void TTdbAccessor::SetFilter(std::unique_ptr<TTdbCondition> filter) { FFilter = std::move(filter); }

std::unique_ptr<TTdbCondition> TTdbAccessor::ExchangeFilter(std::unique_ptr<TTdbCondition> filter) {
  // Hands back the previous filter, so the caller can restore it later.
  std::swap(FFilter, filter);
  return filter;
}

void TTdbAccessor::SetBookmarks(const TTdbBookmarkList& bookmarks) {
  FBookmarks.CopyFrom(bookmarks);
  SyncBookmarkIndex();
}

void TTdbAccessor::ExchangeBookmarks(TTdbBookmarkList& bookmarks) {
  std::swap(FBookmarks, bookmarks);
  SyncBookmarkIndex();
}

void TTdbAccessor::AppendBookmarks(const TTdbBookmarkList& bookmarks) {
  for (int32_t index = bookmarks.FindFirst(); index >= 0; index = bookmarks.FindNext(index))
    FBookmarks.Append(bookmarks.GetItem(index));
  SyncBookmarkIndex();
}

void TTdbAccessor::IntersectBookmarks(const TTdbBookmarkList& bookmarks) {
  // Record numbers beyond the relation are in neither list.
  const int32_t count = FRelation.GetRecordCount();
  // Bit recNo - 1 stands for record recNo. With count 10 the map has 2 bytes, and record 10 sets
  // bit 1 of byte 1. Numbers above the count are left out.
  std::vector<uint8_t> bits(static_cast<size_t>(count / 8 + 1), 0);
  for (int32_t index = bookmarks.FindFirst(); index >= 0; index = bookmarks.FindNext(index)) {
    const int32_t recNo = bookmarks.GetItem(index);
    if (recNo <= count) bits[static_cast<size_t>((recNo - 1) / 8)] |= static_cast<uint8_t>(1u << ((recNo - 1) % 8));
  }
  FBookmarks.IntersectWithBitArray(bits);
  SyncBookmarkIndex();
}

int16_t TTdbAccessor::SortBookmarks(const std::u16string& indexExpression) {
  int16_t result = 0;
  if (indexExpression.empty()) {
    // Without an expression the list sorts itself; with one, the relation orders it and its result
    // is passed on.
    FBookmarks.Sort();
  } else {
    result = FRelation.SortBookmarks(indexExpression, FBookmarks);
  }
  SyncBookmarkIndex();
  return result;
}

// Moves this accessor. It is left on the first of its rows that other accepts, or after its last
// row, and 0 is answered when there is no common row.
int32_t TTdbAccessor::FindFirstCommonRecord(TTdbAccessor& other) {
  for (int16_t result = First(); result == 0; result = Next())
    if (other.IsValidRecord(FCurrentRecordNo)) return FCurrentRecordNo;
  return 0;
}

// --- Counting -------------------------------------------------------------------------------

int32_t TTdbAccessor::OrderEntryCount() {
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo:
      // Counts the entries in the order, ignoring the filter and the range.
      return FRelation.GetRecordCount();
    case TTdbAccessType::tatBookmarks:
      return FBookmarks.Count();
    case TTdbAccessType::tatIndex:
      return RequireIndex(FCurrentIndexNo).GetItemCount();
    case TTdbAccessType::tatNone:
      break;
  }
  return 0;
}

int32_t TTdbAccessor::RecordCount() {
  return Guarded([&]() -> int32_t {
    // Without a filter or range, the entry count is the row count. Otherwise the rows are walked,
    // unless the relation has reached kCountLimit, in which case -1 means the count is unknown.
    if (!FFilter && !HasRange()) return OrderEntryCount();
    if (FRelation.GetRecordCount() >= kCountLimit) return -1;
    return CountRows();
  });
}

int32_t TTdbAccessor::CountRows() {
  const TReadLock lock(FRelation);
  const TPushedPosition saved(*this);
  int32_t count = 0;
  // Counts by walking every row under one read lock; saved holds the cursor's place across the
  // walk.
  for (int16_t result = First(); result == 0; result = Next()) ++count;
  return count;
}

int32_t TTdbAccessor::SequenceNo() {
  // A known value is answered without any work. At an end, and on a deleted record, the stored
  // value is returned as it is.
  if (FCurrentSequenceNo != -1 || FCurrentRecordNo < 1 || FRecordDeleted) return FCurrentSequenceNo;
  const int32_t target = FCurrentRecordNo;
  int32_t sequenceNo = -1;
  Guarded([&] {
    const TReadLock lock(FRelation);
    // Every entry of a whole index is a row: the place of the current key in the tree is the
    // count, found without stepping through the rows before it.
    if (FCurrentAccessType == TTdbAccessType::tatIndex && !FFilter && !HasRange()) {
      SyncCurrentKey();
      TTdbIndexFile& index = RequireIndex(FCurrentIndexNo);
      if (index.BTree()->SequenceNoIsExact()) {
        // The B-tree knows the item's place exactly, so no rows need to be stepped. In reverse
        // with 50 items, place 3 becomes 48. A negative place is an engine error.
        const int64_t place = index.ItemSequenceNo(FCurrentIndexInfo.Data());
        if (place < 0) TdbRaiseResult(place, {IndexName(FCurrentIndexNo)});
        sequenceNo = static_cast<int32_t>(FReverse ? index.GetItemCount() - place + 1 : place);
        return 0;
      }
    }
    const TPushedPosition saved(*this);
    // Otherwise the rows are walked from First until the target record is met. If it is never met,
    // for example because the filter now rejects it, the result stays -1.
    for (int16_t result = First(); result == 0; result = Next()) {
      if (FCurrentRecordNo != target) continue;
      sequenceNo = FCurrentSequenceNo;
      break;
    }
    return 0;
  });
  FCurrentSequenceNo = sequenceNo;
  return sequenceNo;
}

// --- Saving positions -------------------------------------------------------------------------

TTdbAccessor::TSavedPosition TTdbAccessor::SavedPosition() const {
  return TSavedPosition{FRangeLowerBound, FRangeUpperBound, FCurrentIndexInfo, FCurrentIndexNo, FCurrentAccessType,
                        FReverse, FCurrentRecBufUpdated, FRecordDeleted, FBookmarkIndex, FCurrentSequenceNo,
                        FCurrentRecordNo};
}

// Positions go onto the session's stack, so Push and Pop calls must pair in last-in, first-out
// order.
void TTdbAccessor::Push() { FSettings.Stack.Push(SavedPosition()); }

void TTdbAccessor::Pop() { RestoreOrderAndPosition(FSettings.Stack.Pop<TSavedPosition>()); }

void TTdbAccessor::RestoreOrderAndPosition(TSavedPosition saved) {
  FRangeLowerBound = std::move(saved.RangeLowerBound);
  FRangeUpperBound = std::move(saved.RangeUpperBound);
  FCurrentIndexInfo = std::move(saved.CurrentIndexInfo);
  FCurrentIndexNo = saved.IndexNo;
  FCurrentAccessType = saved.AccessType;
  FReverse = saved.Reverse;
  FRecordDeleted = saved.RecordDeleted;
  FBookmarkIndex = saved.BookmarkIndex;
  FCurrentSequenceNo = saved.SequenceNo;
  FCurrentRecordNo = saved.RecordNo;
  // The index may have changed since the position was saved, so the item no longer counts as
  // freshly handed out.
  FItemFresh = false;
  // In browse mode the record is read again on next access; the saved RecBufUpdated flag is not
  // used.
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
}

void TTdbAccessor::Reset() {
  // Back to forward record-number order with no range, before the first row. The filter and the
  // bookmark list are kept.
  FCurrentAccessType = TTdbAccessType::tatRecordNo;
  FCurrentIndexNo = kNoIndexNo;
  FReverse = false;
  ClearRange();
  ToBoT();
}

int16_t TTdbAccessor::TakeOver(TTdbAccessor& other, TTdbTakeOverMode mode) {
  return Guarded([&]() -> int16_t {
    if (&other.FRelation != &FRelation) throw ETdbEngine(kNoPermission);
    if (&other == this) return 0;
    if (mode == TTdbTakeOverMode::tomRecord) {
      // Record mode moves to the other accessor's record within this accessor's own order, range
      // and filter; kMissingRow if the other is at an end or on a deleted record.
      if (other.FCurrentRecordNo < 1 || other.FRecordDeleted) return kMissingRow;
      return GotoRecord(other.FCurrentRecordNo);
    }
    // The full takeover copies the bookmarks, the stale-key flag, the order, the range and the
    // position; this accessor's filter stays its own.
    FBookmarks.CopyFrom(other.FBookmarks);
    FKeyStale = other.FKeyStale;
    RestoreOrderAndPosition(other.SavedPosition());
    return 0;
  });
}

void TTdbAccessor::SwitchRecBuffer(const uint8_t* record) {
  // Only the first switch saves the real buffer. Nested switches just overwrite the temporary one,
  // so a single UnswitchRecBuffer restores the original.
  if (!FRecBufSwitched) {
    FSwitchedRecBuf.swap(FCurrentRecBuf);
    FSwitchedRecBufUpdated = FCurrentRecBufUpdated;
    FCurrentRecBuf.assign(FSwitchedRecBuf.size(), 0);
    FRecBufSwitched = true;
  }
  std::copy_n(record, FCurrentRecBuf.size(), FCurrentRecBuf.begin());
  FCurrentRecBufUpdated = true;
}

void TTdbAccessor::UnswitchRecBuffer() {
  if (!FRecBufSwitched) return;
  FCurrentRecBuf.swap(FSwitchedRecBuf);
  FRecBufSwitched = false;
  // The buffer's read flag survives only outside browse mode; in browse the record is read again,
  // since it may have changed while the buffer was switched.
  FCurrentRecBufUpdated = FCurrentEditState != TTdbEditState::esBrowse && FSwitchedRecBufUpdated;
}

// --- Events of the relation -------------------------------------------------------------------

void TTdbAccessor::RecordMoved(int32_t recNo, int32_t fromRecNo) {
  FScanRecordNo = 0;
  FItemFresh = false;
  // recNo lost its record and fromRecNo, when above 0, is the record moved into it. recNo's
  // bookmark is dropped and fromRecNo's is renamed to recNo.
  if (const int32_t index = FBookmarks.Find(recNo); index >= 0) FBookmarks.DeleteAt(index);
  if (fromRecNo > 0)
    if (const int32_t index = FBookmarks.Find(fromRecNo); index >= 0) FBookmarks.SetItem(index, recNo);
  // The same record by its new number; a deleted one leaves its place behind.
  if (FCurrentRecordNo == recNo) {
    // The cursor keeps the number, now holding the moved record, and marks it deleted, so a step
    // up visits that number next.
    FRecordDeleted = true;
  } else if (fromRecNo > 0 && FCurrentRecordNo == fromRecNo) {
    FCurrentRecordNo = recNo;
    // Following the moved record also keeps the index item's record number right, so the item
    // still names it.
    if (FCurrentAccessType == TTdbAccessType::tatIndex) FCurrentIndexInfo.SetRecordNo(recNo);
  }
  if (fromRecNo > 0 && FWorkRecordNo == fromRecNo) FWorkRecordNo = recNo;
  if (fromRecNo > 0 && FSavedRecordNo == fromRecNo) FSavedRecordNo = recNo;
  if (FCurrentAccessType == TTdbAccessType::tatRecordNo) {
    // Forward record-number order still knows the place from the number; every other order marks
    // it unknown.
    if (FCurrentRecordNo >= 1) FCurrentSequenceNo = FReverse ? -1 : FCurrentRecordNo;
  } else if (FCurrentRecordNo >= 1) {
    FCurrentSequenceNo = -1;
  }
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
  // The handler gets both numbers after this accessor has updated itself.
  if (OnRecordDeleted) OnRecordDeleted(*this, recNo, fromRecNo);
}

void TTdbAccessor::RecordChanged(int32_t recNo) {
  // Only the cached scan of that record is dropped; other cached reads stay valid.
  if (FScanRecordNo == recNo) FScanRecordNo = 0;
  FItemFresh = false;
  // A changed record may enter or leave a list of matching rows, whichever accessor changed it.
  if (OnRelationChanged) OnRelationChanged(*this);
  if (recNo != FCurrentRecordNo) return;
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
  // Marks the key stale so the next step or read rebuilds it from the changed record.
  FKeyStale = true;
}

void TTdbAccessor::RelationChanged() {
  FScanRecordNo = 0;
  FItemFresh = false;
  // Drops every cached read and any fresh item; the position itself is kept.
  if (FCurrentEditState == TTdbEditState::esBrowse) FCurrentRecBufUpdated = false;
  if (OnRelationChanged) OnRelationChanged(*this);
}

void TTdbAccessor::RelationEmptied() {
  FScanRecordNo = 0;
  // Emptying clears the bookmark list and puts the cursor before the first row before the handler
  // runs.
  FBookmarks.Clear();
  ToBoT();
  if (OnRelationEmptied) OnRelationEmptied(*this);
}

void TTdbAccessor::CanRemoveIndex(int indexNo, bool& allowed) {
  // Vetoes removing the index this accessor is ordered by; other accessors may still veto it too.
  if (FCurrentAccessType == TTdbAccessType::tatIndex && FCurrentIndexNo == indexNo) allowed = false;
}

void TTdbAccessor::IndexRemoved(int indexNo) {
  if (FCurrentAccessType != TTdbAccessType::tatIndex || FCurrentIndexNo != indexNo) return;
  // When its index is removed, the accessor falls back to record-number order without a range and
  // keeps its record.
  FCurrentAccessType = TTdbAccessType::tatRecordNo;
  FCurrentIndexNo = kNoIndexNo;
  ClearRange();
  FCurrentSequenceNo = FCurrentRecordNo >= 1 ? FCurrentRecordNo : -1;
}

bool TTdbAccessor::IsEditing(int32_t recNo) {
  // True only while editing, and only for the work record; appending a new record does not count.
  return FCurrentEditState == TTdbEditState::esEdit && FWorkRecordNo == recNo;
}

}  // namespace tdb

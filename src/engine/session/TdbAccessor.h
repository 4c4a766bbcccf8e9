// TTdbAccessor: an independent navigator over one relation, with the record buffers and the
// edit state of one reader or writer. Every cursor has one; the catalogue keeps one more per
// relation ("Session_Default") for conditions and static filters.
//
// Access orders: record-number order, a bookmark list (record numbers in an order of their
// own), or an index, each walked forwards or reversed. An index order may be cut to a key
// range, a record-number order to a range of numbers (the bounds' record numbers); a bound
// whose record number is 0 is absent. A filter condition skips every row it does not find
// true.
//
// Position: the current record number is -1 before the first row, 0 after the last row and
// n >= 1 on record n. Beside it the accessor keeps what it needs to step on in its order: the
// bookmark slot of the current record, or its index item (key and record number). A record
// deleted under the accessor leaves that slot or item behind, so the next step still goes to
// the row after it. The sequence number counts the entries of the order from the first row
// (filtered entries included); -1 while unknown, -2 after a search that found no row.
//
// The current record is read lazily. While an append or an edit runs, the current record
// buffer holds the values being written and FWorkRecBuf the record as it was before.
//
// Results: 0 (or a number) for success, the missing-row code -19 when there is no row to go
// to, other negated engine error numbers, each also handed to the services' error sink.
// An accessor is used by its owner's thread only; it registers as a listener of its relation
// for its whole life and passes the relation's events on to its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbCondition.h"
#include "TdbRelation.h"
#include "TdbRelationList.h"
#include "TdbSessionSettings.h"

namespace tdb {

class TTdbBaseTable;

enum class TTdbEditState { esBrowse, esAppend, esEdit };

// What TakeOver copies from another accessor of the same relation: only its record (found in
// this accessor's own order), or its order, range, bookmark list and position as well. A filter
// stays with its owner.
enum class TTdbTakeOverMode { tomRecord, tomOrderAndPosition };

// Access identifiers of SetAccess; any other value is an index number.
constexpr int kRecordNoAccessId = 100;
constexpr int kBookmarkAccessId = 101;

constexpr int16_t kMissingRow = -19;
constexpr int16_t kOutsideSequence = 1;

// A memo or blob value set during an edit, or read for a transfer (Transient). Bytes hold the
// stored value: a memo's 8-bit text, a blob's 16-bit type followed by its data, a wide memo's
// UTF-16LE code units.
struct TTdbPendingBlob {
  int FieldNo = 0;
  std::string Bytes;
  bool Transient = false;
};
using TTdbBlobDataList = std::vector<TTdbPendingBlob>;

class TTdbAccessor : public IRelationListener {
 public:
  using TRecordDeletedEvent = std::function<void(TTdbAccessor& sender, int32_t deletedRecordNo, int32_t movedRecordNo)>;
  using TRelationEvent = std::function<void(TTdbAccessor& sender)>;

  static constexpr char16_t kDefaultTag[] = u"Session_Default";
  // Relations with this many records or more answer an unknown row count (-1) instead of
  // being walked.
  static constexpr int32_t kCountLimit = 10000;
  static constexpr uint32_t kEditRetryMs = 100;

  TTdbAccessor(TTdbRelation& relation, TTdbRltnIdx rltnIdx, std::u16string tag, TTdbSessionSettings& settings,
               const TTdbRelationServices& services);
  ~TTdbAccessor() override;
  TTdbAccessor(const TTdbAccessor&) = delete;
  TTdbAccessor& operator=(const TTdbAccessor&) = delete;

  // --- Properties --------------------------------------------------------------------------
  const std::u16string& Name() const { return FName; }
  TTdbRelation& Relation() const { return FRelation; }
  TTdbRltnIdx RltnIdx() const { return FRltnIdx; }
  bool ReadOnly() const;
  bool IsUnidirectional() const { return false; }
  bool IsSequenced() const { return true; }
  TTdbAccessType AccessType() const { return FCurrentAccessType; }
  int CurrentIndexNo() const { return FCurrentIndexNo; }
  bool Reverse() const { return FReverse; }
  // The definition of the current index; null outside index order.
  const TTdbSortDef* CurrentSortDef() const;
  int32_t IndexInfoSize() const;
  TTdbEditState EditState() const { return FCurrentEditState; }
  int32_t RecordNo() const { return FCurrentRecordNo; }
  // Counted when unknown.
  int32_t SequenceNo();
  // Rows visible through the accessor; -1 when unknown (a filter or a key range over a
  // relation of kCountLimit records or more).
  int32_t RecordCount();
  bool IsFiltered() const { return FFilter != nullptr; }
  TTdbBookmarkList& Bookmarks() { return FBookmarks; }
  const TTdbBlobDataList& PendingBlobs() const { return FPendingBlobs; }
  // The current record (read when stale).
  const uint8_t* RecordPtr();
  // The current key in index order.
  const TTdbLongIndexInfo& CurrentIndexInfo() const { return FCurrentIndexInfo; }

  // --- Navigation ----------------------------------------------------------------------------
  int16_t First();
  int16_t Last();
  int16_t Next();
  int16_t Prior();
  // Steps |delta| rows; 0 re-checks the current row (an invalid one moves on to the next
  // valid row, or to the last).
  int16_t MoveBy(int32_t delta);
  // Goes to a record that is a valid row; otherwise stays and answers the missing row.
  int16_t GotoRecord(int32_t recNo);
  // Goes to the n-th row of the order: 0, or kMissingRow (position unchanged) when there is
  // none. Index order has no such gap: a number outside its rows lands on the first or last
  // row and answers kOutsideSequence.
  int16_t GotoSequenceNo(int32_t sequenceNo);
  // The first row at or after searchInfo in index indexNo (nearest search) whose first
  // itemCount key parts equal the search key when exactMatch is set on entry; exactMatch
  // then tells whether they do. The record number, or 0 (the position unchanged).
  int32_t LocateRecord2(int indexNo, const TTdbLongIndexInfo& searchInfo, int itemCount, bool& exactMatch);
  void ToBoT();
  // Whether the record is a row of the accessor: in the relation, in the bookmark list in
  // bookmark order, inside the range, and passing the filter.
  bool IsValidRecord(int32_t recNo);
  // 100 record order, 101 bookmark order, else an index number (error 95 when it cannot be
  // opened). Clears the range; the current record stays current.
  int16_t SetAccess(int accessId, bool reverse);
  void SetRange(const TTdbLongIndexInfo& lower, const TTdbLongIndexInfo& upper);
  // Switches to the index that serves a prepared condition-language condition best (perhaps a
  // temporary one made for it) and cuts it to the key range of the rows the condition can pass.
  // The index number, kNoIndexNo when no index serves (the access is unchanged), or a negated
  // engine error. The condition is not installed as the filter.
  int16_t SetBestAccess(TTdbCondition& condition);
  void ClearRange();
  void SetFilter(std::unique_ptr<TTdbCondition> filter);
  std::unique_ptr<TTdbCondition> ExchangeFilter(std::unique_ptr<TTdbCondition> filter);
  void SetBookmarks(const TTdbBookmarkList& bookmarks);
  void ExchangeBookmarks(TTdbBookmarkList& bookmarks);
  void AppendBookmarks(const TTdbBookmarkList& bookmarks);
  // Keeps the entries that `bookmarks` holds too.
  void IntersectBookmarks(const TTdbBookmarkList& bookmarks);
  // Orders the list by an index specification; an empty one sorts by record number.
  int16_t SortBookmarks(const std::u16string& indexExpression);
  // Walks this accessor from its first row to the first one that is also a row of `other`;
  // the record number, or 0.
  int32_t FindFirstCommonRecord(TTdbAccessor& other);

  // --- Records and fields --------------------------------------------------------------------
  int16_t GetRecord(uint8_t* recBuffer);
  // New values of the record being appended or edited.
  int16_t SetRecord(const uint8_t* recBuffer);
  void UpdateRecBuf();
  void InvalidateRecBuf() { FCurrentRecBufUpdated = false; }
  // Field access on the current record (TdbAccessorFields.cpp); readers answer false for null.
  std::u16string GetAsString(int fieldNo);
  int16_t SetAsStringW(int fieldNo, const std::u16string& value);
  // The text in UTF-8.
  int16_t SetAsStringA(int fieldNo, const std::string& value);
  int32_t GetRecordId();
  // An id below 1 stores null.
  void SetRecordId(int32_t recordId);
  bool GetValue(int fieldNo, TTdbDataValue& value);
  // A value of any type convertible to the column's (error 44 otherwise).
  int16_t PutFieldValue(int fieldNo, const TTdbDataValue& value, const TTdbDataType& valueType);
  // The column's value converted to `valueType` (error 44 when it cannot be); 1 for a value,
  // 0 for null.
  int16_t GetFieldValue(int fieldNo, TTdbDataValue& value, const TTdbDataType& valueType);
  bool ReadInt32(int fieldNo, int32_t& value);
  void WriteInt32(int fieldNo, int32_t value, bool undefined = false);

  // --- Edit cycle (TdbAccessorEdit.cpp) --------------------------------------------------------
  // A new record from the relation's initial values, with a reserved record id.
  int16_t Append();
  // A new record with the current record's values (and a new id).
  int16_t AppendDuplicate();
  // Takes the record's edit lock, asking every 100 ms until the locking time-out has passed.
  int16_t Edit();
  int16_t Post();
  int16_t Cancel();
  int16_t DeleteRecord();

  // --- Memo and blob transfer (TdbAccessorEdit.cpp) -------------------------------------------
  // The value's size in bytes (a blob's without its type, which goes to blobType); a size
  // below 1 ends the transfer at once. Error 168 for other columns.
  int32_t InitGetBlob(int fieldNo, int32_t maxSize, int32_t& blobType);
  int32_t GetBlobChunk(int32_t start, int32_t size, uint8_t* data);
  void DoneGetBlob();
  int16_t InitSetBlob(int fieldNo, int32_t size);
  int16_t SetBlobChunk(int32_t start, int32_t size, const uint8_t* data);
  void DoneSetBlob();
  // The whole stored value at once (a blob's with its type first).
  int16_t SetBlob(int fieldNo, std::string bytes);
  bool HasPendingBlob(int fieldNo) const;
  // Whole values (TdbAccessorFields.cpp): the pending one, else the current record's.
  int16_t GetBlob(int fieldNo, std::string& bytes);
  int32_t GetBlobSize(int fieldNo);
  int32_t GetBlobType(int fieldNo);
  int16_t GetMemo(int fieldNo, std::string& text);
  int16_t SetMemo(int fieldNo, std::string text);
  int16_t GetWideMemo(int fieldNo, std::u16string& text);
  int16_t SetWideMemo(int fieldNo, const std::u16string& text);

  // --- State ----------------------------------------------------------------------------------
  // Saves the range, key, index, order, buffer state and position on the evaluation stack.
  void Push();
  // Restores what the matching Push saved; the buffer is read again.
  void Pop();
  // Back to record order without range or filter, before the first row.
  void Reset();
  // Takes over another accessor's record (tomRecord: the missing row when it is no row of this
  // accessor, which then stays where it was) or its whole order and position. Both accessors
  // must be on the same relation (error 34 otherwise).
  int16_t TakeOver(TTdbAccessor& other, TTdbTakeOverMode mode);
  // The field accessors read and write a copy of `record` (a whole record of the relation)
  // instead of the current record until UnswitchRecBuffer; a running edit's values come back
  // then, in browse the current record is read again. Switching again replaces the copy.
  void SwitchRecBuffer(const uint8_t* record);
  void UnswitchRecBuffer();

  TRecordDeletedEvent OnRecordDeleted;
  TRelationEvent OnRelationChanged;
  TRelationEvent OnRelationEmptied;

  // --- IRelationListener ----------------------------------------------------------------------
  std::u16string GetListenerName() override { return FName; }
  void RecordMoved(int32_t recNo, int32_t fromRecNo) override;
  void RecordChanged(int32_t recNo) override;
  void RelationChanged() override;
  void RelationEmptied() override;
  void CanRemoveIndex(int indexNo, bool& allowed) override;
  void IndexRemoved(int indexNo) override;
  bool IsEditing(int32_t recNo) override;

 private:
  // One entry of the access order: the record, its bookmark slot or its index item.
  struct TEntry {
    int32_t RecordNo = 0;
    int32_t BookmarkIndex = -1;
    TTdbLongIndexInfo Item;
    // The record was deleted: its number (or slot, or item) only marks where it was.
    bool Vacated = false;
    // Item was handed out by an index step and the table has not changed since, so the index
    // must find it again: a sound index never loses an item nobody took out.
    bool Fresh = false;
  };
  struct TSavedPosition;
  TSavedPosition SavedPosition() const;
  // Back to a saved order and position; the buffer is read again unless an edit runs.
  void RestoreOrderAndPosition(TSavedPosition saved);
  using TReadLock = TTdbRelationReadLock;
  // The position pushed for a scope and popped at its end.
  class TPushedPosition {
   public:
    explicit TPushedPosition(TTdbAccessor& accessor) : FAccessor(accessor) { FAccessor.Push(); }
    ~TPushedPosition() { FAccessor.Pop(); }
    TPushedPosition(const TPushedPosition&) = delete;
    TPushedPosition& operator=(const TPushedPosition&) = delete;

   private:
    TTdbAccessor& FAccessor;
  };

  // Runs an operation and answers its result, or the negated engine error it raised.
  template <class TOperation>
  auto Guarded(TOperation&& operation) -> decltype(operation());

  // Order entries. `up` is the physical direction (reversed order reads downwards).
  bool EndEntry(bool low, TEntry& entry);
  bool StepEntry(bool up, TEntry& entry);
  // The entry of a bookmark slot; false for -1 (no slot).
  bool BookmarkEntry(int32_t index, TEntry& entry);
  bool IndexEntryAt(bool low, TEntry& entry);
  bool StepIndexEntry(bool up, TEntry& entry);
  bool InsideRange(const TEntry& entry);
  TEntry CurrentEntry() const;
  // Reads the record into FScanBuf and evaluates the filter on it.
  bool Passes(int32_t recNo);
  // Walks logically forward (or backward) from `entry` while rows fail the filter; false at
  // the end of the order. `passed` counts the entries stepped over.
  bool SeekValid(bool forward, TEntry& entry, bool stepFirst, int32_t& passed);
  void SetPosition(const TEntry& entry, int32_t sequenceNo);
  void SetEndPosition(bool afterLast, int32_t sequenceNo);
  int16_t MoveStep(bool forward);
  // The index item of a record in the current index (reads the record).
  void ItemOfRecord(int32_t recNo, const uint8_t* record, TTdbLongIndexInfo& item);
  // Makes the current record's key the current key, unless record and index disagree.
  void FollowRecordKey();
  // Whether the current index holds exactly this item.
  bool IndexHolds(const TTdbLongIndexInfo& item);
  TTdbIndexFile& RequireIndex(int indexNo);
  std::string IndexName(int indexNo) const;
  int16_t Checked(int16_t result, int indexNo) const;
  int32_t OrderEntryCount();
  int32_t CountRows();
  void ForgetSequenceNo();
  bool HasRange() const { return FRangeLowerBound.RecordNo() != 0 || FRangeUpperBound.RecordNo() != 0; }
  // Places the accessor on a record in the current order without checking it.
  void PlaceOn(int32_t recNo);
  // The current record's index item, recomputed when its record was rewritten.
  void SyncCurrentKey();
  // Finds the current record's bookmark slot again after the list changed.
  void SyncBookmarkIndex();

  // Edit cycle helpers.
  TTdbBaseTable& WritableTable(uint16_t right, int error);
  void ClearPendingBlobs(bool transientOnly);
  TTdbPendingBlob* FindPendingBlob(int fieldNo);
  // Stores the pending values in the table's files; the record names them.
  void WritePendingBlobs(TTdbBaseTable& table, uint8_t* record);
  // The pending entry of a transfer (error 87 when none runs in that direction).
  TTdbPendingBlob& TransferEntry(bool writing);
  int ValueColumnType(int fieldNo) const;
  // The current record's stored value of a memo or blob column (read under the read lock).
  std::string StoredValue(int fieldNo, int type);
  // A blob's leading type bytes (none for memos and wide memos), and the type they hold.
  size_t BlobHeaderSize(int fieldNo, const std::string& bytes) const;
  int32_t BlobTypeOf(int fieldNo, const std::string& bytes) const;
  void RestoreSavedPosition();
  void ReportError(const ETdbEngine& error) const;

  TTdbRelation& FRelation;
  TTdbBaseTable* FTable;  // the relation when it is a base table (records can be written)
  TTdbRltnIdx FRltnIdx;
  std::u16string FName;
  std::u16string FTag;
  TTdbSessionSettings& FSettings;
  const TTdbRelationServices& FServices;

  TTdbAccessType FCurrentAccessType = TTdbAccessType::tatRecordNo;
  int FCurrentIndexNo = kNoIndexNo;
  bool FReverse = false;
  std::unique_ptr<TTdbCondition> FFilter;
  TTdbBookmarkList FBookmarks;
  TTdbLongIndexInfo FRangeLowerBound;
  TTdbLongIndexInfo FRangeUpperBound;
  int32_t FCurrentRecordNo = -1;
  int32_t FCurrentSequenceNo = -1;
  int32_t FBookmarkIndex = -1;
  bool FCurrentRecBufUpdated = false;
  std::vector<uint8_t> FCurrentRecBuf;
  // The current record buffer while another record is switched in.
  std::vector<uint8_t> FSwitchedRecBuf;
  bool FSwitchedRecBufUpdated = false;
  bool FRecBufSwitched = false;
  std::vector<uint8_t> FScanBuf;
  int32_t FScanRecordNo = 0;  // the record FScanBuf holds, 0 when none
  bool FKeyStale = false;     // the current record was rewritten (index order)
  bool FItemFresh = false;    // TEntry::Fresh of the current position
  int32_t FWorkRecordNo = -1;
  int32_t FWorkRecordId = 0;
  std::vector<uint8_t> FWorkRecBuf;
  TTdbBlobDataList FPendingBlobs;
  int32_t FSavedRecordNo = -1;
  int32_t FSavedSequenceNo = -1;
  TTdbEditState FCurrentEditState = TTdbEditState::esBrowse;
  bool FRecordDeleted = false;
  TTdbLongIndexInfo FCurrentIndexInfo;
  int FBlobTransferFieldNo = 0;
  bool FBlobTransferWriting = false;
  bool FBlobTransferTransient = false;
};

template <class TOperation>
auto TTdbAccessor::Guarded(TOperation&& operation) -> decltype(operation()) {
  return TdbGuarded(&FServices, std::forward<TOperation>(operation));
}

}  // namespace tdb

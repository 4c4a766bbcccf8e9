/*
 * Implements the engine-backed dataset over one table handle. Opening builds the field definitions
 * and lays out the record buffers; fetching copies engine records into buffers; positioning moves
 * the engine cursor by record number, sequence number or bookmark. After the engine record and the
 * calculated fields, each buffer has a trailer. It holds a blob-cache slot index, a relations
 * value, a sequence number, a bookmark flag, a 4-byte record number used as the bookmark, and a
 * deleted mark. FOutOfTableState records whether the cursor is before the first or after the last
 * record, which decides the next engine call.
 */
#include "TdbDataSet.h"

#include <algorithm>
#include <cstring>

#include "PlatformCodePage.h"
#include "TdbText.h"

namespace tdb::da {

namespace {

constexpr int32_t kRecordDoesNotExist = -11;
// 8-bit text of the program's tables (Hungarian) is Windows-1250.
constexpr uint32_t kCodePage = 1250;

// Trailer values sit at unaligned offsets such as FRecInfoOfs + 5, so they are copied bytewise
// rather than read through an int32_t pointer.
int32_t LoadInt32(const uint8_t* at) {
  int32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

void StoreInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

TTdbDataSet::TTdbDataSet() = default;

TTdbDataSet::~TTdbDataSet() = default;

std::string TTdbDataSet::NameForMessages() const { return ToUtf8(Name()); }

void TTdbDataSet::RaiseEngine(int32_t code, const std::string& context) const {
  RaiseEngineError(SessionHdl(), context, code);
}

void TTdbDataSet::CheckEngineResult(int32_t code, const std::string& context) const {
  if (code < 0) RaiseEngine(code, context);
}

// Appends the engine's version split into digit groups after the fixed prefix; e.g. 5204 gives 5,
// 2 and 4.
std::u16string TTdbDataSet::Version() {
  const int32_t v = TdbGetVersion();
  return FromUtf8("6.1.8/" + std::to_string(v / 1000) + "." + std::to_string(v % 1000 / 100) + "." +
                  std::to_string(v % 10));
}

std::u16string TTdbDataSet::DecodeText8(std::string_view bytes) const {
  return platform::CodePageToUtf16(bytes, kCodePage);
}

std::string TTdbDataSet::EncodeText8(std::u16string_view text) const {
  return platform::Utf16ToCodePage(text, kCodePage);
}

// ---- The database ---------------------------------------------------------------------------

TTdbDatabase& TTdbDataSet::Database() {
  // The database component is acquired by name only on first use after opening or a name change,
  // and asked to connect on every call.
  if (FDatabase == nullptr) FDatabase = &TTdbDatabase::Acquire(FDatabaseName);
  FDatabase->SetConnected(true);
  return *FDatabase;
}

void TTdbDataSet::SetDatabaseName(const std::u16string& name) {
  if (name == FDatabaseName) return;
  const bool wasActive = Active();
  Close();
  FDatabase = nullptr;
  FDatabaseName = name;
  // Trailing path separators are dropped, so "db//" is stored as "db".
  while (!FDatabaseName.empty() && (FDatabaseName.back() == u'\\' || FDatabaseName.back() == u'/'))
    FDatabaseName.pop_back();
  if (wasActive) Open();
}

// ---- Record buffers -------------------------------------------------------------------------

int32_t TTdbDataSet::BufferRecordNo(const uint8_t* buffer) const { return LoadInt32(buffer + FRecInfoOfs + 5); }

void TTdbDataSet::SetBufferRecordNo(uint8_t* buffer, int32_t recordNo) const {
  StoreInt32(buffer + FRecInfoOfs + 5, recordNo);
}

int32_t TTdbDataSet::BufferSequenceNo(const uint8_t* buffer) const { return LoadInt32(buffer + FRecInfoOfs); }

void TTdbDataSet::SetBufferSequenceNo(uint8_t* buffer, int32_t sequenceNo) const {
  StoreInt32(buffer + FRecInfoOfs, sequenceNo);
}

// A value of -1 means no blob slot is assigned; the relations value uses the same marker.
void TTdbDataSet::InitRecordBuffer(uint8_t* buffer) {
  StoreInt32(buffer + FBlobCacheOfs, -1);
  StoreInt32(buffer + FRelationsOfs, -1);
}

// Frees the buffer's blob slot and clears its entries, so the next buffer given that slot starts
// with nothing loaded or modified.
void TTdbDataSet::ReleaseSlots(uint8_t* buffer) {
  const int32_t slot = LoadInt32(buffer + FBlobCacheOfs);
  if (slot >= 0 && static_cast<size_t>(slot) < FBlobSlotUsed.size()) {
    FBlobSlotUsed[static_cast<size_t>(slot)] = false;
    for (TTdbBlobCacheEntry& entry : FBlobInfoList[static_cast<size_t>(slot)]) entry = {};
  }
  StoreInt32(buffer + FBlobCacheOfs, -1);
  StoreInt32(buffer + FRelationsOfs, -1);
}

void TTdbDataSet::FreeRecordBuffer(uint8_t* buffer) { ReleaseSlots(buffer); }

// Makes the buffer an empty one: sequence and record number -1, flag bfEOF, deleted mark cleared,
// no blob slot.
void TTdbDataSet::InitBuffer(uint8_t* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  ClearCalcFields(buffer);
  ReleaseSlots(buffer);
  SetBufferSequenceNo(buffer, -1);
  buffer[FRecInfoOfs + 4] = static_cast<uint8_t>(TBookmarkFlag::bfEOF);
  SetBufferRecordNo(buffer, -1);
  buffer[FRecInfoOfs + 9] = 0;
}

void TTdbDataSet::InternalInitRecord(uint8_t* buffer) { InitBuffer(buffer); }

TBookmarkFlag TTdbDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  const uint8_t flag = buffer[FRecInfoOfs + 4];
  return flag <= 3 ? static_cast<TBookmarkFlag>(flag) : TBookmarkFlag::bfEOF;
}

void TTdbDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[FRecInfoOfs + 4] = static_cast<uint8_t>(flag);
}

TBookmark TTdbDataSet::GetBookmarkData(const uint8_t* buffer) const {
  return TBookmark(buffer + FRecInfoOfs + 5, buffer + FRecInfoOfs + 9);
}

void TTdbDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  if (bookmark.size() == 4) std::memcpy(buffer + FRecInfoOfs + 5, bookmark.data(), 4);
}

// Finds or assigns the buffer's blob slot. A slot holds one cache entry per blob field, indexed by
// BlobIndex; e.g. with slots 0 to 99 all in use, the lists grow to 200 entries and slot 100 is
// taken.
TTdbBlobCacheEntry& TTdbDataSet::BlobEntry(uint8_t* buffer, const TTdbFieldDef& def) {
  int32_t slot = LoadInt32(buffer + FBlobCacheOfs);
  if (slot < 0 || static_cast<size_t>(slot) >= FBlobSlotUsed.size()) {
    const auto free = std::find(FBlobSlotUsed.begin(), FBlobSlotUsed.end(), false);
    if (free == FBlobSlotUsed.end()) {
      // The list grows by 100 slots when none is free.
      const size_t old = FBlobSlotUsed.size();
      FBlobSlotUsed.resize(old + 100, false);
      FBlobInfoList.resize(old + 100);
      slot = static_cast<int32_t>(old);
    } else {
      slot = static_cast<int32_t>(free - FBlobSlotUsed.begin());
    }
    FBlobSlotUsed[static_cast<size_t>(slot)] = true;
    FBlobInfoList[static_cast<size_t>(slot)].assign(static_cast<size_t>(FFieldDefsTdb.BlobCount()), {});
    StoreInt32(buffer + FBlobCacheOfs, slot);
  }
  return FBlobInfoList[static_cast<size_t>(slot)][static_cast<size_t>(def.BlobIndex)];
}

// ---- Opening and closing --------------------------------------------------------------------

void TTdbDataSet::InternalOpen() {
  // A failure part-way through is undone by InternalClose, which checks for an unset handle and
  // database, before the exception propagates.
  try {
    FTableHdl = OpenTableHandle();
    FCanModify = TdbTableCanModify(FTableHdl) > 0;
    TdbTableSetOnChangeProc(FTableHdl, &TTdbDataSet::ChangeNotification);
    Database().RegisterClient(*this);
    FFieldDefsTdb.Build(FTableHdl, MutableFieldDefs());
    CreateFields();
    FTableLevel = TdbTableGetRltnVersion(FTableHdl);
    FRecordSize = std::max(TdbTableGetRecordSize(FTableHdl), 0);
    // Offsets follow from the record and calculated-field sizes; e.g. 100 and 20 put the blob slot
    // at 120, relations at 124 and record info at 128, in a 144-byte buffer.
    FBlobCacheOfs = FRecordSize + CalcFieldsSize();
    FRelationsOfs = FBlobCacheOfs + 4;
    FRecInfoOfs = FBlobCacheOfs + 8;
    FRecBufSize = FBlobCacheOfs + 24;
    FBlobInfoList.assign(100, {});
    FBlobSlotUsed.assign(100, false);
    FFieldBuffer.assign(512, 0);
    FFilterUpdated = false;
    FFilteredRecordCount = -1;
    // The stored filter is handed to the new handle, and the cached filtered count is reset to
    // unknown.
    HandFilterToEngine(FFilterW, FWordFilter, FilterOptions());
    AfterCursorOpen();
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TTdbDataSet::InternalClose() {
  BeforeCursorClose();
  if (FDatabase != nullptr) {
    TTdbDatabase* database = FDatabase;
    FDatabase = nullptr;
    database->UnregisterClient(*this);
  }
  FFieldBuffer.clear();
  FBlobInfoList.clear();
  FBlobSlotUsed.clear();
  if (FTableHdl > 0) {
    TdbTableDelete(FTableHdl);
    FTableHdl = 0;
  }
  FOutOfTableState = TOutOfTableState::ootNone;
}

// This is an engine callback with no dataset pointer. Under the database list lock, it searches
// every database with this session handle for datasets on this table handle.
void TTdbDataSet::ChangeNotification(int16_t sessionHdl, int16_t tableHdl, int32_t deletedRecordNo,
                                     int32_t movedRecordNo) {
  // The dataset with this table handle in the database component of this session.
  std::lock_guard guard(TTdbDatabase::ListLock());
  for (TTdbDatabase* db : TTdbDatabase::AllDatabases()) {
    if (db->Handle() != sessionHdl) continue;
    for (TTdbDataSet* dataSet : db->FClients)
      if (dataSet->FTableHdl == tableHdl) dataSet->RecordsMoved(deletedRecordNo, movedRecordNo);
  }
}

// Example: with deleted 5 and moved 12, the buffer holding 5 gets the deleted mark and the buffer
// holding 12 is renumbered to 5. For unsequenced tables the sequence number follows, since there
// it equals the record number.
void TTdbDataSet::RecordsMoved(int32_t deletedRecordNo, int32_t movedRecordNo) {
  if (!Active()) return;
  const bool sequenced = IsSequenced();
  for (int32_t i = 0; i <= BufferCount(); ++i) {
    uint8_t* buffer = Buffer(i);
    const int32_t recordNo = BufferRecordNo(buffer);
    if (recordNo == deletedRecordNo) {
      buffer[FRecInfoOfs + 9] = 1;
    } else if (recordNo == movedRecordNo) {
      SetBufferRecordNo(buffer, deletedRecordNo);
      if (!sequenced) SetBufferSequenceNo(buffer, deletedRecordNo);
    }
  }
}

// The interface answers 0 whether or not other users changed anything, so every successful
// refresh re-reads the buffered records (only a ring's worth).
void TTdbDataSet::RefreshFromOthers() {
  UpdateCursorPos();
  if (TdbTableRefresh(FTableHdl, 1) >= 0) Resync(false, false);
}

// ---- Fetching -------------------------------------------------------------------------------

void TTdbDataSet::InternalFirst() {
  TdbTableFirst(FTableHdl);
  // The engine cursor stays where First put it; ootBOT makes the next gmNext fetch call
  // TdbTableFirst instead of stepping past the first record.
  FOutOfTableState = TOutOfTableState::ootBOT;
}

void TTdbDataSet::InternalLast() {
  // In insert state the cursor goes to record number 0, the number FillBuffer marks as an inserted
  // record.
  if (State() == TDataSetState::dsBrowse || State() == TDataSetState::dsBlockRead) TdbTableLast(FTableHdl);
  else if (State() == TDataSetState::dsInsert) TdbTableSetRecNo(FTableHdl, 0);
  FOutOfTableState = TOutOfTableState::ootEOT;
}

// Fetches again while OnFilterRecord rejects the record, moving in the same direction. gmCurrent
// cannot move on, so a rejected current record yields grError.
TGetResult TTdbDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) {
  for (;;) {
    const TGetResult result = FetchOne(buffer, mode, doCheck);
    if (result != TGetResult::grOK || !EventFilterActive() || AcceptedByEventFilter(buffer)) return result;
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

TGetResult TTdbDataSet::FetchOne(uint8_t* buffer, TGetMode mode, bool doCheck) {
  int32_t answer = 0;
  TGetResult missing = TGetResult::grEOF;
  switch (mode) {
    case TGetMode::gmCurrent:
      answer = TdbTableMoveBy(FTableHdl, 0);
      missing = FOutOfTableState == TOutOfTableState::ootBOT ? TGetResult::grBOF : TGetResult::grEOF;
      break;
    case TGetMode::gmNext:
      // Before the first record, next means the first record; after the last, prior means the last
      // record.
      answer = FOutOfTableState == TOutOfTableState::ootBOT ? TdbTableFirst(FTableHdl) : TdbTableMoveBy(FTableHdl, 1);
      break;
    case TGetMode::gmPrior:
      answer = FOutOfTableState == TOutOfTableState::ootEOT ? TdbTableLast(FTableHdl) : TdbTableMoveBy(FTableHdl, -1);
      missing = TGetResult::grBOF;
      break;
  }
  // The no-such-record answer is the normal end of data: the buffer is emptied and BOF or EOF is
  // returned.
  if (answer == kRecordDoesNotExist) {
    InitBuffer(buffer);
    return missing;
  }
  if (answer < 0) {
    InitBuffer(buffer);
    // Other failures raise only when the caller asks for checking; otherwise grError is returned
    // with an empty buffer.
    if (doCheck) RaiseEngine(answer, "Fetching record");
    return TGetResult::grError;
  }
  FOutOfTableState = TOutOfTableState::ootNone;
  FillBuffer(buffer);
  return TGetResult::grOK;
}

void TTdbDataSet::FillBuffer(uint8_t* buffer) {
  ReleaseSlots(buffer);
  CheckEngineResult(TdbTableGetRecord(FTableHdl, buffer, FRecordSize), "Fetching records");
  const int32_t recordNo = TdbTableGetRecNo(FTableHdl);
  // Sequence number 0 means not yet known; RenumberBuffers fills it in when RecNo is asked for.
  SetBufferSequenceNo(buffer, 0);
  SetBookmarkFlag(buffer, recordNo != 0 ? TBookmarkFlag::bfCurrent : TBookmarkFlag::bfInserted);
  SetBufferRecordNo(buffer, recordNo);
  buffer[FRecInfoOfs + 9] = 0;
  GetCalcFields(buffer);
}

bool TTdbDataSet::AcceptedByEventFilter(uint8_t* buffer) {
  // The temporary dsFilter state and FFilterBuffer let the handler read fields from this buffer;
  // both are restored whether it returns or throws.
  const TSavedState saved = SetTempState(TDataSetState::dsFilter, buffer);
  uint8_t* previous = FFilterBuffer;
  FFilterBuffer = buffer;
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    FFilterBuffer = previous;
    RestoreState(saved);
    throw;
  }
  FFilterBuffer = previous;
  RestoreState(saved);
  return accept;
}

// ---- Positioning ----------------------------------------------------------------------------

void TTdbDataSet::InternalSetToRecord(int32_t index) {
  const int32_t wanted = BufferRecordNo(Buffer(index));
  int32_t at = TdbTableGetRecNo(FTableHdl);
  if (at == wanted) return;
  // A relative move keeps the cursor's place in the current order (and is cheap); it is only
  // tried when the buffer the cursor stands on is known. Setting the record number answers it.
  if (wanted != 0 && CurrentRecord() >= 0 && TdbTableMoveBy(FTableHdl, index - CurrentRecord()) >= 0)
    at = TdbTableGetRecNo(FTableHdl);
  if (at != wanted) at = TdbTableSetRecNo(FTableHdl, wanted);
  // If neither move reached the record, the cursor counts as past the end.
  FOutOfTableState = at == wanted ? TOutOfTableState::ootNone : TOutOfTableState::ootEOT;
}

void TTdbDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  int32_t recordNo = 0;
  if (bookmark.size() == 4) std::memcpy(&recordNo, bookmark.data(), 4);
  CheckEngineResult(TdbTableSetRecNo(FTableHdl, recordNo), "Going to bookmark");
  FOutOfTableState = TOutOfTableState::ootNone;
}

void TTdbDataSet::InternalRefresh() { TdbTableRefresh(FTableHdl, 1); }

bool TTdbDataSet::GetCurrentRecord(std::vector<uint8_t>& record) {
  // Only a buffer for an existing engine record qualifies; the record is read again from the
  // engine, and the result is true only for answer 0.
  if (IsEmpty() || ActiveBuffer() == nullptr || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  UpdateCursorPos();
  record.assign(static_cast<size_t>(FRecordSize), 0);
  return TdbTableGetRecord(FTableHdl, record.data(), FRecordSize) == 0;
}

// ---- Positions ------------------------------------------------------------------------------

bool TTdbDataSet::IsSequenced() const { return FTableHdl > 0 && TdbTableIsSequenced(FTableHdl) == 1; }

// Renumbers only if some buffer has 0. Sequenced tables number buffers around the active one:
// engine sequence 40 with active record 2 gives buffers 0 to 4 the numbers 38 to 42. Otherwise a
// buffer's sequence number is its record number.
void TTdbDataSet::RenumberBuffers() {
  bool unknown = false;
  for (int32_t i = 0; i < BufferedRecordCount(); ++i) unknown = unknown || BufferSequenceNo(Buffer(i)) == 0;
  if (!unknown) return;
  if (IsSequenced()) {
    UpdateCursorPos();
    const int32_t sequence = TdbTableGetSequenceNo(FTableHdl);
    for (int32_t i = 0; i < BufferedRecordCount(); ++i)
      SetBufferSequenceNo(Buffer(i), sequence + (i - ActiveRecord()));
  } else {
    for (int32_t i = 0; i < BufferedRecordCount(); ++i) SetBufferSequenceNo(Buffer(i), BufferRecordNo(Buffer(i)));
  }
}

int32_t TTdbDataSet::GetRecNo() {
  CheckActive();
  if (State() == TDataSetState::dsBrowse || State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
    RenumberBuffers();
  const uint8_t* buffer = StateBuffer();
  return buffer != nullptr ? BufferSequenceNo(buffer) : -1;
}

void TTdbDataSet::SetRecNoValue(int32_t value) { SetAddressedRecordNo(value, IsSequenced()); }

int32_t TTdbDataSet::RecordNo() {
  CheckActive();
  // A record being inserted has record number 0; an empty dataset answers -1.
  if (State() == TDataSetState::dsInsert) return 0;
  if (Bof() && Eof() && BufferedRecordCount() == 0) return -1;
  const uint8_t* buffer = StateBuffer();
  return buffer != nullptr ? BufferRecordNo(buffer) : -1;
}

void TTdbDataSet::SetRecordNo(int32_t value) {
  CheckActive();
  SetAddressedRecordNo(value, false);
}

// Moves to sequence number or record number `value`.
void TTdbDataSet::SetAddressedRecordNo(int32_t value, bool sequence) {
  CheckBrowseState();
  DoBeforeScroll();
  const int32_t result = sequence ? TdbTableSetSequenceNo(FTableHdl, value) : TdbTableSetRecNo(FTableHdl, value);
  // The engine answers the position it reached. Any other value is either an engine error or a
  // missing record; e.g. asking for 50 and getting anything else raises "Record 50 not found".
  if (result != value) {
    if (result < 0) RaiseEngine(result, FormatMessage("Setting to record number %d", {std::to_string(value)}));
    throw EDatabaseError(FormatMessage("Record %d not found", {std::to_string(value)}));
  }
  FOutOfTableState = TOutOfTableState::ootNone;
  CursorPosChanged();
  Resync(false, true);
  DoAfterScroll();
}

int32_t TTdbDataSet::GetRecordCount() {
  CheckActive();
  // With an event filter, every record is fetched once into a scratch buffer and counted, and the
  // count is kept until reopening resets it.
  if (!EventFilterActive()) return TdbTableGetRowCount(FTableHdl);
  if (FFilteredRecordCount >= 0) return FFilteredRecordCount;
  std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
  InitRecordBuffer(scratch.data());
  const int32_t savedRecordNo = TdbTableGetRecNo(FTableHdl);
  const TOutOfTableState savedState = FOutOfTableState;
  int32_t count = 0;
  // Starting before the first record makes the first gmNext fetch record one; the engine position
  // and out-of-table state are restored on both paths.
  FOutOfTableState = TOutOfTableState::ootBOT;
  try {
    while (GetRecord(scratch.data(), TGetMode::gmNext, true) == TGetResult::grOK) ++count;
  } catch (...) {
    ReleaseSlots(scratch.data());
    TdbTableSetRecNo(FTableHdl, savedRecordNo);
    FOutOfTableState = savedState;
    throw;
  }
  ReleaseSlots(scratch.data());
  TdbTableSetRecNo(FTableHdl, savedRecordNo);
  FOutOfTableState = savedState;
  CursorPosChanged();
  FFilteredRecordCount = count;
  return count;
}

// ---- Bookmarks ------------------------------------------------------------------------------

int32_t TTdbDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) {
  // Malformed bookmarks compare equal to each other and greater than any valid one.
  if (first.size() != 4 && second.size() != 4) return 0;
  if (second.size() != 4) return -1;
  if (first.size() != 4) return 1;
  int32_t a = 0;
  int32_t b = 0;
  std::memcpy(&a, first.data(), 4);
  std::memcpy(&b, second.data(), 4);
  // The engine answers 0, 1, 2 for less, equal, greater in the current index.
  const TTdbChar currentIndex[1] = {0};
  const int32_t answer = TdbTableCompareBookmarks(FTableHdl, currentIndex, a, b);
  CheckEngineResult(answer, "Comparing bookmarks");
  // Shifts 0, 1, 2 to -1, 0, 1; e.g. 2 becomes 1.
  return answer - 1;
}

bool TTdbDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Valid means a 4-byte record number from 1 up to the record count of the table's relation.
  if (bookmark.size() != 4 || FTableHdl <= 0) return false;
  int32_t recordNo = 0;
  std::memcpy(&recordNo, bookmark.data(), 4);
  if (recordNo < 1) return false;
  const int32_t rltnHdl = TdbTableGetRltnHdl(FTableHdl);
  return rltnHdl > 0 && recordNo <= TdbRltnRecordCount(static_cast<int16_t>(rltnHdl));
}

}  // namespace tdb::da

/*
 * Implements the dataset's record-buffer engine: a ring of record buffers plus a spare, filled
 * through the component's GetRecord hook and rotated as the active record moves past either end.
 * Navigation, editing and bookmark calls follow one pattern: settle any edit with CheckBrowseMode,
 * run the Before events, move the component's cursor through an Internal hook, then rebuild the
 * ring with Resync or the fetch loops and tell the data sources through DataEvent. FState,
 * FActiveRecord, FRecordCount and FCurrentRecord are the shared state; FCurrentRecord goes to -1
 * whenever the cursor's place relative to the buffers is unknown. Field objects are built from the
 * definitions at open, with calculated values packed into an area of each buffer.
 */
#include "DataSet.h"

#include <algorithm>
#include <cstring>

#include "DataLink.h"

namespace tdb::da {

TDataSet::TDataSet() = default;

// The loop iterates a copy of FDataSources, so changes a source makes to that list while detaching
// don't disturb it.
TDataSet::~TDataSet() {
  // A component closes itself in its own destructor (its hooks are gone by now); here only
  // the sources are detached so that none keeps a dangling pointer.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DetachFromDataSet();
}

// ---- Opening and closing --------------------------------------------------------------------

void TDataSet::Open() {
  // A second Open on an active dataset does nothing and runs no events.
  if (Active()) return;
  Run(BeforeOpen);
  // InternalOpen runs outside the try: if it throws, nothing has been allocated yet and the state
  // is still inactive.
  InternalOpen();
  try {
    UpdateBufferCount();
    AllocateBuffers();
    FState = TDataSetState::dsBrowse;
    FModified = false;
    ClearBuffers();
    // The first records are read into the ring with buffer 0 active, so BOF holds, and EOF holds
    // only when nothing was read.
    GetNextRecords();
    FBOF = true;
    FEOF = FRecordCount == 0;
  } catch (...) {
    // Everything set up after InternalOpen is undone, the state is inactive again, and the
    // exception passes on.
    FState = TDataSetState::dsInactive;
    FreeBuffers();
    DestroyFieldObjects();
    InternalClose();
    throw;
  }
  // Sources hear of activation only after the ring is filled, so links that read it find records.
  for (TDataSource* source : FDataSources) source->NotifyActive();
  DataEvent(TDataEvent::deUpdateState);
  Run(AfterOpen);
}

void TDataSet::Close() {
  if (!Active()) return;
  Run(BeforeClose);
  // An edit in progress is discarded, not posted.
  if (IsEditState(FState)) Cancel();
  FState = TDataSetState::dsInactive;
  FModified = false;
  // Buffers go before InternalClose, so the FreeRecordBuffer hooks run while the component's
  // cursor still exists; field objects go last, leaving only the persistent ones.
  FreeBuffers();
  InternalClose();
  DestroyFieldObjects();
  for (TDataSource* source : FDataSources) source->NotifyActive();
  DataEvent(TDataEvent::deUpdateState);
  Run(AfterClose);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

// Unlike SetTempState, a real state change resets FModified and tells the links.
void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Swaps state and temp buffer with no event and without touching FModified; the pair returned is
// handed back to RestoreState on every exit path, as GetCalcFields and AddRecord do.
TDataSet::TSavedState TDataSet::SetTempState(TDataSetState state, uint8_t* buffer) {
  const TSavedState saved{FState, FTempBuffer};
  FState = state;
  FTempBuffer = buffer;
  return saved;
}

void TDataSet::RestoreState(const TSavedState& saved) {
  FState = saved.State;
  FTempBuffer = saved.Buffer;
}

// ---- Buffers --------------------------------------------------------------------------------

void TDataSet::UpdateBufferCount() {
  // The ring size is the largest any link asks for, never below 1: links wanting 1 and 5 give 5.
  int32_t wanted = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FLinks) wanted = std::max(wanted, link->BufferCount());
  if (wanted == FBufferCount) return;
  // The ring is read again when it changes size, which would copy the edited buffer over the
  // other records (or lose its changes): a resize waits for the end of the edit.
  if (IsEditState(FState)) return;
  // While closed only the count is stored; Open allocates from it.
  if (!Active()) {
    FBufferCount = wanted;
    return;
  }
  // Keep the active record: shrinking drops buffers from the far side of it.
  UpdateCursorPos();
  for (auto& buffer : FBuffers) FreeRecordBuffer(buffer.data());
  FBuffers.clear();
  FBufferCount = wanted;
  AllocateBuffers();
  // The ring is rebuilt around the cursor's record, centred in the new size.
  Resync(false, true);
}

void TDataSet::AllocateBuffers() {
  // One more buffer than FBufferCount: the spare that fetches land in.
  FBuffers.resize(static_cast<size_t>(FBufferCount) + 1);
  for (auto& buffer : FBuffers) {
    buffer.assign(static_cast<size_t>(RecordBufferSize()), 0);
    InitRecordBuffer(buffer.data());
  }
  FCalcScratch.assign(static_cast<size_t>(RecordBufferSize()), 0);
  InitRecordBuffer(FCalcScratch.data());
}

void TDataSet::FreeBuffers() {
  // The hook runs on each buffer before its storage goes, so a component can release what it
  // attached to it.
  for (auto& buffer : FBuffers) FreeRecordBuffer(buffer.data());
  FBuffers.clear();
  if (!FCalcScratch.empty()) FreeRecordBuffer(FCalcScratch.data());
  FCalcScratch.clear();
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
}

void TDataSet::ClearBuffers() {
  // Only the positions reset; buffer contents stay until fetches overwrite them.
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

uint8_t* TDataSet::ActiveBuffer() {
  if (FBuffers.empty()) return nullptr;
  return Buffer(FActiveRecord);
}

uint8_t* TDataSet::StateBuffer() {
  switch (FState) {
    case TDataSetState::dsBrowse:
      // Browse with an empty ring gives null, so field reads find no record.
      return FRecordCount > 0 ? ActiveBuffer() : nullptr;
    case TDataSetState::dsEdit:
      return ActiveBuffer();
    case TDataSetState::dsInsert:
      // Insert prefers a temporary buffer, as AddRecord sets, over the ring's new record.
      return FTempBuffer != nullptr ? FTempBuffer : ActiveBuffer();
    case TDataSetState::dsSetKey:
      return KeyBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
    case TDataSetState::dsBlockRead:
      return FTempBuffer;
    case TDataSetState::dsInactive:
      break;
  }
  return nullptr;
}

void TDataSet::UpdateCursorPos() {
  // -1 never equals a buffer index, so a forgotten position always moves the cursor; an empty ring
  // never moves it.
  if (FRecordCount > 0 && FCurrentRecord != FActiveRecord) {
    InternalSetToRecord(FActiveRecord);
    FCurrentRecord = FActiveRecord;
  }
}

// Fetches the record after the last buffer into the spare; a full ring rotates by one, so every
// buffered index falls by one (the data links hear of it as a shift).
bool TDataSet::GetNextRecord() {
  // The cursor is first brought to the last buffered record so gmNext reads the one after it; with
  // an empty ring it stays where First, Append or Resync put it.
  if (FRecordCount > 0 && FCurrentRecord != FRecordCount - 1) {
    InternalSetToRecord(FRecordCount - 1);
    FCurrentRecord = FRecordCount - 1;
  }
  // Buffer(FRecordCount) is the next free slot, or the spare when the ring is full.
  const TGetResult result = GetRecord(Buffer(FRecordCount), TGetMode::gmNext, true);
  if (result != TGetResult::grOK) {
    // A failed fetch leaves the cursor at an unknown place.
    CursorPosChanged();
    return false;
  }
  if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // Full ring: buffer 0 rotates to the end as the new spare and the fetched record becomes the
    // last. With 3 buffers and active 2, the same record is at index 1 afterwards.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    --FActiveRecord;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  // Mirror of GetNextRecord: the cursor goes to buffer 0 so gmPrior reads the record before it.
  if (FRecordCount > 0 && FCurrentRecord != 0) {
    InternalSetToRecord(0);
    FCurrentRecord = 0;
  }
  const TGetResult result = GetRecord(Buffer(FRecordCount), TGetMode::gmPrior, true);
  if (result != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  // The fetched spare moves to the front and every buffered record up one; when full, the old last
  // record lands in the spare slot and drops out. With 3 of 3 and active 0, the new record is 0
  // and the old active 1.
  std::rotate(FBuffers.begin(), FBuffers.begin() + FRecordCount, FBuffers.begin() + FRecordCount + 1);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // With one record the new one is the only one, so the active index stays 0.
  if (FRecordCount > 1) ++FActiveRecord;
  FCurrentRecord = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++fetched;
  return fetched;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++fetched;
  return fetched;
}

void TDataSet::Resync(bool exact, bool center) {
  // keep is how many records to place before the cursor's record, taken before ClearBuffers zeroes
  // FActiveRecord. With 5 buffers centred keep is 2; uncentred with active 3, keep is 3.
  const int32_t keep = center ? (FBufferCount - 1) / 2 : std::min(FActiveRecord, FBufferCount - 1);
  ClearBuffers();
  // The cursor's record lands in buffer 0; if it is gone, exact throws, otherwise the following
  // record, then the preceding one, stands in.
  TGetResult result = GetRecord(Buffer(0), TGetMode::gmCurrent, false);
  if (result != TGetResult::grOK) {
    if (exact) throw EDatabaseError("Record not found or changed by another user");
    result = GetRecord(Buffer(0), TGetMode::gmNext, false);
    if (result != TGetResult::grOK) result = GetRecord(Buffer(0), TGetMode::gmPrior, false);
  }
  if (result == TGetResult::grOK) {
    FRecordCount = 1;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
    // Each prior fetch moves the record up one and increments FActiveRecord, so after 2 fetches it
    // sits at index 2; the ring then fills forward, then backward if the table ended early.
    for (int32_t i = 0; i < keep && GetPriorRecord(); ++i) {
    }
    GetNextRecords();
    GetPriorRecords();
  }
  // Links are told even when nothing was read, so they show an empty ring.
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- Navigation -----------------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // This event passes even while controls are disabled, letting links act before the state is
  // settled.
  DataEvent(TDataEvent::deCheckBrowseMode);
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      // UpdateRecord lets links write pending values, which raise deFieldChange and set FModified;
      // only then is posting or cancelling decided.
      UpdateRecord();
      if (FModified) Post(); else Cancel();
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckBrowseState() {
  CheckBrowseMode();
  if (FState != TDataSetState::dsBrowse) throw EDatabaseError("Dataset not in browse mode");
}

void TDataSet::UpdateRecord() {
  // Set-key state is accepted as well as the edit states.
  if (!IsEditState(FState) && FState != TDataSetState::dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::First() {
  // Any edit is settled and BeforeScroll runs before the ring is emptied and the cursor moves.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    // With an empty ring GetNextRecord doesn't reposition, so it reads the first record after
    // InternalFirst.
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // A failed move still tells the links, since the ring was already cleared.
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  // Prior fetches push the first-read record up, so the last record ends in the highest buffer;
  // with no records, 0.
  FActiveRecord = std::max(FRecordCount - 1, 0);
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  // Nothing scrolls, and no scroll events run, at the end in the direction of travel or with
  // distance 0; the answer is then 0.
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    DoBeforeScroll();
    FBOF = false;
    FEOF = false;
    // shift counts ring rotations, -1 per full-ring forward fetch and +1 per backward one; links
    // get it with deDataSetScroll to move their own indices.
    intptr_t shift = 0;  // how far the buffered indices moved
    while (distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        const int32_t before = FRecordCount;
        // When no record follows, EOF is set and the loop ends early: MoveBy(5) with only 2
        // records left ahead answers 2.
        if (!GetNextRecord()) {
          FEOF = true;
          break;
        }
        if (before == FRecordCount) --shift;
        // GetNextRecord may have lowered FActiveRecord; the active record is the newly fetched
        // last one.
        FActiveRecord = FRecordCount - 1;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        const int32_t before = FRecordCount;
        if (!GetPriorRecord()) {
          FBOF = true;
          break;
        }
        if (before == FRecordCount) ++shift;
        FActiveRecord = 0;
      }
      ++distance;
      --moved;
    }
    DataEvent(TDataEvent::deDataSetScroll, shift);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  // The cursor is put on the active record first so Resync re-reads around it after the refresh.
  UpdateCursorPos();
  InternalRefresh();
  Resync(false, false);
}

// ---- Editing --------------------------------------------------------------------------------

void TDataSet::Edit() {
  if (IsEditState(FState)) return;
  // Editing an empty dataset starts an insert instead.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!GetCanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  Run(BeforeEdit);
  // The component's cursor must stand on the active record before InternalEdit.
  UpdateCursorPos();
  InternalEdit();
  // Calculated fields are recomputed into the active buffer before edit state begins.
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Run(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  Run(BeforeInsert);
  // BeforeScroll runs because Insert and Append both move the active record.
  DoBeforeScroll();
}

// The active buffer, placed by Insert or Append, becomes the new record.
void TDataSet::StartNewRecord() {
  uint8_t* buffer = ActiveBuffer();
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  try {
    // If the component fails to start the record, the ring is re-read from the cursor, dropping
    // the half-made buffer.
    InternalInsert();
  } catch (...) {
    Resync(false, false);
    throw;
  }
  // bfInserted marks the buffer as not in the cursor; GetBookmark then answers empty.
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
  CursorPosChanged();
  SetState(TDataSetState::dsInsert);
  Run(OnNewRecord);
  // Values OnNewRecord sets don't count as changes, so an untouched new record is cancelled, not
  // posted, by CheckBrowseMode.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange);
  Run(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();
  // The spare buffer takes the active record's place; a full ring drops its last record.
  if (FRecordCount == 0) {
    FActiveRecord = 0;
  } else {
    // The spare moves to the active position and the records from it up shift one place; with 3 of
    // 3 and active 1, old 1 and 2 go to 2 and 3, and 3 is the spare.
    std::rotate(FBuffers.begin() + FActiveRecord, FBuffers.begin() + FRecordCount,
                FBuffers.begin() + FRecordCount + 1);
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  FEOF = false;
  FBOF = false;
  StartNewRecord();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  InternalLast();
  // Buffer 0 is the new record; the records before it are fetched in front of it.
  FRecordCount = 1;
  FCurrentRecord = 0;
  // FCurrentRecord 0 keeps GetPriorRecord from repositioning; each fetch pushes the new record up
  // one. With 3 buffers it ends at 2, the table's last two records at 0 and 1.
  GetPriorRecords();
  FActiveRecord = FRecordCount - 1;
  FBOF = false;
  FEOF = true;
  StartNewRecord();
}

void TDataSet::CheckRequiredFields() {
  // Read-only, calculated and blob fields are skipped; the first null required field throws,
  // naming its display name.
  for (TField* field : FFieldList)
    if (field->Required() && !field->ReadOnly() && !field->IsCalculated() && !field->IsBlob() &&
        field->IsNull())
      throw EDatabaseError("Field '" + ToUtf8(field->DisplayName()) + "' must have a value");
}

void TDataSet::Post() {
  CheckActive();
  if (!IsEditState(FState)) return;
  // Links write pending values, BeforePost may still change them or abort, and required fields are
  // checked before the component writes.
  UpdateRecord();
  Run(BeforePost);
  CheckRequiredFields();
  InternalPost();
  SetState(TDataSetState::dsBrowse);
  CursorPosChanged();
  Resync(false, false);
  // A resize UpdateBufferCount put off during the edit is applied now.
  UpdateBufferCount();
  Run(AfterPost);
}

void TDataSet::Cancel() {
  CheckActive();
  if (!IsEditState(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Run(BeforeCancel);
  const bool wasInsert = FState == TDataSetState::dsInsert;
  // An inserted record is not in the cursor, so the cursor isn't moved to it; after cancelling,
  // the ring is centred on wherever the cursor stands.
  if (!wasInsert) UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  CursorPosChanged();
  Resync(false, wasInsert);
  UpdateBufferCount();
  Run(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record still being inserted just cancels it.
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  DataEvent(TDataEvent::deCheckBrowseMode);
  Run(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  // The cursor must stand on the active record; Resync then fills the gap from the cursor's new
  // record or its neighbours.
  InternalDelete();
  SetState(TDataSetState::dsBrowse);
  CursorPosChanged();
  Resync(false, false);
  UpdateBufferCount();
  Run(AfterDelete);
  DoAfterScroll();
}

void TDataSet::AddRecord(const std::vector<TFieldValue>& values, bool append) {
  BeginInsertAppend();
  // The record is built in a local buffer, so the ring's records stay as they are until Resync.
  std::vector<uint8_t> record(static_cast<size_t>(RecordBufferSize()), 0);
  InitRecordBuffer(record.data());
  InternalInitRecord(record.data());
  // The temporary insert state makes StateBuffer return this buffer, so SetFieldValue writes into
  // it.
  const TSavedState saved = SetTempState(TDataSetState::dsInsert, record.data());
  // Declared after record, TRelease is destroyed before it, so the FreeRecordBuffer hook runs
  // while the storage still exists, on normal exit and on throw.
  struct TRelease {
    TDataSet& Owner;
    uint8_t* Record;
    ~TRelease() { Owner.FreeRecordBuffer(Record); }
  } release{*this, record.data()};
  // Values beyond the field list are ignored; calculated fields and null values are skipped,
  // leaving what InternalInitRecord set.
  try {
    // Field writes address the record through the temporary state, not the ring.
    for (size_t i = 0; i < values.size() && i < FFieldList.size(); ++i)
      if (!FFieldList[i]->IsCalculated() && !IsNull(values[i])) SetFieldValue(*FFieldList[i], FFieldList[i]->Convert(values[i]));
    RestoreState(saved);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  Run(BeforePost);
  // BeforePost can still abort here, after the values are in and before the component stores them.
  InternalAddRecord(record.data(), append);
  CursorPosChanged();
  Resync(false, false);
  Run(AfterPost);
  DoAfterScroll();
}

// ---- Bookmarks and positions ----------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // Empty when inactive, with an empty ring, or when the active buffer isn't flagged bfCurrent,
  // such as an inserted record.
  if (!Active() || FRecordCount == 0) return {};
  uint8_t* buffer = ActiveBuffer();
  if (GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return {};
  return GetBookmarkData(buffer);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  // exact makes Resync throw when the bookmarked record can't be read; a found record is centred
  // in the ring.
  Resync(true, true);
  DoAfterScroll();
}

int32_t TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int32_t TDataSet::RecNo() {
  CheckActive();
  return GetRecNo();
}

void TDataSet::SetRecNo(int32_t value) {
  CheckActive();
  SetRecNoValue(value);
}

// ---- Fields ---------------------------------------------------------------------------------

TField& TDataSet::AddField(std::u16string name, TFieldType type, int32_t size, TFieldKind kind) {
  CheckInactive();
  // FindField folds ASCII case, so 'ID' and 'id' clash.
  if (FindField(name) != nullptr) throw EDatabaseError("Duplicate field name '" + ToUtf8(name) + "'");
  FPersistentFields.push_back(std::make_unique<TField>(*this, std::move(name), type, size, 0, kind));
  FFieldList.push_back(FPersistentFields.back().get());
  FFieldList.back()->SetIndex(static_cast<int32_t>(FFieldList.size()) - 1);
  return *FFieldList.back();
}

std::unique_ptr<TField> TDataSet::CreateField(const TFieldDef& def) {
  return std::make_unique<TField>(*this, def.Name, def.DataType, def.Size, def.FieldNo, TFieldKind::fkData);
}

void TDataSet::CreateFields() {
  DestroyFieldObjects();
  // If any persistent field is a data field, only persistent fields appear; otherwise every column
  // gets a default field and the persistent calculated fields follow.
  const bool persistentData = std::any_of(FPersistentFields.begin(), FPersistentFields.end(),
                                          [](const auto& field) { return !field->IsCalculated(); });
  std::vector<TField*> list;
  if (persistentData) {
    // Persistent data fields are bound to the column of their name; a vanished column is an error.
    for (auto& field : FPersistentFields) {
      if (!field->IsCalculated()) {
        const auto def = std::find_if(FFieldDefs.begin(), FFieldDefs.end(),
                                      [&](const TFieldDef& d) { return d.Name == field->FieldName(); });
        if (def == FFieldDefs.end())
          throw EDatabaseError("Field '" + ToUtf8(field->FieldName()) + "' not found");
        auto bound = CreateField(*def);
        // The bound field keeps the persistent field's label only when it differs from the name;
        // otherwise an empty label is set.
        bound->SetDisplayLabel(field->DisplayName() == field->FieldName() ? u"" : field->DisplayName());
        FDefaultFields.push_back(std::move(bound));
        list.push_back(FDefaultFields.back().get());
      } else {
        list.push_back(field.get());
      }
    }
  } else {
    for (const TFieldDef& def : FFieldDefs) {
      FDefaultFields.push_back(CreateField(def));
      TField& field = *FDefaultFields.back();
      field.SetRequired(def.Required);
      field.SetReadOnly(def.ReadOnly);
      list.push_back(&field);
    }
    for (auto& field : FPersistentFields) list.push_back(field.get());
  }
  // Calculated fields are packed in list order: CalcDataSize 9 and 23 give offsets 0 and 9 and
  // FCalcFieldsSize 32.
  FCalcFieldsSize = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->SetIndex(static_cast<int32_t>(i));
    if (list[i]->IsCalculated()) {
      list[i]->SetCalcOffset(FCalcFieldsSize);
      FCalcFieldsSize += list[i]->CalcDataSize();
    }
  }
  FFieldList = std::move(list);
}

void TDataSet::DestroyFieldObjects() {
  // Default fields are freed; persistent ones stay, reindexed in creation order.
  FFieldList.clear();
  FDefaultFields.clear();
  for (auto& field : FPersistentFields) {
    FFieldList.push_back(field.get());
    field->SetIndex(static_cast<int32_t>(FFieldList.size()) - 1);
  }
}

TField* TDataSet::FindField(std::u16string_view name) const {
  // Only ASCII letters fold; other units must match exactly.
  auto fold = [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::toupper(c)) : c; };
  for (TField* field : FFieldList) {
    const std::u16string& candidate = field->FieldName();
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [&](char16_t a, char16_t b) { return fold(a) == fold(b); }))
      return field;
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::u16string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw EDatabaseError("Field '" + ToUtf8(name) + "' not found");
  return *field;
}

// The component runs the field's OnValidate at the step its writing rules give.
void TDataSet::SetFieldValue(TField& field, const TFieldValue& value) { SetFieldData(field, value); }

std::unique_ptr<TStream> TDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode mode) {
  (void)mode;
  // The base has no blob support: every call throws, naming the field.
  throw EDatabaseError("Field '" + ToUtf8(field.DisplayName()) + "' is not a blob field");
}

void TDataSet::ClearCalcFields(uint8_t* buffer) {
  // Zeroing makes every has-value byte 0, so all calculated fields read as null.
  std::memset(buffer + CalcFieldsOffset(), 0, static_cast<size_t>(FCalcFieldsSize));
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (FCalcFieldsSize == 0 && !OnCalcFields) return;
  // In dsCalcFields state field accesses address buffer; the previous state returns on both paths.
  const TSavedState saved = SetTempState(TDataSetState::dsCalcFields, buffer);
  try {
    ClearCalcFields(buffer);
    Run(OnCalcFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

// Slot of a calculated field: a has-value byte, then 8 bytes of number, or for text a 16-bit
// length and Size() UTF-16 units.
TFieldValue TDataSet::LoadCalcValue(const TField& field, const uint8_t* slot) {
  if (slot[0] == 0) return {};
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid: {
      uint16_t length = 0;
      std::memcpy(&length, slot + 1, 2);
      // The stored length is clamped to Size(): 50 stored with Size 20 reads 20 units.
      length = static_cast<uint16_t>(std::min<int32_t>(length, field.Size()));
      std::u16string text(length, u'\0');
      std::memcpy(text.data(), slot + 3, size_t{length} * 2);
      return text;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftDateTime: {
      double value = 0;
      std::memcpy(&value, slot + 1, 8);
      return value;
    }
    case TFieldType::ftBoolean:
      return slot[1] != 0;
    // Every other type reads the 8 bytes as int64_t.
    default: {
      int64_t value = 0;
      std::memcpy(&value, slot + 1, 8);
      return value;
    }
  }
}

void TDataSet::StoreCalcValue(const TField& field, uint8_t* slot, const TFieldValue& value) {
  // The whole slot is zeroed first, so a null value leaves the has-value byte 0.
  std::memset(slot, 0, static_cast<size_t>(field.CalcDataSize()));
  if (IsNull(value)) return;
  slot[0] = 1;
  if (const auto* text = std::get_if<std::u16string>(&value)) {
    // Text longer than Size() is cut: 30 units with Size 20 stores 20.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(text->size(), static_cast<size_t>(field.Size())));
    std::memcpy(slot + 1, &length, 2);
    std::memcpy(slot + 3, text->data(), size_t{length} * 2);
  } else if (const auto* real = std::get_if<double>(&value)) {
    std::memcpy(slot + 1, real, 8);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    slot[1] = *flag ? 1 : 0;
  } else if (const auto* number = std::get_if<int64_t>(&value)) {
    std::memcpy(slot + 1, number, 8);
  }
}

std::u16string TDataSet::DecodeText8(std::string_view bytes) const {
  return std::u16string(bytes.begin(), bytes.end());  // Latin-1
}

std::string TDataSet::EncodeText8(std::u16string_view text) const {
  std::string bytes;
  // Units above 255 have no byte and become '?'.
  for (char16_t c : text) bytes.push_back(c < 256 ? static_cast<char>(c) : '?');
  return bytes;
}

// ---- Controls -------------------------------------------------------------------------------

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls() {
  // Unmatched calls are ignored; only the call that brings the count to 0 sends anything.
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  // A layout change outranks a data change; at most one event goes out and both flags reset.
  if (FPendingLayout) DataEvent(TDataEvent::deLayoutChange);
  else if (FPendingChange) DataEvent(TDataEvent::deDataSetChange);
  FPendingLayout = false;
  FPendingChange = false;
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // For deFieldChange info carries the TField pointer; the record is marked modified and OnChange
  // runs even while controls are disabled.
  if (event == TDataEvent::deFieldChange) {
    FModified = true;
    auto* field = reinterpret_cast<TField*>(info);
    if (field != nullptr && field->OnChange) field->OnChange(*field);
  }
  if (FDisableCount > 0) {
    // Links re-read everything when controls come back; only the mode checks must reach them.
    if (event == TDataEvent::deLayoutChange) FPendingLayout = true;
    else if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deUpdateRecord) FPendingChange = true;
    if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deUpdateRecord &&
        event != TDataEvent::deUpdateState)
      return;
  }
  // A copy is iterated, so a handler adding or removing sources doesn't disturb the loop.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->NotifyDataLinks(event, info);
}

void TDataSet::SetLinkActiveRecord(int32_t index) {
  // Out-of-range indices are ignored; with an empty ring only 0 is accepted.
  if (index >= 0 && index < std::max(FRecordCount, 1)) FActiveRecord = index;
}

}  // namespace tdb::da

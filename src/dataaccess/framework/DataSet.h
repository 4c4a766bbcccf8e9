// TDataSet: the record-buffer dataset that components plug a cursor into.
//
// States: inactive -> (Open) browse -> edit / insert -> (Post, Cancel) browse; set-key is entered
// by key-searching components; calc-fields, filter, new-value and internal-calc are temporary
// states in which the field objects address another buffer (see StateBuffer).
//
// The buffer ring: BufferCount() record buffers (the largest BufferCount any data link asks for,
// at least 1) plus one spare into which the next record is fetched. Buffers 0..RecordCount()-1
// hold consecutive records of the cursor's order; ActiveRecord() is the one the fields show.
// Moving past either end fetches one record and rotates the ring (the record at the far end
// drops out), so that at most BufferCount records are ever held, whatever the table's size.
// CurrentRecord is the buffer the cursor of the component stands on (-1: unknown); a component
// moves its cursor to a buffer's record in InternalSetToRecord.
//
// Events run in the usual order: BeforeX, the work, then AfterX; scrolling operations run
// BeforeScroll first and AfterScroll last. A Before handler cancels the operation by throwing
// (EAbort silently). Every move first runs CheckBrowseMode, which posts a modified record in edit
// or insert state (or cancels an unmodified one) and ends set-key editing.
//
// DisableControls / EnableControls nest; while disabled, links hear nothing, and the last
// enabling sends one data-set-changed (or layout-changed) event when anything happened.
//
// A component overrides the protected hooks (the Internal... operations and the record-buffer
// accessors). Thread: one thread per dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataSetState.h"
#include "DatabaseError.h"
#include "Field.h"
#include "FieldValue.h"

namespace tdb::da {

class TDataSource;

using TBookmark = std::vector<uint8_t>;

// A byte stream on a memo or blob field of one record buffer.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t position) = 0;
  virtual int64_t Size() = 0;
};

// A column as the component describes it; the framework creates a field object from each.
struct TFieldDef {
  std::u16string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int32_t Size = 0;
  int32_t FieldNo = 0;
  bool Required = false;
  bool ReadOnly = false;
};

enum class TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };

class TDataSet {
 public:
  using TEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name) { FName = std::move(name); }

  // ---- Opening and state
  void Open();
  void Close();
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void SetActive(bool value) { value ? Open() : Close(); }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }

  // ---- Navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves the active record; answers the distance moved (signed).
  int32_t MoveBy(int32_t distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return Active() && FRecordCount == 0 && FState != TDataSetState::dsInsert; }
  // Re-reads the records around the active one from the cursor.
  void Refresh();

  // ---- Editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Adds a whole record with the given values (in field order; fewer values leave the rest null).
  void InsertRecord(const std::vector<TFieldValue>& values) { AddRecord(values, false); }
  void AppendRecord(const std::vector<TFieldValue>& values) { AddRecord(values, true); }
  // Posts a modified record or cancels an unmodified one; ends set-key editing.
  void CheckBrowseMode();
  // Asks the data links to write their pending values into the fields.
  void UpdateRecord();

  // ---- Bookmarks and positions
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) = 0;
  virtual int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) = 0;
  // Records the cursor shows (in its order, under its filter); -1 when it cannot say cheaply.
  int32_t RecordCount();
  // The active record's position in the order (1-based), and moving there.
  int32_t RecNo();
  void SetRecNo(int32_t value);

  // ---- Fields
  const std::vector<TField*>& Fields() const { return FFieldList; }
  TField* FindField(std::u16string_view name) const;
  TField& FieldByName(std::u16string_view name) const;
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
  // A persistent field, made before the dataset opens: calculated fields, or a chosen subset of
  // data fields. Without persistent data fields every column gets a default field at open.
  TField& AddField(std::u16string name, TFieldType type, int32_t size, TFieldKind kind);
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) {
    return DoCreateBlobStream(field, mode);
  }

  // ---- Controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  // Ring size, valid buffers, the active one: for data links.
  int32_t BufferCount() const { return FBufferCount; }
  int32_t BufferedRecordCount() const { return FRecordCount; }
  int32_t ActiveRecord() const { return FActiveRecord; }

  // ---- Filtering (the components decide what the engine does with these)
  const std::u16string& Filter() const { return FFilterText; }
  void SetFilter(const std::u16string& text) { SetFilterText(text); }
  bool Filtered() const { return FFiltered; }
  void SetFilteredValue(bool value) { SetFiltered(value); }
  uint32_t FilterOptions() const { return FFilterOptions; }
  void SetFilterOptionsValue(uint32_t options) { SetFilterOptions(options); }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecordValue(TFilterRecordEvent handler) { SetOnFilterRecord(std::move(handler)); }

  // ---- Events
  TEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeScroll, AfterScroll;
  TEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
  TEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, OnNewRecord, OnCalcFields;

  // ---- Used by fields and data links
  TFieldValue GetFieldValue(const TField& field) { return GetFieldData(field); }
  void SetFieldValue(TField& field, const TFieldValue& value);
  void DataEvent(TDataEvent event, intptr_t info = 0);
  // The buffer the field objects address in the current state; null when there is none.
  uint8_t* StateBuffer();
  void SetLinkActiveRecord(int32_t index);
  void UpdateBufferCount();
  // 8-bit text of memo fields and its UTF-16 form (the component knows the code page).
  virtual std::u16string DecodeText8(std::string_view bytes) const;
  virtual std::string EncodeText8(std::u16string_view text) const;

 protected:
  // ---- Record buffers
  virtual int32_t RecordBufferSize() const = 0;
  virtual void InitRecordBuffer(uint8_t* buffer) { (void)buffer; }
  virtual void FreeRecordBuffer(uint8_t* buffer) { (void)buffer; }
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  // Offset of the calculated-fields area inside a record buffer.
  virtual int32_t CalcFieldsOffset() const = 0;
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  virtual void ClearCalcFields(uint8_t* buffer);
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;

  // ---- The cursor
  virtual bool IsCursorOpen() const = 0;
  // Opens the cursor, fills the field definitions and calls CreateFields.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) = 0;
  // Brings the cursor to the record of buffer `index` (CurrentRecord() tells where it stands).
  virtual void InternalSetToRecord(int32_t index) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalRefresh() = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalInsert() = 0;  // starts the new record in the active buffer
  virtual void InternalPost() = 0;
  virtual void InternalCancel() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(const uint8_t* buffer, bool append) = 0;
  virtual int32_t GetRecordCount() = 0;
  virtual int32_t GetRecNo() = 0;
  virtual void SetRecNoValue(int32_t value) = 0;
  virtual bool GetCanModify() = 0;

  // ---- Fields
  virtual std::unique_ptr<TField> CreateField(const TFieldDef& def);
  virtual TFieldValue GetFieldData(const TField& field) = 0;
  virtual void SetFieldData(TField& field, const TFieldValue& value) = 0;
  virtual std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode);
  std::vector<TFieldDef>& MutableFieldDefs() { return FFieldDefs; }
  // Creates the field objects from the field definitions (default ones, or binds the
  // persistent ones) and lays out the calculated fields; part of InternalOpen.
  void CreateFields();
  // The calculated-fields slot of `field` in `buffer`.
  static TFieldValue LoadCalcValue(const TField& field, const uint8_t* slot);
  static void StoreCalcValue(const TField& field, uint8_t* slot, const TFieldValue& value);
  // Runs OnCalcFields for the record in `buffer`.
  void GetCalcFields(uint8_t* buffer);

  // ---- Filtering hooks (a component hands the settings to its cursor)
  virtual void SetFilterText(const std::u16string& text) { FFilterText = text; }
  virtual void SetFiltered(bool value) { FFiltered = value; }
  virtual void SetFilterOptions(uint32_t options) { FFilterOptions = options; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) { FOnFilterRecord = std::move(handler); }
  void StoreFilterText(const std::u16string& text) { FFilterText = text; }
  void StoreFiltered(bool value) { FFiltered = value; }
  void StoreFilterOptions(uint32_t options) { FFilterOptions = options; }
  void StoreOnFilterRecord(TFilterRecordEvent handler) { FOnFilterRecord = std::move(handler); }

  // ---- Helpers for components
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseState();  // CheckBrowseMode, then requires browse state
  uint8_t* Buffer(int32_t index) { return FBuffers[static_cast<size_t>(index)].data(); }
  uint8_t* ActiveBuffer();
  int32_t CurrentRecord() const { return FCurrentRecord; }
  // Forgets where the cursor stands relative to the buffers.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Brings the cursor to the active record.
  void UpdateCursorPos();
  // Re-reads the buffers around the cursor's record: centred, or keeping the active record's
  // place; `exact` requires that record to be readable.
  void Resync(bool exact, bool center);
  void DoBeforeScroll() { Run(BeforeScroll); }
  void DoAfterScroll() { Run(AfterScroll); }
  void SetState(TDataSetState state);
  // A temporary state whose field accesses address `buffer`; RestoreState undoes it.
  struct TSavedState {
    TDataSetState State;
    uint8_t* Buffer;
  };
  TSavedState SetTempState(TDataSetState state, uint8_t* buffer);
  void RestoreState(const TSavedState& saved);
  // The buffer a component addresses in set-key state.
  virtual uint8_t* KeyBuffer() { return nullptr; }
  void ClearBuffers();
  void Run(const TEvent& event) {
    if (event) event(*this);
  }

 private:
  void AllocateBuffers();
  void FreeBuffers();
  void DestroyFieldObjects();
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void AddRecord(const std::vector<TFieldValue>& values, bool append);
  void CheckRequiredFields();
  void BeginInsertAppend();
  void StartNewRecord();

  std::u16string FName;
  TDataSetState FState = TDataSetState::dsInactive;
  std::vector<std::vector<uint8_t>> FBuffers;  // FBufferCount + 1 (the spare)
  int32_t FBufferCount = 1;
  int32_t FRecordCount = 0;
  int32_t FActiveRecord = 0;
  int32_t FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  int32_t FDisableCount = 0;
  bool FPendingChange = false;
  bool FPendingLayout = false;
  uint8_t* FTempBuffer = nullptr;  // buffer of a temporary state
  std::vector<uint8_t> FCalcScratch;
  std::vector<std::unique_ptr<TField>> FPersistentFields;
  std::vector<std::unique_ptr<TField>> FDefaultFields;
  std::vector<TField*> FFieldList;
  std::vector<TFieldDef> FFieldDefs;
  int32_t FCalcFieldsSize = 0;
  std::u16string FFilterText;
  bool FFiltered = false;
  uint32_t FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
  friend class TDataSource;
  std::vector<TDataSource*> FDataSources;
};

}  // namespace tdb::da

// TTdbDataSet: an engine cursor (a table handle) shown as a dataset.
//
// Record buffer layout (every buffer FRecBufSize bytes):
//   OFFSET                 SIZE            MEANING
//   0                      FRecordSize     the engine record, byte for byte
//   FRecordSize            calc size       calculated fields: per field a has-value byte + value
//   FBlobCacheOfs          4               blob-cache slot number, -1 none
//   FRelationsOfs          4               relation-list slot number, -1 none
//   FRecInfoOfs            16              record information:
//                                            +0 sequence number (0 unknown, -1 none)
//                                            +4 bookmark flag (0 current, 1 BOF, 2 EOF, 3 inserted)
//                                            +5 record number (the bookmark, 4 bytes)
//                                            +9 deleted mark (1: the engine removed the record)
//
// The engine cursor always stands on a record; FOutOfTableState remembers that it was sent before
// the first (ootBOT) or after the last (ootEOT) row, which decides how the next fetch moves.
// Every engine failure is raised through RaiseEngineError with the context of the step.
// Change notifications of the engine arrive under the database list's lock and renumber or
// mark the buffered records. Thread: the program's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataSet.h"
#include "EZorudIVError.h"
#include "TdbDatabase.h"
#include "TdbFieldDefs.h"

namespace tdb::da {

enum class TOutOfTableState { ootNone, ootBOT, ootEOT };
enum class TTdbFilterMethod { tfeDefault, tfeAuto, tfeStatic, tfeIncremental };

class TTdbBlobStream;

// One blob field's value cached for one record buffer.
struct TTdbBlobCacheEntry {
  std::string Bytes;
  bool Loaded = false;
  bool Modified = false;
};

class TTdbDataSet : public TDataSet {
 public:
  using TWriteFieldErrorEvent = std::function<void(TTdbDataSet&, TField&, const std::exception&, TDataAction&)>;

  TTdbDataSet();
  ~TTdbDataSet() override;

  int16_t Handle() const { return FTableHdl; }
  TTdbDatabase& Database();
  const std::u16string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::u16string& name);
  const TTdbFieldDefs& FieldDefsTdb() const { return FFieldDefsTdb; }
  int32_t TableLevel() const { return FTableLevel; }
  TOutOfTableState OutOfTableState() const { return FOutOfTableState; }

  // "6.1.8/" and the engine version as a.b.c.
  static std::u16string Version();

  // Copies the active record as the engine holds it into `record` (RecordSize() bytes); false
  // when there is no stored active record.
  bool GetCurrentRecord(std::vector<uint8_t>& record);

  // The physical record number: 0 in insert state, -1 when empty.
  int32_t RecordNo();
  void SetRecordNo(int32_t value);

  bool BookmarkValid(const TBookmark& bookmark) override;
  int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) override;

  // ---- Filtering
  const std::u16string& FilterW() const { return FFilterW; }
  void SetFilterW(const std::u16string& text) { SetFilter(text); }
  TTdbFilterMethod FilterMethod() const { return FFilterMethod; }
  void SetFilterMethod(TTdbFilterMethod method) { FFilterMethod = method; }
  const std::u16string& WordFilter() const { return FWordFilter; }
  void SetWordFilter(const std::u16string& words);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  // Options: foCaseInsensitive, foNoPartialCompare bits as for FilterOptions ("partial key"
  // is the absence of foNoPartialCompare here: pass kLocatePartialKey).
  static constexpr uint32_t kLocateCaseInsensitive = 1;
  static constexpr uint32_t kLocatePartialKey = 2;
  bool Locate(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues, uint32_t options);
  // The values of `resultFields` (names separated by ";") of the first record with the key
  // values; empty when there is none. The dataset's buffers stay as they are.
  std::vector<TFieldValue> Lookup(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues,
                                  const std::u16string& resultFields);

  // ---- Selections
  void AddToSelection(int32_t recordNo);
  void AddToSelection(const std::u16string& filter);
  void IntersectSelection(const std::u16string& filter);
  void RemoveFromSelection(int32_t recordNo);
  void RemoveFromSelection(const std::u16string& filter);
  void ClearSelection();
  bool IsSelected(int32_t recordNo);
  void ActivateSelection();

  // ---- Editing
  void AppendCopy();
  bool ResolveAlways() const { return FResolveAlways; }
  void SetResolveAlways(bool value) { FResolveAlways = value; }
  TWriteFieldErrorEvent OnWriteFieldError;
  // Asked when a link text names no single record (or always with ResolveAlways); clear
  // `cancel` and set `recordId` to accept a record.
  using TResolveLinkEvent = std::function<void(TTdbDataSet&, int32_t fieldNo, const std::u16string& linkInfo,
                                               int32_t& recordId, bool& cancel)>;
  TResolveLinkEvent OnResolveLink;

  // ---- Used by the database component and blob streams
  // The engine moved record b to number a after deleting record a.
  void RecordsMoved(int32_t deletedRecordNo, int32_t movedRecordNo);
  // Checks for other users' changes and re-reads the buffers when there were some.
  void RefreshFromOthers();
  TTdbBlobCacheEntry& BlobEntry(uint8_t* buffer, const TTdbFieldDef& def);
  void LoadBlob(uint8_t* buffer, const TTdbFieldDef& def, TTdbBlobCacheEntry& entry);
  const TTdbFieldDef& DefOf(const TField& field) const;
  int16_t SessionHdl() const { return FDatabase != nullptr ? FDatabase->Handle() : 0; }
  int32_t RecordSize() const { return FRecordSize; }
  std::u16string DecodeText8(std::string_view bytes) const override;
  std::string EncodeText8(std::u16string_view text) const override;

 protected:
  // ---- For the subclass
  // Opens the table handle (the subclass's part of opening); answers it.
  virtual int16_t OpenTableHandle() = 0;
  // Runs after the common opening (table information, key buffers, indexes, first record).
  virtual void AfterCursorOpen() {}
  virtual void BeforeCursorClose() {}
  // Hands the word filter over after the condition (the table component).
  virtual void HandWordFilter(const std::u16string& words, const std::u16string& condition) {
    (void)words;
    (void)condition;
  }
  void CheckEngineResult(int32_t code, const std::string& context) const;
  [[noreturn]] void RaiseEngine(int32_t code, const std::string& context) const;
  std::string NameForMessages() const;
  void SetOutOfTableState(TOutOfTableState state) { FOutOfTableState = state; }
  void StoreTableLevel(int32_t level) { FTableLevel = level; }
  int32_t RecBufSize() const { return FRecBufSize; }
  void SetCanModify(bool value) { FCanModify = value; }
  TTdbDatabase* DatabaseIfFound() const { return FDatabase; }
  // Record information of a buffer.
  int32_t BufferRecordNo(const uint8_t* buffer) const;
  void SetBufferRecordNo(uint8_t* buffer, int32_t recordNo) const;
  int32_t BufferSequenceNo(const uint8_t* buffer) const;
  void SetBufferSequenceNo(uint8_t* buffer, int32_t sequenceNo) const;
  bool BufferDeleted(const uint8_t* buffer) const { return buffer[FRecInfoOfs + 9] != 0; }
  void InitBuffer(uint8_t* buffer);

  // ---- TDataSet
  int32_t RecordBufferSize() const override { return FRecBufSize; }
  void InitRecordBuffer(uint8_t* buffer) override;
  void FreeRecordBuffer(uint8_t* buffer) override;
  void InternalInitRecord(uint8_t* buffer) override;
  int32_t CalcFieldsOffset() const override { return FRecordSize; }
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  bool IsCursorOpen() const override { return FTableHdl > 0; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) override;
  void InternalSetToRecord(int32_t index) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalRefresh() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(const uint8_t* buffer, bool append) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void SetRecNoValue(int32_t value) override;
  bool GetCanModify() override { return FCanModify; }
  TFieldValue GetFieldData(const TField& field) override;
  void SetFieldData(TField& field, const TFieldValue& value) override;
  std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode) override;
  void SetFilterText(const std::u16string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(uint32_t options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;

 private:
  bool IsSequenced() const;
  bool EventFilterActive() const { return Filtered() && OnFilterRecord(); }
  bool AcceptedByEventFilter(uint8_t* buffer);
  TGetResult FetchOne(uint8_t* buffer, TGetMode mode, bool doCheck);
  void FillBuffer(uint8_t* buffer);
  void RenumberBuffers();
  void ReleaseSlots(uint8_t* buffer);
  void HandFilterToEngine(const std::u16string& text, const std::u16string& words, uint32_t options);
  bool ChangeFilter(const std::u16string& text, const std::u16string& words, uint32_t options);
  uint16_t FilterModeWord(uint32_t options) const;
  bool FindRecord(bool restart, bool goForward);
  void WriteRecord(const std::string& context);
  void CheckSelectionOpen() const;
  std::u16string LocateCondition(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues,
                                 uint32_t options);
  void SetAddressedRecordNo(int32_t value, bool sequence);
  // Field values (reading and writing the engine record).
  TFieldValue ReadColumn(const TTdbFieldDef& def, const uint8_t* record) const;
  void WriteColumn(const TTdbFieldDef& def, const TField& field, uint8_t* record, const TFieldValue& value);
  std::u16string LinkText(const TTdbFieldDef& def, int32_t recordId) const;
  int32_t ResolveLink(const TTdbFieldDef& def, const std::u16string& text);
  static void ChangeNotification(int16_t sessionHdl, int16_t tableHdl, int32_t deletedRecordNo, int32_t movedRecordNo);

  bool FCacheBlobs = true;
  int32_t FRecordSize = 0;
  int32_t FBlobCacheOfs = 0;
  int32_t FRelationsOfs = 0;
  int32_t FRecInfoOfs = 0;
  int32_t FRecBufSize = 0;
  std::vector<std::vector<TTdbBlobCacheEntry>> FBlobInfoList;
  std::vector<bool> FBlobSlotUsed;
  int32_t FFilteredRecordCount = -1;
  TTdbFieldDefs FFieldDefsTdb;
  bool FResolveAlways = false;
  TTdbFilterMethod FFilterMethod = TTdbFilterMethod::tfeDefault;
  uint8_t* FFilterBuffer = nullptr;
  std::u16string FWordFilter;
  std::vector<uint8_t> FFieldBuffer;
  int32_t FCopyBaseRecordNo = 0;
  int32_t FTableLevel = 6;
  bool FCanModify = false;
  int16_t FTableHdl = 0;
  std::u16string FDatabaseName;
  TTdbDatabase* FDatabase = nullptr;
  TOutOfTableState FOutOfTableState = TOutOfTableState::ootNone;
  std::u16string FFilterW;
  bool FFilterUpdated = false;

  friend class TTdbBlobStream;
};

}  // namespace tdb::da

// Editing of TTdbDataSet: entering edit mode, new records, post, cancel, delete, whole records.
#include <cstring>

#include "TdbDataSet.h"
#include "TdbText.h"

namespace tdb::da {

namespace {

// Raised when the active buffer carries the deleted mark (byte 9 of the record information), or
// when a re-read for editing or a delete finds the record gone.
constexpr const char* kRecordDeleted = "This record has been deleted";

}  // namespace

void TTdbDataSet::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  // The engine cursor may stand elsewhere after fetching other buffers, so it is first put on the
  // buffer's own record number.
  if (BufferDeleted(buffer)) throw EDatabaseError(kRecordDeleted);
  TdbTableSetRecNo(FTableHdl, BufferRecordNo(buffer));
  CheckEngineResult(TdbTableEdit(FTableHdl), "Entering record");
  // The edit starts from the stored values, which another user may have changed.
  if (FetchOne(buffer, TGetMode::gmCurrent, true) != TGetResult::grOK) {
    // The engine edit opened above is cancelled before raising, so the engine is not left in edit
    // mode for a record that no longer reads.
    TdbTableEditCancel(FTableHdl);
    throw EDatabaseError(kRecordDeleted);
  }
  ReleaseSlots(buffer);
}

void TTdbDataSet::InternalInsert() {
  uint8_t* buffer = ActiveBuffer();
  int32_t answer = 0;
  // FCopyBaseRecordNo is nonzero only while AppendCopy runs Append; then the engine duplicates
  // that record instead of appending a blank one.
  if (FCopyBaseRecordNo > 0) {
    TdbTableSetRecNo(FTableHdl, FCopyBaseRecordNo);
    answer = TdbTableAppendDuplicate(FTableHdl);
  } else {
    answer = TdbTableAppend(FTableHdl);
  }
  CheckEngineResult(answer, FormatMessage("Inserting record into dataset %s", {NameForMessages()}));
  // The buffer receives the engine's new record as it stands, either the defaults or the
  // duplicated values.
  CheckEngineResult(TdbTableGetRecord(FTableHdl, buffer, FRecordSize),
                    FormatMessage("Inserting record into dataset %s", {NameForMessages()}));
  // Sequence 0 means unknown and record number 0 marks the insert state (RecordNo answers 0); the
  // deleted mark is cleared because the buffer may be a reused one.
  SetBufferSequenceNo(buffer, 0);
  SetBufferRecordNo(buffer, 0);
  buffer[FRecInfoOfs + 9] = 0;
  GetCalcFields(buffer);
}

void TTdbDataSet::AppendCopy() {
  CheckBrowseState();
  UpdateCursorPos();
  // The base record number is reset on both the success and the failure path, so a later plain
  // Append or Insert never duplicates a stale record.
  FCopyBaseRecordNo = TdbTableGetRecNo(FTableHdl);
  try {
    Append();
  } catch (...) {
    FCopyBaseRecordNo = 0;
    throw;
  }
  FCopyBaseRecordNo = 0;
}

// The whole record goes to the engine, then the modified memo and blob values.
void TTdbDataSet::WriteRecord(const std::string& context) {
  uint8_t* buffer = ActiveBuffer();
  CheckEngineResult(TdbTableSetRecord(FTableHdl, buffer, FRecordSize), context);
  if (FFieldDefsTdb.BlobCount() == 0) return;
  int32_t slot = 0;
  std::memcpy(&slot, buffer + FBlobCacheOfs, 4);
  // A slot of -1 means no blob value was ever cached for this buffer, so there is nothing modified
  // to send.
  if (slot < 0) return;
  for (size_t i = 0; i < FFieldDefsTdb.Count(); ++i) {
    const TTdbFieldDef& def = FFieldDefsTdb[i];
    if (def.BlobIndex < 0) continue;
    TTdbBlobCacheEntry& entry = BlobEntry(buffer, def);
    if (!entry.Modified) continue;
    // Column type 19 holds a wide memo; it is checked for an even byte count before the write,
    // because its contents are 16-bit units.
    if (def.FColumnType == 19 && entry.Bytes.size() % 2 != 0)
      throw EDatabaseError(FormatMessage("Wide memo \"%s\" is invalid, must have even number of bytes.",
                                         {ToUtf8(def.Name)}));
    CheckEngineResult(TdbTableSetBlob(FTableHdl, def.FInitialFieldNo, entry.Bytes.data(),
                                      static_cast<int32_t>(entry.Bytes.size())),
                      "Writing blob");
    // Cleared only after a successful write, so a failed post sends the blob again on the next
    // try.
    entry.Modified = false;
  }
}

void TTdbDataSet::InternalPost() {
  // A posted record may enter or leave the filter, so the cached filtered count is dropped.
  FFilteredRecordCount = -1;
  if (State() == TDataSetState::dsEdit) {
    const std::string context = FormatMessage("Writing record to dataset %s", {NameForMessages()});
    // The edited record is addressed again by its number, because fetches since InternalEdit may
    // have moved the engine cursor.
    CheckEngineResult(TdbTableSetRecNo(FTableHdl, BufferRecordNo(ActiveBuffer())), context);
    WriteRecord(context);
    CheckEngineResult(TdbTableEditConfirm(FTableHdl), context);
  } else {
    const std::string context = FormatMessage("Appending record to dataset %s", {NameForMessages()});
    WriteRecord(context);
    CheckEngineResult(TdbTableAppendConfirm(FTableHdl), context);
    FOutOfTableState = TOutOfTableState::ootNone;
  }
}

void TTdbDataSet::InternalCancel() {
  if (State() == TDataSetState::dsEdit) {
    CheckEngineResult(TdbTableEditCancel(FTableHdl), "Cancelling record");
    return;
  }
  uint8_t* buffer = ActiveBuffer();
  // The buffer is written back before the append is cancelled; the result of that write is not
  // checked.
  TdbTableSetRecord(FTableHdl, buffer, FRecordSize);
  CheckEngineResult(TdbTableAppendCancel(FTableHdl), "Cancelling Record");
  FOutOfTableState = TOutOfTableState::ootNone;
  const TBookmarkFlag flag = GetBookmarkFlag(buffer);
  const int32_t recordNo = BufferRecordNo(buffer);
  // A buffer that held a real record (not a BOF/EOF placeholder, number not 0) is returned to;
  // otherwise the cursor goes to the last row, and an empty table marks it past the end.
  if (flag != TBookmarkFlag::bfBOF && flag != TBookmarkFlag::bfEOF && recordNo != 0) {
    InternalGotoBookmark(GetBookmarkData(buffer));
  } else if (TdbTableLast(FTableHdl) < 0) {
    FOutOfTableState = TOutOfTableState::ootEOT;
  }
}

void TTdbDataSet::InternalDelete() {
  if (!FCanModify) throw EDatabaseError("Cannot modify a read-only dataset");
  if (BufferDeleted(ActiveBuffer())) throw EDatabaseError(kRecordDeleted);
  // An open engine edit is cancelled first, so the delete does not run while the record is still
  // being edited.
  if (State() == TDataSetState::dsEdit) TdbTableEditCancel(FTableHdl);
  CheckEngineResult(TdbTableDeleteRecord(FTableHdl), "Deleting record");
  FFilteredRecordCount = -1;
  // With no rows left, the cursor is treated as after the last row, so the next fetch finds
  // nothing.
  if (TdbTableGetRowCount(FTableHdl) == 0) FOutOfTableState = TOutOfTableState::ootEOT;
}

void TTdbDataSet::InternalAddRecord(const uint8_t* buffer, bool append) {
  (void)append;  // the engine places a new record by its keys, not by the cursor
  CheckEngineResult(TdbTableAppend(FTableHdl), "Adding record");
  // The auto number the engine gave the new record is read before the copied record overwrites it,
  // and set again afterwards when it is positive.
  const int32_t recordId = TdbTableGetAutoNo(FTableHdl);
  const int32_t written = TdbTableSetRecord(FTableHdl, buffer, FRecordSize);
  if (written < 0) {
    // Each failure cancels the append before raising, so the engine does not stay in append state.
    TdbTableAppendCancel(FTableHdl);
    RaiseEngine(written, "Adding record");
  }
  if (recordId > 0) TdbTableSetAutoNo(FTableHdl, recordId);
  const int32_t confirmed = TdbTableAppendConfirm(FTableHdl);
  if (confirmed < 0) {
    TdbTableAppendCancel(FTableHdl);
    RaiseEngine(confirmed, "Adding record");
  }
  FFilteredRecordCount = -1;
  FOutOfTableState = TOutOfTableState::ootNone;
}

}  // namespace tdb::da

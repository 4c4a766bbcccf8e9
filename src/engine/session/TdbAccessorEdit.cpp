// Accessor edit cycle (append, edit, post, cancel, delete) and the memo and blob transfer.
#include <algorithm>

#include "PlatformTime.h"
#include "TdbAccessor.h"
#include "TdbBaseTable.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"

namespace tdb {

namespace {

// Engine error numbers. They are raised as ETdbEngine, and the Guarded wrappers answer them
// negated.
constexpr int kRecordNotFound = 19;
constexpr int kNoPermission = 34;
constexpr int kInvalidAccess = 87;
constexpr int kNoWritePermission = 160;
constexpr int kBlobFieldExpected = 168;

// Passes zero and positive results through, such as a record number from AppendRecord, and hands
// any negative result to TdbRaiseResult.
void Check(int32_t result) {
  if (result < 0) TdbRaiseResult(result);
}

}  // namespace

// Writing needs a base table and the given right bit. Error 160 carries the relation's name as a
// UTF-8 parameter; the other errors are thrown bare.
TTdbBaseTable& TTdbAccessor::WritableTable(uint16_t right, int error) {
  if (!FTable || (FRelation.Rights() & right) == 0) {
    if (error == kNoWritePermission) throw ETdbEngine(error, {Utf16ToUtf8(FRelation.GetName())});
    throw ETdbEngine(error);
  }
  return *FTable;
}

// With transientOnly, only the copies read for a transfer go, and values set during an edit stay.
// A full clear also forgets the running transfer, because its entry is gone.
void TTdbAccessor::ClearPendingBlobs(bool transientOnly) {
  std::erase_if(FPendingBlobs, [&](const TTdbPendingBlob& blob) { return !transientOnly || blob.Transient; });
  if (!transientOnly) FBlobTransferFieldNo = 0;
}

// Answers the first entry of the field, pending or transient. The pointer is into the vector, so a
// later push_back can invalidate it.
TTdbPendingBlob* TTdbAccessor::FindPendingBlob(int fieldNo) {
  const auto found = std::find_if(FPendingBlobs.begin(), FPendingBlobs.end(),
                                  [&](const TTdbPendingBlob& blob) { return blob.FieldNo == fieldNo; });
  return found == FPendingBlobs.end() ? nullptr : &*found;
}

// Only values set during an edit count. A copy read for a transfer does not.
bool TTdbAccessor::HasPendingBlob(int fieldNo) const {
  return std::any_of(FPendingBlobs.begin(), FPendingBlobs.end(),
                     [&](const TTdbPendingBlob& blob) { return blob.FieldNo == fieldNo && !blob.Transient; });
}

// Memos go through WriteMemoString, and blobs and wide memos through WriteBlobData. The first
// failure raises, and values written before it stay written.
void TTdbAccessor::WritePendingBlobs(TTdbBaseTable& table, uint8_t* record) {
  for (const TTdbPendingBlob& blob : FPendingBlobs) {
    if (blob.Transient) continue;
    if (ValueColumnType(blob.FieldNo) == ctMemo) {
      Check(table.WriteMemoString(record, blob.FieldNo, blob.Bytes));
    } else {
      Check(table.WriteBlobData(record, blob.FieldNo, blob.Bytes));
    }
  }
}

// A saved record n >= 1 that is still a row is restored with its saved sequence number. A saved 0
// goes after the last row. A saved -1, or a record that is no longer a row, goes before the first
// row.
void TTdbAccessor::RestoreSavedPosition() {
  if (FSavedRecordNo >= 1 && IsValidRecord(FSavedRecordNo)) {
    PlaceOn(FSavedRecordNo);
    FCurrentSequenceNo = FSavedSequenceNo;
  } else if (FSavedRecordNo == 0) {
    SetEndPosition(true, FSavedSequenceNo);
  } else {
    ToBoT();
  }
}

// --- Edit cycle -------------------------------------------------------------------------------

int16_t TTdbAccessor::Append() {
  return Guarded([&]() -> int16_t {
    TTdbBaseTable& table = WritableTable(tdbright::kAppend, kNoPermission);
    // A running edit or append is cancelled first, so its lock or reserved id is given back.
    if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
    // A deleted current record saves -1, so Cancel goes before the first row instead of to a
    // vanished record.
    FSavedRecordNo = FRecordDeleted ? -1 : FCurrentRecordNo;
    FSavedSequenceNo = FCurrentSequenceNo;
    ClearPendingBlobs(false);
    Check(table.InitRecord(FCurrentRecBuf.data(), true));
    int32_t recordId = 0;
    // The id that InitRecord placed in the new record is the reserved one. A missing id leaves 0,
    // meaning nothing is reserved.
    FRelation.GetRecordId(FCurrentRecBuf.data(), recordId);
    FWorkRecordId = std::max(recordId, 0);
    // If the initialisation formulas fail, the reserved id goes back before the error is raised.
    if (const int16_t result = table.BerechneFormeln(FCurrentRecBuf.data(), calcpurpose::kInitialisation); result < 0) {
      if (FWorkRecordId > 0) table.CancelAutoNum(FWorkRecordId);
      FWorkRecordId = 0;
      TdbRaiseResult(result);
    }
    // FWorkRecordNo 0 marks a record that has no number yet. Marking the buffer updated keeps
    // RecordPtr from reading a stored record over the new values.
    FWorkRecBuf = FCurrentRecBuf;
    FWorkRecordNo = 0;
    FCurrentRecBufUpdated = true;
    FCurrentEditState = TTdbEditState::esAppend;
    return 0;
  });
}

int16_t TTdbAccessor::AppendDuplicate() {
  return Guarded([&]() -> int16_t {
    // Without a current row, no append is started.
    if (FCurrentRecordNo < 1 || FRecordDeleted) return kMissingRow;
    // The current values are copied before Append overwrites the buffer. During an edit they are
    // the edited values, because Append cancels the edit only afterwards.
    const std::vector<uint8_t> original(RecordPtr(), RecordPtr() + FCurrentRecBuf.size());
    // The values of memo and blob columns go into pending entries: the copy gets chains of its own.
    TTdbBlobDataList values;
    // The loop runs only for a base table. GetBlob takes a pending value before the stored one.
    for (int fieldNo = 1; FTable && fieldNo <= FRelation.ColumnDefs().Count(); ++fieldNo) {
      if (ValueColumnType(fieldNo) == 0) continue;
      TTdbPendingBlob blob{fieldNo, {}, false};
      Check(GetBlob(fieldNo, blob.Bytes));
      values.push_back(std::move(blob));
    }
    if (const int16_t result = Append(); result < 0) return result;
    FCurrentRecBuf = original;
    // The copy takes the new reserved id instead of the original's.
    if (FWorkRecordId > 0) FRelation.SetRecordId(FCurrentRecBuf.data(), FWorkRecordId);
    // The memo and blob columns are set null, so the copy shares no chains with the original. Post
    // writes their values from the pending entries.
    for (const TTdbPendingBlob& blob : values) FRelation.SetNull(FCurrentRecBuf.data(), blob.FieldNo);
    FPendingBlobs = std::move(values);
    return 0;
  });
}

int16_t TTdbAccessor::Edit() {
  return Guarded([&]() -> int16_t {
    TTdbBaseTable& table = WritableTable(tdbright::kEdit, kNoWritePermission);
    // If this cancels an append, the accessor goes back to where the append started, and that
    // record is the one checked below.
    if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
    if (FCurrentRecordNo < 1 || FRecordDeleted) return kMissingRow;
    // The record's edit lock, asked for every 100 ms until the locking time-out has passed;
    // each attempt under the read lock, so another session's changes are taken in first.
    const uint64_t start = platform::TickCount();
    // A refusal that is thrown is reported and turned into a result like any other. A negative
    // time-out counts as 0, which allows one attempt. With a time-out of 250, attempts come at
    // about 0, 100, 200 and 300 ms.
    for (;;) {
      int16_t result;
      try {
        const TReadLock lock(FRelation);
        result = table.CheckEdit(FCurrentRecordNo, this);
      } catch (const ETdbEngine& refusal) {
        ReportError(refusal);
        result = TdbResult(refusal);
      }
      if (result >= 0) break;
      if (platform::TickCount() - start >= static_cast<uint64_t>(std::max(FSettings.LockingTimeout, 0))) return result;
      platform::SleepMs(kEditRetryMs);
    }
    // The record is read again under the lock, so the edit starts from its latest stored values.
    // If the read fails, the lock is released.
    if (const int16_t result = FRelation.ReadRecord(FCurrentRecordNo, FCurrentRecBuf.data()); result < 0) {
      table.EndEdit(FCurrentRecordNo);
      return result;
    }
    // FWorkRecBuf is the before-image that ReplaceRecord receives. FWorkRecordNo ties the edit to
    // its record.
    FWorkRecBuf = FCurrentRecBuf;
    FWorkRecordNo = FCurrentRecordNo;
    ClearPendingBlobs(false);
    FCurrentRecBufUpdated = true;
    FCurrentEditState = TTdbEditState::esEdit;
    return 0;
  });
}

int16_t TTdbAccessor::Post() {
  return Guarded([&]() -> int16_t {
    switch (FCurrentEditState) {
      case TTdbEditState::esBrowse:
        return kMissingRow;
      case TTdbEditState::esEdit: {
        TTdbBaseTable& table = WritableTable(tdbright::kEdit, kNoWritePermission);
        {
          const TTdbTableLockScope upgrade = UpgradeLock(*table.Locks());
          // If the record moved, went, or lies beyond the end, error 19 is raised while the edit
          // stays running, so Cancel can still release its lock.
          if (FWorkRecordNo != FCurrentRecordNo || FRecordDeleted || FWorkRecordNo > FRelation.GetRecordCount())
            throw ETdbEngine(kRecordNotFound);
          // Formulas run on a copy, so a failing step leaves the buffer with the caller's values.
          std::vector<uint8_t> record = FCurrentRecBuf;
          Check(table.BerechneFormeln(record.data(), calcpurpose::kUpdating));
          // The memo and blob values are stored before the record, because the record names them.
          WritePendingBlobs(table, record.data());
          Check(table.ReplaceRecord(record.data(), FWorkRecBuf.data(), FWorkRecordNo));
        }
        // The edit lock is released after the upgraded lock's scope has closed.
        table.EndEdit(FWorkRecordNo);
        break;
      }
      case TTdbEditState::esAppend: {
        TTdbBaseTable& table = WritableTable(tdbright::kAppend, kNoPermission);
        std::vector<uint8_t> record = FCurrentRecBuf;
        Check(table.BerechneFormeln(record.data(), calcpurpose::kAppending | calcpurpose::kUpdating));
        WritePendingBlobs(table, record.data());
        const int32_t recNo = table.AppendRecord(record.data());
        Check(recNo);
        // The reserved id goes back when the record was written with a smaller one.
        int32_t written = 0;
        // Suppose 12 was reserved. If the record was written with 10, id 12 is given back. If it
        // was written with 15, AdjustRecordId runs.
        if (FWorkRecordId > 0 && FRelation.GetRecordId(record.data(), written) == 0) {
          if (written < FWorkRecordId) table.CancelAutoNum(FWorkRecordId);
          if (written > FWorkRecordId) table.AdjustRecordId(record.data());
        }
        FCurrentEditState = TTdbEditState::esBrowse;
        FWorkRecordId = 0;
        PlaceOn(recNo);
        // In bookmark or index order, the new row's sequence number is unknown and is counted when
        // asked for.
        if (FCurrentAccessType != TTdbAccessType::tatRecordNo) FCurrentSequenceNo = -1;
        break;
      }
    }
    FCurrentEditState = TTdbEditState::esBrowse;
    FWorkRecordNo = -1;
    ClearPendingBlobs(false);
    // The next read fetches the record as stored, with its formula results.
    FCurrentRecBufUpdated = false;
    return 0;
  });
}

int16_t TTdbAccessor::Cancel() {
  return Guarded([&]() -> int16_t {
    const TTdbEditState state = FCurrentEditState;
    // Browse is set before anything that could raise, so a failing CancelAutoNum still ends the
    // edit state.
    FCurrentEditState = TTdbEditState::esBrowse;
    ClearPendingBlobs(false);
    FCurrentRecBufUpdated = false;
    // Only an edit holds a record lock to release.
    if (state == TTdbEditState::esEdit && FTable) FTable->EndEdit(FWorkRecordNo);
    FWorkRecordNo = -1;
    if (state == TTdbEditState::esAppend) {
      if (FWorkRecordId > 0 && FTable) Check(FTable->CancelAutoNum(FWorkRecordId));
      FWorkRecordId = 0;
      RestoreSavedPosition();
    }
    return 0;
  });
}

int16_t TTdbAccessor::DeleteRecord() {
  return Guarded([&]() -> int16_t {
    TTdbBaseTable& table = WritableTable(tdbright::kDelete, kNoPermission);
    if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
    // The checks and the deletion run under the upgraded lock, so no other session can change the
    // record count in between.
    const TTdbTableLockScope upgrade = UpgradeLock(*table.Locks());
    if (FCurrentRecordNo < 1 || FRecordDeleted || FCurrentRecordNo > FRelation.GetRecordCount())
      throw ETdbEngine(kRecordNotFound);
    FSavedRecordNo = FCurrentRecordNo;
    FSavedSequenceNo = FCurrentSequenceNo;
    // The record as it was before deletion goes to FWorkRecBuf.
    std::copy_n(RecordPtr(), FWorkRecBuf.size(), FWorkRecBuf.begin());
    // The relation tells every accessor, this one too, which number went and which moved.
    Check(table.DeleteRecord(FCurrentRecordNo));
    return 0;
  });
}

// --- Memo and blob transfer -------------------------------------------------------------------

int TTdbAccessor::ValueColumnType(int fieldNo) const {
  // Any column other than memo, blob or wide memo answers 0, including numbers outside the column
  // list.
  if (fieldNo < 1 || fieldNo > FRelation.ColumnDefs().Count()) return 0;
  const int type = FRelation.GetDataType(fieldNo);
  return type == ctMemo || type == ctBlob || type == ctWideMemo ? type : 0;
}

TTdbPendingBlob& TTdbAccessor::TransferEntry(bool writing) {
  // There must be a transfer running in the asked direction, and its entry must still exist.
  TTdbPendingBlob* blob = FBlobTransferFieldNo != 0 && FBlobTransferWriting == writing
                              ? FindPendingBlob(FBlobTransferFieldNo)
                              : nullptr;
  if (!blob) throw ETdbEngine(kInvalidAccess);
  return *blob;
}

int32_t TTdbAccessor::InitGetBlob(int fieldNo, int32_t /*maxSize*/, int32_t& blobType) {
  return Guarded([&]() -> int32_t {
    blobType = 0;
    const int type = ValueColumnType(fieldNo);
    if (type == 0) throw ETdbEngine(kBlobFieldExpected);
    // Ending a previous read drops its transient copy.
    if (FBlobTransferFieldNo != 0) DoneGetBlob();
    // A pending value, set during an edit, is read in preference to the stored one.
    TTdbPendingBlob* blob = FindPendingBlob(fieldNo);
    if (!blob) {
      FPendingBlobs.push_back({fieldNo, StoredValue(fieldNo, type), true});
      blob = &FPendingBlobs.back();
    }
    // A blob begins with its type, which is not counted.
    blobType = BlobTypeOf(fieldNo, blob->Bytes);
    // The answer counts only data bytes. A blob of 12 stored bytes, 2 of them its type, answers
    // 10.
    const auto size = static_cast<int32_t>(blob->Bytes.size() - BlobHeaderSize(fieldNo, blob->Bytes));
    FBlobTransferFieldNo = fieldNo;
    FBlobTransferWriting = false;
    FBlobTransferTransient = blob->Transient;
    // An empty value ends the transfer at once, so no chunk calls follow.
    if (size < 1) DoneGetBlob();
    return size;
  });
}

int32_t TTdbAccessor::GetBlobChunk(int32_t start, int32_t size, uint8_t* data) {
  return Guarded([&]() -> int32_t {
    const TTdbPendingBlob& blob = TransferEntry(false);
    const size_t header = BlobHeaderSize(blob.FieldNo, blob.Bytes);
    const size_t length = blob.Bytes.size() - header;
    // Offsets count from the first data byte. A start equal to the length copies nothing.
    if (start < 0 || size < 0 || static_cast<size_t>(start) > length) throw ETdbEngine(kInvalidAccess);
    // With a length of 10, start 8 and size 5, two bytes are copied.
    const size_t count = std::min(static_cast<size_t>(size), length - static_cast<size_t>(start));
    std::copy_n(blob.Bytes.begin() + static_cast<std::ptrdiff_t>(header + static_cast<size_t>(start)), count, data);
    return static_cast<int32_t>(count);
  });
}

void TTdbAccessor::DoneGetBlob() {
  // Only a transient copy is dropped. A pending edit value stays for Post.
  if (FBlobTransferTransient) ClearPendingBlobs(true);
  FBlobTransferFieldNo = 0;
  FBlobTransferTransient = false;
}

int16_t TTdbAccessor::SetBlob(int fieldNo, std::string bytes) {
  return Guarded([&]() -> int16_t {
    if (ValueColumnType(fieldNo) == 0) throw ETdbEngine(kBlobFieldExpected);
    // Values are accepted only while an append or an edit runs. An existing entry is replaced, and
    // a transient read copy becomes a pending value.
    if (FCurrentEditState == TTdbEditState::esBrowse) throw ETdbEngine(kInvalidAccess);
    if (TTdbPendingBlob* blob = FindPendingBlob(fieldNo)) {
      blob->Bytes = std::move(bytes);
      blob->Transient = false;
    } else {
      FPendingBlobs.push_back({fieldNo, std::move(bytes), false});
    }
    return 0;
  });
}

int16_t TTdbAccessor::InitSetBlob(int fieldNo, int32_t size) {
  if (size < 0) return static_cast<int16_t>(-kInvalidAccess);
  // The entry starts as `size` zero bytes, and chunks then overwrite them. SetBlob's own Guarded
  // reports any failure here.
  if (const int16_t result = SetBlob(fieldNo, std::string(static_cast<size_t>(size), '\0')); result < 0) return result;
  FBlobTransferFieldNo = fieldNo;
  FBlobTransferWriting = true;
  FBlobTransferTransient = false;
  return 0;
}

int16_t TTdbAccessor::SetBlobChunk(int32_t start, int32_t size, const uint8_t* data) {
  return Guarded([&]() -> int16_t {
    TTdbPendingBlob& blob = TransferEntry(true);
    // Offsets count from the first stored byte, a blob's type included. With a size of 8, start 6
    // and size 3 raise error 87.
    if (start < 0 || size < 0 || static_cast<size_t>(start) + static_cast<size_t>(size) > blob.Bytes.size())
      throw ETdbEngine(kInvalidAccess);
    std::copy_n(data, size, blob.Bytes.begin() + start);
    return 0;
  });
}

void TTdbAccessor::DoneSetBlob() {
  // The entry stays pending and is written at Post. Only the transfer marker ends here.
  FBlobTransferFieldNo = 0;
  FBlobTransferWriting = false;
}

}  // namespace tdb

/*
 * Rolls a table back from its redo log, newest change first: each change is undone in the table,
 * flushed, and only then cut from the log, and the emptied log is erased. After a dead session the
 * newest change may have reached the files not at all, in part or whole, so it is restored by
 * writing slots whatever their state.
 */
#include "TdbTransactionUndo.h"

#include "TdbError.h"

namespace tdb {

namespace {

constexpr int kErrLogDamaged = 2;

}  // namespace

void TTdbTransactionUndo::Unfit() const {
  throw ETdbEngine(kErrLogDamaged, {FLog.FileName()});
}

void TTdbTransactionUndo::Run() {
  // last is true only for the first action read, the newest one appended.
  for (bool last = true; FLog.ReadPriorAction(); last = false) {
    if (last && FDeadSession)
      RestoreUncertainAction();
    else
      UndoLastAction();
    FTable.Flush();
    FLog.ForgetReadAction();
  }
  FLog.Erase();
}

void TTdbTransactionUndo::UndoLastAction() {
  const int32_t recordNo = FLog.LastActionRecordNo();
  switch (FLog.LastActionKind()) {
    case takInsert:
      // An insert appended the last record, so that record must still be the last.
      if (recordNo != FTable.RecordCount()) Unfit();
      FTable.DeleteRecord(recordNo);
      return;
    case takUpdate:
      if (recordNo > FTable.RecordCount()) Unfit();
      FTable.ReplaceRecord(recordNo, FLog.LastActionRecBuffer(), FLog.LastActionBlobs(), true);
      return;
    default:
      UndoDelete();
  }
}

void TTdbTransactionUndo::UndoDelete() {
  const int32_t recordNo = FLog.LastActionRecordNo();
  const int32_t count = FTable.RecordCount();
  // Example: 5 records, number 2 deleted, so record 5 moved to slot 2 and the count is 4; undoing
  // appends that record back as 5, then writes the logged record at 2.
  if (count != FLog.LastActionRecordCount() - 1 || recordNo > count + 1) Unfit();
  const std::vector<uint8_t>& logged = FLog.LastActionRecBuffer();
  if (recordNo == count + 1) {
    FTable.AppendRecord(logged, FLog.LastActionBlobs());
    return;
  }
  // The moved record goes back to the end first, and is written before its number is reused:
  // a recovery after a death in between finds the count already back.
  FTable.ReadRecord(recordNo, FCurrent);
  FTable.AppendMovedRecord(FCurrent);
  FTable.Flush();
  FTable.ReplaceRecord(recordNo, logged, FLog.LastActionBlobs(), false);
}

void TTdbTransactionUndo::RestoreUncertainAction() {
  const int32_t recordNo = FLog.LastActionRecordNo();
  const int32_t count = FTable.RecordCount();
  std::vector<uint8_t> logged = FLog.LastActionRecBuffer();
  switch (FLog.LastActionKind()) {
    case takInsert:
      if (count != recordNo && count != recordNo - 1) Unfit();
      // A count equal to recordNo means the insert reached the file; recordNo - 1 means it never
      // did.
      if (count == recordNo) FTable.DropLastSlot();
      break;
    case takUpdate:
      if (recordNo > count) Unfit();
      FTable.StoreValues(logged, FLog.LastActionBlobs());
      FTable.WriteSlot(recordNo, logged);
      break;
    default: {
      const int32_t before = FLog.LastActionRecordCount();
      if ((count != before && count != before - 1) || recordNo > before) Unfit();
      FTable.StoreValues(logged, FLog.LastActionBlobs());
      // The delete's count reached the file: the record it moved (if any) stands at the number.
      if (count == before - 1 && recordNo <= count) {
        FTable.ReadRecord(recordNo, FCurrent);
        FTable.WriteSlot(before, FCurrent);
      }
      FTable.WriteSlot(recordNo, logged);
    }
  }
  FTable.Settle();
}

}  // namespace tdb

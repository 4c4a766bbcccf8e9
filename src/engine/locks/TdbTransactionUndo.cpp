#include "TdbTransactionUndo.h"

namespace tdb {

void TTdbTransactionUndo::Run() {
  try {
    for (bool last = true; FLog.ReadPriorAction(); last = false) UndoLastAction(last);
  } catch (...) {
    try {
      FLog.Erase();
    } catch (...) {
      // The failure of the undo is the one reported.
    }
    throw;
  }
  FLog.Erase();
}

void TTdbTransactionUndo::UndoLastAction(bool mayNotHaveHappened) {
  const int32_t recordNo = FLog.LastActionRecordNo();
  switch (FLog.LastActionKind()) {
    case takInsert:
      if (mayNotHaveHappened && recordNo > FTable.RecordCount()) return;
      FTable.ReadRecord(recordNo, FCurrent);
      FTable.DeleteRecord(recordNo);
      return;
    case takUpdate: {
      FTable.ReadRecord(recordNo, FCurrent);
      std::vector<uint8_t> logged = FLog.LastActionRecBuffer();
      FTable.CarryBlobReferences(FCurrent, logged);
      FTable.ReplaceRecord(recordNo, logged, FLog.LastActionBlobs());
      return;
    }
    default:
      UndoDelete(mayNotHaveHappened);
  }
}

void TTdbTransactionUndo::UndoDelete(bool mayNotHaveHappened) {
  const int32_t recordNo = FLog.LastActionRecordNo();
  std::vector<uint8_t> logged = FLog.LastActionRecBuffer();
  if (recordNo > FTable.RecordCount()) {
    FTable.ClearBlobReferences(logged);
    FTable.AppendRecord(logged, FLog.LastActionBlobs());
    return;
  }
  FTable.ReadRecord(recordNo, FCurrent);
  if (mayNotHaveHappened && FCurrent == logged) return;
  FTable.ClearBlobReferences(logged);
  FTable.ReplaceRecord(recordNo, logged, FLog.LastActionBlobs());
  FTable.AppendMovedRecord(FCurrent);
}

}  // namespace tdb

// Transactions of the base table: the redo log written before each change while the session's
// isolation level is not tilNone, the locks kept as the level says, commit and rollback, and
// the recovery of a dead session's unfinished transaction (at Setup, and as soon as a lock taken
// found a dead session's entry and cleared it, before anything else is done under that lock).
//
// Write order while a table logs (the log's promise in TdbRedoLog.h): before the entry of a
// change is appended, every file of the table is written, so the change of the entry before is
// in the files; the secure mode has flushed and synced it when it returned already.
#include "TdbBaseTable.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"
#include "dwDirectorySync.h"

namespace tdb {

namespace {

constexpr int kLogUnavailable = 1;
constexpr int kLogDamaged = 2;

void Checked(int32_t result) {
  if (result < 0) TdbRaiseResult(result);
}

}  // namespace

TTdbIsolationLevel TTdbBaseTable::IsolationLevel() const { return FServices ? FServices->IsolationLevel : tilNone; }

void TTdbBaseTable::ApplyIsolationLevel() {
  if (!FLocks) return;
  const TTdbIsolationLevel level = IsolationLevel();
  FLocks->SetTransactionHold(level == tilRepeatableRead, level != tilNone, level == tilDirtyRead);
}

std::unique_ptr<TTdbRedoLog> TTdbBaseTable::MakeRedoLog() const {
  const size_t dot = FFileName.rfind('.');
  const bool hasExtension = dot != std::string::npos && FFileName.find('/', dot) == std::string::npos;
  const std::string extension = hasExtension ? FFileName.substr(dot) : std::string();
  auto log = std::make_unique<TTdbRedoLog>(FFileSystem, hasExtension ? FFileName.substr(0, dot) : FFileName, FLevel,
                                           SameTextAscii(Utf8ToUtf16(extension), u".rel"), GetRecordSize());
  log->SetSecure((FRights & tdbright::kSecureFlush) != 0);
  return log;
}

TTdbBlobValues TTdbBaseTable::ValuesOf(const uint8_t* record) {
  TTdbBlobValues values;
  for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo) {
    if (!IsMemoColumn(fieldNo) && !IsBlobColumn(fieldNo)) continue;
    const int32_t block = ValueReference(record, fieldNo);
    if (block == 0) continue;
    TTdbBlockedBinaryFile& file = ValueFile(fieldNo);
    if (GetColumnDef(fieldNo).ColumnType() == ctWideMemo) {
      std::u16string value;
      Checked(Blob->ReadWideString(block, value));
      values.emplace(fieldNo, std::move(value));
    } else {
      std::string value;
      Checked(file.ReadString(block, value));
      values.emplace(fieldNo, std::move(value));
    }
  }
  return values;
}

bool TTdbBaseTable::Logging() const { return !FRollingBack && !IsTemporary() && IsolationLevel() != tilNone; }

bool TTdbBaseTable::LogChange(TTdbTableActionKind kind, int32_t recNo, const uint8_t* priorRecord) {
  if (!Logging()) return false;
  if (!FRedoLog) {
    std::unique_ptr<TTdbRedoLog> log = MakeRedoLog();
    log->NewFile();
    FRedoLog = std::move(log);
    ApplyIsolationLevel();
  }
  // The change of the entry before reaches the files before this entry exists.
  if ((FRights & tdbright::kSecureFlush) == 0) {
    if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {FFileName});
  }
  const std::span<const uint8_t> prior(priorRecord, priorRecord ? static_cast<size_t>(GetRecordSize()) : 0);
  switch (kind) {
    case takInsert:
      FRedoLog->LogInsert(recNo);
      break;
    case takUpdate:
      FRedoLog->LogUpdate(recNo, prior, ValuesOf(priorRecord));
      break;
    default:
      FRedoLog->LogDelete(recNo, prior, ValuesOf(priorRecord), FDataFile->GetRecordCount());
      break;
  }
  return true;
}

TTdbBaseTable::TChangeLog::~TChangeLog() {
  if (!FWritten || !FTable.FRedoLog) return;
  try {
    FTable.FRedoLog->DropLastAction();
  } catch (const ETdbEngine& error) {
    // The entry stays: its rollback puts back what stands already, or stops with an error.
    FTable.ReportError(error);
  }
}

TTdbBaseTable::TMoveLog::TMoveLog(TTdbBaseTable& table, int32_t recNo, const uint8_t* deleted) : FTable(table) {
  const int32_t count = table.FDataFile->GetRecordCount();
  if ((table.FRights & tdbright::kSecureFlush) == 0 || recNo == count || table.FRollingBack || table.IsTemporary() ||
      table.Logging() || table.FRedoLog)
    return;
  const TTdbBlobValues values = table.ValuesOf(deleted);
  std::unique_ptr<TTdbRedoLog> log = table.MakeRedoLog();
  log->NewFile();
  try {
    log->LogDelete(recNo, std::span(deleted, static_cast<size_t>(table.GetRecordSize())), values, count);
  } catch (const ETdbEngine&) {
    // Nothing changed yet. A log that stays behind holds no whole entry: the next session
    // drops it.
    try {
      log->Erase();
    } catch (const ETdbEngine& error) {
      table.ReportError(error);
    }
    throw;
  }
  FLog = std::move(log);
}

TTdbBaseTable::TMoveLog::~TMoveLog() {
  if (!FLog) return;
  // The files may hold part of the delete while its take-back waits to be written: until then
  // the log is what takes it back.
  if (FTable.FWriteError != 0) {
    FTable.FPendingMoveLog = std::move(FLog);
    return;
  }
  try {
    Done();
  } catch (const ETdbEngine& error) {
    FTable.ReportError(error);
  }
}

void TTdbBaseTable::TMoveLog::Done() {
  if (FLog) EraseMoveLog(std::move(FLog));
}

void TTdbBaseTable::EraseMoveLog(std::unique_ptr<TTdbRedoLog> log) {
  log->Erase();
  // A log that came back after a system crash would undo the delete: its directory is synced
  // now (a failed sync leaves it noted, and the next secure flush syncs it).
  int error = 0;
  directorysync::SyncChanged(error);
}

void TTdbBaseTable::Undo(TTdbRedoLog& log, bool deadSession) {
  const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
  const TTdbTableLockScope write = WriteLock(OpenLocks());
  struct TRollingBack {
    bool& Flag;
    explicit TRollingBack(bool& flag) : Flag(flag) { Flag = true; }
    ~TRollingBack() { Flag = false; }
  } rollingBack(FRollingBack);
  TTdbTransactionUndo(log, FUndoSite, deadSession).Run();
}

namespace {

// Gives back the locks a transaction kept, once its log is gone: while they are held no other
// session can find the log and take it for a dead session's.
struct TEndHold {
  TTdbTableLocks* Locks;
  ~TEndHold() {
    if (Locks) Locks->EndTransactionHold();
  }
};

}  // namespace

int16_t TTdbBaseTable::CommitTransaction() {
  return Guarded([&]() -> int16_t {
    const TEndHold endHold{FLocks.get()};
    const std::unique_ptr<TTdbRedoLog> log = std::move(FRedoLog);
    if (log) log->Erase();
    return 0;
  });
}

int16_t TTdbBaseTable::RollbackTransaction() {
  return Guarded([&]() -> int16_t {
    const TEndHold endHold{FLocks.get()};
    const std::unique_ptr<TTdbRedoLog> log = std::move(FRedoLog);
    try {
      if (log) Undo(*log, false);
    } catch (...) {
      // What could not be undone stays in the log: the table's next operation tries again, as
      // for a dead session's (a new transaction would otherwise write its log over it).
      FHijacked = true;
      throw;
    }
    return 0;
  });
}

void TTdbBaseTable::RecoverDeadTransaction(bool discardDamagedLog) {
  // This session's own log is not a dead one's; a live session's log is opened exclusively
  // and its write lock lets the recovery in only after that transaction ended.
  if (FRedoLog) return;
  const std::unique_ptr<TTdbRedoLog> log = MakeRedoLog();
  if (!FFileSystem.FileExists(log->FileName())) return;
  // A session that cannot write the files cannot roll the transaction back: it reads nothing of
  // it and leaves the log to one that can. (Missing rights do not stop the rollback: undoing
  // is no change of this session's.)
  if ((FRights & tdbright::kSharedReadOnly) != 0) throw ETdbEngine(kLogUnavailable, {log->FileName()});
  const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
  const TTdbTableLockScope write = WriteLock(OpenLocks());
  try {
    if (!log->Open()) return;
    // What the dead session wrote is taken in first: its flushes went by this session's cache.
    UpdateTable();
    // The undoing is no part of this session's transaction: its locks are not kept.
    FLocks->SetTransactionHold(false, false);
    struct TRestoreHold {
      TTdbBaseTable& Table;
      ~TRestoreHold() { Table.ApplyIsolationLevel(); }
    } restoreHold{*this};
    Undo(*log, true);
  } catch (const ETdbEngine& error) {
    // A log that cannot be read locks the table out until a repair lets it go, saying so.
    const bool logDamaged = error.Code() == kLogDamaged &&
                            std::string_view(error.what()) == ETdbEngine(kLogDamaged, {log->FileName()}).what();
    if (!discardDamagedLog || !logDamaged) throw;
    ReportError(error);
    log->Erase();
    FDiscardedLog = log->FileName();
  }
}

void TTdbBaseTable::RecoverIfHijacked() {
  // Under read locks alone the write lock cannot be had: the next change or read recovers.
  if (!FDataFile || !FLocks || (FLocks->CountReadLocks() > 0 && FLocks->CountWriteLocks() == 0)) return;
  if (FHijacked.exchange(false)) RecoverDeadTransaction();
}

// --- Undoing through the table's own operations -------------------------------------------------

int32_t TTdbBaseTable::TUndoSite::RecordCount() { return FTable.FDataFile->GetRecordCount(); }

void TTdbBaseTable::TUndoSite::ReadRecord(int32_t recordNo, std::vector<uint8_t>& buffer) {
  buffer.resize(static_cast<size_t>(FTable.GetRecordSize()));
  Checked(FTable.ReadRecord(recordNo, buffer.data()));
}

void TTdbBaseTable::TUndoSite::DeleteRecord(int32_t recordNo) { Checked(FTable.DeleteRecord(recordNo)); }

std::vector<uint8_t> TTdbBaseTable::TUndoSite::WithValues(std::span<const uint8_t> record, const TTdbBlobValues& values) {
  std::vector<uint8_t> result(record.begin(), record.end());
  for (int fieldNo = 1; fieldNo <= FTable.FColumnDefs.Count(); ++fieldNo) {
    if (!FTable.IsMemoColumn(fieldNo) && !FTable.IsBlobColumn(fieldNo)) continue;
    const auto value = values.find(fieldNo);
    if (value == values.end()) {
      WriteInt32Field(result.data(), FTable.FieldPlace(fieldNo), 0, true);
      continue;
    }
    const uint16_t type = FTable.GetColumnDef(fieldNo).ColumnType();
    if (const auto* wide = std::get_if<std::u16string>(&value->second)) {
      if (type != ctWideMemo) throw ETdbEngine(kLogDamaged, {FTable.FFileName});
      Checked(FTable.WriteBlobDataWide(result.data(), fieldNo, *wide));
    } else {
      const std::string& bytes = std::get<std::string>(value->second);
      if (type == ctWideMemo)
        Checked(FTable.WriteBlobDataWide(result.data(), fieldNo, std::u16string(bytes.begin(), bytes.end())));
      else if (type == ctMemo)
        Checked(FTable.WriteMemoString(result.data(), fieldNo, bytes));
      else
        Checked(FTable.WriteBlobData(result.data(), fieldNo, bytes));
    }
  }
  return result;
}

void TTdbBaseTable::TUndoSite::ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                                             const TTdbBlobValues& values, bool freeReplaced) {
  std::vector<uint8_t> stored;
  ReadRecord(recordNo, stored);
  std::vector<uint8_t> written = WithValues(record, values);
  // While rolling back a replace frees nothing itself: here it is decided.
  Checked(FTable.ReplaceRecord(written.data(), nullptr, recordNo));
  if (freeReplaced) FTable.FreeDroppedValues(stored.data(), written.data());
}

void TTdbBaseTable::TUndoSite::Flush() {
  if (const int16_t result = FTable.Flush(); result < 0) TdbRaiseResult(result, {FTable.FFileName});
}

void TTdbBaseTable::TUndoSite::StoreValues(std::vector<uint8_t>& record, const TTdbBlobValues& values) {
  record = WithValues(record, values);
}

void TTdbBaseTable::TUndoSite::WriteSlot(int32_t recordNo, std::span<const uint8_t> record) {
  std::vector<uint8_t> slot(record.begin(), record.end());
  if (recordNo == RecordCount() + 1)
    FTable.FDataFile->InsertRecord(slot.data());
  else
    FTable.FDataFile->WriteRecord(recordNo, slot.data());
  FTable.MarkDataWritten();
}

void TTdbBaseTable::TUndoSite::DropLastSlot() {
  FTable.FDataFile->DeleteRecord(RecordCount());
  FTable.MarkDataWritten();
}

void TTdbBaseTable::TUndoSite::Settle() { FTable.Repair(); }

void TTdbBaseTable::TUndoSite::AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) {
  AppendBack(WithValues(record, values));
}

void TTdbBaseTable::TUndoSite::AppendMovedRecord(std::span<const uint8_t> record) {
  AppendBack(std::vector<uint8_t>(record.begin(), record.end()));
}

void TTdbBaseTable::TUndoSite::AppendBack(std::vector<uint8_t> record) {
  Checked(FTable.AppendRecord(record.data()));
  // An emptying in the transaction restarted the ids: they go on past every id that is back.
  Checked(FTable.AdjustRecordId(record.data()));
}

}  // namespace tdb

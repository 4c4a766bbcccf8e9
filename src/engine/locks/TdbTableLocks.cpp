#include "TdbTableLocks.h"

#include <mutex>

#include "PlatformRandom.h"
#include "PlatformTime.h"
#include "TdbError.h"

namespace tdb {

namespace {

constexpr int kErrInUse = 103;
constexpr int kErrTableLocked = 104;
constexpr int kErrRecordEdited = 105;
constexpr uint64_t kUnlockAge = 10;        // milliseconds after the last release
constexpr uint32_t kImmediateUnlockOdds = 3000;
constexpr uint32_t kImmediateUnlockPause = 5;

using TGuard = std::lock_guard<TdwCriticalSection>;

}  // namespace

TTdbTableLocks::TTdbTableLocks(ITdbTableLockSite& site, std::unique_ptr<TTdbLockFile> lockFile)
    : FSite(site), FLockFile(std::move(lockFile)) {}

TTdbTableLocks::~TTdbTableLocks() {
  try {
    Close();
  } catch (...) {
    // The lock file's next validation clears what could not be given back.
  }
}

void TTdbTableLocks::Close() {
  TGuard guard(FLockingMutex);
  FReadLocks = FUpgradeLocks = FWriteLocks = 0;
  FReadHeld = FWriteHeld = false;
  BringInLine();
  if (!FLockFile) return;
  // A write lock whose changes could not be written goes too: the session is leaving.
  if (FUnlockAction != tltNone) FLockFile->UnlockTable(FUnlockAction, tltNone);
  FUnlockAction = tltNone;
  FUnlockActive = false;
  if (FEditLocks > 0 && FUseEditLocks) FLockFile->UnlockRecord(EditedRecord());
  FEditLocks = 0;
  if (FExclusiveLocks > 0) FLockFile->UnlockExclusive();
  FExclusiveLocks = 0;
  FLockFile->LogOut();
}


TTdbTableLockType TTdbTableLocks::TargetLock() const {
  if (FWriteLocks > 0 || FWriteHeld) return tltWrite;
  if (FUpgradeLocks > 0) return tltUpgrade;
  if (FReadLocks > 0 || FReadHeld) return tltRead;
  return tltNone;
}

// REQUIRES: the locking mutex.
void TTdbTableLocks::BringInLine() {
  const TTdbTableLockType target = TargetLock();
  if (FLockFile && target < FUnlockAction) {
    // Changes that did not reach the files keep the write lock; the next visit tries again.
    if (FUnlockAction == tltWrite && !FSite.FlushBeforeUnlock()) return;
    FLockFile->UnlockTable(FUnlockAction, target);
  }
  if (FLockFile) FUnlockAction = target;
  FUnlockActive = false;
}

// REQUIRES: the locking mutex.
void TTdbTableLocks::Released() {
  FUnlockTime = platform::TickCount();
  FUnlockActive = FLockFile != nullptr && TargetLock() < FUnlockAction;
  if (FUnlockActive && platform::Random(kImmediateUnlockOdds) == 0) {
    BringInLine();
    // The pause lets a session that waits for the table in; with nobody waiting it would only
    // hold this one up (5 ms in 3000 releases is most of the time of a cached record read).
    if (FLockFile->TableLockWaiters() > 0) platform::SleepMs(kImmediateUnlockPause);
  }
}

// REQUIRES: the locking mutex and a file-level lock just taken.
void TTdbTableLocks::RefreshIfChanged() {
  if (!FLockFile->ChangedSince(FSite.GetIndexCount())) return;
  FSite.UpdateTable();
  FLockFile->AcceptTableChangeCount();
}

// REQUIRES: the locking mutex. Counts one more local lock; when its file-level lock was newly
// taken, the table takes in what others changed, and a failure to do so takes the count back.
void TTdbTableLocks::Count(int32_t& locks, bool newlyTaken) {
  ++locks;
  if (!newlyTaken) return;
  try {
    RefreshIfChanged();
  } catch (...) {
    --locks;
    Released();
    throw;
  }
}

void TTdbTableLocks::BeginRead(bool wait) {
  TGuard guard(FLockingMutex);
  const bool take = FLockFile && FUnlockAction == tltNone;
  if (take && !FLockFile->LockTable(tltNone, tltRead, !wait)) throw ETdbEngine(kErrTableLocked);
  if (take) FUnlockAction = tltRead;
  Count(FReadLocks, take);
}

void TTdbTableLocks::EndRead() {
  TGuard guard(FLockingMutex);
  if (FReadLocks <= 0) return;
  if (FReadLocks == 1 && FKeepLastRead) FReadHeld = true;
  --FReadLocks;
  Released();
}

void TTdbTableLocks::BeginUpgrade(bool wait) {
  TGuard guard(FLockingMutex);
  if (FReadLocks > 0 && FUpgradeLocks == 0 && FWriteLocks == 0) throw ETdbEngine(kErrTableLocked);
  const bool take = FLockFile && FUnlockAction < tltUpgrade;
  if (take) {
    if (!wait) throw ETdbEngine(kErrTableLocked);
    // A read lock left over from earlier reading is converted when nobody is in the way, else
    // given back before waiting, so two sessions cannot wait for each other's read lock.
    if (FUnlockAction == tltRead && FLockFile->LockTable(tltRead, tltUpgrade, true))
      FUnlockAction = tltUpgrade;
    else
      BringInLine();
    if (FUnlockAction != tltUpgrade) {
      if (!FLockFile->LockTable(FUnlockAction, tltUpgrade, false)) throw ETdbEngine(kErrTableLocked);
      FUnlockAction = tltUpgrade;
    }
  }
  Count(FUpgradeLocks, take);
}

void TTdbTableLocks::EndUpgrade() {
  TGuard guard(FLockingMutex);
  if (FUpgradeLocks <= 0) return;
  --FUpgradeLocks;
  Released();
}

void TTdbTableLocks::BeginWrite(bool wait) {
  TGuard guard(FLockingMutex);
  FSite.RaisePendingWriteError();
  if (FReadLocks > 0 && FUpgradeLocks == 0 && FWriteLocks == 0) throw ETdbEngine(kErrTableLocked);
  const bool take = FLockFile && FUnlockAction != tltWrite;
  if (take) {
    if (FUnlockAction == tltRead && FLockFile->LockTable(tltRead, tltWrite, true))
      FUnlockAction = tltWrite;
    else if (FUnlockAction == tltRead)
      BringInLine();
    if (FUnlockAction != tltWrite) {
      if (!FLockFile->LockTable(FUnlockAction, tltWrite, !wait)) throw ETdbEngine(kErrTableLocked);
      FUnlockAction = tltWrite;
    }
  }
  Count(FWriteLocks, take);
}

void TTdbTableLocks::EndWrite() {
  TGuard guard(FLockingMutex);
  if (FWriteLocks <= 0) return;
  if (FWriteLocks == 1 && FKeepLastWrite) (FKeepWriteAsRead ? FReadHeld : FWriteHeld) = true;
  --FWriteLocks;
  Released();
}

void TTdbTableLocks::BeginExclusive() {
  TGuard guard(FLockingMutex);
  const bool take = FLockFile && FExclusiveLocks == 0;
  if (take && !FLockFile->LockExclusive()) throw ETdbEngine(kErrInUse, {FSite.GetLockName()});
  ++FExclusiveLocks;
  if (!take) return;
  try {
    BringInLine();
    RefreshIfChanged();
  } catch (...) {
    if (--FExclusiveLocks == 0) FLockFile->UnlockExclusive();
    throw;
  }
}

void TTdbTableLocks::EndExclusive() {
  TGuard guard(FLockingMutex);
  if (FExclusiveLocks <= 0) return;
  if (--FExclusiveLocks == 0 && FLockFile) FLockFile->UnlockExclusive();
}

// ---- Edit locks -----------------------------------------------------------------------------

// The record this table holds the edit lock on. Another session's delete may have moved it;
// the lock file entry then names its new number.
int32_t TTdbTableLocks::EditedRecord() const {
  return FLockFile ? FLockFile->GetLockedRecord() : FEditRecNo;
}

void TTdbTableLocks::CheckEdit(int32_t recordNo) {
  TGuard guard(FLockingMutex);
  if (FUseEditLocks) {
    if (FEditLocks > 0) {
      if (EditedRecord() != recordNo) throw ETdbEngine(kErrRecordEdited);
    } else {
      if (FLockFile && !FLockFile->LockRecord(recordNo)) throw ETdbEngine(kErrRecordEdited);
      FEditRecNo = recordNo;
    }
  }
  ++FEditLocks;
}

void TTdbTableLocks::EndEdit(int32_t recordNo) {
  TGuard guard(FLockingMutex);
  if (FEditLocks <= 0) return;
  if (--FEditLocks > 0 || !FUseEditLocks) return;
  if (FLockFile) FLockFile->UnlockRecord(recordNo);
  FEditRecNo = 0;
}

void TTdbTableLocks::SwitchEdit(int32_t recNoFrom, int32_t recNoTo) {
  TGuard guard(FLockingMutex);
  if (FLockFile) FLockFile->SwitchRecordLock(recNoFrom, recNoTo);
  if (FEditRecNo == recNoFrom) FEditRecNo = recNoTo;
}

void TTdbTableLocks::SetUseEditLocks(bool value) {
  TGuard guard(FLockingMutex);
  FUseEditLocks = value;
}

// ---- Transactions, changes, reports ---------------------------------------------------------

void TTdbTableLocks::SetTransactionHold(bool keepLastRead, bool keepLastWrite, bool writeAsRead) {
  TGuard guard(FLockingMutex);
  FKeepLastRead = keepLastRead;
  FKeepLastWrite = keepLastWrite;
  FKeepWriteAsRead = writeAsRead;
}

void TTdbTableLocks::EndTransactionHold() {
  TGuard guard(FLockingMutex);
  FKeepLastRead = FKeepLastWrite = FKeepWriteAsRead = false;
  FReadHeld = FWriteHeld = false;
  Released();
}

bool TTdbTableLocks::CheckUpdate() {
  TGuard guard(FLockingMutex);
  return FLockFile && FLockFile->CheckUpdate();
}

bool TTdbTableLocks::CheckUnlock(uint64_t ticks) {
  if (!FUnlockActive) return false;
  const uint64_t releasedAt = FUnlockTime;
  const bool unused = ticks >= releasedAt + kUnlockAge;
  // A busy mutex is left for the next visit, a period later: pausing here would hold up every
  // other table of the catalogue, and the catalogue's closing, for as long.
  if (!FLockingMutex.TryEnter()) return false;
  try {
    // A session that keeps working never leaves its lock unused for long; it lets go as soon
    // as another session waits, so a busy session cannot starve the others.
    if (FUnlockActive && (unused || FLockFile->ReadLockWaiters() > 0)) BringInLine();
  } catch (...) {
    // Tried again at the next visit; the caller's next lock reports a lasting fault.
  }
  FLockingMutex.Leave();
  return true;
}

TTdbTableLockType TTdbTableLocks::UnlockAction() {
  TGuard guard(FLockingMutex);
  return FUnlockAction;
}

int32_t TTdbTableLocks::NetUsers() {
  TTdbTableUsage usage;
  GetUsage(usage);
  return usage.UserCount;
}

void TTdbTableLocks::GetUsage(TTdbTableUsage& usage) {
  TGuard guard(FLockingMutex);
  if (FLockFile) {
    FLockFile->GetLockInfo(usage);
    return;
  }
  usage = TTdbTableUsage{};
  usage.UserCount = 1;
}

}  // namespace tdb

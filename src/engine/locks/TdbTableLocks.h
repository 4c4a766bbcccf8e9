// The lock state of one base table in one session: local lock counts per kind on top of the
// table's lock file, the record edit lock, and the delayed unlock.
//
// How the base table uses it:
//   TTdbTableLocks locks(site, lockFile);   // lockFile: logged in, or null for a table opened
//                                           // exclusively or shared read-only (counts only)
//   locks.BeginRead(true);  ... read ...  locks.EndRead();
//   locks.BeginUpgrade(true); ... checks ...
//     locks.BeginWrite(true); ... write ...; locks.EndWrite();
//   locks.EndUpgrade();
//   locks.CheckEdit(recNo) / EndEdit(recNo)  // the record's edit lock (error 105 when taken)
//   locks.SwitchEdit(n, deleted); lockFile->AddRecordMove(n, deleted);  // after a delete
//   if (locks.CheckUpdate()) { locks.BeginRead(true); locks.EndRead(); }  // take in others'
//                                           // changes now (taking the lock anew refreshes)
//   locks.Close();                           // before the table's files close; the destructor
//                                           // closes too, but then the site may be half gone
// * Begin* take the file-level lock only for the first local lock and refuse with error 104
//   (ETdbEngine) when it is not granted; BeginExclusive refuses with 103. Reads may not turn
//   into writes: BeginUpgrade and BeginWrite refuse with 104 while the table holds only read
//   locks. BeginWrite first has the site report a pending write error (RaisePendingWriteError),
//   so no change is made on top of changes that did not reach the files.
// * When a lock is newly taken and another session changed the table (change count, or more
//   indexes than GetIndexCount answers), site.UpdateTable() runs under the new lock; the
//   change count then counts as seen.
// * End* only count down. The file-level lock is given back 10 ms after the last release by
//   the catalogue's TTdbUnlockThread (CheckUnlock), sooner when another session waits for it,
//   or at once in 1 of 3000 releases; a file-level write lock is given back only after
//   site.FlushBeforeUnlock() succeeded. While it fails, the write lock stays (tried again at
//   the next visit), so no other session reads a table whose changes are still in the cache;
//   only Close lets go of it then, the base table answering the close with the write error.
// * Other accessors of the same table editing the record (error 105) are the base table's to
//   check before CheckEdit; this class knows one edit lock per table.
// * Under a transaction, SetTransactionHold keeps the last read and/or write lock until
//   EndTransactionHold; with writeAsRead the last write lock is kept as a read lock.
//
// * Dead sessions: set the lock file's OnHijack before LogIn; it is called (inside the lock
//   file) with the id of each dead session whose entry a validation cleared.
//
// Threads: every operation takes the locking mutex (re-entrant), and so may the base table
// around several of them (LockingMutex()). The unlock thread only tries it, never waits, so
// FlushBeforeUnlock may run on that thread, always under the mutex; UpdateTable runs only in
// the caller's Begin*. Lock order: this mutex, then the lock file's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "TdbLockFile.h"
#include "TdbLockTypes.h"
#include "TdwCriticalSection.h"

namespace tdb {

// What the locks need of the base table that owns them.
class ITdbTableLockSite {
 public:
  virtual ~ITdbTableLockSite() = default;
  // Makes everything written under the write lock visible to other sessions (files written,
  // caches flushed); called before a file-level write lock is given back. False when the files
  // could not be written: the changes stay in the cache and the write lock stays held.
  virtual bool FlushBeforeUnlock() = 0;
  // Raises the table's pending write error (error 3 naming the file) unless writing once more
  // now gets every change into the files.
  virtual void RaisePendingWriteError() = 0;
  // Another session changed the table: drop cached state, attach new indexes, replay the
  // record moves (TTdbLockFile::ReadRecordMove) and tell the listeners.
  virtual void UpdateTable() = 0;
  virtual int GetIndexCount() = 0;
  // The table's name for error 103.
  virtual std::string GetLockName() = 0;
};

class TTdbTableLocks {
 public:
  TTdbTableLocks(ITdbTableLockSite& site, std::unique_ptr<TTdbLockFile> lockFile);
  ~TTdbTableLocks();  // Close, errors ignored
  TTdbTableLocks(const TTdbTableLocks&) = delete;
  TTdbTableLocks& operator=(const TTdbTableLocks&) = delete;

  // Gives back every lock (flushing first when a write lock is held) and logs out.
  void Close();

  void BeginRead(bool wait);
  void EndRead();
  // Only with waiting: without it the request is refused (104) unless the lock is held.
  void BeginUpgrade(bool wait);
  void EndUpgrade();
  void BeginWrite(bool wait);
  void EndWrite();
  void BeginExclusive();
  void EndExclusive();

  void CheckEdit(int32_t recordNo);
  void EndEdit(int32_t recordNo);
  void SwitchEdit(int32_t recNoFrom, int32_t recNoTo);
  void SetUseEditLocks(bool value);
  bool UseEditLocks() const { return FUseEditLocks; }

  void SetTransactionHold(bool keepLastRead, bool keepLastWrite, bool writeAsRead = false);
  void EndTransactionHold();

  // Whether another session changed the table since this one last took it in.
  bool CheckUpdate();
  // The unlock thread's visit: brings the file-level lock in line with the local counts when
  // the last release is at least 10 ms old, or at once when another session waits for a table
  // lock, provided the mutex can be had without waiting. Answers whether it had the mutex.
  bool CheckUnlock(uint64_t ticks);

  int32_t CountReadLocks() const { return FReadLocks; }
  int32_t CountWriteLocks() const { return FWriteLocks; }
  int32_t NetUsers();
  void GetUsage(TTdbTableUsage& usage);

  TTdbLockFile* LockFile() const { return FLockFile.get(); }
  TdwCriticalSection& LockingMutex() { return FLockingMutex; }
  // The file-level lock held (what the delayed unlock will bring in line).
  TTdbTableLockType UnlockAction();

 private:
  TTdbTableLockType TargetLock() const;
  void BringInLine();
  void Released();
  void RefreshIfChanged();
  void Count(int32_t& locks, bool newlyTaken);
  int32_t EditedRecord() const;

  ITdbTableLockSite& FSite;
  std::unique_ptr<TTdbLockFile> FLockFile;
  int32_t FReadLocks = 0;
  int32_t FUpgradeLocks = 0;
  int32_t FWriteLocks = 0;
  int32_t FExclusiveLocks = 0;
  int32_t FEditLocks = 0;
  int32_t FEditRecNo = 0;
  bool FUseEditLocks = true;
  bool FKeepLastRead = false;
  bool FKeepLastWrite = false;
  bool FKeepWriteAsRead = false;
  bool FReadHeld = false;   // the last read lock ended inside a transaction
  bool FWriteHeld = false;  // the last write lock ended inside a transaction
  TTdbTableLockType FUnlockAction = tltNone;
  // Read by the unlock thread without the mutex.
  std::atomic<bool> FUnlockActive{false};
  std::atomic<uint64_t> FUnlockTime{0};
  TdwCriticalSection FLockingMutex;
};

}  // namespace tdb

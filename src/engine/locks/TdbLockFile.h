// A session's membership in the lock file of one shared table, and the record-move file beside
// it (layouts in TdbLockFileLayout.h). One object per open base table and session.
//
// Sessions coordinate through byte-range locks on the lock file (open-file-description locks,
// so two objects of one process exclude each other as two processes do):
// * bytes 0..3 are the file's mutex. Every read-modify-write of the header or of entries
//   happens "inside", between Enter and Leave; entering nests per object.
// * byte 55 of a session's entry is held from its login to its logout. A used entry whose byte
//   somebody else can lock belongs to a dead session; validation clears it and raises OnHijack.
// Table locks (read, upgrade, write) and the one record edit lock per session are plain values
// in the file. Waiting is polling with random pauses of 2 to 6 ms.
//
// The last session out empties the lock file while inside (an empty lock file is a retired
// one: whoever opened it meanwhile sees that, lets it go and starts again) and deletes both
// files. A login joins only a file that its name still stands for once inside: one deleted
// (and perhaps replaced) between the name's lookup and the open is let go the same way, so
// all live sessions share one file. A lock file whose header is not ours is error 185; one shorter than its slot count
// says is cut back to its complete slots.
//
// Threads: the object is used by one thread at a time; the base table serialises its callers
// (and its unlock thread) with its locking mutex. After fork the child forgets the object's
// files and session: it neither uses nor logs out its parent's membership.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbLockFileLayout.h"
#include "TdbLockTypes.h"
#include "dwFileSystem.h"
#include "dwFileSystemStream.h"
#include "dwFileSystemTdbStream.h"

namespace tdb {

class TTdbLockFile {
 public:
  // Called after a validation scan for each dead session whose entry it cleared (inside the
  // lock file): the table rolls back that session's unfinished changes.
  using THijackEvent = std::function<void(int64_t deadSessionId)>;

  // stationNumber and stationName identify the session (its id and the name shown to others).
  TTdbLockFile(TdwFileSystem& fileSystem, int32_t stationNumber, std::string stationName);
  ~TTdbLockFile();  // logs out
  TTdbLockFile(const TTdbLockFile&) = delete;
  TTdbLockFile& operator=(const TTdbLockFile&) = delete;

  // Secure mode: every write to the lock and move file is synced before the operation returns.
  void SetSecure(bool secure) { FSecure = secure; }

  // Joins the table's lock file (creating it when missing). baseFileName is the table's path
  // without extension. Errors: 107 station number 0, 115 the file cannot be created, 185 a
  // foreign lock file, 106 any other failure, 109 inconsistent locks of live sessions.
  void LogIn(const std::string& baseFileName, int tableLevel, bool isRelTable);
  // Leaves it; the last session out deletes both files. Does nothing when not logged in.
  void LogOut();
  bool LoggedIn() const { return FSessionDataPos >= 0; }

  // Converts the file-level table lock fromLock into toLock. Without immediate, waits (about
  // 20 seconds at most) while others prevent it. Answers whether it was granted.
  bool LockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock, bool immediate);
  // Gives fromLock back and takes toLock (weaker) in its place without waiting.
  void UnlockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock);
  // UnlockTable, but only when some session waits for a table lock; answers whether it did.
  bool UnlockTableIfRequired(TTdbTableLockType fromLock, TTdbTableLockType toLock);

  // Granted when this is the only live session; the file's mutex then stays held (every other
  // session waits to enter) until UnlockExclusive.
  bool LockExclusive();
  void UnlockExclusive();

  // The session's one record edit lock. REQUIRES: recordNo > 0.
  bool LockRecord(int32_t recordNo);
  void UnlockRecord(int32_t recordNo);
  // Every session's edit lock on fromRecNo now names toRecNo (the record was moved).
  void SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo);
  int32_t GetLockedRecord();

  // Whether another session finished an upgrade or write lock since this one last looked.
  bool CheckUpdate();
  // Whether taking a lock anew should refresh the table: the change count grew, or the table
  // has fewer indexes than the header says.
  bool ChangedSince(int indexCountOfTable) const;

  // Appends a move (the record numbered fromRecNo now is toRecNo); this session's own reading
  // skips it.
  void AddRecordMove(int32_t fromRecNo, int32_t toRecNo);
  // The next move another session wrote; false when there is none. A number below 1 is
  // damage: error 52.
  bool ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo);

  void GetLockInfo(TTdbTableUsage& usage);
  int16_t ReadLockWaiters();
  void WriteIndexCount(int16_t indexCount);

  int64_t SessionId() const { return FSessionId; }
  const std::string& SessionName() const { return FSessionName; }
  int64_t SessionChangeCount() const { return FChangeCount; }
  // The table's changes are taken in up to the header's count.
  void AcceptTableChangeCount() { FChangeCount = FTableLockData.ChangeCount; }
  // Header values as this session last read them (inside the file).
  int64_t TableChangeCount() const { return FTableLockData.ChangeCount; }
  int16_t TableIndexCount() const { return FTableLockData.IndexCount; }
  int16_t SessionCount() const { return FTableLockData.SessionCount; }
  int16_t TableLockWaiters() const { return FTableLockData.LockWaiters; }
  TTdbTableLockType TableLock() const { return FTableLock; }
  const std::string& FileName() const { return FNames.LockFile; }

  void SetOnHijack(THijackEvent handler) { FOnHijack = std::move(handler); }

 private:
  class TInside;

  bool OpenOrCreate(TdwFileIdentity& named);
  bool CreateFresh();  // false when another login made the file first
  void OpenMoveFile();
  void CloseFiles();
  void DeleteRetired(const TdwFileIdentity& retired);
  void CheckNotForked() const;
  bool Forked() const;

  void Enter();
  void Leave();
  void ReadHeader();
  void WriteHeader();
  void ReadEntry(int64_t slot, TTdbSessionLockData& entry);
  void WriteEntry(int64_t slot, const TTdbSessionLockData& entry, bool whole = false);
  std::vector<TTdbSessionLockData> ReadEntries();
  void ReadAt(int64_t pos, void* data, int32_t count);
  void WriteAt(int64_t pos, const void* data, int32_t count);

  // Answers whether it changed anything (cleared a dead session or mended the counters).
  bool Validate();
  bool SlotIsAlive(int64_t slot, const TTdbSessionLockData& entry);
  bool TryGrant(TTdbTableLockType fromLock, TTdbTableLockType toLock);
  void GiveBack(TTdbTableLockType lock);
  void SetWish(TTdbTableLockType desired);
  bool EditLockAllowed(int32_t recordNo);
  void Pause() const;
  // A lock or move file that fails under this session (transfer, sync, its own slot lost):
  // error 110.
  [[noreturn]] void FailLocking() const;
  // Error 3 naming the file a write or sync did not reach.
  [[noreturn]] void FailWriting(const std::string& fileName) const;

  TdwFileSystem* FFileSystem;
  int64_t FSessionId;
  std::string FSessionName;
  TTdbLockFileNames FNames;
  std::unique_ptr<TdwFileSystemStream> FNetFile;
  std::unique_ptr<TdwFileSystemTdbStream> FMovFile;
  int64_t FChangeCount = 0;
  TTdbTableLockData FTableLockData;
  TTdbTableLockType FTableLock = tltNone;
  int64_t FSessionDataPos = -1;
  TTdbSessionLockData FSessionLockData;
  int64_t FMovePos = 0;
  std::vector<int64_t> FOwnMoves;  // positions of moves this session wrote and will not read
  int32_t FEntered = 0;
  bool FExclusive = false;
  bool FWritten = false;  // something was written since the outermost Enter
  bool FSecure = false;
  uint32_t FForkGeneration;
  THijackEvent FOnHijack;
};

}  // namespace tdb

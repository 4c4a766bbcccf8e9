#include "TdbLockFile.h"

#include <algorithm>
#include <array>
#include <exception>

#include "PlatformFork.h"
#include "PlatformRandom.h"
#include "PlatformTime.h"
#include "TdbError.h"
#include "dwFileErrors.h"
#include "dwMemory.h"

namespace tdb {

namespace {

constexpr uint32_t kSharedReadWrite = fmOpenReadWrite | fmShareDenyNone;
constexpr uint32_t kWaitQuantum = 5;              // milliseconds
constexpr int kTableLockRetries = 20000 / kWaitQuantum;
// A session that died holding a lock would block a waiter for its whole budget: the waiter
// looks for dead sessions this often (milliseconds) while it waits.
constexpr uint64_t kValidateWhileWaitingMs = 1000;
// Attempts to open a lock file that others are creating or retiring at the same moment.
constexpr int kOpenAttempts = 1000;
// Attempts of the last session out to delete the lock file that others still hold.
constexpr int kDeleteAttempts = 100;
constexpr int kMaxSlots = INT16_MAX;

constexpr int kErrMoveDamage = 52;
constexpr int kErrLogin = 106;
constexpr int kErrConnectionId = 107;
constexpr int kErrInconsistentLocks = 109;
constexpr int kErrLocking = 110;
constexpr int kErrWriting = 3;
constexpr int kErrNoWriteAccess = 115;
constexpr int kErrForeignLockFile = 185;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Being inside the lock file for one operation. Leaving may fail (a secure sync); that error
// is raised unless an exception is already on its way.
class TTdbLockFile::TInside {
 public:
  explicit TInside(TTdbLockFile& owner) : FOwner(owner) { FOwner.Enter(); }
  ~TInside() noexcept(false) {
    if (std::uncaught_exceptions() > FUnwinding) {
      try {
        FOwner.Leave();
      } catch (...) {
        // The first error is the one reported.
      }
    } else {
      FOwner.Leave();
    }
  }
  TInside(const TInside&) = delete;
  TInside& operator=(const TInside&) = delete;

 private:
  TTdbLockFile& FOwner;
  int FUnwinding = std::uncaught_exceptions();
};

TTdbLockFile::TTdbLockFile(TdwFileSystem& fileSystem, int32_t stationNumber,
                           std::string stationName)
    : FFileSystem(&fileSystem),
      FSessionId(static_cast<int64_t>(static_cast<uint32_t>(stationNumber))),
      FSessionName(std::move(stationName)),
      FForkGeneration(platform::ForkGeneration()) {}

TTdbLockFile::~TTdbLockFile() {
  if (Forked()) {
    // The child's registry has closed the descriptors it inherited; closing these handle
    // numbers now could close files the child opened since. The parent keeps the membership.
    static_cast<void>(FNetFile.release());
    static_cast<void>(FMovFile.release());
    return;
  }
  try {
    while (FExclusive || FEntered > 0) {
      FExclusive = false;
      Leave();
    }
    LogOut();
  } catch (...) {
    // A destructor cannot report; the next session's validation clears what is left.
  }
}

bool TTdbLockFile::Forked() const { return platform::ForkGeneration() != FForkGeneration; }

void TTdbLockFile::CheckNotForked() const {
  if (Forked()) throw ETdbEngine(kErrLocking);
}

void TTdbLockFile::FailLocking() const { throw ETdbEngine(kErrLocking); }

void TTdbLockFile::FailWriting(const std::string& fileName) const { throw ETdbEngine(kErrWriting, {fileName}); }

void TTdbLockFile::Pause() const { platform::SleepMs(platform::Random(kWaitQuantum) + kWaitQuantum / 2); }

// ---- Files ----------------------------------------------------------------------------------

// Opens the table's lock file as it is named now and answers the identity the name had just
// before; false when there is none to open yet (being created, or created by this call).
bool TTdbLockFile::OpenOrCreate(TdwFileIdentity& named) {
  if (!FFileSystem->GetFileIdentity(FNames.LockFile, named)) {
    if (FFileSystem->GetLastError() != kErrorFileNotFound) throw ETdbEngine(kErrLogin);
    // Made here: opened at once. Made by another login first: give it time to finish.
    if (!CreateFresh() || !FFileSystem->GetFileIdentity(FNames.LockFile, named)) return false;
  }
  const int32_t handle = FFileSystem->OpenFile(FNames.LockFile, kSharedReadWrite);
  if (TdwFileSystem::IsValidHandle(handle)) {
    FNetFile = std::make_unique<TdwFileSystemStream>(
        TdwFileSystemStream::CreateFromHandle(handle, *FFileSystem));
    return true;
  }
  const int error = FFileSystem->GetLastError();
  // Being created right now, or deleted since its identity was taken.
  if (error == kErrorSharingViolation || error == kErrorFileNotFound) return false;
  throw ETdbEngine(kErrLogin);
}

// Creates the lock file with a fresh header. The file is held exclusively until the header is
// complete, so nobody ever reads a half-made header. A login that opens the new file before
// the creator holds it makes the creation fail as a sharing violation; that login then finds
// the file empty and retires it, as it does the remains of a creator that died.
bool TTdbLockFile::CreateFresh() {
  FFileSystem->ForcePath(DirectoryOf(FNames.LockFile));
  const int32_t handle = FFileSystem->CreateNewFile(FNames.LockFile);
  if (!TdwFileSystem::IsValidHandle(handle)) {
    const int error = FFileSystem->GetLastError();
    if (error == kErrorAlreadyExists || error == kErrorSharingViolation) return false;  // another was first
    throw ETdbEngine(kErrNoWriteAccess, {FFileSystem->ExpandFileName(FNames.LockFile)});
  }
  std::array<uint8_t, kLockHeaderSize> bytes{};
  TTdbTableLockData{}.Write(bytes.data());
  const bool written =
      FFileSystem->FileWrite(handle, 0, bytes.data(), kLockHeaderSize) == kLockHeaderSize &&
      (!FSecure || FFileSystem->FlushFile(handle));
  FFileSystem->CloseFile(handle);
  if (!written) {
    FFileSystem->DeleteFile(FNames.LockFile);
    throw ETdbEngine(kErrNoWriteAccess, {FFileSystem->ExpandFileName(FNames.LockFile)});
  }
  return true;
}

// Opened inside the lock file, so that no other login creates it at the same moment and the
// last session out cannot delete it under a session that has just joined.
void TTdbLockFile::OpenMoveFile() {
  FMovFile = std::make_unique<TdwFileSystemTdbStream>(*FFileSystem);
  for (int attempt = 0; FMovFile->Reset(FNames.MoveFile, kSharedReadWrite) != 0; ++attempt) {
    if (attempt >= kOpenAttempts) throw ETdbEngine(kErrLogin);
    if (FFileSystem->GetLastError() == kErrorFileNotFound) {
      const int32_t created = FFileSystem->CreateNewFile(FNames.MoveFile);
      if (TdwFileSystem::IsValidHandle(created)) {
        if (FSecure) FFileSystem->FlushFile(created);
        FFileSystem->CloseFile(created);
        continue;
      }
    }
    Pause();
  }
  const int64_t size = FMovFile->Size();
  if (size < 0) throw ETdbEngine(kErrLogin);
  FMovePos = size - size % kMoveRecordSize;
  FOwnMoves.clear();
}

void TTdbLockFile::CloseFiles() {
  FMovFile.reset();
  FNetFile.reset();
}

// ---- Inside the file ------------------------------------------------------------------------

void TTdbLockFile::Enter() {
  CheckNotForked();
  if (!FNetFile) FailLocking();
  if (FEntered == 0) {
    while (!FNetFile->LockRange(0, 4, true)) Pause();
    FEntered = 1;
    FWritten = false;
    try {
      ReadHeader();
      // Counters no sessions can have (a damaged or foreign-written header) are recounted
      // from the live entries before anything is decided on them.
      if (LoggedIn() && !FTableLockData.IsPlausible()) Validate();
      if (LoggedIn()) {
        if (FSessionDataPos >= FTableLockData.ItemCount) FailLocking();
        ReadEntry(FSessionDataPos, FSessionLockData);
        if (FSessionLockData.Id != FSessionId) FailLocking();
      }
    } catch (...) {
      FEntered = 0;
      FNetFile->UnlockRange(0, 4, true);
      throw;
    }
    return;
  }
  ++FEntered;
}

void TTdbLockFile::Leave() {
  if (FEntered <= 0 || --FEntered > 0) return;
  const bool synced = !(FWritten && FSecure) || FFileSystem->FlushFile(FNetFile->Handle());
  FWritten = false;
  FNetFile->UnlockRange(0, 4, true);
  if (!synced) FailWriting(FNames.LockFile);
}

void TTdbLockFile::ReadAt(int64_t pos, void* data, int32_t count) {
  if (FFileSystem->FileRead(FNetFile->Handle(), pos, data, count) != count) FailLocking();
}

void TTdbLockFile::WriteAt(int64_t pos, const void* data, int32_t count) {
  if (FFileSystem->FileWrite(FNetFile->Handle(), pos, data, count) != count) FailWriting(FNames.LockFile);
  FWritten = true;
}

void TTdbLockFile::ReadHeader() {
  std::array<uint8_t, kLockHeaderSize> bytes{};
  if (FNetFile->Size() < kLockHeaderSize ||
      FFileSystem->FileRead(FNetFile->Handle(), 0, bytes.data(), kLockHeaderSize) != kLockHeaderSize)
    throw ETdbEngine(kErrForeignLockFile, {FFileSystem->ExpandFileName(FNames.LockFile)});
  FTableLockData.Read(bytes.data());
  if (!FTableLockData.IsOurs())
    throw ETdbEngine(kErrForeignLockFile, {FFileSystem->ExpandFileName(FNames.LockFile)});
}

void TTdbLockFile::WriteHeader() {
  std::array<uint8_t, kLockHeaderSize> bytes{};
  FTableLockData.Write(bytes.data());
  WriteAt(0, bytes.data(), kLockHeaderSize);
}

// Reads the first 55 bytes: byte 55 is locked by a live owner, and on file systems that
// enforce byte-range locks (a share served by Windows) reading it would fail.
void TTdbLockFile::ReadEntry(int64_t slot, TTdbSessionLockData& entry) {
  std::array<uint8_t, kLockEntrySize> bytes{};
  ReadAt(LockEntryOffset(slot), bytes.data(), kLockEntryRewriteSize);
  entry.Read(bytes.data());
}

void TTdbLockFile::WriteEntry(int64_t slot, const TTdbSessionLockData& entry, bool whole) {
  std::array<uint8_t, kLockEntrySize> bytes{};
  entry.Write(bytes.data());
  WriteAt(LockEntryOffset(slot), bytes.data(), whole ? kLockEntrySize : kLockEntryRewriteSize);
}

// The slots the header counts, as far as the file holds them.
std::vector<TTdbSessionLockData> TTdbLockFile::ReadEntries() {
  const int64_t complete = std::max<int64_t>(0, (FNetFile->Size() - kLockHeaderSize) / kLockEntrySize);
  std::vector<TTdbSessionLockData> entries(
      static_cast<size_t>(std::clamp<int64_t>(FTableLockData.ItemCount, 0, complete)));
  for (size_t i = 0; i < entries.size(); ++i) ReadEntry(static_cast<int64_t>(i), entries[i]);
  return entries;
}

bool TTdbLockFile::SlotIsAlive(int64_t slot, const TTdbSessionLockData& entry) {
  if (!entry.InUse()) return false;
  return slot == FSessionDataPos || FNetFile->IsRangeLocked(LockVitalSignOffset(slot), 1);
}

bool TTdbLockFile::Validate() {
  TInside inside(*this);
  bool changed = false;
  TTdbTableLockData& header = FTableLockData;
  // A slot count the file cannot hold (or a negative one) is cut back to the complete slots.
  const int64_t complete = std::max<int64_t>(0, (FNetFile->Size() - kLockHeaderSize) / kLockEntrySize);
  if (header.ItemCount < 0 || header.ItemCount > complete) {
    header.ItemCount = static_cast<int16_t>(std::min<int64_t>(complete, kMaxSlots));
    FFileSystem->SetFileSize(FNetFile->Handle(), LockEntryOffset(header.ItemCount));
    if (FSessionDataPos >= header.ItemCount) FailLocking();
    changed = true;
  }
  std::vector<int64_t> dead;
  int16_t reads = 0, upgrades = 0, writes = 0, waiters = 0, writeWaiters = 0, sessions = 0;
  const std::vector<TTdbSessionLockData> entries = ReadEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const TTdbSessionLockData& entry = entries[i];
    if (!entry.InUse()) continue;
    if (!SlotIsAlive(static_cast<int64_t>(i), entry)) {
      const std::array<uint8_t, kLockEntrySize> zeros{};
      WriteAt(LockEntryOffset(static_cast<int64_t>(i)), zeros.data(), kLockEntrySize);
      dead.push_back(entry.Id);
      continue;
    }
    if (entry.TableLock > tltWrite || entry.DesiredLock > tltWrite)
      throw ETdbEngine(kErrInconsistentLocks);
    ++sessions;
    reads += entry.TableLock == tltRead;
    upgrades += entry.TableLock == tltUpgrade;
    writes += entry.TableLock == tltWrite;
    waiters += entry.DesiredLock != tltNone;
    writeWaiters += entry.DesiredLock == tltWrite;
  }
  if ((reads > 0 && writes > 0) || (upgrades > 0 && writes > 0) || upgrades > 1 || writes > 1)
    throw ETdbEngine(kErrInconsistentLocks);
  if (header.ReadLocks != reads || header.UpgradeLocks != upgrades || header.WriteLocks != writes ||
      header.LockWaiters != waiters || header.WriteWaiters != writeWaiters ||
      header.SessionCount != sessions) {
    header.ReadLocks = reads;
    header.UpgradeLocks = upgrades;
    header.WriteLocks = writes;
    header.LockWaiters = waiters;
    header.WriteWaiters = writeWaiters;
    header.SessionCount = sessions;
    changed = true;
  }
  if (changed) WriteHeader();
  if (FOnHijack)
    for (int64_t id : dead) FOnHijack(id);
  return changed || !dead.empty();
}

// ---- Login and logout -----------------------------------------------------------------------

void TTdbLockFile::LogIn(const std::string& baseFileName, int tableLevel, bool isRelTable) {
  CheckNotForked();
  if (LoggedIn()) return;
  if (FSessionId == 0) throw ETdbEngine(kErrConnectionId);
  if (FSessionName.empty()) FSessionName = "Conn" + std::to_string(platform::Random(999) + 1);
  FNames = LockFileNamesOf(baseFileName, tableLevel, isRelTable);
  try {
    for (int attempt = 0;; ++attempt) {
      if (attempt >= kOpenAttempts) throw ETdbEngine(kErrLogin);
      TdwFileIdentity named;
      if (!OpenOrCreate(named)) {
        Pause();
        continue;
      }
      while (!FNetFile->LockRange(0, 4, true)) Pause();
      ++FEntered;
      // The name still stands for the file opened: it was not deleted (and maybe replaced)
      // before this session held it. Held open, it cannot be deleted from now on.
      TdwFileIdentity now;
      const bool current = FFileSystem->GetFileIdentity(FNames.LockFile, now) && now == named;
      if (current && FNetFile->Size() != 0) break;
      // A retired file (or the remains of a creator that died): let it go, start again.
      Leave();
      CloseFiles();
      if (current && FFileSystem->GetFileIdentity(FNames.LockFile, now) && now == named)
        FFileSystem->DeleteFile(FNames.LockFile);
      Pause();
    }
    ReadHeader();
    Validate();
    OpenMoveFile();
    int64_t slot = 0;
    const std::vector<TTdbSessionLockData> entries = ReadEntries();
    while (slot < static_cast<int64_t>(entries.size()) && entries[static_cast<size_t>(slot)].InUse())
      ++slot;
    if (slot == static_cast<int64_t>(entries.size())) {
      if (FTableLockData.ItemCount >= kMaxSlots) throw ETdbEngine(kErrLogin);
      slot = FTableLockData.ItemCount;
    }
    if (!FNetFile->LockRange(LockVitalSignOffset(slot), 1, true)) throw ETdbEngine(kErrLogin);
    FSessionLockData = TTdbSessionLockData{};
    FSessionLockData.Id = FSessionId;
    FSessionLockData.Name = FSessionName.substr(0, kLockNameLength);
    FSessionLockData.VitalSign = 255;
    try {
      WriteEntry(slot, FSessionLockData, true);
      FTableLockData.ItemCount = static_cast<int16_t>(std::max<int64_t>(FTableLockData.ItemCount, slot + 1));
      ++FTableLockData.SessionCount;
      WriteHeader();
    } catch (...) {
      FNetFile->UnlockRange(LockVitalSignOffset(slot), 1, true);
      throw;
    }
    FSessionDataPos = slot;
    FTableLock = tltNone;
    FChangeCount = 0;
    Leave();
  } catch (const ETdbEngine&) {
    while (FEntered > 0) Leave();
    FSessionDataPos = -1;
    CloseFiles();
    throw;
  } catch (const std::exception&) {
    while (FEntered > 0) Leave();
    FSessionDataPos = -1;
    CloseFiles();
    throw ETdbEngine(kErrLogin);
  }
}

void TTdbLockFile::LogOut() {
  if (!LoggedIn()) return;
  CheckNotForked();
  bool retired = false;
  TdwFileIdentity retiredFile;
  {
    TInside inside(*this);
    FNetFile->UnlockRange(LockVitalSignOffset(FSessionDataPos), 1, true);
    const int64_t slot = FSessionDataPos;
    FSessionDataPos = -1;
    FSessionLockData = TTdbSessionLockData{};
    WriteEntry(slot, FSessionLockData);
    FTableLock = tltNone;
    Validate();  // recounts the locks and sessions without this one
    if (FTableLockData.SessionCount == 0) {
      // Still inside: nobody can join between the decision and the emptying.
      if (!FFileSystem->GetFileIdentity(FNames.LockFile, retiredFile)) FailLocking();
      FMovFile.reset();
      FFileSystem->DeleteFile(FNames.MoveFile);
      FFileSystem->SetFileSize(FNetFile->Handle(), 0);
      FWritten = true;
      retired = true;
    }
  }
  CloseFiles();
  if (retired) DeleteRetired(retiredFile);
}

// A session that left just before this one may hold the file for a moment after it let the
// mutex go (its handle closes after that), and the deletion fails while it does: it is tried
// again as long as the name still stands for the retired file. A login that opened the file
// meanwhile finds it empty and deletes it itself.
void TTdbLockFile::DeleteRetired(const TdwFileIdentity& retired) {
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    TdwFileIdentity named;
    if (!FFileSystem->GetFileIdentity(FNames.LockFile, named) || !(named == retired)) return;
    if (FFileSystem->DeleteFile(FNames.LockFile) ||
        FFileSystem->GetLastError() != kErrorSharingViolation)
      return;
    Pause();
  }
}

// ---- Table locks ----------------------------------------------------------------------------

void TTdbLockFile::GiveBack(TTdbTableLockType lock) {
  TTdbTableLockData& header = FTableLockData;
  switch (lock) {
    case tltRead:
      header.ReadLocks = static_cast<int16_t>(std::max(0, header.ReadLocks - 1));
      break;
    case tltUpgrade:
    case tltWrite:
      (lock == tltUpgrade ? header.UpgradeLocks : header.WriteLocks) = 0;
      // Wraps instead of overflowing: the count is only ever compared for a difference, and a
      // damaged header may hold any value.
      header.ChangeCount = static_cast<int64_t>(static_cast<uint64_t>(header.ChangeCount) + 1);
      FChangeCount = header.ChangeCount;
      break;
    case tltNone:
      break;
  }
}

bool TTdbLockFile::TryGrant(TTdbTableLockType fromLock, TTdbTableLockType toLock) {
  TTdbTableLockData& header = FTableLockData;
  switch (toLock) {
    case tltRead:
      // Writers waiting block new readers, so a stream of readers cannot starve a writer.
      if (header.WriteLocks != 0 || header.WriteWaiters != 0) return false;
      GiveBack(fromLock);
      ++header.ReadLocks;
      return true;
    case tltUpgrade:
      if (header.UpgradeLocks != 0 || header.WriteLocks != 0) return false;
      GiveBack(fromLock);
      header.UpgradeLocks = 1;
      return true;
    case tltWrite: {
      const int held = header.ReadLocks + header.UpgradeLocks + header.WriteLocks;
      if (held != (fromLock == tltNone ? 0 : 1)) return false;
      GiveBack(fromLock);
      header.WriteLocks = 1;
      return true;
    }
    case tltNone:
      GiveBack(fromLock);
      return true;
  }
  return false;
}

void TTdbLockFile::SetWish(TTdbTableLockType desired) {
  TTdbTableLockData& header = FTableLockData;
  const int delta = desired == tltNone ? -1 : 1;
  const TTdbTableLockType wish = desired == tltNone
                                     ? static_cast<TTdbTableLockType>(FSessionLockData.DesiredLock)
                                     : desired;
  header.LockWaiters = static_cast<int16_t>(std::max(0, header.LockWaiters + delta));
  if (wish == tltWrite)
    header.WriteWaiters = static_cast<int16_t>(std::max(0, header.WriteWaiters + delta));
  FSessionLockData.DesiredLock = desired;
}

bool TTdbLockFile::LockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock, bool immediate) {
  TInside inside(*this);
  bool granted = TryGrant(fromLock, toLock);
  if (!granted && !immediate) {
    SetWish(toLock);
    WriteEntry(FSessionDataPos, FSessionLockData);
    WriteHeader();
    try {
      uint64_t validated = platform::TickCount();
      for (int retry = 0; retry < kTableLockRetries && !granted; ++retry) {
        Leave();
        Pause();
        Enter();
        granted = TryGrant(fromLock, toLock);
        if (!granted && platform::TickCount() - validated >= kValidateWhileWaitingMs) {
          validated = platform::TickCount();
          if (Validate()) granted = TryGrant(fromLock, toLock);
        }
      }
      if (!granted && Validate()) granted = TryGrant(fromLock, toLock);
    } catch (...) {
      // A wish left behind would hold off new readers for as long as this session lives.
      SetWish(tltNone);
      WriteEntry(FSessionDataPos, FSessionLockData);
      WriteHeader();
      throw;
    }
    SetWish(tltNone);
  } else if (!granted) {
    return false;
  }
  if (granted) {
    FTableLock = toLock;
    FSessionLockData.TableLock = toLock;
  }
  WriteEntry(FSessionDataPos, FSessionLockData);
  WriteHeader();
  return granted;
}

void TTdbLockFile::UnlockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock) {
  TInside inside(*this);
  GiveBack(fromLock);
  if (toLock == tltRead) ++FTableLockData.ReadLocks;
  if (toLock == tltUpgrade) FTableLockData.UpgradeLocks = 1;
  FTableLock = toLock;
  FSessionLockData.TableLock = toLock;
  WriteEntry(FSessionDataPos, FSessionLockData);
  WriteHeader();
}

bool TTdbLockFile::UnlockTableIfRequired(TTdbTableLockType fromLock, TTdbTableLockType toLock) {
  TInside inside(*this);
  if (FTableLockData.LockWaiters <= 0) return false;
  UnlockTable(fromLock, toLock);
  return true;
}

bool TTdbLockFile::LockExclusive() {
  if (FExclusive) return true;
  Enter();
  try {
    Validate();
  } catch (...) {
    Leave();
    throw;
  }
  if (FTableLockData.SessionCount == 1) {
    FExclusive = true;
    return true;
  }
  Leave();
  return false;
}

void TTdbLockFile::UnlockExclusive() {
  if (!FExclusive) return;
  FExclusive = false;
  Leave();
}

// ---- Record edit locks ----------------------------------------------------------------------

bool TTdbLockFile::EditLockAllowed(int32_t recordNo) {
  if (FTableLockData.WriteLocks != 0 && FTableLock != tltWrite) return false;
  const std::vector<TTdbSessionLockData> entries = ReadEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (static_cast<int64_t>(i) != FSessionDataPos && entries[i].InUse() &&
        entries[i].EditRecNo == recordNo)
      return false;
  return true;
}

bool TTdbLockFile::LockRecord(int32_t recordNo) {
  TInside inside(*this);
  if (FSessionLockData.EditRecNo == recordNo) return true;
  if (FSessionLockData.EditRecNo != 0) return false;  // one edit lock per session and table
  bool allowed = EditLockAllowed(recordNo);
  if (!allowed) {
    Leave();
    Pause();
    Enter();
    allowed = EditLockAllowed(recordNo);
  }
  if (!allowed && Validate()) allowed = EditLockAllowed(recordNo);
  if (!allowed) return false;
  FSessionLockData.EditRecNo = recordNo;
  WriteEntry(FSessionDataPos, FSessionLockData);
  return true;
}

void TTdbLockFile::UnlockRecord(int32_t /*recordNo*/) {
  TInside inside(*this);
  if (FSessionLockData.EditRecNo == 0) return;
  FSessionLockData.EditRecNo = 0;
  WriteEntry(FSessionDataPos, FSessionLockData);
}

void TTdbLockFile::SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo) {
  TInside inside(*this);
  std::vector<TTdbSessionLockData> entries = ReadEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].InUse() || entries[i].EditRecNo != fromRecNo) continue;
    const int64_t slot = static_cast<int64_t>(i);
    TTdbSessionLockData& entry = slot == FSessionDataPos ? FSessionLockData : entries[i];
    entry.EditRecNo = toRecNo;
    WriteEntry(slot, entry);
  }
}

int32_t TTdbLockFile::GetLockedRecord() {
  TInside inside(*this);
  return FSessionLockData.EditRecNo;
}

// ---- Changes --------------------------------------------------------------------------------

bool TTdbLockFile::CheckUpdate() {
  TInside inside(*this);
  return FTableLockData.ChangeCount != FChangeCount;
}

bool TTdbLockFile::ChangedSince(int indexCountOfTable) const {
  return FTableLockData.ChangeCount != FChangeCount || indexCountOfTable < FTableLockData.IndexCount;
}

void TTdbLockFile::AddRecordMove(int32_t fromRecNo, int32_t toRecNo) {
  TInside inside(*this);
  const int64_t size = FMovFile->Size();
  if (size < 0) FailLocking();
  // A torn record of a writer that died is overwritten: records stay aligned.
  const int64_t pos = size - size % kMoveRecordSize;
  std::array<uint8_t, kMoveRecordSize> bytes{};
  TdwMemory::WriteInt32(bytes.data(), 0, toRecNo);
  TdwMemory::WriteInt32(bytes.data(), 4, fromRecNo);
  if (FMovFile->WriteNBytes(pos, kMoveRecordSize, bytes.data(), false) != 0) FailWriting(FNames.MoveFile);
  if (FSecure && !FFileSystem->FlushFile(FMovFile->Handle())) FailWriting(FNames.MoveFile);
  if (FMovePos == pos)
    FMovePos += kMoveRecordSize;
  else
    FOwnMoves.push_back(pos);
}

bool TTdbLockFile::ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo) {
  CheckNotForked();
  if (!FMovFile) FailLocking();
  for (;;) {
    const int64_t size = FMovFile->Size();
    if (size < 0) FailLocking();
    if (FMovePos > size)
      throw ETdbEngine(kErrMoveDamage,
                       {"record move file \"" + FFileSystem->ExpandFileName(FNames.MoveFile) +
                        "\" is shorter than what was read of it"});
    if (FMovePos + kMoveRecordSize > size) return false;
    std::array<uint8_t, kMoveRecordSize> bytes{};
    if (FMovFile->ReadNBytes(FMovePos, kMoveRecordSize, bytes.data(), false) != 0)
      FailLocking();
    const int64_t pos = FMovePos;
    FMovePos += kMoveRecordSize;
    const auto own = std::find(FOwnMoves.begin(), FOwnMoves.end(), pos);
    if (own != FOwnMoves.end()) {
      FOwnMoves.erase(own);
      continue;
    }
    toRecNo = TdwMemory::ReadInt32(bytes.data(), 0);
    fromRecNo = TdwMemory::ReadInt32(bytes.data(), 4);
    if (toRecNo < 1 || fromRecNo < 1)
      throw ETdbEngine(kErrMoveDamage,
                       {"record move " + std::to_string(fromRecNo) + " to " + std::to_string(toRecNo) +
                        " at " + std::to_string(pos) + " of \"" +
                        FFileSystem->ExpandFileName(FNames.MoveFile) + "\""});
    return true;
  }
}

// ---- Reports --------------------------------------------------------------------------------

void TTdbLockFile::GetLockInfo(TTdbTableUsage& usage) {
  TInside inside(*this);
  const TTdbTableLockData& header = FTableLockData;
  usage = TTdbTableUsage{};
  usage.ItemCount = header.ItemCount;
  usage.UserCount = header.SessionCount;
  usage.ReadCount = header.ReadLocks;
  usage.UpgradeCount = header.UpgradeLocks;
  usage.WriteCount = header.WriteLocks;
  usage.WaitCount = header.LockWaiters;
  usage.WaitWriteCount = header.WriteWaiters;
  usage.UpdateCount = static_cast<int32_t>(static_cast<uint32_t>(header.ChangeCount));
  for (const TTdbSessionLockData& entry : ReadEntries()) {
    if (usage.UserInfo.size() == TTdbTableUsage::kMaxUserInfo) break;
    TTdbUserInfo info;
    info.Name = entry.Name;
    info.SessionId = static_cast<int32_t>(static_cast<uint32_t>(entry.Id));
    info.InUse = entry.InUse();
    info.TableLock = entry.TableLock == tltWrite ? -1 : entry.TableLock;
    info.EditRecNo = entry.EditRecNo;
    usage.UserInfo.push_back(std::move(info));
  }
}

int16_t TTdbLockFile::ReadLockWaiters() {
  TInside inside(*this);
  return FTableLockData.LockWaiters;
}

void TTdbLockFile::WriteIndexCount(int16_t indexCount) {
  TInside inside(*this);
  FTableLockData.IndexCount = indexCount;
  WriteHeader();
}

}  // namespace tdb

// The base table: files, opening and closing, reading, new records, record ids, edit locks
// and flushing. Indexes are in TdbBaseTableIndexes.cpp, record changes in
// TdbBaseTableRecords.cpp, the check and repair in TdbTableCheck.cpp.
#include "TdbBaseTable.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

#include "TdbColumnDataTypes.h"
#include "TdbHeapDataFile.h"
#include "TdbTableFiles.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"
#include "PlatformRandom.h"

namespace tdb {

namespace {

constexpr int kRecordNotFound = 19;
constexpr int kWriteError = 3;
constexpr int kFileNotFound = 37;
constexpr int kNoRecordIdColumn = 64;
constexpr int kInvalidAccess = 87;
constexpr int kRecordInEdit = 105;
// Flushes after which the directory entries are updated even without secure flushing.
constexpr int32_t kFlushesPerDirectoryUpdate = 1000;
// The packed date of 1 January of year 1: the value of a non-nullable date of a new record.
constexpr int32_t kFirstDate = 545;

bool IsMemoType(uint16_t type) { return type == ctMemo; }
bool IsBlobType(uint16_t type) { return type == ctBlob || type == ctWideMemo; }

// Syncs of files that need no order among them, run at the same time: each waits for the
// disk, and the file system's journal commits syncs that arrive together in one go. The first
// failure (its file named) passes on once every sync has ended.
class TFileSyncs {
 public:
  void Add(const std::string& fileName, std::function<void()> sync) { FSyncs.push_back({fileName, std::move(sync)}); }

  void Run(std::string& failedFile) {
    std::vector<std::pair<size_t, std::future<void>>> started;
    for (size_t i = 1; i < FSyncs.size(); ++i) {
      try {
        started.emplace_back(i, std::async(std::launch::async, FSyncs[i].second));
      } catch (const std::system_error&) {
        // No thread to be had: this sync waits in turn below.
      }
    }
    std::exception_ptr failure;
    const auto settle = [&](size_t i, const std::function<void()>& wait) {
      try {
        wait();
      } catch (...) {
        if (!failure) {
          failure = std::current_exception();
          failedFile = FSyncs[i].first;
        }
      }
    };
    for (size_t i = 0, next = 0; i < FSyncs.size(); ++i) {
      if (next < started.size() && started[next].first == i) {
        settle(i, [&future = started[next++].second] { future.get(); });
      } else {
        settle(i, FSyncs[i].second);
      }
    }
    FSyncs.clear();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> FSyncs;
};

}  // namespace

TTdbBaseTable::TTdbBaseTable(TTdbPageManager& pageManager, TdwFileSystem& fileSystem, int32_t clientHdl,
                             const TTdbRelationServices* services)
    : TTdbRelation(services), FPageManager(pageManager), FFileSystem(fileSystem), FClientHdl(clientHdl) {}

TTdbBaseTable::~TTdbBaseTable() { CloseFiles(); }

void TTdbBaseTable::SetEncryption(TdwEncryptionMethod method, const std::u16string& key) {
  FCryptor.SetEncryptionMethod(method);
  FCryptor.SetKey(key);
}

std::u16string TTdbBaseTable::GetName() const { return Utf8ToUtf16(StandardName()); }

std::string TTdbBaseTable::StandardName() const { return TdbStandardTableName(FFileName); }

std::string TTdbBaseTable::Directory() const {
  const size_t slash = FFileName.rfind('/');
  return slash == std::string::npos ? std::string() : FFileName.substr(0, slash + 1);
}

std::unique_ptr<TTdbClientStorage> TTdbBaseTable::NewStorage(const std::string& fileName, bool encrypted) const {
  auto storage = std::make_unique<TTdbClientStorage>(FPageManager, FFileSystem, FClientHdl,
                                                     encrypted ? &FDataFile->Cryptor() : nullptr);
  storage->SetName(fileName);
  return storage;
}

void TTdbBaseTable::AfterSchemaRead() {
  UpdateKeyColumns();
  FRecBuffer.assign(static_cast<size_t>(GetRecordSize()), 0);
  FRecordIdFieldNo = 0;
  FHasMemo = false;
  FHasBlob = false;
  for (int i = 0; i < FColumnDefs.Count(); ++i) {
    const uint16_t type = FColumnDefs[i].ColumnType();
    if (type == ctRecordId && FRecordIdFieldNo == 0) FRecordIdFieldNo = static_cast<int16_t>(i + 1);
    FHasMemo = FHasMemo || IsMemoType(type);
    FHasBlob = FHasBlob || IsBlobType(type);
  }
  FCalculations.clear();
  FCalculations.resize(static_cast<size_t>(FColumnDefs.Count()));
  FCompiledChecks.clear();
  for (const TTdbCheckDef& check : FChecks) FCompiledChecks.push_back({check.Condition, nullptr});
}

int16_t TTdbBaseTable::NewFile(const std::string& fileName, const std::vector<TTdbCheckDef>& checkDefs,
                               const std::vector<TTdbCandidateKeyDef>& keyDefs,
                               const std::vector<TTdbForeignKeyDef>& foreignKeyDefs) {
  return Guarded([&]() -> int16_t {
    CloseFiles();
    FFileName = fileName;
    for (const TTdbCheckDef& check : checkDefs) FChecks.push_back(check);
    FKeyDefs = keyDefs;
    FForeignKeyDefs = foreignKeyDefs;
    TTdbTableSchema schema;
    schema.CollationName = FCollationName;
    schema.Capacity = FCapacity;
    schema.Columns = FColumnDefs;
    schema.KeyDefs = FKeyDefs;
    schema.CheckDefs = FChecks;
    schema.ForeignKeyDefs = FForeignKeyDefs;
    FDataFile = std::make_unique<TTdbHeapDataFile>(NewStorage(fileName, false));
    try {
      FDataFile->NewFile(FLevel, FCryptor, schema);
    } catch (...) {
      FDataFile.reset();  // a file that was not made is not removed: it may be another's
      throw;
    }
    try {
      FColumnDefs = std::move(schema.Columns);
      FRights = tdbright::kNewTable;
      FLocks = std::make_unique<TTdbTableLocks>(FLockSite, nullptr);
      FLocks->SetUseEditLocks(FUseEditLocks);
      AfterSchemaRead();
      CreateValueFiles();
      for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(Memo.get()), static_cast<TTdbBlockedBinaryFile*>(Blob.get())})
        if (file && file->NewFile() < 0) throw ETdbEngine(kWriteError, {file->FileName()});
      SetupSystemIndexes();
      for (const TNewIndex& index : FNewIndexes) {
        NewIndex(CheckUserIndexName(index.Name, FLevel), index.Specification, index.Unique, false);
        WriteIndexNames();
      }
      FNewIndexes.clear();
      if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {fileName});
    } catch (...) {
      for (int i = 0; i <= FLastIndexNo; ++i)
        if (Slot(i).File) RemoveSlot(i, true);
      FLocks.reset();
      for (const auto* storage : {FMemoStorage.get(), FBlobStorage.get()})
        if (storage && storage->IsOpen()) FFileSystem.DeleteFile(storage->Name());
      CloseValueFiles();
      FDataFile->Close();
      FDataFile.reset();
      FFileSystem.DeleteFile(fileName);
      throw;
    }
    return 0;
  });
}

int16_t TTdbBaseTable::AddIndex(const std::u16string& name, const std::u16string& specification, bool unique) {
  FNewIndexes.push_back({name, specification, unique});
  return 0;
}

std::unique_ptr<TTdbLockFile> TTdbBaseTable::LogIn(const std::string& fileName, uint16_t rights) {
  if ((rights & (tdbright::kExclusive | tdbright::kSharedReadOnly)) != 0) return nullptr;
  const int32_t station = FServices ? FServices->StationNumber : 0;
  std::string name = FServices ? FServices->StationName : std::string();
  if (name.empty()) name = "Conn" + std::to_string(platform::Random(999) + 1);
  auto lockFile = std::make_unique<TTdbLockFile>(FFileSystem, station, name);
  lockFile->SetSecure((rights & tdbright::kSecureFlush) != 0);
  // Raised inside the lock file, under its mutex, while a lock is being taken: the operation
  // taking it rolls the dead session's transaction back as soon as it holds the lock
  // (RecoverIfHijacked).
  lockFile->SetOnHijack([this](int64_t) { FHijacked = true; });
  // The table is announced with the level its extension stands for.
  const size_t dot = fileName.rfind('.');
  const bool hasExtension = dot != std::string::npos && fileName.find('/', dot) == std::string::npos;
  const std::string extension = hasExtension ? fileName.substr(dot) : std::string();
  const std::string baseName = hasExtension ? fileName.substr(0, dot) : fileName;
  const auto is = [&](const char* wanted) { return SameTextAscii(Utf8ToUtf16(extension), Utf8ToUtf16(wanted)); };
  const int level = is(".tdbt") ? 6 : is(".dat") || is(".rel") ? 2 : 0;
  lockFile->LogIn(baseName, level, is(".rel"));
  return lockFile;
}

int16_t TTdbBaseTable::Open(const std::string& fileName, uint16_t rights, const std::u16string& key, bool force) {
  return Guarded([&]() -> int16_t {
    CloseFiles();
    if (!FFileSystem.FileExists(fileName)) throw ETdbEngine(kFileNotFound, {fileName});
    FFileName = fileName;
    FRights = rights;
    FLocks = std::make_unique<TTdbTableLocks>(FLockSite, LogIn(fileName, rights));
    FLocks->SetUseEditLocks(FUseEditLocks);
    ApplyIsolationLevel();
    try {
      const bool readOnly = (rights & tdbright::kSharedReadOnly) != 0;
      TTdbTableSchema schema;
      BeginRead();
      struct TEnd {
        TTdbBaseTable& Table;
        ~TEnd() { Table.EndRead(); }
      } end{*this};
      FDataFile = std::make_unique<TTdbHeapDataFile>(NewStorage(fileName, false));
      FDataFile->Open(readOnly, (rights & tdbright::kExclusive) != 0, key, schema);
      FLevel = FDataFile->Level();
      FCollationName = schema.CollationName;
      FCapacity = schema.Capacity;
      FColumnDefs = std::move(schema.Columns);
      FKeyDefs = std::move(schema.KeyDefs);
      FChecks = std::move(schema.CheckDefs);
      FForeignKeyDefs = std::move(schema.ForeignKeyDefs);
      AfterSchemaRead();
      OpenValueFiles(readOnly, (rights & tdbright::kExclusive) != 0, force);
    } catch (...) {
      CloseFiles();
      throw;
    }
    return 0;
  });
}

int16_t TTdbBaseTable::Close() {
  DropTemporaryIndexes();
  bool written = true;
  if (FLocks) {
    const std::lock_guard guard(FLocks->LockingMutex());
    written = WriteFiles();
  }
  CloseFiles();
  // Raised once the files are closed, so it is the caller's last error whatever else the
  // closing reported meanwhile.
  return Guarded([&]() -> int16_t {
    if (!written) RaiseWriteError();
    return 0;
  });
}

void TTdbBaseTable::CloseFiles() {
  // A transaction still running keeps its log file, so the next session to open the table rolls
  // it back; the file is let go before the locks, which let that session in.
  FRedoLog.reset();
  // The locks flush what the write lock covered and log out before the files go.
  if (FLocks) {
    try {
      FLocks->Close();
    } catch (const ETdbEngine& error) {
      ReportError(error);
    }
    FLocks.reset();
  }
  for (TIndexSlot& slot : FIndexFiles) {
    if (slot.File) slot.File->Close(false);
    slot.File.reset();
    slot.Storage.reset();
  }
  FIndexFiles.clear();
  FLastIndexNo = -1;
  FInrIndexNo = FIdIndexNo = FPrimIndexNo = kNoIndexNo;
  CloseValueFiles();
  if (FDataFile) FDataFile->Close();
  FDataFile.reset();
}

// --- Locks ----------------------------------------------------------------------------------

// Reading holds the table's locking mutex too, so the unlock thread never flushes or gives
// back the table in the middle of a read.
void TTdbBaseTable::BeginRead() {
  if (!FLocks) return;
  FLocks->LockingMutex().lock();
  try {
    RecoverIfHijacked();
    FLocks->BeginRead(true);
    // Taking the read lock found a dead session: its transaction is rolled back (under the
    // write lock, so the read lock goes first) before anything of it is read.
    while (FHijacked && FDataFile && FLocks->CountReadLocks() == 1 && FLocks->CountWriteLocks() == 0) {
      FLocks->EndRead();
      RecoverIfHijacked();
      FLocks->BeginRead(true);
    }
  } catch (...) {
    FLocks->LockingMutex().unlock();
    throw;
  }
}

void TTdbBaseTable::EndRead() {
  if (!FLocks) return;
  FLocks->EndRead();
  FLocks->LockingMutex().unlock();
}

void TTdbBaseTable::UpdateTable() {
  if (!FDataFile || FUpdating) return;
  FUpdating = true;
  struct TEnd {
    bool& Updating;
    ~TEnd() { Updating = false; }
  } end{FUpdating};
  FDataFile->Invalidate();
  FDataFile->ReadIndexNames();
  AttachListedIndexes();
  for (TIndexSlot& slot : FIndexFiles)
    if (slot.File && slot.File->IsOpen) slot.File->Update();
  if (Memo) Memo->Update();
  if (Blob) Blob->Update();
  if (TTdbLockFile* lockFile = FLocks ? FLocks->LockFile() : nullptr) {
    int32_t from = 0;
    int32_t to = 0;
    while (lockFile->ReadRecordMove(from, to)) NotifyRecordMoved(to, from);
  }
  NotifyRelationChanged();
}

// --- Navigation and reading -----------------------------------------------------------------

int32_t TTdbBaseTable::GetRecordCount() { return FDataFile ? FDataFile->GetRecordCount() : 0; }
int32_t TTdbBaseTable::GetFirstRecordNo() { return FDataFile ? FDataFile->GetFirstRecordNo() : kNoRecord; }
int32_t TTdbBaseTable::GetNextRecordNo(int32_t recNo) {
  return FDataFile ? FDataFile->GetNextRecordNo(recNo) : kNoRecord;
}
int32_t TTdbBaseTable::GetPrevRecordNo(int32_t recNo) {
  return FDataFile ? FDataFile->GetPrevRecordNo(recNo) : kNoRecord;
}
int32_t TTdbBaseTable::GetLastRecordNo() { return FDataFile ? FDataFile->GetLastRecordNo() : kNoRecord; }

void TTdbBaseTable::RequireRecordNo(int32_t recNo) {
  if (!FDataFile || recNo < 1 || recNo > FDataFile->GetRecordCount()) throw ETdbEngine(kRecordNotFound);
}

int16_t TTdbBaseTable::ReadRecord(int32_t recNo, uint8_t* buffer) {
  return Guarded([&]() -> int16_t {
    BeginRead();
    struct TEnd {
      TTdbBaseTable& Table;
      ~TEnd() { Table.EndRead(); }
    } end{*this};
    RequireRecordNo(recNo);
    FDataFile->ReadRecord(recNo, buffer);
    return 0;
  });
}

int16_t TTdbBaseTable::InitRecord(uint8_t* recBuffer, bool preset) {
  return Guarded([&]() -> int16_t {
    std::memset(recBuffer, 0, static_cast<size_t>(GetRecordSize()));
    for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo) {
      const TTdbColumnDef& column = FColumnDefs[fieldNo - 1];
      if (column.Nullable()) continue;
      if (column.ColumnType() == ctDate) WriteInt32Field(recBuffer, FieldPlace(fieldNo), kFirstDate, false);
      if (column.ColumnType() == ctDateTime) WriteTimeStampField(recBuffer, FieldPlace(fieldNo), {kFirstDate, 0}, false);
    }
    if (preset && FRecordIdFieldNo != 0) return SetAutoNum(recBuffer);
    return 0;
  });
}

// --- Record ids -----------------------------------------------------------------------------

int16_t TTdbBaseTable::SetAutoNum(uint8_t* recBuffer) {
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    if (FRecordIdFieldNo == 0) throw ETdbEngine(kNoRecordIdColumn, {StandardName()});
    RequireRight(tdbright::kAppend);
    SetRecordId(recBuffer, FDataFile->ObtainNewRecordId());
    MarkDataWritten();
    return 0;
  });
}

int16_t TTdbBaseTable::AdjustRecordId(const uint8_t* recBuffer) {
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    int32_t recordId = 0;
    if (GetRecordId(recBuffer, recordId) == 0) MoveNextRecordIdPast(recordId);
    return 0;
  });
}

void TTdbBaseTable::MoveNextRecordIdPast(int32_t recordId) {
  if (recordId < 1 || static_cast<uint32_t>(recordId) < static_cast<uint32_t>(FDataFile->ReadNextRecordId())) return;
  FDataFile->WriteNextRecordId(static_cast<int32_t>(static_cast<uint32_t>(recordId) + 1));
  MarkDataWritten();
}

bool TTdbBaseTable::NextRecordIdFits(int32_t next, int32_t largest) {
  const auto unsignedNext = static_cast<uint32_t>(next);
  return unsignedNext >= 1 && unsignedNext <= kRecordIdsSpent && unsignedNext > static_cast<uint32_t>(std::max(largest, 0));
}

int32_t TTdbBaseTable::LargestRecordId() {
  int32_t largest = 0;
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  for (int32_t recNo = 1; recNo <= GetRecordCount(); ++recNo) {
    FDataFile->ReadRecord(recNo, record.data());
    int32_t recordId = 0;
    GetRecordId(record.data(), recordId);
    largest = std::max(largest, recordId);
  }
  return largest;
}

int16_t TTdbBaseTable::CancelAutoNum(int32_t recordId) {
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    FDataFile->RevokeRecordId(recordId);
    MarkDataWritten();
    return 0;
  });
}

int32_t TTdbBaseTable::ReadNextRecordId() {
  return Guarded([&]() -> int32_t {
    const TTdbTableLockScope read = ReadLockScope(OpenLocks());
    return FDataFile->ReadNextRecordId();
  });
}

int16_t TTdbBaseTable::SetNextRecordId(int32_t value) {
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    FDataFile->WriteNextRecordId(value);
    MarkDataWritten();
    return 0;
  });
}

int16_t TTdbBaseTable::RecalcAutoInc() {
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    if (FRecordIdFieldNo == 0) throw ETdbEngine(kNoRecordIdColumn, {StandardName()});
    const int32_t largest = LargestRecordId();
    if (!NextRecordIdFits(FDataFile->ReadNextRecordId(), largest)) {
      FDataFile->WriteNextRecordId(static_cast<int32_t>(static_cast<uint32_t>(largest) + 1));
      MarkDataWritten();
    }
    return 0;
  });
}

// --- Edit locks -----------------------------------------------------------------------------

void TTdbBaseTable::ActivateEditLocks(bool active) {
  FUseEditLocks = active;
  if (FLocks) FLocks->SetUseEditLocks(active);
}

int16_t TTdbBaseTable::CheckEdit(int32_t recordNo, const IRelationListener* excludedAccessor) {
  return Guarded([&]() -> int16_t {
    if (FUseEditLocks && IsEditedByListener(recordNo, excludedAccessor)) throw ETdbEngine(kRecordInEdit);
    if (FLocks) FLocks->CheckEdit(recordNo);
    return 0;
  });
}

void TTdbBaseTable::EndEdit(int32_t recordNo) {
  if (FLocks) FLocks->EndEdit(recordNo);
}

// --- Flushing -------------------------------------------------------------------------------

TTdbTableLocks& TTdbBaseTable::OpenLocks() const {
  if (!FLocks || !FDataFile) throw ETdbEngine(kInvalidAccess);
  return *FLocks;
}

bool TTdbBaseTable::HoldsFiles() const {
  if (!FLocks || !FLocks->LockFile()) return true;
  return FExclusiveUses > 0 || FLocks->UnlockAction() == tltWrite;
}

int16_t TTdbBaseTable::Flush() {
  return Guarded([&]() -> int16_t {
    if (!WriteFiles()) RaiseWriteError();
    return 0;
  });
}

int16_t TTdbBaseTable::FlushChanges() {
  if (!FLocks) return Flush();
  const std::lock_guard guard(FLocks->LockingMutex());
  return Flush();
}

void TTdbBaseTable::RaiseWriteError() const { throw ETdbEngine(kWriteError, {FUnwrittenFile}); }

void TTdbBaseTable::RaisePendingWriteError() {
  if (FWriteError != 0 && !WriteFiles()) RaiseWriteError();
}

bool TTdbBaseTable::WriteFiles() {
  if (!FDataFile || !HoldsFiles()) return true;
  const bool secure = (FRights & tdbright::kSecureFlush) != 0;
  const bool directory = secure || ++FFlushCounter >= kFlushesPerDirectoryUpdate;
  std::string failedFile = FDataFile->Storage().Name();
  try {
    // Index files are written first, but need no sync before the data file: a crash between
    // them leaves a torn index either way, which the check finds and the repair mends from the
    // records. Memo and blob values are different: a record whose new value did not reach the
    // disk would lose it, so a change that wrote values has them synced before the data file is
    // written; any other secure change waits for one round of syncs, all files at once.
    const bool valuesFirst = secure && FValuesWritten;
    TFileSyncs syncs;
    for (TIndexSlot& slot : FIndexFiles) {
      if (!slot.File || !slot.File->IsOpen) continue;
      failedFile = slot.Storage->Name();
      if (slot.File->Flush() < 0) throw ETdbEngine(kWriteError, {failedFile});
      if (directory && (slot.Written || !secure)) syncs.Add(failedFile, [file = slot.File.get()] { file->UpdateDir(); });
    }
    for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(Memo.get()), static_cast<TTdbBlockedBinaryFile*>(Blob.get())}) {
      if (!file) continue;
      failedFile = file->FileName();
      if (file->Flush() < 0) throw ETdbEngine(kWriteError, {failedFile});
      if (directory && (FValuesWritten || !secure)) syncs.Add(failedFile, [file] { file->UpdateDir(); });
    }
    if (valuesFirst) syncs.Run(failedFile);
    failedFile = FDataFile->Storage().Name();
    if (!FDataFile->Storage().ReadOnly()) {
      FDataFile->Flush();
      if (directory && (FDataWritten || !secure)) syncs.Add(failedFile, [this] { FDataFile->UpdateDir(); });
    }
    syncs.Run(failedFile);
  } catch (const std::exception&) {
    FWriteError = kWriteError;
    FUnwrittenFile = failedFile;
    return false;
  }
  for (TIndexSlot& slot : FIndexFiles) slot.Written = false;
  FDataWritten = false;
  FValuesWritten = false;
  if (directory) FFlushCounter = 0;
  FWriteError = 0;
  FUnwrittenFile.clear();
  if (FPendingMoveLog) {
    // The take-back of a secure delete is in the files now.
    try {
      EraseMoveLog(std::move(FPendingMoveLog));
    } catch (const ETdbEngine& error) {
      ReportError(error);
    }
  }
  if (FChainsToFree.empty()) return true;
  // The data file on disk names the dropped chains no more: now they may be reused.
  FreeWrittenOffChains();
  return WriteFiles();
}

void TTdbBaseTable::FinishChange(const std::function<void()>& takeBack) {
  if ((FRights & tdbright::kSecureFlush) == 0) {
    // A failure here is answered by the next write lock: this change is in the cache and
    // still reaches the files when a later flush succeeds.
    if (FPageManager.CacheSize() > FPageManager.CacheLimit() && WriteFiles()) FPageManager.Trim();
    return;
  }
  if (WriteFiles()) return;
  // Part of the change may have reached the files: take it back in the cache and write the
  // table as it was before the change.
  const ETdbEngine failure(kWriteError, {FUnwrittenFile});
  TakeBackChange(takeBack);
  throw failure;
}

void TTdbBaseTable::TakeBackChange(const std::function<void()>& takeBack) {
  takeBack();
  if ((FRights & tdbright::kSecureFlush) != 0) WriteFiles();
}

}  // namespace tdb

// The base table's indexes: attaching the index files the table file names, making the system
// indexes, creating, building, removing and rebuilding indexes. Every index definition is
// bound to the table's columns, compares with IndexLess, compiles expressions through the
// services' calculation factory, reports errors to the services, and at level 6 has its pages
// encrypted with the table's cipher.
#include <algorithm>

#include "TdbBaseTable.h"
#include "TdbIndexKind.h"
#include "TdbIndexSpecification.h"
#include "TdbTableFiles.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kWriteError = 3;
constexpr int kCannotInsert = 4;
constexpr int kNoPermission = 34;
constexpr int kIndexNotFound = 36;
constexpr int kInvalidName = 58;
constexpr int kTooManyIndexes = 67;
constexpr int kDuplicateIdentifier = 71;
constexpr int kFileExists = 72;
constexpr int kIndexCorrupt = 95;
constexpr int kTableInUse = 103;  // exclusive use refused: another session has the table open
constexpr int kIndexInUse = 116;
constexpr int kNoIndexRight = 149;

// Index slots of the levels: the slots of the table file's index-name table.
int MaxIndexes(int level) { return level <= 3 ? 15 : 50; }

// User and temporary indexes are the only kinds written into the table file's name list, rebuilt
// from their stored definition, or renamed. Every other kind is made from the schema.
bool IsListedKind(TTdbIndexKind kind) { return kind == TTdbIndexKind::tikUser || kind == TTdbIndexKind::tikTemporary; }

}  // namespace

// The exclusive table lock for the scope of an index change.
class TTdbBaseTable::TExclusiveUse {
 public:
  // The locking mutex is taken first and held for the whole scope. If BeginExclusive throws (for
  // example kTableInUse), the mutex is released before rethrowing, so a refused scope holds
  // nothing.
  explicit TExclusiveUse(TTdbBaseTable& table) : FTable(table) {
    TdwCriticalSection& mutex = FTable.OpenLocks().LockingMutex();
    mutex.lock();
    try {
      FTable.FLocks->BeginExclusive();
    } catch (...) {
      mutex.unlock();
      throw;
    }
    // Counted only after both locks are held, so the destructor's decrement always matches an
    // increment.
    ++FTable.FExclusiveUses;
  }
  // Releases in the reverse order of the constructor.
  ~TExclusiveUse() {
    --FTable.FExclusiveUses;
    FTable.FLocks->EndExclusive();
    FTable.FLocks->LockingMutex().unlock();
  }
  TExclusiveUse(const TExclusiveUse&) = delete;
  TExclusiveUse& operator=(const TExclusiveUse&) = delete;

 private:
  TTdbBaseTable& FTable;
};

// at() throws std::out_of_range for a number past the end of the vector. Callers that take any
// number check the range first.
TTdbBaseTable::TIndexSlot& TTdbBaseTable::Slot(int indexNo) { return FIndexFiles.at(static_cast<size_t>(indexNo)); }

// Used for error texts: a number outside the vector gets an "Index#n" label. A number inside it
// gets the slot's name, even when the slot is empty.
std::u16string TTdbBaseTable::IndexNameOf(int indexNo) const {
  if (indexNo >= 0 && static_cast<size_t>(indexNo) < FIndexFiles.size()) return FIndexFiles[static_cast<size_t>(indexNo)].Name;
  return u"Index#" + IntToText(indexNo);
}

// Empty slots never match, and names compare ignoring ASCII case. Returns -1 when nothing matches.
int TTdbBaseTable::FindIndexByName(const std::u16string& name) const {
  for (size_t i = 0; i < FIndexFiles.size(); ++i)
    if (FIndexFiles[i].File && SameTextAscii(FIndexFiles[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::string TTdbBaseTable::IndexFileNameOf(const std::u16string& indexName) const {
  // The full path is the table's directory followed by the level-specific index file name.
  return Directory() + TdbIndexFileName(StandardName(), Utf16ToUtf8(indexName), FLevel);
}

// Reuses the first empty slot. A new slot is added only when none is free, and is refused at the
// level's limit: at level 3 with 15 slots filled this throws kTooManyIndexes. A returned number
// equal to the size must be grown into by the caller.
int TTdbBaseTable::FreeSlot() const {
  for (size_t i = 0; i < FIndexFiles.size(); ++i)
    if (!FIndexFiles[i].File) return static_cast<int>(i);
  if (static_cast<int>(FIndexFiles.size()) >= MaxIndexes(FLevel)) throw ETdbEngine(kTooManyIndexes);
  return static_cast<int>(FIndexFiles.size());
}

void TTdbBaseTable::BindIndex(TIndexSlot& slot) {
  TTdbIndexFile& file = *slot.File;
  file.IndexDef()->Bind(FKeyColumns, slot.Name);
}

// Replaces the slot's storage and file without opening them. The error handler, compare function
// and calculation factory are set before any Open.
void TTdbBaseTable::AttachIndexFile(TIndexSlot& slot, const std::u16string& indexName) {
  slot.Name = indexName;
  // At level 6 the page cache encrypts every page of an index with the table's cipher.
  const bool encrypted = FLevel == 6 && FDataFile->Cryptor().EncryptionMethod() != TdwEncryptionMethod::emNone;
  slot.Storage = NewStorage(IndexFileNameOf(indexName), encrypted);
  slot.File = std::make_unique<TTdbIndexFile>(FLevel, *slot.Storage);
  slot.File->SetName(indexName);
  slot.File->SetOnError([this](const ETdbEngine& error) { ReportError(error); });
  slot.File->SetCompareFunction(TTdbIndexFile::PlainIndexLess());
  slot.File->SetCalculationFactory(FServices ? FServices->CalculationFactory : nullptr);
}

void TTdbBaseTable::InitIndex(int indexNo, const std::u16string& indexName) {
  if (static_cast<size_t>(indexNo) >= FIndexFiles.size()) FIndexFiles.resize(static_cast<size_t>(indexNo) + 1);
  FLastIndexNo = std::max(FLastIndexNo, indexNo);
  AttachIndexFile(Slot(indexNo), indexName);
  GetIndexFile(indexNo);  // opens it; one that cannot be opened stays attached but unavailable
}

// Opens lazily. Returns null for out-of-range numbers, empty slots and files already marked lost.
// A file that opens but whose definition fails to bind to the current columns is closed and marked
// lost, so later calls return null without retrying.
TTdbIndexFile* TTdbBaseTable::GetIndexFile(int indexNo) {
  if (indexNo < 0 || static_cast<size_t>(indexNo) >= FIndexFiles.size()) return nullptr;
  TIndexSlot& slot = Slot(indexNo);
  if (!slot.File) return nullptr;
  if (slot.File->IsOpen) return slot.File.get();
  if (slot.File->IsLost) return nullptr;
  const bool readOnly = (FRights & tdbright::kSharedReadOnly) != 0;
  if (slot.File->Open(readOnly, (FRights & tdbright::kExclusive) != 0) < 0) return nullptr;
  try {
    BindIndex(slot);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    slot.File->Close(false);
    slot.File->IsLost = true;
    return nullptr;
  }
  return slot.File.get();
}

// Feeds every record to BulkInsert. The callback gets zero-based positions and records are
// numbered from 1, so position 0 reads record 1. The record buffer and key item are reused for
// every call, and key bytes beyond the definition's FSize are cut off.
void TTdbBaseTable::BuildIndex(TTdbIndexFile& file, bool clearFirst) {
  if (clearFirst && file.Clear_Index() < 0) throw ETdbEngine(kWriteError, {file.FileName()});
  TTdbSortDef& definition = *file.IndexDef();
  TTdbLongIndexInfo item(definition);
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  const auto itemOf = [&](int64_t index, uint8_t* out) -> int32_t {
    const auto recNo = static_cast<int32_t>(index + 1);
    FDataFile->ReadRecord(recNo, record.data());
    const int32_t keyLength = CalcIndexInfo(record.data(), definition, recNo, item);
    std::copy_n(item.Bytes().begin(), std::min<size_t>(item.Bytes().size(), static_cast<size_t>(definition.FSize)), out);
    return keyLength;
  };
  if (file.BulkInsert(GetRecordCount(), itemOf, nullptr) < 0) throw ETdbEngine(kCannotInsert, {Utf16ToUtf8(file.Name())});
}

int TTdbBaseTable::NewIndex(const std::u16string& indexName, const std::u16string& specification, bool unique,
                            bool primary) {
  // The name is checked and the definition compiled before a slot is taken, so a bad specification
  // leaves the slots unchanged.
  if (FindIndexByName(indexName) >= 0) throw ETdbEngine(kDuplicateIdentifier, {Utf16ToUtf8(indexName)});
  std::unique_ptr<TTdbSortDef> definition =
      CalcIndexDefinition(specification, unique, FKeyColumns, FLevel, FServices && FServices->CaseSensitive,
                          FServices ? FServices->CalculationFactory : nullptr);
  const int indexNo = FreeSlot();
  if (static_cast<size_t>(indexNo) >= FIndexFiles.size()) FIndexFiles.resize(static_cast<size_t>(indexNo) + 1);
  AttachIndexFile(Slot(indexNo), indexName);
  try {
    MakeIndexFile(indexNo, std::move(definition), primary);
  } catch (...) {
    // A failure while making the file frees the slot and deletes whatever file was created, then
    // rethrows.
    RemoveSlot(indexNo, true);
    throw;
  }
  return indexNo;
}

// The order matters: the definition and primary mark are set before NewStorage sizes the pages
// from FCapacity. Then the records are loaded into the empty storage (hence clearFirst false) and
// flushed before the slot is marked written.
void TTdbBaseTable::MakeIndexFile(int indexNo, std::unique_ptr<TTdbSortDef> definition, bool primary) {
  TIndexSlot& slot = Slot(indexNo);
  TTdbIndexFile& file = *slot.File;
  const std::string name = Utf16ToUtf8(slot.Name);
  definition->SetName(slot.Name);
  if (const int16_t result = file.SetIndexDefinition(std::move(definition)); result < 0) TdbRaiseResult(result);
  if (primary) file.SetPrimary();
  if (const int16_t result = file.NewStorage(FLevel, file.CalcPageSizeForCapacity(FCapacity)); result < 0)
    TdbRaiseResult(result, {name});
  FLastIndexNo = std::max(FLastIndexNo, indexNo);
  BuildIndex(file, false);
  if (file.Flush() < 0) throw ETdbEngine(kWriteError, {file.FileName()});
  slot.Written = true;
  // A made file is open unshared: a table that others may share opens it again as it opens
  // every index, so the other sessions of this process can open it too.
  if ((FRights & tdbright::kExclusive) == 0) {
    file.Close(false);
    if (!GetIndexFile(indexNo)) throw ETdbEngine(kIndexCorrupt, {name});
    // After the reopen, the primary mark is set again on the reopened file.
    if (primary) file.SetPrimary();
  }
}

void TTdbBaseTable::RebuildLostIndex(int indexNo) {
  TIndexSlot& slot = Slot(indexNo);
  // Only user and temporary indexes are rebuilt from their damaged file. Any other kind loses its
  // slot and file.
  if (!IsListedKind(slot.File->Kind())) {
    RemoveSlot(indexNo, true);  // SetupSystemIndexes makes it again from the schema
    return;
  }
  const std::u16string name = slot.Name;
  // The reader keeps only a stored definition that still binds to the table's current columns.
  std::unique_ptr<TTdbSortDef> stored = slot.File->ReadDamagedDefinition(FLevel, [&](TTdbSortDef& definition) {
    try {
      definition.Bind(FKeyColumns, name);
      return true;
    } catch (const ETdbEngine&) {
      return false;
    }
  });
  if (!stored) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(name)});
  // Made anew from its text, the definition gets what a new index of this table gets (the
  // kind of tree, the parts' sizes).
  const std::u16string specification = CalcIndexSpecification(*stored, FKeyColumns, true, false, 0, false);
  // The rebuilt index is made without the primary mark.
  MakeIndexFile(indexNo, CalcIndexDefinition(specification, stored->IsUnique, FKeyColumns, FLevel,
                                             FServices && FServices->CaseSensitive,
                                             FServices ? FServices->CalculationFactory : nullptr),
                false);
}

// Steps: undo pending changes, close, reset the slot, optionally delete the file (its name is
// taken first because the reset clears the storage), clear any special index numbers that pointed
// here, then trim trailing empty slots.
void TTdbBaseTable::RemoveSlot(int indexNo, bool deleteFile) {
  TIndexSlot& slot = Slot(indexNo);
  const std::string fileName = slot.Storage ? slot.Storage->Name() : std::string();
  if (slot.File) {
    slot.File->Undo();
    slot.File->Close(false);
  }
  slot = TIndexSlot();
  if (deleteFile && !fileName.empty()) FFileSystem.DeleteFile(fileName);
  for (int* special : {&FInrIndexNo, &FIdIndexNo, &FPrimIndexNo})
    if (*special == indexNo) *special = kNoIndexNo;
  while (FLastIndexNo >= 0 && !FIndexFiles[static_cast<size_t>(FLastIndexNo)].File) --FLastIndexNo;
  FIndexFiles.resize(static_cast<size_t>(FLastIndexNo + 1));
}

// Writes the listed kinds in slot order, replacing the whole name list in the table file.
void TTdbBaseTable::WriteIndexNames() {
  std::vector<std::u16string> names;
  for (const TIndexSlot& slot : FIndexFiles)
    if (slot.File && IsListedKind(slot.File->Kind())) names.push_back(slot.Name);
  FDataFile->IndexNames() = std::move(names);
  FDataFile->WriteIndexNames();
  MarkDataWritten();
}

void TTdbBaseTable::AttachListedIndexes() {
  // Names that are not plain are reported and skipped. Only listed kinds not yet attached are
  // added, so calling again after other sessions listed more attaches only the new ones.
  const std::vector<std::u16string> names = FDataFile->IndexNames();
  for (const std::u16string& name : names) {
    if (!TdbIsPlainName(name)) {
      ReportError(ETdbEngine(kInvalidName, {Utf16ToUtf8(name)}));
      continue;
    }
    if (IsListedKind(IndexKindOf(name, FLevel)) && FindIndexByName(name) < 0) InitIndex(FreeSlot(), name);
  }
}

void TTdbBaseTable::AnnounceIndexCount() {
  TTdbLockFile* lockFile = FLocks ? FLocks->LockFile() : nullptr;
  // The lock file gets the count from TTdbRelation::GetIndexCount; nothing is written without a
  // lock file.
  if (lockFile) lockFile->WriteIndexCount(static_cast<int16_t>(TTdbRelation::GetIndexCount()));
}

int16_t TTdbBaseTable::Setup(bool force) {
  const int16_t result = Guarded([&]() -> int16_t {
    // Under the write lock, so two sessions never both make a missing system index.
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    AttachListedIndexes();
    try {
      SetupSystemIndexes();
    } catch (const ETdbEngine&) {
      // A forced set-up goes on past a failing system index. An ordinary one fails as a whole.
      if (!force) throw;
    }
    SetupIdIndex(force);
    AnnounceIndexCount();
    // A log left behind holds the unfinished transaction of a session that died; a forced
    // set-up (the repair's) lets a damaged one go.
    FHijacked = false;
    RecoverDeadTransaction(force);
    return 0;
  });
  // Parent tables are checked only after a successful, unforced set-up, and only when the services
  // supply the callback.
  if (result < 0 || force || !FServices || !FServices->OnCheckParentTable) return result;
  // Outside this table's locks: the parent may have to be opened.
  return Guarded([&]() -> int16_t {
    for (const TTdbForeignKeyDef& rule : FForeignKeyDefs) FServices->OnCheckParentTable(rule.ParentTable, rule.ParentColumnNames);
    return 0;
  });
}

// An id index that cannot be opened leaves record ids without their search path: a forced set-up
// (which opens damaged tables for repair) falls back to the record-number index "sys_Inr", an
// ordinary one refuses the table.
void TTdbBaseTable::SetupIdIndex(bool force) {
  // Nothing to do when there is no id index, when it is the record-number index itself, or when it
  // opens.
  if (FIdIndexNo == kNoIndexNo || FIdIndexNo == FInrIndexNo || GetIndexFile(FIdIndexNo)) return;
  if (!force) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(IndexNameOf(FIdIndexNo))});
  ReportError(ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(IndexNameOf(FIdIndexNo))}));
  FIdIndexNo = FInrIndexNo;
}

// Returns the first index, in slot order, whose definition equals the wanted one in forward order;
// a reversed match does not count, and -1 means none. The search opens every index it passes.
int TTdbBaseTable::CoveringIndex(const std::u16string& specification) {
  const std::unique_ptr<TTdbSortDef> wanted =
      CalcIndexDefinition(specification, false, FKeyColumns, FLevel, FServices && FServices->CaseSensitive,
                          FServices ? FServices->CalculationFactory : nullptr);
  for (int i = 0; i <= FLastIndexNo; ++i) {
    TTdbIndexFile* file = GetIndexFile(i);
    bool reverse = false;
    if (file && file->IndexDef()->Equals(*wanted, false, reverse) && !reverse) return i;
  }
  return -1;
}

// Search order: by name, then by an equal definition under another name, then by an existing file
// of that name on disk. Only when all three fail is a new index made.
void TTdbBaseTable::EnsureSystemIndex(const std::u16string& name, const std::u16string& specification, bool unique,
                                      bool primary, int* indexNoField) {
  int indexNo = FindIndexByName(name);
  if (indexNo < 0) indexNo = CoveringIndex(specification);
  if (indexNo < 0 && FFileSystem.FileExists(IndexFileNameOf(name))) {
    indexNo = FreeSlot();
    InitIndex(indexNo, name);
  }
  const bool readOnly = (FRights & tdbright::kSharedReadOnly) != 0;
  // On this early return the indexNoField target is left unchanged.
  if (indexNo < 0 && readOnly) return;  // a read-only table cannot make it, nor needs it
  if (indexNo < 0) indexNo = NewIndex(name, specification, unique, primary);
  if (TTdbIndexFile* file = GetIndexFile(indexNo)) {
    if (primary) file->SetPrimary();
    else if (unique) file->SetUnique(true);
  }
  if (indexNoField) *indexNoField = indexNo;
}

void TTdbBaseTable::SetupSystemIndexes() {
  const std::u16string table = GetName();
  for (size_t position = 0; position < FKeyDefs.size(); ++position) {
    const TTdbCandidateKeyDef& key = FKeyDefs[position];
    // An unnamed key gets PrimaryIndexName when primary, otherwise UniqueIndexName of its
    // position: the third key in FKeyDefs, if unnamed, uses position 2.
    const std::u16string name = !key.Name.empty() ? key.Name
                                : key.Primary     ? PrimaryIndexName()
                                                  : UniqueIndexName(static_cast<int>(position));
    EnsureSystemIndex(name, key.ColumnNames, true, key.Primary, key.Primary ? &FPrimIndexNo : nullptr);
  }
  if (const TTdbRecordIdColumnDef* recordId = FColumnDefs.RecordIdColumn()) {
    EnsureSystemIndex(RecordIdIndexName(table, FLevel), recordId->Name(), false, false, &FInrIndexNo);
    if (!recordId->IndexSpec().empty())
      EnsureSystemIndex(IdSpecIndexName(table, FLevel), recordId->IndexSpec(), recordId->UniqueIdInfo(), false,
                        &FIdIndexNo);
    else
      FIdIndexNo = FPrimIndexNo != kNoIndexNo ? FPrimIndexNo : FInrIndexNo;
  }
  int link = 0;
  // Link indexes are numbered 1 to 9 in column order and skip links with the option set, matching
  // the count AddColumn enforces.
  for (int i = 0; i < FColumnDefs.Count() && link < 9; ++i) {
    const TTdbColumnDef& column = FColumnDefs[i];
    if (column.ColumnType() != ctLink || (column.Options() & colopt::kUniqueIdInfo) != 0) continue;
    EnsureSystemIndex(LinkIndexName(table, ++link, FLevel), column.Name(), false, false, nullptr);
  }
  for (const TTdbForeignKeyDef& rule : FForeignKeyDefs)
    EnsureSystemIndex(ForeignKeyIndexName(rule.Name), rule.ColumnNames, false, false, nullptr);
}

int16_t TTdbBaseTable::CreateUserIndex(const std::u16string& indexName, const std::u16string& indexSpec, bool unique) {
  return Guarded([&]() -> int16_t {
    // The index right is checked and the name validated before the exclusive lock is requested.
    if ((FRights & tdbright::kIndex) == 0) throw ETdbEngine(kNoIndexRight);
    const std::u16string name = CheckUserIndexName(indexName, FLevel);
    if (!TdbIsPlainName(name)) throw ETdbEngine(kInvalidName, {Utf16ToUtf8(name)});
    const TExclusiveUse exclusive(*this);
    return static_cast<int16_t>(AddListedIndex(name, indexSpec, unique));
  });
}

std::u16string TTdbBaseTable::FreeTemporaryIndexName() const {
  // Returns the first n with neither a slot nor a file of that name: tmp1, tmp2 and so on, or
  // tmp1.T$MP below level 4.
  for (int n = 1;; ++n) {
    // Levels 1 to 3 mark a temporary index by its extension; their index files carry no table name.
    const std::u16string name = FLevel >= 4 ? u"tmp" + IntToText(n) : u"tmp" + IntToText(n) + u".T$MP";
    if (FindIndexByName(name) < 0 && !FFileSystem.FileExists(IndexFileNameOf(name))) return name;
  }
}

// Unlike CreateUserIndex, no index right is required here.
int16_t TTdbBaseTable::CreateTemporaryIndex(const std::u16string& indexSpec) {
  return Guarded([&]() -> int16_t {
    const TExclusiveUse exclusive(*this);
    return static_cast<int16_t>(AddListedIndex(FreeTemporaryIndexName(), indexSpec, false));
  });
}

void TTdbBaseTable::DropTemporaryIndexes() {
  if (!FDataFile || (FRights & tdbright::kSharedReadOnly) != 0) return;
  const auto temporaryIndexes = [this] {
    std::vector<int> found;
    for (int i = 0; i <= FLastIndexNo; ++i)
      if (Slot(i).File && Slot(i).File->Kind() == TTdbIndexKind::tikTemporary) found.push_back(i);
    return found;
  };
  // The list is checked first so a table without temporary indexes never asks for exclusive use.
  // It is gathered again once the lock is held.
  if (temporaryIndexes().empty()) return;
  try {
    // Refused while another session has the table open: the last one out drops them. Taking
    // it brings in the indexes other sessions listed meanwhile.
    const TExclusiveUse exclusive(*this);
    const std::vector<int> temporary = temporaryIndexes();
    std::vector<std::string> files;
    for (int indexNo : temporary) {
      // File names are collected before RemoveSlot clears the storage, so the files can be deleted
      // after the listing is flushed.
      if (Slot(indexNo).Storage) files.push_back(Slot(indexNo).Storage->Name());
      RemoveSlot(indexNo, false);
    }
    AnnounceIndexCount();
    // The listing goes first: a file the listing names is never missing, an unlisted one left
    // behind only keeps its name from the next temporary index.
    WriteIndexNames();
    if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {FFileName});
    for (const std::string& file : files) FFileSystem.DeleteFile(file);
  } catch (const ETdbEngine& error) {
    // A refusal because the table is in use is expected and stays silent. Every other error is
    // reported instead of thrown.
    if (error.Code() != kTableInUse) ReportError(error);
  }
}

// If listing or flushing fails, the new index is removed with its file, and the listing is
// rewritten without it before rethrowing. The Flush result of that rollback is not checked.
int TTdbBaseTable::AddListedIndex(const std::u16string& name, const std::u16string& indexSpec, bool unique) {
  const int indexNo = NewIndex(name, indexSpec, unique, false);
  // A table opened read-only keeps its file as it is; the index lives while the table is open.
  const bool listed = (FRights & tdbright::kSharedReadOnly) == 0;
  try {
    if (listed) WriteIndexNames();
    AnnounceIndexCount();
    if (listed) {
      if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {FFileName});
    }
  } catch (...) {
    RemoveSlot(indexNo, true);
    if (listed) {
      WriteIndexNames();
      Flush();
    }
    throw;
  }
  return indexNo;
}

int16_t TTdbBaseTable::DeleteIndex(int indexNo) {
  return Guarded([&]() -> int16_t {
    // The checks run in this order: an existing index, the permission for its kind, then
    // CanRemoveIndex. Only after that is exclusive use taken.
    if (indexNo < 0 || indexNo > FLastIndexNo || !Slot(indexNo).File)
      throw ETdbEngine(kIndexNotFound, {Utf16ToUtf8(IndexNameOf(indexNo))});
    const TTdbIndexKind kind = Slot(indexNo).File->Kind();
    // Automatic indexes can never be deleted. Without the index right, only temporary ones can.
    if (IsAutomaticIndex(kind) || ((FRights & tdbright::kIndex) == 0 && kind != TTdbIndexKind::tikTemporary))
      throw ETdbEngine(kNoPermission);
    if (!CanRemoveIndex(indexNo)) throw ETdbEngine(kIndexInUse);
    const TExclusiveUse exclusive(*this);
    RemoveSlot(indexNo, true);
    AnnounceIndexCount();
    if ((FRights & tdbright::kSharedReadOnly) == 0) {
      WriteIndexNames();
      if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {FFileName});
    }
    // Notification comes only after the removal is written and flushed.
    NotifyIndexRemoved(indexNo);
    return 0;
  });
}

int16_t TTdbBaseTable::RenameIndex(int indexNo, const std::u16string& newName) {
  return Guarded([&]() -> int16_t {
    if (indexNo < 0 || indexNo > FLastIndexNo || !Slot(indexNo).File)
      throw ETdbEngine(kIndexNotFound, {Utf16ToUtf8(IndexNameOf(indexNo))});
    if (!IsListedKind(Slot(indexNo).File->Kind()) || (FRights & tdbright::kIndex) == 0)
      throw ETdbEngine(kNoPermission);
    const std::u16string name = CheckUserIndexName(newName, FLevel);
    if (!TdbIsPlainName(name)) throw ETdbEngine(kInvalidName, {Utf16ToUtf8(name)});
    if (const int other = FindIndexByName(name); other >= 0 && other != indexNo)
      throw ETdbEngine(kDuplicateIdentifier, {Utf16ToUtf8(name)});
    const TExclusiveUse exclusive(*this);
    TIndexSlot& slot = Slot(indexNo);
    const std::u16string oldName = slot.Name;
    const std::string from = IndexFileNameOf(oldName);
    const std::string to = IndexFileNameOf(name);
    // When the new path equals the old one, for example a change of case only, the existing-file
    // test is skipped.
    if (to != from && FFileSystem.FileExists(to)) throw ETdbEngine(kFileExists, {to});
    if (slot.File->Flush() < 0) throw ETdbEngine(kWriteError, {slot.File->FileName()});
    slot.File->Close(false);
    // The slot is reattached and reopened under whichever name the file now has, so it stays
    // usable even when the rename fails. The failure is then reported as kFileExists.
    const bool renamed = FFileSystem.RenameFile(from, to);
    AttachIndexFile(slot, renamed ? name : oldName);
    GetIndexFile(indexNo);
    if (!renamed) throw ETdbEngine(kFileExists, {to});
    WriteIndexNames();
    if (const int16_t result = Flush(); result < 0) TdbRaiseResult(result, {FFileName});
    return 0;
  });
}

int16_t TTdbBaseTable::RegenIndex() {
  return Guarded([&]() -> int16_t {
    // Without the index right this returns 0 and does nothing.
    if ((FRights & tdbright::kIndex) == 0) return 0;
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    for (int i = 0; i <= FLastIndexNo; ++i) {
      if (!Slot(i).File) continue;
      TTdbIndexFile* file = GetIndexFile(i);
      // An index that cannot be opened stops the whole rebuild. Indexes rebuilt before it stay
      // rebuilt but are not flushed here.
      if (!file) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(IndexNameOf(i))});
      BuildIndex(*file, true);
      Slot(i).Written = true;
    }
    // A failing flush returns its own negative result instead of raising.
    if (const int16_t result = Flush(); result < 0) return result;
    return 0;
  });
}

}  // namespace tdb

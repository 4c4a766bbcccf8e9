// Catalogue slots: opening and closing the catalogue, opening tables into slots, the in-use
// rule and closing relations. Link bookkeeping is in TdbCatalogLinks.cpp.
#include "TdbCatalog.h"

#include <mutex>

#include "TdbTableFiles.h"
#include "TdbText.h"
#include "dwPathNames.h"

namespace tdb {

namespace {

constexpr int kNoSuitableIndex = 6;
constexpr int kTableAlreadyOpen = 35;
constexpr int kFileNotFound = 37;
constexpr int kInvalidAccess = 87;
constexpr int kTooManyTables = 94;
constexpr int kNoWriteAccess = 115;
constexpr int kNoWritePermission = 160;
constexpr int kStillAccessed = 175;
constexpr int kParentTableMissing = 184;
// Append, edit, delete and index together make up write access; these bits are stripped or tested
// as one.
constexpr uint16_t kWriteRights = tdbright::kAppend | tdbright::kEdit | tdbright::kDelete | tdbright::kIndex;

bool HasExtension(const std::string& path) {
  const size_t name = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // True only when the last dot comes after the last slash: "a.b/c" gives false and "c.dat" gives
  // true.
  return dot != std::string::npos && (name == std::string::npos || dot > name);
}

// Matches the prefix "sys_" while ignoring the case of ASCII letters only. "SYS_Tables" matches,
// and a name shorter than four characters never does.
bool IsSystemName(const std::u16string& name) {
  static constexpr std::u16string_view kPrefix = u"sys_";
  if (name.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// The first failure among the results of several closes.
void KeepFirstFailure(int16_t& first, int16_t result) {
  // Only a negative result is kept, and only the first one.
  if (first == 0 && result < 0) first = result;
}

}  // namespace

TTdbCatalog::TTdbCatalog(int16_t sessionHdl, TTdbSessionSettings& settings, TTdbRelationServices& services,
                         TTdbPageManager& pageManager, TdwFileSystem& dataFileSystem)
    : FHandle(sessionHdl),
      FSettings(settings),
      FServices(services),
      FPageManager(pageManager),
      FDataFileSystem(dataFileSystem),
      FAccessorSet(std::make_unique<TTdbAccessorSet>(*this, true)) {
  // The services call back into this catalogue when a parent table must be checked. The destructor
  // clears the callback after Close, so it cannot reach a destroyed catalogue.
  FServices.OnCheckParentTable = [this](const std::u16string& parentTable, const std::u16string& parentColumns) {
    CheckParentTable(parentTable, parentColumns);
  };
}

TTdbCatalog::~TTdbCatalog() {
  Close();
  FServices.OnCheckParentTable = nullptr;
}

// --- Opening and closing the catalogue -------------------------------------------------------

void TTdbCatalog::Open() {
  // A second Open does nothing. The cache registration comes first and is flagged, so the Close
  // run on failure undoes only what was done before the exception is rethrown.
  if (IsOpen()) return;
  FPageManager.RegisterClient(FHandle, FSettings.CacheSize);
  FCacheRegistered = true;
  try {
    OpenManagedTables();
  } catch (...) {
    Close();
    throw;
  }
  // The unlock thread starts only after all tables opened, and it visits table locks through
  // ForEachTableLocks under FRelationListSync.
  FUnlockThread = std::make_unique<TTdbUnlockThread>(
      FRelationListSync, [this](const std::function<void(TTdbTableLocks&)>& visit) { ForEachTableLocks(visit); });
}

void TTdbCatalog::OpenManagedTables() {
  FManagementLevel = TTdbManagementLevel::tmlUnmanaged;
  FEncryptionMethod = TTdbEncryptionMethod::temNone;
  // A managed database: both catalogue tables with the same extension.
  for (const char* extension : {".tdbt", ".dat"}) {
    const std::string tables = std::string("sys_UserTables") + extension;
    const std::string columns = std::string("sys_UserColumns") + extension;
    if (FindDataFile(tables).empty() || FindDataFile(columns).empty()) continue;
    // Both catalogue tables are opened as internal, so the session's ReadOnly and shared settings
    // do not alter their rights.
    const int16_t tablesIdx = OpenTable(tables, u"", kWriteRights, false, false, true);
    if (tablesIdx < 0 || OpenTable(columns, u"", kWriteRights, false, false, true) < 0)
      throw ETdbEngine(kTdbInternalSignal);
    FManagementLevel = TTdbManagementLevel::tmlManaged;
    if (const auto* listedTable = dynamic_cast<const TTdbBaseTable*>(GetRelation(static_cast<TTdbRltnIdx>(tablesIdx))))
      FEncryptionMethod = ToStoredEncryptionMethod(listedTable->EncryptionMethod());
    TTdbAccessor& listed = *GetAccessor(static_cast<TTdbRltnIdx>(tablesIdx));
    std::vector<std::u16string> names;
    // The names in column 1 are all collected before any table is added, so the walk over the
    // listed table ends before AddTable changes the slots.
    for (int16_t result = listed.First(); result == 0; result = listed.Next()) names.push_back(listed.GetAsString(1));
    // If one listed table cannot open, an error is raised with its name, and Open then closes
    // everything.
    for (const std::u16string& name : names)
      if (const int16_t result = AddTable(Utf16ToUtf8(name), u"", kWriteRights, false); result < 0)
        TdbRaiseResult(result, {Utf16ToUtf8(name)});
    break;
  }
}

int16_t TTdbCatalog::Close() {
  // The unlock thread is stopped before any slot closes. Every slot is closed with removal and the
  // first failure is returned; a second Close finds nothing to close or unregister and returns 0.
  FUnlockThread.reset();
  int16_t result = 0;
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx)
    if (IsValidRltnIdx(rltnIdx)) KeepFirstFailure(result, CloseRelation(rltnIdx, false, true));
  if (FCacheRegistered) FPageManager.UnregisterClient(FHandle, FSettings.CacheSize);
  FCacheRegistered = false;
  FAccessorSet->Clear();
  return result;
}

void TTdbCatalog::ForEachTableLocks(const std::function<void(TTdbTableLocks&)>& visit) {
  // The unlock thread holds FRelationListSync, so no slot changes meanwhile.
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    if (!FLegalFiles.test(rltnIdx)) continue;
    if (TTdbBaseTable* table = BaseTableOf(rltnIdx); table && table->Locks()) visit(*table->Locks());
  }
}

// --- Slots ----------------------------------------------------------------------------------

TTdbRelation* TTdbCatalog::GetRelation(TTdbRltnIdx rltnIdx) const {
  return IsValidRltnIdx(rltnIdx) ? SlotOf(rltnIdx).Relation.get() : nullptr;
}

TTdbBaseTable* TTdbCatalog::BaseTableOf(TTdbRltnIdx rltnIdx) const {
  return dynamic_cast<TTdbBaseTable*>(GetRelation(rltnIdx));
}

bool TTdbCatalog::IsValidRltnIdx(TTdbRltnIdx rltnIdx) const {
  return rltnIdx >= 1 && rltnIdx <= kMaxRltnIdx && FLegalFiles.test(rltnIdx);
}

TTdbRltnIdx TTdbCatalog::GetFreeRltnIdx() const {
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx)
    if (!FLegalFiles.test(rltnIdx)) return rltnIdx;
  return 0;
}

TTdbRltnIdx TTdbCatalog::MaxRltnIdx() const {
  for (TTdbRltnIdx rltnIdx = kMaxRltnIdx; rltnIdx >= 1; --rltnIdx)
    if (FLegalFiles.test(rltnIdx)) return rltnIdx;
  return 0;
}

TTdbRltnIdx TTdbCatalog::GetRltnIdx(int32_t rltnHdl) const {
  // A handle carries the session in its high part and the slot in its low byte. For session 2,
  // handle 261 gives 261/256+1 = 2 and slot 5. A handle of another session or of an empty slot
  // gives 0.
  if (rltnHdl < 1 || rltnHdl / 256 + 1 != FHandle) return 0;
  const auto rltnIdx = static_cast<TTdbRltnIdx>(rltnHdl % 256);
  return IsValidRltnIdx(rltnIdx) ? rltnIdx : 0;
}

TTdbRelation* TTdbCatalog::FindRelation(const std::string& relationName) const {
  return GetRelation(FindRltnIdx(relationName));
}

TTdbRltnIdx TTdbCatalog::FindRltnIdx(const std::string& relationName) const {
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    if (!IsValidRltnIdx(rltnIdx)) continue;
    if (pathnames::SameNameIgnoringCase(Utf16ToUtf8(SlotOf(rltnIdx).Relation->GetName()), relationName)) return rltnIdx;
  }
  return 0;
}

// Tables are matched by file identity rather than path, so two spellings of one file find the same
// slot. An empty or unresolvable path gives 0.
TTdbRltnIdx TTdbCatalog::FindOpenTable(const std::string& dataFile) {
  TdwFileIdentity wanted;
  if (dataFile.empty() || !FDataFileSystem.GetFileIdentity(dataFile, wanted)) return 0;
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    const TTdbBaseTable* table = IsValidRltnIdx(rltnIdx) ? BaseTableOf(rltnIdx) : nullptr;
    TdwFileIdentity identity;
    if (table && FDataFileSystem.GetFileIdentity(table->FileName(), identity) && identity == wanted) return rltnIdx;
  }
  return 0;
}

TTdbRltnIdx TTdbCatalog::TakeFreeRltnIdx() {
  // When every slot is taken, unneeded temporary tables are closed first, then unneeded ordinary
  // ones with system tables excepted. If no slot frees up, kTooManyTables is thrown.
  TTdbRltnIdx rltnIdx = GetFreeRltnIdx();
  // A table that closes without its changes written fails the opening that closed it.
  for (const bool temporaryOnly : {true, false}) {
    if (rltnIdx != 0) break;
    if (const int16_t closed = CloseUnneededTables(temporaryOnly, false); closed < 0) TdbRaiseResult(closed);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) throw ETdbEngine(kTooManyTables);
  return rltnIdx;
}

void TTdbCatalog::Occupy(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbRelation> relation, bool temporary) {
  TTdbRelation& entered = *relation;
  {
    // The slot is filled and marked legal under FRelationListSync, so the unlock thread never sees
    // a half-filled slot.
    const std::lock_guard<TdwCriticalSection> guard(FRelationListSync);
    TSlot& slot = SlotOf(rltnIdx);
    slot = TSlot{};
    slot.Relation = std::move(relation);
    slot.Temporary = temporary;
    FLegalFiles.set(rltnIdx);
  }
  TRelationList::Instance().Enter(CalcRltnHdl(rltnIdx), &entered);
  // Each open relation gets an accessor tagged kDefaultTag, owned by the catalogue's accessor set.
  FAccessorSet->AddAccessor(
      std::make_unique<TTdbAccessor>(entered, rltnIdx, TTdbAccessor::kDefaultTag, FSettings, FServices));
}

void TTdbCatalog::Vacate(TTdbRltnIdx rltnIdx) {
  // The relation moves into this local, so it is destroyed when the function returns, after the
  // lock is released. The relation list entry and the accessor are removed first, while the
  // relation still exists.
  std::unique_ptr<TTdbRelation> relation;
  TRelationList::Instance().Remove(CalcRltnHdl(rltnIdx), SlotOf(rltnIdx).Relation.get());
  FAccessorSet->DeleteAccessor(rltnIdx);
  {
    const std::lock_guard<TdwCriticalSection> guard(FRelationListSync);
    relation = std::move(SlotOf(rltnIdx).Relation);
    SlotOf(rltnIdx) = TSlot{};
    FLegalFiles.reset(rltnIdx);
  }
}

// Returns the slot, or a negative result after the error has been passed to OnError.
int16_t TTdbCatalog::AddRelation(std::unique_ptr<TTdbRelation> relation, bool temporary) {
  try {
    const TTdbRltnIdx rltnIdx = TakeFreeRltnIdx();
    Occupy(rltnIdx, std::move(relation), temporary);
    CheckFiles(1);
    return static_cast<int16_t>(rltnIdx);
  } catch (const ETdbEngine& e) {
    if (FServices.OnError) FServices.OnError(e);
    return TdbResult(e);
  }
}

int16_t TTdbCatalog::FreeRelation(TTdbRltnIdx rltnIdx) {
  // An empty slot gives 0. The slot is vacated even when the table's close fails, and that failure
  // is returned.
  if (!IsValidRltnIdx(rltnIdx)) return 0;
  int16_t closed = 0;
  if (TTdbBaseTable* table = BaseTableOf(rltnIdx)) {
    // Under the slot lock: the unlock thread must not visit locks that are going.
    const std::lock_guard<TdwCriticalSection> guard(FRelationListSync);
    closed = table->Close();
  }
  Vacate(rltnIdx);
  return closed;
}

// --- Opening tables ---------------------------------------------------------------------------

std::string TTdbCatalog::FindDataFile(const std::string& storagePath) {
  // A bare name is looked up in Location. With Location "/db", "orders" tries "/db/orders.dat" and
  // then "/db/orders.tdbt", and gives an empty string if neither exists. A name with an extension
  // is only checked as it is.
  const bool hasDirectory = storagePath.find('/') != std::string::npos;
  const std::string path =
      hasDirectory || FSettings.Location.empty() ? storagePath : FSettings.Location + "/" + storagePath;
  if (HasExtension(storagePath)) return FDataFileSystem.FileExists(path) ? path : std::string();
  for (const char* extension : {".dat", ".tdbt"})
    if (FDataFileSystem.FileExists(path + extension)) return path + extension;
  return {};
}

uint16_t TTdbCatalog::EffectiveRights(uint16_t rights, bool internal) const {
  if (internal) return rights;
  if (FSettings.ReadOnly) rights &= static_cast<uint16_t>(~kWriteRights);
  if (FSettings.Exclusive) rights |= tdbright::kExclusive;
  if (FSettings.DeepFlush) rights |= tdbright::kSecureFlush;
  // The shared read-only right stays only when no write right is left. With ReadOnly and
  // SharedReadOnly set, a request for edit and append loses both and gains kSharedReadOnly. A
  // request that keeps a write right loses kSharedReadOnly even if it asked for it.
  if (FSettings.SharedReadOnly && (rights & kWriteRights) == 0) {
    rights |= tdbright::kSharedReadOnly;
  } else {
    rights &= static_cast<uint16_t>(~tdbright::kSharedReadOnly);
  }
  return rights;
}

int16_t TTdbCatalog::OpenTable(const std::string& storagePath, const std::u16string& key, uint16_t rights,
                               bool withRelTables, bool force, bool internal) {
  // The snapshot of legal slots lets closeOpened free exactly the slots this call filled, related
  // tables included.
  const TTdbRltnSet before = FLegalFiles;
  // Relations this call opened go again when it fails.
  const auto closeOpened = [&] {
    for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx)
      if (FLegalFiles.test(rltnIdx) && !before.test(rltnIdx)) FreeRelation(rltnIdx);
  };
  try {
    // A slot is found first, which may close unneeded tables. It is not occupied until Occupy, so
    // the early returns before that point leave nothing to undo.
    const TTdbRltnIdx rltnIdx = TakeFreeRltnIdx();
    const std::string dataFile = FindDataFile(storagePath);
    if (dataFile.empty()) throw ETdbEngine(kFileNotFound, {storagePath});
    const std::string name = TdbStandardTableName(dataFile);
    if (FindRltnIdx(name) != 0) throw ETdbEngine(kTableAlreadyOpen, {name});
    auto table = std::make_unique<TTdbBaseTable>(FPageManager, FDataFileSystem, FHandle, &FServices);
    // A relation starts with its record edit locks on.
    table->ActivateEditLocks(true);
    uint16_t tableRights = EffectiveRights(rights, internal);
    const std::u16string& tableKey = key.empty() ? FSettings.Key : key;
    int16_t result = table->Open(dataFile, tableRights, tableKey, force);
    if (result == -kNoWriteAccess && (tableRights & kWriteRights) != 0) {
      // Only a shared read-only open reads the data file without asking to write it.
      tableRights = static_cast<uint16_t>((tableRights & ~kWriteRights) | tdbright::kSharedReadOnly);
      result = table->Open(dataFile, tableRights, tableKey, force);
    }
    // The table never entered a slot, so the unique_ptr frees it here.
    if (result < 0) return result;
    TTdbBaseTable& opened = *table;
    Occupy(rltnIdx, std::move(table), false);
    if (withRelTables) {
      // With force, a failure to open related tables or to set the table up is ignored, and the
      // slot is still returned.
      if (const int16_t related = OpenRelTables(rltnIdx); related < 0 && !force) {
        closeOpened();
        return related;
      }
    }
    // The slot's accessor is placed on the first record before Setup runs.
    GetAccessor(rltnIdx)->First();
    if (const int16_t setup = opened.Setup(force); setup < 0 && !force) {
      closeOpened();
      return setup;
    }
    CheckFiles(1);
    return static_cast<int16_t>(rltnIdx);
  } catch (const ETdbEngine& e) {
    closeOpened();
    if (FServices.OnError) FServices.OnError(e);
    return TdbResult(e);
  }
}

int16_t TTdbCatalog::AddTable(const std::string& tableFileName, const std::u16string& key, uint16_t rights,
                              bool force) {
  return OpenTable(tableFileName, key, rights, true, force, false);
}

int16_t TTdbCatalog::TryOpenTable(const std::string& tableName, const std::u16string& key, uint16_t rights,
                                  bool withRelTables, bool mustBeWritable) {
  const std::string dataFile = FindDataFile(tableName);
  // An already open copy of the same file is reused rather than opened again. It is refused only
  // when write access is required and it lacks the edit right.
  if (const TTdbRltnIdx rltnIdx = FindOpenTable(dataFile)) {
    if (mustBeWritable && (GetRelation(rltnIdx)->Rights() & tdbright::kEdit) == 0) {
      const ETdbEngine e(kNoWritePermission, {TdbStandardTableName(tableName)});
      if (FServices.OnError) FServices.OnError(e);
      return TdbResult(e);
    }
    return static_cast<int16_t>(rltnIdx);
  }
  return OpenTable(tableName, key, rights, withRelTables, false, false);
}

void TTdbCatalog::CheckParentTable(const std::u16string& parentTable, const std::u16string& parentColumns) {
  const std::string name = Utf16ToUtf8(parentTable);
  TTdbRltnIdx rltnIdx = FindRltnIdx(TdbStandardTableName(name));
  if (rltnIdx == 0) {
    // A parent that is not open is opened with its related tables, and it stays open after the
    // check.
    const int16_t opened = OpenTable(name, u"", kWriteRights, true, false, false);
    if (opened < 0) throw ETdbEngine(kParentTableMissing, {name});
    rltnIdx = static_cast<TTdbRltnIdx>(opened);
  }
  TTdbBaseTable* parent = BaseTableOf(rltnIdx);
  // The parent must be a table with an index covering the given columns; otherwise
  // kNoSuitableIndex is thrown.
  if (!parent || parent->CoveringIndex(parentColumns) < 0)
    throw ETdbEngine(kNoSuitableIndex, {Utf16ToUtf8(parentColumns)});
}

// --- Closing ----------------------------------------------------------------------------------

bool TTdbCatalog::IsInUse(TTdbRltnIdx rltnIdx) const {
  const TTdbRelation* relation = GetRelation(rltnIdx);
  if (!relation) return false;
  // The catalogue's own accessor counts as one, so two or more means another accessor works on the
  // relation.
  if (relation->GetCountAccessors() >= 2) return true;
  if (const TTdbBaseTable* table = BaseTableOf(rltnIdx); table && table->HasRedoLog()) return true;
  for (TTdbRltnIdx other = 1; other <= kMaxRltnIdx; ++other) {
    if (other == rltnIdx || !IsValidRltnIdx(other)) continue;
    // A relation stays in use while any other slot's relation-column link names it as its related
    // or linked table.
    for (const TLinkReference& link : SlotOf(other).Links)
      if (link.RelationColumn && (link.RelTable == rltnIdx || link.Linked == rltnIdx)) return true;
  }
  return false;
}

int16_t TTdbCatalog::CloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) {
  if (!IsValidRltnIdx(rltnIdx)) return static_cast<int16_t>(-kInvalidAccess);
  std::vector<TTdbRltnIdx> relTables;
  // Related tables are collected before closing, since freeing the slot clears its links.
  for (const TLinkReference& link : SlotOf(rltnIdx).Links)
    if (link.RelationColumn && link.RelTable != 0 && link.RelTable != rltnIdx) relTables.push_back(link.RelTable);
  TTdbBaseTable* table = BaseTableOf(rltnIdx);
  int16_t result = 0;  // the first table whose changes could not be written
  // There are three cases. A temporary table is freed and its data, memo, blob and index files
  // deleted, with the result kept at 0. With remove, the slot is freed; otherwise only the table
  // closes and the slot stays.
  if (table && SlotOf(rltnIdx).Temporary) {
    // A temporary table goes with its files.
    std::vector<std::string> files{table->FileName()};
    const std::string name = Utf16ToUtf8(table->GetName());
    for (const TTdbTableFile file : {TTdbTableFile::tfMemo, TTdbTableFile::tfBlob})
      files.push_back(DirectoryOf(rltnIdx) + TdbTableFileName(name, file, table->GetLevel()));
    for (int indexNo = 0; indexNo <= table->GetLastIndexNo(); ++indexNo)
      if (TTdbIndexFile* index = table->GetIndexFile(indexNo)) files.push_back(index->FileName());
    FreeRelation(rltnIdx);  // the files go: what they could not take is of no account
    for (const std::string& file : files) FDataFileSystem.DeleteFile(file);
  } else if (remove) {
    result = FreeRelation(rltnIdx);
  } else if (table) {
    const std::lock_guard<TdwCriticalSection> guard(FRelationListSync);
    result = table->Close();
  }
  if (withRelFields) {
    CheckFiles(1);
    for (const TTdbRltnIdx relTable : relTables)
      if (IsValidRltnIdx(relTable) && !IsInUse(relTable)) KeepFirstFailure(result, CloseRelation(relTable, false, true));
  }
  CheckFiles(1);
  return result;
}

int16_t TTdbCatalog::TryCloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) {
  // There is one retry, after closing unneeded temporary tables, whose links may be what keeps the
  // relation in use.
  if (IsInUse(rltnIdx)) {
    CloseUnneededTables(true, false);
    if (IsInUse(rltnIdx)) {
      const ETdbEngine e(kStillAccessed, {Utf16ToUtf8(GetRelation(rltnIdx)->GetName())});
      if (FServices.OnError) FServices.OnError(e);
      return TdbResult(e);
    }
  }
  return CloseRelation(rltnIdx, withRelFields, remove);
}

void TTdbCatalog::CloseRelations(const TTdbRltnSet& relations) {
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx)
    if (relations.test(rltnIdx) && IsValidRltnIdx(rltnIdx)) TryCloseRelation(rltnIdx, true, true);
}

int16_t TTdbCatalog::CloseUnneededTables(bool temporaryOnly, bool includeSystem) {
  int16_t result = 0;
  // Passes repeat until one closes nothing, because a close can release links that kept another
  // table in use. A table already closed is no longer legal and is skipped.
  for (bool closed = true; closed;) {
    closed = false;
    for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
      if (!IsValidRltnIdx(rltnIdx)) continue;
      const TSlot& slot = SlotOf(rltnIdx);
      if (temporaryOnly && !slot.Temporary) continue;
      if (!includeSystem && IsSystemName(slot.Relation->GetName())) continue;
      if (IsInUse(rltnIdx)) continue;
      KeepFirstFailure(result, CloseRelation(rltnIdx, true, true));
      closed = true;
    }
  }
  return result;
}

}  // namespace tdb

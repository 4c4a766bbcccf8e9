/*
 * Manages engine sessions for database components: a process-wide list under one recursive lock
 * records every component, so datasets can find one by database name, the password callback can
 * find one by session handle, and naming and duplicate checks can see the others. SetConnected
 * wraps Connect and Disconnect in the four events. Connect builds and configures the session,
 * opens the database and the listed tables, and undoes all of it if any step throws. Tables enter
 * the session catalogue through OpenTableIntoCatalogue, which also opens the tables that link
 * columns name. Automatic components made by Acquire are destroyed when their last dataset
 * unregisters.
 */
#include "TdbDatabase.h"

#include <algorithm>

#include "DatabaseError.h"
#include "EZorudIVError.h"
#include "Field.h"
#include "TdbDataSet.h"
#include "TdbTable.h"
#include "TdbText.h"

namespace tdb::da {

namespace {

constexpr int32_t kWrongPassword = -12;
constexpr int32_t kTooManyTables = -2;
constexpr int32_t kDatabaseNotFound = -58;

// Every constructed component adds itself here and its destructor removes it; entries are not
// owned, and reads and writes happen under ListLock().
std::vector<TTdbDatabase*>& DatabaseList() {
  static std::vector<TTdbDatabase*> list;
  return list;
}

// Automatic components live here from their creation by a dataset to their last client.
std::vector<std::unique_ptr<TTdbDatabase>>& AutomaticDatabases() {
  // Sole owner of the automatic components; erasing an entry destroys the component, which
  // disconnects it.
  static std::vector<std::unique_ptr<TTdbDatabase>> list;
  return list;
}

// Formats a message with one argument, converted to UTF-8 first.
std::string Quoted(std::string_view format, const std::u16string& argument) {
  return FormatMessage(format, {ToUtf8(argument)});
}

void CopyText(TTdbChar* target, size_t capacity, const std::u16string& text) {
  // Keeps room for the terminator, which is always written: 300 characters with capacity 256 copy
  // 255, then a 0 at index 255.
  const size_t length = std::min(text.size(), capacity - 1);
  std::copy_n(text.begin(), length, target);
  target[length] = 0;
}

std::u16string DirectoryPart(const std::u16string& path) {
  // Either separator counts: "data\\sub/Orders" ends at the last '/' and gives "data\\sub/"; a
  // bare "Orders" gives an empty string, so linked names stay relative.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

}  // namespace

std::recursive_mutex& TTdbDatabase::ListLock() {
  // Recursive because a holder can re-enter: Acquire calls FindDatabase under the lock, and
  // destroying an automatic component inside the lock runs the destructor, which locks again.
  static std::recursive_mutex lock;
  return lock;
}

const std::vector<TTdbDatabase*>& TTdbDatabase::AllDatabases() { return DatabaseList(); }

TTdbDatabase::TTdbDatabase(const void* owner, std::u16string name) : FOwner(owner) {
  std::lock_guard guard(ListLock());
  // An owner holding a component with an automatic name may hold no other; SetAutoDatabaseName
  // enforces the same rule from the other side.
  if (owner != nullptr) {
    for (TTdbDatabase* other : DatabaseList())
      if (other->FOwner == owner && other->FAutoDatabaseName)
        throw EDatabaseError(Quoted("Cannot add a session to the form or data-module while session '%s' has "
                                    "AutoSessionName enabled", other->FName));
  }
  // Registered before SetName so that the component is already in the list when naming runs.
  DatabaseList().push_back(this);
  if (!name.empty()) SetName(std::move(name));
}

TTdbDatabase::~TTdbDatabase() {
  try {
    // Disconnecting first closes the client datasets while the session still exists; only then
    // does the component leave the list the password callback searches.
    SetConnected(false);
  } catch (...) {
    // A failing disconnect must not stop the destruction; the session is gone either way.
  }
  std::lock_guard guard(ListLock());
  auto& list = DatabaseList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TTdbDatabase::CheckConnected() const {
  if (!Connected()) throw EDatabaseError("Cannot perform this action on a disconnected database");
}

// ---- Properties -----------------------------------------------------------------------------

void TTdbDatabase::SetName(std::u16string name) {
  FName = std::move(name);
  // The database name follows the component name only while it has never been set.
  if (FDatabaseName.empty()) SetDatabaseName(FName);
}

void TTdbDatabase::SetDatabaseName(const std::u16string& name) {
  if (Connected()) throw EDatabaseError("Cannot change the database name when connected");
  FDatabaseName = name;
  // With automatic naming the given name is replaced at once by the numbered one.
  if (FAutoDatabaseName) ApplyAutoName();
}

void TTdbDatabase::SetAutoDatabaseName(bool value) {
  if (value == FAutoDatabaseName) return;
  if (Connected()) throw EDatabaseError("Cannot change the database name when connected");
  // Refused when any other component shares the owner, so an auto-named component is always alone
  // on its owner.
  if (value && FOwner != nullptr) {
    std::lock_guard guard(ListLock());
    for (TTdbDatabase* other : DatabaseList())
      if (other != this && other->FOwner == FOwner)
        throw EDatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module");
  }
  FAutoDatabaseName = value;
  if (value) ApplyAutoName();
}

// The database name becomes the component's name with the next free session number.
void TTdbDatabase::ApplyAutoName() {
  std::lock_guard guard(ListLock());
  int32_t highest = 0;
  // Takes the highest number of all other components, not the lowest gap: with others at 2 and 5
  // and FName "Main", this becomes 6 and the database name "Main_6".
  for (TTdbDatabase* other : DatabaseList())
    if (other != this) highest = std::max(highest, other->FSessionNumber);
  FSessionNumber = highest + 1;
  FDatabaseName = FromUtf8(FormatMessage("%s_%d", {ToUtf8(FName), std::to_string(FSessionNumber)}));
}

void TTdbDatabase::SetLocation(const std::u16string& location) {
  if (Connected()) throw EDatabaseError("Cannot change location while database is open");
  FLocation = location;
}

void TTdbDatabase::SetPrivateDir(const std::u16string& directory) {
  if (Connected()) throw EDatabaseError("Cannot change private directory while database is open");
  FPrivateDir = directory;
}

void TTdbDatabase::SetExclusive(bool value) {
  // Changing the mode drops the connection so that the next Connect opens with the new flag; an
  // unchanged value keeps it.
  if (value != FExclusive) SetConnected(false);
  FExclusive = value;
}

void TTdbDatabase::SetReadOnly(bool value) {
  // Unlike the neighbouring setters, this disconnects even when the value does not change.
  SetConnected(false);
  FReadOnly = value;
}

void TTdbDatabase::SetSharedReadOnly(bool value) {
  if (value != FSharedReadOnly) SetConnected(false);
  FSharedReadOnly = value;
}

void TTdbDatabase::SetDatabaseType(TTdbDatabaseType type) {
  if (type != FDatabaseType) SetConnected(false);
  FDatabaseType = type;
}

void TTdbDatabase::SetIndexPageSize(int32_t size) {
  FIndexPageSize = size;
  // The value is kept either way; Connect sends both sizes again when the session is created.
  if (Connected()) TdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TTdbDatabase::SetBlobBlockSize(int32_t size) {
  FBlobBlockSize = size;
  if (Connected()) TdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TTdbDatabase::ApplySettings() {
  // Sends all four settings together; while disconnected they wait for Connect. SetLockingTimeout
  // only stores its value, so a new timeout reaches the session at the next connect or the next
  // change made through this method.
  if (Connected())
    TdbSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes, FLockingTimeout);
}

void TTdbDatabase::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  ApplySettings();
}

void TTdbDatabase::SetCaretSwitch(bool value) {
  if (value == FCaretSwitch) return;
  FCaretSwitch = value;
  ApplySettings();
}

void TTdbDatabase::SetAutoCreateIndexes(bool value) {
  if (value == FAutoCreateIndexes) return;
  FAutoCreateIndexes = value;
  ApplySettings();
}

void TTdbDatabase::SetLogLevel(int32_t level) {
  FLogLevel = level;
  if (Connected()) TdbSessSetLogLevel(FSessionHdl, static_cast<int16_t>(level));
}

void TTdbDatabase::AddTableDef(const std::u16string& name) { FTableDefs.push_back({name, true}); }

void TTdbDatabase::SetUseEditLocks(size_t index, bool value) {
  // at() throws std::out_of_range for an index past the definitions.
  TTdbBaseTableDef& def = FTableDefs.at(index);
  def.UseEditLocks = value;
  // While disconnected the flag is only stored; OpenTableDefs applies it at connect.
  if (!Connected()) return;
  const int32_t rltnHdl = TdbSessFindRltnHdl(FSessionHdl, EngineText(def.Name).data());
  CheckEngine(rltnHdl, FSessionHdl, "Setting table properties");
  CheckEngine(TdbRltnActivateEditLocks(static_cast<int16_t>(rltnHdl), value), FSessionHdl, "Setting table properties");
}

// ---- Connecting -----------------------------------------------------------------------------

void TTdbDatabase::SetConnected(bool value) {
  // No-op when already in the requested state, so the events fire only around a real change; an
  // exception from a Before event stops the step.
  if (value == Connected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    Connect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    Disconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TTdbDatabase::Connect() {
  {
    std::lock_guard guard(ListLock());
    // Two connected components may not share a database name; the comparison here is exact, while
    // FindDatabase ignores case.
    for (TTdbDatabase* other : DatabaseList())
      if (other != this && other->Connected() && other->FDatabaseName == FDatabaseName)
        throw EDatabaseError(Quoted("Duplicate database name: \"%s\"", FName));
  }
  const int32_t session = TdbCreateSession(EngineText(FLocation).data());
  if (session < 0) RaiseEngineError(0, Quoted("Connecting to database \"%s\"", FLocation), session);
  // Connected() tests this handle, so from here on the component counts as connected.
  FSessionHdl = static_cast<int16_t>(session);
  try {
    SetupNetParams();
    TdbSessSetPasswordCallback(FSessionHdl, &TTdbDatabase::PasswordCallback);
    TdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
    // Bit 1 is read-only, 2 exclusive, 4 secure flush and 8 shared read-only.
    uint16_t flags = (FReadOnly ? 1 : 0) | (FExclusive ? 2 : 0) | (FFlushMode == TTdbFlushMode::tfmSecure ? 4 : 0) |
                     (FSharedReadOnly ? 8 : 0);
    auto openDb = [&](uint16_t attributes) {
      return TdbSessOpenDb(FSessionHdl, EngineText(FLocation).data(), EngineText(FUserName).data(),
                           EngineText(FPassword).data(), FCacheSize, attributes);
    };
    int32_t result = openDb(flags);
    if (result == kDatabaseNotFound && !FReadOnly && !FExclusive) {
      // Reached only with bits 1 and 2 clear, so adding 3 sets both: flags 4 becomes 7. On success
      // the properties are updated to the mode actually used.
      flags = static_cast<uint16_t>(flags + 3);
      result = openDb(flags);
      if (result == 0) {
        FReadOnly = true;
        FExclusive = true;
      }
    }
    if (result != 0) RaiseEngineError(FSessionHdl, Quoted("Opening database \"%s\"", FLocation), result);
    TTdbDatabaseInfo info{};
    if (TdbSessGetDbInfo(FSessionHdl, &info) >= 0) {
      // An info value of 1 means managed and any other value unmanaged; values 0 to 6 map in order
      // onto the seven encryption enumerators, and out-of-range values or a failed query leave the
      // properties unchanged.
      FManagementLevel = static_cast<TTdbManagementLevel>(info.ManagementLevel == 1 ? 1 : 0);
      if (info.EncryptionMethod >= 0 && info.EncryptionMethod <= 6)
        FEncryptionMethod = static_cast<TTdbEncryptionMethod>(info.EncryptionMethod);
    }
    TdbSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes, FLockingTimeout);
    TdbSessSetLogLevel(FSessionHdl, static_cast<int16_t>(FLogLevel));
    // The type is read back from the opened database and overrides the property.
    FDatabaseType = TdbSessIsSingleFile(FSessionHdl) == 1 ? TTdbDatabaseType::dbtSingleFile : TTdbDatabaseType::dbtDirectory;
    OpenTableDefs();
  } catch (...) {
    TdbSessCloseDb(FSessionHdl);
    TdbSessDelete(FSessionHdl);
    FSessionHdl = 0;
    throw;
  }
}

void TTdbDatabase::SetupNetParams() {
  TTdbNetParams params{};
  // Starts from the engine defaults, so fields not set here keep those values.
  TdbSessGetDefaultNetParams(FSessionHdl, &params);
  params.NetDirs[0] = 0;
  CopyText(params.PrivateDir, 256, FPrivateDir.substr(0, 255));
  // Capacity 41 keeps at most 40 characters of the connection name, whatever the substr allows.
  CopyText(params.StationName, 41, FConnectionName.substr(0, 255));
  FConnectionId = params.StationNo;
  // Zero means "use the engine default", which is then stored, so the property shows the timeout
  // in effect.
  if (FServerTimeout != 0) params.ServerTimeout = FServerTimeout;
  else FServerTimeout = params.ServerTimeout;
  TdbSessSetNetParams(FSessionHdl, &params);
}

void TTdbDatabase::OpenTableDefs() {
  for (const TTdbBaseTableDef& def : FTableDefs) {
    // Each definition opens with full rights and the component's own modes; a handle below 1 is an
    // error.
    const int32_t rltnHdl = OpenTableIntoCatalogue(def.Name, {}, UsageFlags(false, kAllAccessRights, TTdbFlushMode::tfmDefault), false);
    if (rltnHdl < 1) RaiseEngineError(FSessionHdl, Quoted("Opening table \"%s\"", def.Name), rltnHdl);
    const int32_t found = TdbSessFindRltnHdl(FSessionHdl, EngineText(def.Name).data());
    CheckEngine(found, FSessionHdl, "Setting table properties");
    CheckEngine(TdbRltnActivateEditLocks(static_cast<int16_t>(found), def.UseEditLocks), FSessionHdl,
                "Setting table properties");
  }
}

void TTdbDatabase::Disconnect() {
  // Datasets close while the session is still valid, before the database and session go away.
  CloseDataSets();
  TdbSessCloseDb(FSessionHdl);
  TdbSessDelete(FSessionHdl);
  FSessionHdl = 0;
}

int32_t TTdbDatabase::PasswordCallback(int16_t sessionHdl, const TTdbChar* tableName, TTdbChar* key, int32_t maxLen) {
  std::lock_guard guard(ListLock());
  for (TTdbDatabase* database : DatabaseList()) {
    // The engine identifies the component only by session handle, so the list is searched under
    // the lock.
    if (database->FSessionHdl != sessionHdl) continue;
    std::u16string name = tableName != nullptr ? FromEngine(tableName, 4096) : std::u16string();
    std::u16string given;
    // Answering 0 declines: no handler, a handler that did not ask to retry, no room for a key, or
    // an unknown session.
    if (!database->AskPassword(name, given) || maxLen <= 0) return 0;
    // At most 80 characters are copied: with maxLen 200 the capacity is 81.
    CopyText(key, static_cast<size_t>(std::min(maxLen, 80)) + 1, given);
    return 1;
  }
  return 0;
}

bool TTdbDatabase::AskPassword(const std::u16string& tableName, std::u16string& key) {
  if (!OnPassword) return false;
  bool retry = false;
  OnPassword(*this, tableName, key, retry);
  // The handler's retry flag is the answer; the key is used only when it is true.
  return retry;
}

// ---- Tables ---------------------------------------------------------------------------------

uint16_t TTdbDatabase::UsageFlags(bool exclusive, TTdbAccessRights rights, TTdbFlushMode flushMode) const {
  uint16_t flags = 0xF8F0;
  // The rights are masked to four bits and added to the base: append plus edit (3) gives 0xF8F3.
  flags = static_cast<uint16_t>(flags + (rights & kAllAccessRights));
  if (exclusive || FExclusive) flags = static_cast<uint16_t>(flags + 0x100);
  // The default flush mode falls back to the component's mode: a per-call default with a secure
  // component adds 0x200.
  if (flushMode == TTdbFlushMode::tfmSecure ||
      (flushMode == TTdbFlushMode::tfmDefault && FFlushMode == TTdbFlushMode::tfmSecure))
    flags = static_cast<uint16_t>(flags + 0x200);
  return flags;
}

int32_t TTdbDatabase::OpenTableIntoCatalogue(const std::u16string& tableName, std::u16string key, uint16_t flags,
                                             bool force) {
  // A relation already in the catalogue had its linked tables opened with it; scanning it again
  // would also end a temporary relation, which lives only as long as its cursors.
  int32_t result = TdbSessFindRltnHdl(FSessionHdl, EngineText(tableName).data());
  // A positive handle means the relation is already open; it is returned without reopening or
  // rescanning links.
  if (result > 0) return result;
  bool closedUnneeded = false;
  for (;;) {
    result = TdbSessOpenTable(FSessionHdl, EngineText(tableName).data(), EngineText(key).data(), flags, 1, force);
    // A full catalogue is handled once: unneeded tables are closed and the open retried; a second
    // full result ends the loop.
    if (result == kTooManyTables && !closedUnneeded) {
      closedUnneeded = true;
      TdbSessCloseUnneededTables(FSessionHdl);
      continue;
    }
    if (result == kWrongPassword) {
      // Each wrong-password answer clears the key and asks again; the loop repeats as long as the
      // handler sets retry.
      key.clear();
      if (AskPassword(tableName, key)) continue;
    }
    break;
  }
  if (result > 0) {
    const int32_t linked = OpenLinkedTables(result, tableName, flags, force);
    // A failure while opening a linked table is passed back instead of the handle.
    if (linked < 0) return linked;
  }
  return result;
}

// Link and relation columns name other tables; those are opened too (relative to this table's
// directory), through a temporary cursor that reads the column list.
int32_t TTdbDatabase::OpenLinkedTables(int32_t rltnHdl, const std::u16string& tableName, uint16_t flags, bool force) {
  const int32_t cursor = TdbTableCreate(static_cast<int16_t>(rltnHdl), EngineText(u"CheckRelationOpen_Temp").data());
  // No cursor means no columns can be read; this counts as having no linked tables.
  if (cursor <= 0) return 0;
  std::vector<std::u16string> linked;
  const int32_t count = TdbTableGetNumFields(static_cast<int16_t>(cursor));
  // Field numbers start at 1.
  for (int32_t i = 1; i <= count; ++i) {
    TTdbFieldSpec spec{};
    if (TdbTableGetFieldSpec(static_cast<int16_t>(cursor), static_cast<int16_t>(i), &spec) < 0) continue;
    if (spec.FldType == 10 || spec.FldType == 12) {
      std::u16string link = FromEngine(spec.SelectOrLink, 2001);
      // Only the table name before the first ',', ';' or '(' is kept: "Customers;Id" in
      // "data/Orders" gives "data/Customers".
      const size_t stop = link.find_first_of(u",;(");
      if (stop != std::u16string::npos) link.resize(stop);
      if (!link.empty()) linked.push_back(DirectoryPart(tableName) + link);
    }
  }
  // The temporary cursor is deleted before the linked opens start.
  TdbTableDelete(static_cast<int16_t>(cursor));
  for (const std::u16string& name : linked) {
    // Already-open tables are skipped; as each table enters the catalogue before its links are
    // opened, a cycle such as A linking B linking A stops there.
    if (TdbSessFindRltnHdl(FSessionHdl, EngineText(name).data()) > 0) continue;
    const int32_t result = OpenTableIntoCatalogue(name, {}, flags, force);
    if (result < 0) return result;
  }
  return 0;
}

int16_t TTdbDatabase::OpenTable(const std::u16string& tableName, const std::u16string& key, bool exclusive,
                                TTdbAccessRights rights, TTdbFlushMode flushMode) {
  CheckConnected();
  const int32_t result = OpenTableIntoCatalogue(tableName, key, UsageFlags(exclusive, rights, flushMode), false);
  // A zero result is not raised here and is returned as is.
  if (result < 0) RaiseEngineError(FSessionHdl, Quoted("Opening table \"%s\"", tableName), result);
  return static_cast<int16_t>(result);
}

void TTdbDatabase::CloseCachedTables() {
  CheckConnected();
  CheckEngine(TdbSessCloseUnneededTables(FSessionHdl), FSessionHdl, "Closing tables");
}

void TTdbDatabase::AddTable(const std::u16string& tableName) {
  CheckConnected();
  CheckEngine(TdbSessAddTable(FSessionHdl, EngineText(tableName).data(), EngineText(u"").data(),
                              UsageFlags(false, kAllAccessRights, TTdbFlushMode::tfmDefault), 0),
              FSessionHdl, "Adding table");
}

void TTdbDatabase::RemoveTable(const std::u16string& tableName) {
  CheckConnected();
  CheckEngine(TdbSessRemoveTable(FSessionHdl, EngineText(tableName).data()), FSessionHdl, "Removing table");
}

std::vector<std::u16string> TTdbDatabase::GetTableNames(bool systemTables) {
  if (systemTables) return {};
  // Connects for the call when needed (the connect and disconnect events fire) and restores the
  // previous state afterwards.
  const bool wasConnected = Connected();
  SetConnected(true);
  int32_t result = 0;
  std::u16string names = ReadEngineText(4095, [&](TTdbChar* text, int32_t maxLen) {
    return TdbSessGetTableNames(FSessionHdl, text, maxLen);
  }, &result);
  if (!wasConnected) SetConnected(false);
  // Both separators count: "A;B,C" gives A, B and C.
  std::replace(names.begin(), names.end(), u';', u',');
  return SplitList(names, u',');
}

void TTdbDatabase::CloseDataSets() {
  // While closing, the last client's unregistering must not destroy an automatic component.
  const bool wasAutomatic = FAutomatic;
  // Closing a dataset unregisters it; with the flag cleared the last unregistration cannot destroy
  // this component mid-loop. The guard below restores the flag even when Close throws.
  FAutomatic = false;
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FAutomatic, wasAutomatic};
  while (!FClients.empty()) {
    const size_t before = FClients.size();
    FClients.back()->Close();
    // Removing a dataset that did not unregister guarantees that the loop ends.
    if (FClients.size() == before) FClients.pop_back();  // a dataset that stayed registered
  }
}

void TTdbDatabase::RefreshDataSets() {
  CheckConnected();
  TdbSessRegisterModifications(FSessionHdl);
  // Iterates a copy, since refreshing can register or unregister datasets; only active datasets in
  // browse state are refreshed.
  for (TTdbDataSet* dataSet : std::vector<TTdbDataSet*>(FClients))
    if (dataSet->Active() && dataSet->State() == TDataSetState::dsBrowse) dataSet->RefreshFromOthers();
}

void TTdbDatabase::StartTransaction() {
  CheckConnected();
  CheckEngine(TdbSessBeginTransaction(FSessionHdl), FSessionHdl, "Starting transaction");
}

void TTdbDatabase::Commit() {
  CheckConnected();
  CheckEngine(TdbSessEndTransaction(FSessionHdl), FSessionHdl, "Committing transaction");
}

void TTdbDatabase::Rollback() {
  CheckConnected();
  CheckEngine(TdbSessCancelTransaction(FSessionHdl), FSessionHdl, "Rolling-back transaction");
}

bool TTdbDatabase::InTransaction() const {
  // A positive isolation level means a transaction is open; a disconnected component never reports
  // one.
  return Connected() && TdbSessGetIsolationLevel(FSessionHdl) > 0;
}

void TTdbDatabase::Compress() {
  CheckConnected();
  CheckEngine(TdbSessCompressDatabase(FSessionHdl), FSessionHdl, "Compressing database");
}

void TTdbDatabase::Backup(const std::u16string& targetLocation, TTdbDatabaseType type) {
  CheckConnected();
  CheckEngine(TdbSessBackupDatabase(FSessionHdl, EngineText(targetLocation).data(), static_cast<int16_t>(type)),
              FSessionHdl, Quoted("Backing up database %s", targetLocation));
}

void TTdbDatabase::Check(TTdbTable* checkTable, TTdbTable& resultTable) {
  CheckConnected();
  resultTable.Close();
  // Handle 0 asks the engine to check every open table.
  const int16_t rltnHdl = checkTable != nullptr ? checkTable->RltnHdl() : 0;
  const int32_t findings = TdbSessCheckTable(FSessionHdl, rltnHdl, nullptr);
  // A positive result is the relation holding the findings; its name is read so that the result
  // table can be opened on it.
  if (findings <= 0) RaiseEngineError(FSessionHdl, "Checking database", findings);
  const std::u16string name = ReadEngineText(255, [&](TTdbChar* text, int32_t maxLen) {
    return TdbRltnGetName(static_cast<int16_t>(findings), text, maxLen);
  });
  resultTable.SetDatabaseName(FDatabaseName);
  resultTable.SetTableName(name);
  resultTable.SetIndexName(u"");
  resultTable.Open();
}

// Runs `work` on a temporary session on Location, which is deleted afterwards whatever happens.
void TTdbDatabase::WithTemporarySession(const std::string& context, const std::function<int32_t(int16_t)>& work) {
  // Creating and deleting need the database closed; the temporary session is deleted on success
  // and on failure.
  if (Connected()) throw EDatabaseError("Cannot perform this operation on a connected database");
  const int32_t session = TdbCreateSession(EngineText(FLocation).data());
  if (session < 0) RaiseEngineError(0, Quoted("Establishing session \"%s\"", FLocation), session);
  const auto handle = static_cast<int16_t>(session);
  try {
    CheckEngine(work(handle), handle, context);
  } catch (...) {
    TdbSessDelete(handle);
    throw;
  }
  TdbSessDelete(handle);
}

void TTdbDatabase::CreateDatabase() {
  WithTemporarySession(Quoted("Creating database \"%s\"", FLocation), [&](int16_t session) {
    // Uses the type, management level, encryption method and password properties as set.
    return TdbSessCreateDatabase(session, static_cast<int16_t>(FDatabaseType), EngineText(FLocation).data(),
                                 static_cast<int16_t>(FManagementLevel), static_cast<int16_t>(FEncryptionMethod),
                                 EngineText(FPassword).data());
  });
}

void TTdbDatabase::DeleteDatabase() {
  WithTemporarySession(Quoted("Deleting database \"%s\"", FLocation), [&](int16_t session) {
    return TdbSessDeleteDatabase(session, EngineText(FLocation).data(), EngineText(FPassword).data());
  });
}

// ---- Datasets -------------------------------------------------------------------------------

TTdbDatabase* TTdbDatabase::FindDatabase(const std::u16string& name) {
  std::lock_guard guard(ListLock());
  TTdbDatabase* found = nullptr;
  for (TTdbDatabase* database : DatabaseList()) {
    if (!SameTextIgnoringCase(database->FDatabaseName, name)) continue;
    // Two components whose names match ignoring case make the lookup fail instead of choosing one.
    if (found != nullptr) throw EDatabaseError(Quoted("Database name \"%s\" is not unique", name));
    found = database;
  }
  return found;
}

TTdbDatabase& TTdbDatabase::Acquire(const std::u16string& name) {
  TTdbDatabase* database = nullptr;
  {
    std::lock_guard guard(ListLock());
    database = FindDatabase(name);
    if (database == nullptr) {
      // The automatic component uses the requested name as both database name and location.
      auto automatic = std::make_unique<TTdbDatabase>();
      automatic->FDatabaseName = name;
      automatic->FLocation = name;
      automatic->FAutomatic = true;
      database = automatic.get();
      AutomaticDatabases().push_back(std::move(automatic));
    }
  }
  try {
    database->SetConnected(true);
  } catch (...) {
    // Connect failure discards an automatic component that no dataset uses yet; erasing it
    // destroys it inside the recursive lock.
    if (database->FAutomatic && database->FClients.empty()) {
      std::lock_guard guard(ListLock());
      auto& automatic = AutomaticDatabases();
      automatic.erase(std::remove_if(automatic.begin(), automatic.end(),
                                     [&](const auto& item) { return item.get() == database; }),
                      automatic.end());
    }
    throw;
  }
  return *database;
}

void TTdbDatabase::RegisterClient(TTdbDataSet& dataSet) {
  // Registering twice keeps one entry.
  if (std::find(FClients.begin(), FClients.end(), &dataSet) == FClients.end()) FClients.push_back(&dataSet);
}

void TTdbDatabase::UnregisterClient(TTdbDataSet& dataSet) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), &dataSet), FClients.end());
  // Only automatic components are destroyed here, and only when no datasets remain.
  if (!FAutomatic || !FClients.empty()) return;
  std::unique_ptr<TTdbDatabase> self;
  {
    std::lock_guard guard(ListLock());
    auto& automatic = AutomaticDatabases();
    const auto it = std::find_if(automatic.begin(), automatic.end(), [&](const auto& item) { return item.get() == this; });
    if (it == automatic.end()) return;
    // Moved out under the lock and destroyed after the lock is released; callers must not touch
    // the component after this returns.
    self = std::move(*it);
    automatic.erase(it);
  }
  // `self` destroys this component (disconnecting it) on leaving.
}

}  // namespace tdb::da

// TTdbDatabase: one open database of the engine (a directory of tables) with its session.
//
// Datasets find their database component by DatabaseName in a process-wide list (guarded by
// one lock, which also guards the delivery of the engine's change notifications), connect it
// on demand and use its session handle. A dataset naming no component gets an automatic one
// whose location is that name; it is destroyed when its last client dataset unregisters.
//
// Connecting creates the session, hands it the network parameters, the password callback and
// the settings, and opens the database; disconnecting closes the client datasets (last first),
// the database and the session. Every engine failure is raised through RaiseEngineError with
// the context of the step. Thread: the program's one thread; the list is shared by all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tdbeng.h"

namespace tdb::da {

class TTdbDataSet;
class TTdbTable;

enum class TTdbDatabaseType { dbtDirectory, dbtSingleFile };
enum class TTdbFlushMode { tfmDefault, tfmSecure, tfmFast };
enum class TTdbTransIsolation { ttiDirtyRead, ttiReadCommitted, ttiRepeatableRead };
enum class TTdbManagementLevel { tmlUnmanaged, tmlManaged };
enum class TTdbEncryptionMethod { temDefault, temNone, temProtection, temClassic, temFastEncrypt, temBlowfish, temRijndael };
enum class TTdbAccessRight { tarAppend = 1, tarEdit = 2, tarDelete = 4, tarIndex = 8 };
enum class TTdbTableOpenMode { tomDefault, tomForce };

// A set of TTdbAccessRight bits.
using TTdbAccessRights = uint32_t;
constexpr TTdbAccessRights kAllAccessRights = 15;

// A table opened at connect, with its record edit locks switched on or off.
struct TTdbBaseTableDef {
  std::u16string Name;
  bool UseEditLocks = true;
};

class TTdbDatabase {
 public:
  using TEvent = std::function<void(TTdbDatabase&)>;
  using TTdbPasswordEvent =
      std::function<void(TTdbDatabase& sender, const std::u16string& tableName, std::u16string& key, bool& retry)>;

  // `owner` stands for the form that holds the component (null: owned by nobody).
  explicit TTdbDatabase(const void* owner = nullptr, std::u16string name = {});
  ~TTdbDatabase();
  TTdbDatabase(const TTdbDatabase&) = delete;
  TTdbDatabase& operator=(const TTdbDatabase&) = delete;

  // ---- Connection
  bool Connected() const { return FSessionHdl > 0; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  int16_t Handle() const { return FSessionHdl; }

  // ---- Properties (the rules of each setter are in the definitions)
  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name);
  const std::u16string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::u16string& name);
  bool AutoDatabaseName() const { return FAutoDatabaseName; }
  void SetAutoDatabaseName(bool value);
  const std::u16string& Location() const { return FLocation; }
  void SetLocation(const std::u16string& location);
  const std::u16string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::u16string& directory);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool SharedReadOnly() const { return FSharedReadOnly; }
  void SetSharedReadOnly(bool value);
  TTdbDatabaseType DatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(TTdbDatabaseType type);
  TTdbFlushMode FlushMode() const { return FFlushMode; }
  void SetFlushMode(TTdbFlushMode mode) { FFlushMode = mode; }
  int32_t IndexPageSize() const { return FIndexPageSize; }
  void SetIndexPageSize(int32_t size);
  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  void SetBlobBlockSize(int32_t size);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool CaretSwitch() const { return FCaretSwitch; }
  void SetCaretSwitch(bool value);
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value);
  int32_t LogLevel() const { return FLogLevel; }
  void SetLogLevel(int32_t level);
  const std::u16string& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(std::u16string name) { FConnectionName = std::move(name); }
  uint32_t ConnectionId() const { return FConnectionId; }
  const std::u16string& UserName() const { return FUserName; }
  void SetUserName(std::u16string name) { FUserName = std::move(name); }
  const std::u16string& Password() const { return FPassword; }
  void SetPassword(std::u16string password) { FPassword = std::move(password); }
  int32_t CacheSizeKB() const { return FCacheSize; }
  void SetCacheSizeKB(int32_t size) { FCacheSize = size; }
  int32_t LockingTimeout() const { return FLockingTimeout; }
  void SetLockingTimeout(int32_t timeout) { FLockingTimeout = timeout; }
  int32_t ServerTimeout() const { return FServerTimeout; }
  void SetServerTimeout(int32_t timeout) { FServerTimeout = timeout; }
  TTdbTransIsolation TransIsolation() const { return FTransIsolation; }
  void SetTransIsolation(TTdbTransIsolation isolation) { FTransIsolation = isolation; }
  TTdbManagementLevel ManagementLevel() const { return FManagementLevel; }
  void SetManagementLevel(TTdbManagementLevel level) { FManagementLevel = level; }
  TTdbEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(TTdbEncryptionMethod method) { FEncryptionMethod = method; }
  bool Automatic() const { return FAutomatic; }
  int32_t SessionNumber() const { return FSessionNumber; }
  const std::vector<TTdbBaseTableDef>& TableDefs() const { return FTableDefs; }
  void AddTableDef(const std::u16string& name);
  void SetUseEditLocks(size_t index, bool value);

  // ---- Operations
  int16_t OpenTable(const std::u16string& tableName, const std::u16string& key, bool exclusive,
                    TTdbAccessRights rights, TTdbFlushMode flushMode);
  void CloseCachedTables();
  void AddTable(const std::u16string& tableName);
  void RemoveTable(const std::u16string& tableName);
  // Table names (none with systemTables); connects for the call when not connected.
  std::vector<std::u16string> GetTableNames(bool systemTables);
  std::vector<std::u16string> CreateTableNameList() { return GetTableNames(false); }
  void CloseDataSets();
  void RefreshDataSets();
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  void Compress();
  void Backup(const std::u16string& targetLocation, TTdbDatabaseType type);
  // Checks `checkTable` (every open table when null) and opens `resultTable` on the findings,
  // one row each.
  void Check(TTdbTable* checkTable, TTdbTable& resultTable);
  // Refused while connected; a temporary session on Location creates or deletes the database.
  void CreateDatabase();
  void DeleteDatabase();

  // ---- Events
  TEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  TTdbPasswordEvent OnPassword;

  // ---- Used by datasets
  // The component named `name` (ignoring case), or null; raises when two carry the name.
  static TTdbDatabase* FindDatabase(const std::u16string& name);
  // Finds or creates (automatic) and connects the database of a dataset.
  static TTdbDatabase& Acquire(const std::u16string& name);
  void RegisterClient(TTdbDataSet& dataSet);
  // Unregisters; an automatic component is destroyed with its last client.
  void UnregisterClient(TTdbDataSet& dataSet);
  // The usage flags of a table open (exclusive, rights, flush mode).
  uint16_t UsageFlags(bool exclusive, TTdbAccessRights rights, TTdbFlushMode flushMode) const;
  // Opens a table into the session's catalogue (password retry, linked tables); answers the
  // relation handle or the last negative result.
  int32_t OpenTableIntoCatalogue(const std::u16string& tableName, std::u16string key, uint16_t flags, bool force);
  void CheckConnected() const;
  // The process-wide lock of the list; it also serialises change notifications.
  static std::recursive_mutex& ListLock();
  // Every component of the process. REQUIRES: ListLock() held.
  static const std::vector<TTdbDatabase*>& AllDatabases();

 private:
  void Connect();
  void Disconnect();
  void ApplyAutoName();
  void ApplySettings();
  void OpenTableDefs();
  void SetupNetParams();
  void WithTemporarySession(const std::string& context, const std::function<int32_t(int16_t)>& work);
  bool AskPassword(const std::u16string& tableName, std::u16string& key);
  int32_t OpenLinkedTables(int32_t rltnHdl, const std::u16string& tableName, uint16_t flags, bool force);
  static int32_t PasswordCallback(int16_t sessionHdl, const TTdbChar* tableName, TTdbChar* key, int32_t maxLen);

  const void* FOwner;
  std::u16string FName;
  int16_t FSessionHdl = 0;
  bool FAutomatic = false;
  std::u16string FConnectionName;
  uint32_t FConnectionId = 0;
  std::u16string FPrivateDir;
  std::u16string FDatabaseName;
  int32_t FSessionNumber = 0;
  std::u16string FLocation;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FCaseSensitive = false;
  bool FCaretSwitch = false;
  bool FAutoCreateIndexes = true;
  TTdbFlushMode FFlushMode = TTdbFlushMode::tfmDefault;
  bool FSharedReadOnly = false;
  TTdbDatabaseType FDatabaseType = TTdbDatabaseType::dbtDirectory;
  TTdbManagementLevel FManagementLevel = TTdbManagementLevel::tmlUnmanaged;
  TTdbEncryptionMethod FEncryptionMethod = TTdbEncryptionMethod::temDefault;
  std::u16string FUserName;
  std::u16string FPassword;
  bool FAutoDatabaseName = false;
  int32_t FBlobBlockSize = 512;
  int32_t FIndexPageSize = 4096;
  TTdbTransIsolation FTransIsolation = TTdbTransIsolation::ttiDirtyRead;
  int32_t FLogLevel = 0;
  int32_t FCacheSize = 40960;
  int32_t FLockingTimeout = 20000;
  int32_t FServerTimeout = 0;
  std::vector<TTdbBaseTableDef> FTableDefs;
  std::vector<TTdbDataSet*> FClients;

  friend class TTdbDataSet;
};

}  // namespace tdb::da

// TTdbLocalSession: one connection of the process to one directory database. It owns the
// session's settings and relation services (with the condition and calculation factories
// installed), its station identity and private directory, the catalogue of open relations
// while the database is open, and the transaction over the catalogue's base tables.
//
// Locations (OpenDb): an existing directory, or empty for the current directory, is a
// directory database; an existing file that is not a container stands for the directory
// holding it. Single-file containers (".tdbd" files, or a missing path without extension
// tried as one) are not built: such locations, a missing path with an extension and remote
// locations (containing "@") answer engine error 37.
//
// File systems come from the page manager's registry: the operating system's file system of
// the database directory is registered under the directory and shared, reference-counted,
// with every session of the process on the same directory; the session releases it when the
// database closes.
//
// Files of the session (TdbLocSessTables.cpp): tables are found, listed, tested, opened,
// created, emptied, deleted and checked by name in the database directory.
//
// Last error: every engine error an operation answers is kept in the session's last error
// (TdbLastError.h) until the next one; the log (TdbSessionLog.h) is written in the private
// directory.
//
// One thread at a time; the catalogue's unlock thread is the only other thread it starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbCatalog.h"
#include "TdbConditionFactories.h"
#include "TdbPageManager.h"
#include "TdbRelationServices.h"
#include "TdbSession.h"
#include "TdbSessionLog.h"
#include "TdbSessionSettings.h"
#include "TdbTransaction.h"
#include "dwCrypt.h"

namespace tdb {

enum class TTdbDatabaseType { dbtDirectory, dbtSingleFile };

// One column of a new table, as the interface's field specification gives it.
struct TTdbColumnSpec {
  std::u16string Name;
  uint8_t Options = 0;
  std::u16string RangeOrFormula;
  // Collation of a text column, values of an enumeration, linked table, id index.
  std::u16string SelectOrLink;
  uint16_t FldType = 0;
  // Length of a string, scale of a number, precision of a time, start of a record id.
  int32_t Param = 0;
};

class TTdbLocalSession : public TTdbSession {
 public:
  static constexpr uint16_t kAllRights = 0x0F;
  static constexpr const char* kControlFileText = "ZorudIV database control file for directory-based database";

  explicit TTdbLocalSession(TTdbPageManager& pageManager = TTdbPageManager::Instance());
  ~TTdbLocalSession() override;
  TTdbLocalSession(const TTdbLocalSession&) = delete;
  TTdbLocalSession& operator=(const TTdbLocalSession&) = delete;

  // The set-up right after the handle is assigned: a random station number unless one is
  // set, the station name its decimal form, the connection id the station number. Always 0.
  int16_t Initialize(int16_t sessionHdl) override;
  // Closes the database.
  void Uninitialize() override;
  TTdbLastError& LastError() override { return FLastError; }

  // --- Settings (between initialisation and opening) ----------------------------------------
  // The database opening (location, key, flags, cache share) is set here before OpenDb.
  TTdbSessionSettings& Settings() { return FSettings; }
  TTdbRelationServices& Services() { return FServices; }
  int16_t Handle() const { return FHandle; }
  // Station number 0 is not allowed: drawn at random again.
  void SetNetParams(uint32_t stationNo, const std::string& stationName, const std::string& privateDir,
                    const std::string& readOnlyDirs, const std::string& netDirs);
  uint32_t StationId() const { return static_cast<uint32_t>(FServices.StationNumber); }
  const std::string& StationName() const { return FServices.StationName; }
  // Empty: the system's temporary directory. Always kept with a trailing "/".
  void SetPrivateDir(const std::string& directory);
  const std::string& PrivateDir() const { return FPrivateDir; }
  const std::string& ReadOnlyDirs() const { return FReadOnlyDirs; }
  const std::string& NetDirs() const { return FNetDirs; }
  void SetSettings(bool caseSensitive, bool autoCreateIndexes, int32_t lockingTimeout);
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  // The index page size is kept for the interface to report; index files choose their own.
  void SetSystemSettings(int32_t indPageSize, int32_t blobBlockSize);
  int32_t IndPageSize() const { return FIndPageSize; }
  // 0..4 (clamped), 0 closes the log; a log file that cannot be made is error 3.
  int16_t SetLogLevel(int level);
  TTdbSessionLog& Log() { return FLog; }

  // --- The database ------------------------------------------------------------------------
  // 0 or a negated engine error; a failure leaves the session closed.
  int16_t OpenDb();
  // Closes every table and the database; the session is closed afterwards whatever happens.
  // A table whose changes could not be written answers its write error (3, naming the file).
  int16_t CloseDb();
  bool GetIsOpen() const override { return FDataFileSystem != nullptr; }
  bool IsSingleFile() const { return false; }
  // The database directory while open (absolute, no trailing "/").
  const std::string& DatabaseDirectory() const { return FSettings.Location; }
  TTdbCatalog* Catalog() const { return FCatalog.get(); }
  // A directory database: the directory with its parents. Refused (exception) while open;
  // 202 when the directory cannot be made or the location names a file; a managed database
  // gets its two catalogue tables. Single-file databases: engine error 37.
  int16_t CreateDatabase(TTdbDatabaseType type, const std::string& databaseName, TTdbManagementLevel level,
                         TTdbEncryptionMethod method, const std::u16string& key);
  // Removes every table, the control file and then the directory (left when other files
  // remain). Refused (exception) while open.
  int16_t DeleteDatabase(const std::string& databasePath, const std::u16string& key);

  // --- Tables (TdbLocSessTables.cpp) ---------------------------------------------------------
  // Asked for the key of a table whose open failed for its password: true with `key` filled
  // to try once more, false to give up. Unset, a wrong password is final.
  std::function<bool(const std::string& tableName, std::u16string& key)> OnPasswordNeeded;
  bool ExistsTable(const std::string& tablePath);
  // Standard names in enumeration order (".rel" tables with their extension), "sys_" tables
  // left out; a managed database lists its catalogue table's rows.
  std::vector<std::string> GetTableNames();
  // The slot of the opened (or already open) table, or a negated engine error. Exclusive use
  // (rights 0x100) needs an exclusive database or a file system that holds files exclusively
  // (error 117).
  int16_t OpenTable(const std::string& tableName, const std::u16string& key, uint16_t rights, bool force);
  // Level 0 means the newest (6); the name gets ".tdbt" (level 6) or ".dat" when it has no
  // extension, and an extension that does not fit the level is error 58.
  int16_t CreateTable(const std::string& tableName, const std::vector<TTdbColumnSpec>& columns, int16_t level,
                      const std::u16string& collation, const std::u16string& password, TTdbEncryptionMethod method);
  // Removes every file of a table that no cursor uses (error 175 while one does).
  int16_t DeleteTable(const std::string& tableName, const std::u16string& key);
  // Gives every file of a table that no cursor uses the new name (its directory and data-file
  // extension dropped; error 58 for a name that is no plain name, 72 when a file of that name
  // exists) (TdbLocSessRename.cpp).
  int16_t RenameTable(const std::string& oldName, const std::string& newName);
  // Deletes every record; answers how many there were.
  int32_t EmptyTable(const std::string& tableName, const std::u16string& key);
  // The findings of the table check of an open relation (with repair: those mended).
  int16_t CheckTable(TTdbRltnIdx rltnIdx, bool repair, std::vector<TTdbCheckFinding>& findings);
  // Checks the table of one open relation, or with rltnIdx 0 every open base table that is not
  // temporary, changing nothing; the findings become the rows of a new temporary table of the
  // catalogue (TdbLocSessCheck.cpp). `cancel(done, total)` is asked before each table and at
  // the end; true stops the check (error 114). The findings table's slot, or a negated error.
  int16_t CheckTables(TTdbRltnIdx rltnIdx, const std::function<bool(int32_t done, int32_t total)>& cancel);

  // --- Transactions over the catalogue's open base tables ----------------------------------
  int16_t BeginTransaction();
  int16_t EndTransaction();
  int16_t CancelTransaction();
  TTdbIsolationLevel IsolationLevel() const { return FServices.IsolationLevel; }

 private:
  // Keeps the error as the last error and answers its negated number.
  int16_t Failed(const ETdbEngine& error) { return FLastError.Set(error); }
  // The directory of a location, or error 37 (see the header comment).
  std::string ClassifyLocation(const std::string& location) const;
  void ReleaseFileSystems();
  void WriteControlFile();
  std::vector<TTdbBaseTable*> OpenBaseTables() const;
  // The data file for a new table, or error 58.
  std::string NewTablePath(const std::string& tableName, int16_t level) const;
  // An unused data file name for a findings table in the private directory (error 72 when
  // every one is taken).
  std::string NewFindingsTablePath() const;
  // Every file of a table (no directory check), found by opening it exclusively.
  std::vector<std::string> TableFiles(const std::string& dataFile, const std::u16string& key);
  // Closes the table in the catalogue if no cursor uses it (error 175 if one does).
  void CloseIfOpen(const std::string& dataFile);
  TTdbCatalog& OpenCatalog() const;

  TTdbPageManager& FPageManager;
  int16_t FHandle = 0;
  TTdbSessionLog FLog;
  TTdbLastError FLastError{FLog};
  TTdbSessionSettings FSettings;
  TTdbRelationServices FServices;
  TTdbConditionFactory FConditionFactory;
  TTdbCalculationFactory FCalculationFactory;
  TTdbTransaction FTransaction{FServices};
  std::string FPrivateDir;
  std::string FReadOnlyDirs;
  std::string FNetDirs;
  bool FAutoCreateIndexes = true;
  int32_t FIndPageSize = 4096;
  // Registered in the page manager while the database is open.
  TdwFileSystem* FDataFileSystem = nullptr;
  std::unique_ptr<TTdbCatalog> FCatalog;
};

}  // namespace tdb

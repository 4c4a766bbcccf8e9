// TTdbBaseTable: one open physical table. It owns the data file with its schema and the index
// files, keeps every index in step with every record change, numbers records through the
// record-id column, computes calculated columns and default values, checks constraints and
// unique keys, and calls the catalogue's integrity hooks. One base table exists per table and
// session catalogue; all cursors of the session share it through the relation interface.
//
// Files (all in the data file's directory, named by the table level, TdbTableFiles.h): the
// data file; one index file per slot, user and temporary indexes listed in the data file's
// index-name table, system indexes found by their fixed names; the memo file (Memo columns)
// and the blob file (Blob and WideMemo columns) when the schema has such columns.
//
// Tables are shared between sessions through the directory's lock file (TdbTableLocks.h):
// reading under the read lock, the checks of a change under the upgrade lock and its writes
// under the write lock; a session that takes a lock after another changed the table first
// takes the changes in (UpdateTable), and a deletion's record move is written for the others.
// Opened with rights 0x100 (exclusive use) or 0x400 (shared read-only) the table does not log
// into the lock file; the table locks are then nesting counts.
//
// Flushing: a change writes into the shared page cache; Flush writes every file, index, memo
// and blob files before the data file, so a crash between them leaves at worst index items for records the
// data file never counted (found by Check, mended by Repair). The files are written when the
// file-level write lock goes back, when the table closes, and after a change that finds the
// page cache over its limit. With rights bit 0x200 (secure mode) every change flushes and
// syncs each file it wrote, and the directory entries, before it returns; a change whose
// flush fails is taken back and flushed again before its error is answered.
//
// A flush that fails leaves the changes dirty in the cache and is remembered (FWriteError,
// error 3 naming the file). Until a flush gets everything into the files, every write lock
// request tries once more and otherwise answers that error, so the next change, the end of a
// transaction and the close report it, and nothing is piled on top; the file-level write lock
// stays with this session meanwhile, so no other session reads around the missing changes.
//
// One thread of the session at a time; every operation also holds the table's locking mutex,
// which the catalogue's unlock thread only tries, so its flush never meets an operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TdbBlobFile.h"
#include "TdbCondition.h"
#include "TdbDataFile.h"
#include "TdbMemoFile.h"
#include "TdbPageMan.h"
#include "TdbRedoLog.h"
#include "TdbRelation.h"
#include "TdbTableLocks.h"
#include "TdbTransactionUndo.h"
#include "dwFileSystem.h"

namespace tdb {

// Purposes of calculations (BerechneFormeln): default values, values computed on append
// (options 0x01 and 0x04) and values computed on every update (option 0x01 alone).
namespace calcpurpose {
constexpr uint8_t kInitialisation = 0x01;
constexpr uint8_t kAppending = 0x02;
constexpr uint8_t kUpdating = 0x04;
}  // namespace calcpurpose

// One finding of the table check.
struct TTdbCheckFinding {
  enum class TKind { cfHeader, cfRecordIdCounter, cfIndexUnavailable, cfIndexMissingRecords, cfIndexStaleItems,
                     cfIndexOrder, cfIndexItemCount, cfIndexDuplicateKeys, cfMemoChains, cfBlobChains };
  TKind Kind;
  std::u16string Index;  // the index concerned, empty for the data file
  std::string Text;      // readable
};

class TTdbBaseTable : public TTdbRelation {
 public:
  TTdbBaseTable(TTdbPageManager& pageManager, TdwFileSystem& fileSystem, int32_t clientHdl,
                const TTdbRelationServices* services);
  ~TTdbBaseTable() override;

  // --- Building a new table ----------------------------------------------------------------
  void SetLevel(int16_t level) { FLevel = level; }
  void SetCapacity(int32_t capacity) { FCapacity = capacity; }
  void SetCollationName(std::u16string name) { FCollationName = std::move(name); }
  void SetEncryption(TdwEncryptionMethod method, const std::u16string& key);
  // Checks and appends a column (TdbBaseTableColumns.cpp). `specification`: the collation of a
  // text column, the value names of an Enum (comma-separated), the linked table of a Link or
  // Relation, the id index specification of a RecordId. `size`: the length of a String or
  // WideString, the scale of a Float, the precision of a Time, the start value of a RecordId.
  int16_t AddColumn(const std::u16string& name, uint16_t columnType, int32_t size, uint32_t options,
                    const std::u16string& specification, const std::u16string& rangeOrFormula);
  int16_t AddCheck(const TTdbCheckDef& check);
  // A user index made right after the files (indexes of a new table).
  int16_t AddIndex(const std::u16string& name, const std::u16string& specification, bool unique);
  // Creates the files; the rights become 0x10F. On failure nothing created stays.
  int16_t NewFile(const std::string& fileName, const std::vector<TTdbCheckDef>& checkDefs,
                  const std::vector<TTdbCandidateKeyDef>& keyDefs,
                  const std::vector<TTdbForeignKeyDef>& foreignKeyDefs);

  // --- Opening and closing -----------------------------------------------------------------
  // Without rights 0x100 or 0x400 the session logs into the table's lock file first (station
  // number and name from the services). Errors: 37 (missing file), 107 (no station number),
  // 185 (a foreign lock file), those of the lock file and of the data file.
  int16_t Open(const std::string& fileName, uint16_t rights, const std::u16string& key, bool force);
  // Attaches and opens the user indexes the table file names and the system indexes, making
  // missing system indexes; unless forced, the parent table of every integrity rule must be
  // found or opened through the services (errors 184 and 6).
  int16_t Setup(bool force);
  // Writes what is pending, then closes the files and gives the locks back. Answers the write
  // error when the changes could not be written (the table is closed all the same).
  int16_t Close();
  bool GetActive() const { return FDataFile != nullptr; }
  const std::string& FileName() const { return FFileName; }

  // --- The schema as stored ----------------------------------------------------------------
  int32_t Capacity() const { return FCapacity; }
  const std::u16string& CollationName() const { return FCollationName; }
  // An open table's cipher is its data file's; a table being built has the one set for it.
  TdwEncryptionMethod EncryptionMethod() const {
    return FDataFile ? FDataFile->Cryptor().EncryptionMethod() : FCryptor.EncryptionMethod();
  }
  const std::vector<TTdbCheckDef>& CheckDefs() const { return FChecks; }
  const std::vector<TTdbForeignKeyDef>& ForeignKeyDefs() const { return FForeignKeyDefs; }

  // --- Relation ----------------------------------------------------------------------------
  std::u16string GetName() const override;
  int16_t GetLevel() const override { return FLevel; }
  int32_t GetRecordSize() const override { return FColumnDefs.RecordSize(); }
  int32_t GetRecordCount() override;
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  TTdbIndexFile* GetIndexFile(int indexNo) override;
  void BeginRead() override;
  void EndRead() override;
  // The table's locks, for the catalogue's unlock thread; null while closed.
  TTdbTableLocks* Locks() const { return FLocks.get(); }

  // --- Records -----------------------------------------------------------------------------
  // Error 19 for a number outside 1 to the record count.
  int16_t ReadRecord(int32_t recNo, uint8_t* buffer) override;
  // ReadRecord for a walk over many records that holds the read lock (BeginRead) throughout:
  // no lock and no error sink per record; errors are raised.
  // REQUIRES: 1 <= recNo <= GetRecordCount().
  void ReadRecordInWalk(int32_t recNo, uint8_t* buffer) { FDataFile->ReadRecord(recNo, buffer); }
  int16_t InitRecord(uint8_t* recBuffer, bool preset);
  // The new record number, or an error code.
  int32_t AppendRecord(uint8_t* recBuffer);
  int16_t ReplaceRecord(uint8_t* recBuffer, const uint8_t* origRecBuffer, int32_t recNo);
  int16_t DeleteRecord(int32_t recNo);
  // Computes the calculated columns of the purposes asked for (calcpurpose bits).
  int16_t BerechneFormeln(uint8_t* record, uint8_t purposes);

  // --- Memo and blob values (TdbBaseTableValues.cpp) -------------------------------------
  // A value is written as a new chain and its first block stored in the record buffer; the
  // chain the stored record held is freed once the record change that drops it succeeded, so a
  // failed change never leaves a record naming freed blocks.
  int16_t ReadMemoString(const uint8_t* record, int fieldNo, std::string& value);
  int16_t WriteMemoString(uint8_t* record, int fieldNo, const std::string& value);
  int16_t ReadBlobData(const uint8_t* record, int fieldNo, std::string& value);
  int16_t WriteBlobData(uint8_t* record, int fieldNo, const std::string& value);
  int16_t ReadBlobDataWide(const uint8_t* record, int fieldNo, std::u16string& value);
  int16_t WriteBlobDataWide(uint8_t* record, int fieldNo, const std::u16string& value);
  int32_t GetMemoLength(const uint8_t* record, int fieldNo);
  int32_t GetBlobLength(const uint8_t* record, int fieldNo);
  int32_t GetBlobType(const uint8_t* record, int fieldNo);

  // --- Record ids --------------------------------------------------------------------------
  int16_t SetAutoNum(uint8_t* recBuffer);
  int16_t AdjustRecordId(const uint8_t* recBuffer);
  int16_t CancelAutoNum(int32_t recordId);
  int32_t ReadNextRecordId();
  int16_t SetNextRecordId(int32_t value);
  // Makes the next id one more than the largest id a record holds (when that is larger).
  int16_t RecalcAutoInc();

  // --- Edit locks --------------------------------------------------------------------------
  void ActivateEditLocks(bool active);
  // Error 105 when another accessor of this table, or another session, edits the record.
  int16_t CheckEdit(int32_t recordNo, const IRelationListener* excludedAccessor);
  void EndEdit(int32_t recordNo);

  // --- Indexes (TdbBaseTableIndexes.cpp) ---------------------------------------------------
  // The new index number, or an error code.
  int16_t CreateUserIndex(const std::u16string& indexName, const std::u16string& indexSpec, bool unique);
  // An index the engine makes for one operation (kind tikTemporary, named "tmp" and a number):
  // it needs no index right, is listed with the user indexes and is removed with DeleteIndex.
  // The new index number, or an error code.
  int16_t CreateTemporaryIndex(const std::u16string& indexSpec);
  // Whether conditions may make temporary indexes on this table (the services' setting).
  bool AutoCreateIndexes() const { return !FServices || FServices->AutoCreateIndexes; }
  int16_t DeleteIndex(int indexNo);
  // A user or temporary index takes a new name (its file too); its number stays.
  int16_t RenameIndex(int indexNo, const std::u16string& newName);
  int16_t RegenIndex();
  // Index number of a name (without regard to case), -1 when none.
  int FindIndexByName(const std::u16string& name) const;
  // The index that delivers `specification` in its own direction, or -1.
  int CoveringIndex(const std::u16string& specification);
  std::u16string GetIndexName(int indexNo) const { return IndexNameOf(indexNo); }
  int GetInrIndexNo() const { return FInrIndexNo; }
  int GetIdIndexNo() const { return FIdIndexNo; }
  int GetPrimIndexNo() const { return FPrimIndexNo; }

  // --- Maintenance -------------------------------------------------------------------------
  // Writes every file; with secure flushing (rights 0x200) also syncs what was written and,
  // as every 1000th flush does, the directory entries. -3 (and FWriteError 3) on failure.
  // A shared table is written only under the file-level write or exclusive lock: without it
  // nothing of this session is pending, and its view of the file lengths may be stale.
  // REQUIRES: the table's locking mutex when the unlock thread may visit (FlushChanges).
  int16_t Flush();
  // Flush under the table's locking mutex, for callers outside the table's operations.
  int16_t FlushChanges();
  // 3 while changes that could not be written wait in the cache, else 0.
  int16_t GetWriteError() const { return FWriteError; }
  // Gives every file of the table the new name (no directory, no extension) and opens it again
  // under that name. Needs exclusive use (34); a file of the new name already there: 72, and
  // the table stays as it was.
  int16_t Rename(const std::u16string& newName);
  // Empties the table; answers the record count it had.
  int32_t ClearDat();
  // Index against records, record-id counter, header against the file length
  // (TdbTableCheck.cpp).
  std::vector<TTdbCheckFinding> Check();
  // Rebuilds every index and mends the record-id counter, keeping every record the data file
  // counts; answers the findings that were mended.
  std::vector<TTdbCheckFinding> Repair();
  // Takes in what other sessions changed: cached pages dropped, new indexes attached, record
  // moves replayed to the listeners. Runs when a lock is newly taken after such a change.
  void UpdateTable();

  // --- Transactions (TdbBaseTableTransactions.cpp) -----------------------------------------
  // While the session's isolation level is not tilNone, the table logs the prior state of each
  // record before changing it (TdbRedoLog.h) and keeps its locks as the level says.
  // Makes the locks keep what the session's isolation level says they keep.
  void ApplyIsolationLevel();
  // Ends this table's part of the transaction: the log erased (commit) or played back
  // (rollback), then the kept locks given back. The first failure is answered; the locks go
  // back and the log is erased in either case.
  int16_t CommitTransaction();
  int16_t RollbackTransaction();
  bool HasRedoLog() const { return FRedoLog != nullptr; }
  // The log of a dead session's transaction that a forced set-up found damaged and erased (its
  // changes stay as they reached the files); empty when none.
  const std::string& DiscardedLog() const { return FDiscardedLog; }

 protected:
  std::u16string IndexNameOf(int indexNo) const override;

 private:
  struct TIndexSlot {
    std::u16string Name;
    std::unique_ptr<TTdbClientStorage> Storage;
    std::unique_ptr<TTdbIndexFile> File;  // null: the slot is empty
    bool Written = false;                 // changed since the last flush
  };
  struct TNewIndex {
    std::u16string Name;
    std::u16string Specification;
    bool Unique;
  };
  struct TCompiledCheck {
    std::u16string Text;  // the condition
    std::unique_ptr<TTdbCondition> Condition;  // compiled on first use
  };

  class TExclusiveUse;
  // The locks of the open table; error 87 when it is not open.
  TTdbTableLocks& OpenLocks() const;
  // Whether this session may write the files now (see Flush).
  bool HoldsFiles() const;
  // Flush without reporting: false after a failure, which FWriteError and FUnwrittenFile keep.
  bool WriteFiles();
  [[noreturn]] void RaiseWriteError() const;
  // A pending write error, after one more try to write the files.
  void RaisePendingWriteError();

  // Undoing a logged change through the table's own record operations; FRollingBack set.
  class TUndoSite : public ITdbUndoTable {
   public:
    explicit TUndoSite(TTdbBaseTable& table) : FTable(table) {}
    int32_t RecordCount() override;
    void ReadRecord(int32_t recordNo, std::vector<uint8_t>& buffer) override;
    void DeleteRecord(int32_t recordNo) override;
    void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record, const TTdbBlobValues& values,
                       bool freeReplaced) override;
    void AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) override;
    void AppendMovedRecord(std::span<const uint8_t> record) override;
    void Flush() override;
    void StoreValues(std::vector<uint8_t>& record, const TTdbBlobValues& values) override;
    void WriteSlot(int32_t recordNo, std::span<const uint8_t> record) override;
    void DropLastSlot() override;
    void Settle() override;

   private:
    // The record with every value column holding a new chain of its value in values, or none.
    std::vector<uint8_t> WithValues(std::span<const uint8_t> record, const TTdbBlobValues& values);
    void AppendBack(std::vector<uint8_t> record);

    TTdbBaseTable& FTable;
  };

  // What the locks need of the table.
  class TLockSite : public ITdbTableLockSite {
   public:
    explicit TLockSite(TTdbBaseTable& table) : FTable(table) {}
    bool FlushBeforeUnlock() override { return FTable.WriteFiles(); }
    void RaisePendingWriteError() override { FTable.RaisePendingWriteError(); }
    void UpdateTable() override { FTable.UpdateTable(); }
    int GetIndexCount() override { return FTable.GetIndexCount(); }
    std::string GetLockName() override { return FTable.StandardName(); }

   private:
    TTdbBaseTable& FTable;
  };
  // The lock file of a table opened for sharing, logged in; null otherwise.
  std::unique_ptr<TTdbLockFile> LogIn(const std::string& fileName, uint16_t rights);
  void AttachListedIndexes();
  // Tells the other sessions how many indexes the table has, so they attach new ones.
  void AnnounceIndexCount();

  // Memo and blob files.
  bool IsMemoColumn(int fieldNo) const;
  bool IsBlobColumn(int fieldNo) const;
  // The file of a memo or blob column; error 31 / 111 when the table has it not open.
  TTdbBlockedBinaryFile& ValueFile(int fieldNo);
  int32_t ValueReference(const uint8_t* record, int fieldNo) const;
  void CreateValueFiles();
  void OpenValueFiles(bool readOnly, bool exclusive, bool force);
  void CloseValueFiles();
  // Frees the chains of `old` that `current` (null: none) no longer names, once the data file
  // that stops naming them is written: until then the data file on disk still names them, and
  // a chain reused and written before it would show another record's value after a crash.
  void FreeDroppedValues(const uint8_t* old, const uint8_t* current);
  // The frees FreeDroppedValues put off, made in the cache; WriteFiles calls it after the
  // data file is written and then writes the value files again.
  void FreeWrittenOffChains();
  void FlushFreedValues();
  // Runs a value-file read (answering a code or size) on the value of a memo or blob column
  // under the read lock; StoreValue writes a new chain under the write lock and stores its
  // first block in the record buffer.
  int32_t ReadValue(const uint8_t* record, int fieldNo, bool memo, const std::function<int32_t(int32_t block)>& read);
  int16_t StoreValue(uint8_t* record, int fieldNo, bool memo, const std::function<int32_t()>& write);
  // The first blocks of every value of the file's columns, in record order.
  std::vector<int32_t> ValueReferences(bool memo);
  void CheckValueFile(bool memo, std::vector<TTdbCheckFinding>& findings);
  void RepairValueFile(bool memo);

  // Files.
  std::unique_ptr<TTdbClientStorage> NewStorage(const std::string& fileName, bool encrypted) const;
  std::string Directory() const;
  std::string StandardName() const;
  void AfterSchemaRead();
  void CloseFiles();

  // Indexes.
  TIndexSlot& Slot(int indexNo);
  std::string IndexFileNameOf(const std::u16string& indexName) const;
  // Gives the slot a closed index file named after the index, bound to this table's services.
  void AttachIndexFile(TIndexSlot& slot, const std::u16string& indexName);
  // Attaches the file of an existing index to slot indexNo and opens it.
  void InitIndex(int indexNo, const std::u16string& indexName);
  // Makes, fills and flushes a new index in a free slot; answers its number.
  int NewIndex(const std::u16string& indexName, const std::u16string& specification, bool unique, bool primary);
  // Makes the file of the index attached to slot indexNo (replacing what the file held) for a
  // bound definition, fills and flushes it.
  void MakeIndexFile(int indexNo, std::unique_ptr<TTdbSortDef> definition, bool primary);
  // Repair of an index whose file cannot be opened (TdbTableCheck.cpp): a listed index is made
  // again from the definition its page 0 still holds, a system index from the schema by the
  // set-up. Raises error 95 naming the index when no definition is left to make it from.
  void RebuildLostIndex(int indexNo);
  int FreeSlot() const;
  // Makes an index of the table file's list under the exclusive lock and rewrites the list.
  int AddListedIndex(const std::u16string& name, const std::u16string& indexSpec, bool unique);
  std::u16string FreeTemporaryIndexName() const;
  void BindIndex(TIndexSlot& slot);
  void BuildIndex(TTdbIndexFile& file, bool clearFirst);
  void RemoveSlot(int indexNo, bool deleteFile);
  // Temporary indexes are listed in the table file, so every session attaches them; they are
  // dropped (listing and files) when the table closes and no other session has it open.
  void DropTemporaryIndexes();
  void WriteIndexNames();
  void SetupSystemIndexes();
  void SetupIdIndex(bool force);
  void EnsureSystemIndex(const std::u16string& name, const std::u16string& specification, bool unique, bool primary,
                         int* indexNoField);

  // Record changes (TdbBaseTableRecords.cpp).
  void RequireRight(uint16_t right) const;
  void RequireRecordNo(int32_t recNo);
  void CheckUnique(const uint8_t* record, int32_t recNo);
  void CheckConstraints(const uint8_t* record);
  // Adds the record's items to every index; takes them back when one refuses (error 4).
  void AddRecordToIndexes(const uint8_t* record, int32_t recNo);
  void RemoveRecordFromIndexes(const uint8_t* record, int32_t recNo);
  // Indexes whose item differs get the old one removed and the new one added.
  void ChangeRecordInIndexes(const uint8_t* oldRecord, const uint8_t* newRecord, int32_t recNo);
  // Ends a change: in the secure mode flushes, and when that fails the change is taken back;
  // otherwise flushes when the page cache is over its limit, so dirty pages that cannot be
  // written are reported (at the next write lock) instead of piling up.
  void FinishChange(const std::function<void()>& takeBack);
  // Takes back a change that failed after FinishChange; the secure mode writes the table as it
  // was again (a failure of that stays pending).
  void TakeBackChange(const std::function<void()>& takeBack);
  // Record ids run from 1 to 2147483647. The stored next id is read as an unsigned number: after
  // the last id was given it holds 2147483648 (bytes 00 00 00 80), and a record that would need
  // another id is refused (error 171).
  static constexpr uint32_t kRecordIdsSpent = 2147483648u;
  // The stored next id fits the ids the records hold: above the largest, at most kRecordIdsSpent.
  static bool NextRecordIdFits(int32_t next, int32_t largest);
  int32_t LargestRecordId();
  // Gives a record without an id the next one; an id from elsewhere moves the counter past it.
  void NumberRecord(uint8_t* record);
  // Every string value of a record to be written ends at its first NUL (a value ending in NUL
  // would sort as the upper bound of its prefix and break the index order); a length prefix
  // beyond its column's length is refused (error 43 naming the column), or with
  // `holdToMaximum` (the repair of stored records) lowered to it.
  void CutStringsAtNul(uint8_t* record, bool holdToMaximum = false) const;
  // The repair's cut of every stored record (TdbTableCheck.cpp).
  void CutStoredStringsAtNul();
  // Raises the stored next id past an id that reached a record.
  void MoveNextRecordIdPast(int32_t recordId);
  void MarkDataWritten() { FDataWritten = true; }
  void CalculateColumn(int fieldNo, uint8_t* record);

  // Transactions.
  TTdbIsolationLevel IsolationLevel() const;
  // The table's log object (the file is neither made nor opened).
  std::unique_ptr<TTdbRedoLog> MakeRedoLog() const;
  // Writes the log entry of a change about to be made under the write lock, creating the log
  // with the first one; nothing (false) outside a transaction or while rolling back.
  bool LogChange(TTdbTableActionKind kind, int32_t recNo, const uint8_t* priorRecord);
  // Whether changes are logged now: in a transaction, for a table that is not temporary, and
  // not while a log is played back.
  bool Logging() const;
  // DeleteRecord inside the table's guard; the delete integrity rules run only withRules.
  int16_t DeleteOneRecord(int32_t recNo, bool withRules);
  // A secure delete outside a transaction that moves the last record into the freed slot
  // writes the slot and the record count in different tiles: a process ended between them
  // would leave the moved record twice. It runs inside a one-entry redo log, so that the next
  // session takes back a delete that did not return as a dead session's last change. The log
  // goes once the delete is in the files, or once its take-back is: a take-back that could not
  // be written leaves it to the table (FPendingMoveLog) until a flush succeeds.
  class TMoveLog {
   public:
    TMoveLog(TTdbBaseTable& table, int32_t recNo, const uint8_t* deleted);
    ~TMoveLog();
    TMoveLog(const TMoveLog&) = delete;
    TMoveLog& operator=(const TMoveLog&) = delete;
    // The delete is in the files: the log goes (synced away in the secure mode).
    void Done();

   private:
    TTdbBaseTable& FTable;
    std::unique_ptr<TTdbRedoLog> FLog;
  };
  static void EraseMoveLog(std::unique_ptr<TTdbRedoLog> log);
  // The log entry of one change: taken back when the change ends without Done, so a rollback
  // never undoes a change that was not made.
  class TChangeLog {
   public:
    explicit TChangeLog(TTdbBaseTable& table) : FTable(table) {}
    ~TChangeLog();
    TChangeLog(const TChangeLog&) = delete;
    TChangeLog& operator=(const TChangeLog&) = delete;
    void Write(TTdbTableActionKind kind, int32_t recNo, const uint8_t* priorRecord) {
      FWritten = FTable.LogChange(kind, recNo, priorRecord);
    }
    void Done() { FWritten = false; }

   private:
    TTdbBaseTable& FTable;
    bool FWritten = false;
  };
  // The memo, blob and wide-memo values of a record, by field number.
  TTdbBlobValues ValuesOf(const uint8_t* record);
  // Plays the log back under the write lock, then erases it; deadSession: the log was left by a
  // session that died (TdbTransactionUndo.h).
  void Undo(TTdbRedoLog& log, bool deadSession);
  // A session that died (found by the lock file) or a log left from before the table was
  // opened: an unfinished transaction in the table's log is rolled back. A log that cannot be
  // read is error 2 naming it, or, when discardDamagedLog, reported, erased and remembered.
  void RecoverDeadTransaction(bool discardDamagedLog = false);
  void RecoverIfHijacked();

  TTdbPageManager& FPageManager;
  TdwFileSystem& FFileSystem;
  int32_t FClientHdl;
  std::string FFileName;
  int16_t FLevel = 6;
  int32_t FCapacity = kDefaultCapacity;
  std::u16string FCollationName = u"ZorudIV";
  TdwCryptor FCryptor;
  std::vector<TTdbCandidateKeyDef> FKeyDefs;
  std::vector<TTdbCheckDef> FChecks;
  std::vector<TTdbForeignKeyDef> FForeignKeyDefs;
  std::vector<TNewIndex> FNewIndexes;
  std::vector<TCompiledCheck> FCompiledChecks;
  std::vector<std::unique_ptr<TTdbCalculation>> FCalculations;  // by column, compiled on first use
  std::unique_ptr<TTdbDataFile> FDataFile;
  std::unique_ptr<TTdbClientStorage> FMemoStorage;
  std::unique_ptr<TTdbClientStorage> FBlobStorage;
  std::unique_ptr<TTdbMemoFile> Memo;
  std::unique_ptr<TTdbBlobFile> Blob;
  bool FValuesWritten = false;
  // Chains no record in the cache names, still named by the data file on disk (memo file or
  // not, first block); freed after the next data file write.
  std::vector<std::pair<bool, int32_t>> FChainsToFree;
  std::vector<TIndexSlot> FIndexFiles;
  std::unique_ptr<TTdbRedoLog> FRedoLog;  // this session's transaction has written the table
  // The log of a secure delete whose take-back is not in the files yet: erased by the next
  // flush that succeeds, left on disk for the next session otherwise.
  std::unique_ptr<TTdbRedoLog> FPendingMoveLog;
  std::string FDiscardedLog;
  bool FRollingBack = false;
  // A validation of the lock file cleared a dead session's entry (set on any thread), or this
  // session's rollback left part of its log: the next operation rolls back what the log holds.
  std::atomic<bool> FHijacked{false};
  TUndoSite FUndoSite{*this};
  bool FDataWritten = false;
  int32_t FFlushCounter = 0;
  bool FUpdating = false;
  int32_t FExclusiveUses = 0;
  TLockSite FLockSite{*this};
  std::unique_ptr<TTdbTableLocks> FLocks;
  int16_t FWriteError = 0;
  std::string FUnwrittenFile;  // the file the failed flush could not write
};

}  // namespace tdb

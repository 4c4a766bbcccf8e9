// TTdbCatalog: a session's registry of open relations, at most 254 of them, each in a numbered
// slot (1..254). A table is opened once per session however many cursors use it; the catalogue
// keeps one default accessor per relation ("Session_Default", in its accessor set), enters
// every relation into the process-wide relation list under its handle, opens the tables a
// table's link and relation columns refer to, and decides when a relation may close again:
// a relation is in use while it has a cursor's accessor beside its default one, or while a
// relation column of an open relation refers to it, or while a running transaction wrote it.
//
// Link bookkeeping (CheckFiles): for every open relation, the slots its link columns and
// relation columns resolve to, and the set of relations it links to directly.
//
// While open, the catalogue runs an unlock thread that gives back file-level table locks no
// longer needed; it walks the slots under FRelationListSync, which every slot change takes.
// Everything else runs on the session's thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TdbAccessorSet.h"
#include "TdbBaseTable.h"
#include "TdbPageManager.h"
#include "TdbRelationList.h"
#include "TdbSessionSettings.h"
#include "TdbUnlockThread.h"
#include "TdwCriticalSection.h"
#include "dwFileSystem.h"

namespace tdb {

// A set of relation slots (bit n for slot n).
using TTdbRltnSet = std::bitset<256>;

enum class TTdbManagementLevel { tmlUnmanaged, tmlManaged };

class TTdbCatalog {
 public:
  // How a link or relation column of a relation resolved (CheckFiles).
  struct TLinkReference {
    int FieldNo = 0;
    bool RelationColumn = false;
    TTdbRltnIdx Linked = 0;    // the table on the other side, 0 when not open
    TTdbRltnIdx RelTable = 0;  // the relation table of a relation column, 0 when not open
    int LinkIndexNo = kNoIndexNo;
  };

  // The session's settings and services outlive the catalogue; tables are found through the
  // data file system, files are cached in the page manager under the session's handle.
  TTdbCatalog(int16_t sessionHdl, TTdbSessionSettings& settings, TTdbRelationServices& services,
              TTdbPageManager& pageManager, TdwFileSystem& dataFileSystem);
  ~TTdbCatalog();
  TTdbCatalog(const TTdbCatalog&) = delete;
  TTdbCatalog& operator=(const TTdbCatalog&) = delete;

  // Registers the cache share and starts the unlock thread; with both catalogue tables of a
  // managed database present, opens them and every table they list. A failure (the internal
  // signal when the catalogue tables do not open) leaves the catalogue closed.
  void Open();
  // Stops the unlock thread, closes every relation, unregisters the cache share. Answers the
  // first table's write error (its changes could not be written; the table is closed).
  // REQUIRES: no accessor of a cursor is left on the relations.
  int16_t Close();
  bool IsOpen() const { return FUnlockThread != nullptr; }

  // --- Opening tables (results: the slot, or a negated engine error) ----------------------
  // `storagePath`: a table name (looked up in the database directory, N.dat before N.tdbt)
  // or a file name with a directory or extension. `internal` opens keep the rights asked for.
  int16_t OpenTable(const std::string& storagePath, const std::u16string& key, uint16_t rights, bool withRelTables,
                    bool force, bool internal);
  int16_t AddTable(const std::string& tableFileName, const std::u16string& key, uint16_t rights, bool force);
  // The data file of a table name (a name without directory lies in the database's location;
  // without extension ".dat" is preferred to ".tdbt"), or empty when the table does not exist.
  std::string FindDataFile(const std::string& storagePath);
  // The slot of the table when it is open already (error 160 when it must be writable and
  // is not), else OpenTable.
  int16_t TryOpenTable(const std::string& tableName, const std::u16string& key, uint16_t rights,
                       bool withRelTables, bool mustBeWritable);
  // Places a relation in the lowest free slot (closing unneeded relations when none is
  // free; error 94 when that frees none).
  int16_t AddRelation(std::unique_ptr<TTdbRelation> relation, bool temporary = false);
  // Closes a base table and frees the slot; answers the table's close (its write error).
  int16_t FreeRelation(TTdbRltnIdx rltnIdx);

  // --- Looking up -------------------------------------------------------------------------
  TTdbRelation* GetRelation(TTdbRltnIdx rltnIdx) const;
  // By standard name (without regard to case), null / 0 when not open.
  TTdbRelation* FindRelation(const std::string& relationName) const;
  TTdbRltnIdx FindRltnIdx(const std::string& relationName) const;
  // The open table whose data file is dataFile (by the file's identity, whatever path names
  // it); 0 when none is. Two directories may each hold a table of one name.
  TTdbRltnIdx FindOpenTable(const std::string& dataFile);
  bool IsValidRltnIdx(TTdbRltnIdx rltnIdx) const;
  // The lowest free slot, 0 when all are taken.
  TTdbRltnIdx GetFreeRltnIdx() const;
  int32_t CalcRltnHdl(TTdbRltnIdx rltnIdx) const { return TdbRelationHandle(FHandle, rltnIdx); }
  // The slot of one of this session's relation handles, 0 for another session's.
  TTdbRltnIdx GetRltnIdx(int32_t rltnHdl) const;
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const { return FAccessorSet->GetAccessor(rltnIdx); }

  // --- Closing --------------------------------------------------------------------------------
  // In use: by a second accessor, a relation column of another table, or a running transaction
  // that wrote the table (it must end the table's part, so the table stays open until then).
  bool IsInUse(TTdbRltnIdx rltnIdx) const;
  // Closes (a temporary base table: deletes) the relation; with withRelFields also the
  // relation tables of its relation columns no longer in use; with remove the slot is freed.
  // A table whose changes could not be written is closed all the same; its write error is
  // answered.
  int16_t CloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove);
  // Error 175 when the relation stays in use after the unneeded temporary ones closed.
  int16_t TryCloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove);
  void CloseRelations(const TTdbRltnSet& relations);
  // Closes, pass after pass, every relation not in use (temporary ones only, when asked;
  // "sys_" tables only when asked).
  // Answers the first write error of a closed table.
  int16_t CloseUnneededTables(bool temporaryOnly, bool includeSystem);

  // --- Related tables ----------------------------------------------------------------------
  // Opens the tables the link columns (failures ignored) and relation columns (a failure
  // stops and is answered) of a relation refer to.
  int16_t OpenRelTables(TTdbRltnIdx rltnIdx);
  // Resolves the link and relation columns of every open relation from slot `from` on.
  void CheckFiles(TTdbRltnIdx from);
  void UncheckFiles(TTdbRltnIdx from);
  const std::vector<TLinkReference>& LinkReferences(TTdbRltnIdx rltnIdx) const;
  const TTdbRltnSet& DirectLinkSet(TTdbRltnIdx rltnIdx) const;
  bool HasLinkFields(TTdbRltnIdx rltnIdx) const;

  // --- Properties -------------------------------------------------------------------------
  int16_t Handle() const { return FHandle; }
  const TTdbRltnSet& LegalFiles() const { return FLegalFiles; }
  int RelationCount() const { return static_cast<int>(FLegalFiles.count()); }
  TTdbRltnIdx MaxRltnIdx() const;
  TTdbAccessorSet& AccessorSet() { return *FAccessorSet; }
  TTdbSessionSettings& Settings() const { return FSettings; }
  TTdbRelationServices& Services() const { return FServices; }
  TTdbManagementLevel DbManagementLevel() const { return FManagementLevel; }
  // The cipher of a managed database's catalogue tables; a directory of tables alone has none.
  TTdbEncryptionMethod DbEncryptionMethod() const { return FEncryptionMethod; }

 private:
  struct TSlot {
    std::unique_ptr<TTdbRelation> Relation;
    bool Temporary = false;
    bool HasLinkFields = false;
    TTdbRltnSet DirectLinkSet;
    std::vector<TLinkReference> Links;
  };

  TSlot& SlotOf(TTdbRltnIdx rltnIdx) { return FRelations[rltnIdx - 1u]; }
  const TSlot& SlotOf(TTdbRltnIdx rltnIdx) const { return FRelations[rltnIdx - 1u]; }
  // Detects a managed database and opens its catalogue tables and the tables they list.
  void OpenManagedTables();
  // The lowest free slot after closing unneeded relations as needed; error 94 when none.
  TTdbRltnIdx TakeFreeRltnIdx();
  // Occupies a slot: list entry, legal-files bit, default accessor.
  void Occupy(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbRelation> relation, bool temporary);
  // Frees a slot without closing the relation's files.
  void Vacate(TTdbRltnIdx rltnIdx);
  std::string DirectoryOf(TTdbRltnIdx rltnIdx) const;
  // Opens a table that a link or relation column names, beside the table in rltnIdx.
  int16_t OpenRelatedTable(TTdbRltnIdx rltnIdx, const std::string& fileName);
  uint16_t EffectiveRights(uint16_t rights, bool internal) const;
  // The base table in a slot, null when the slot holds another kind of relation.
  TTdbBaseTable* BaseTableOf(TTdbRltnIdx rltnIdx) const;
  // The file name (without directory) of the relation table of relation column fieldNo.
  std::string RelationTableName(TTdbRltnIdx rltnIdx, int fieldNo) const;
  // Answers error 184 or 6 when the parent table of an integrity rule cannot serve it.
  void CheckParentTable(const std::u16string& parentTable, const std::u16string& parentColumns);
  void ForEachTableLocks(const std::function<void(TTdbTableLocks&)>& visit);

  const int16_t FHandle;
  TTdbSessionSettings& FSettings;
  TTdbRelationServices& FServices;
  TTdbPageManager& FPageManager;
  TdwFileSystem& FDataFileSystem;
  TTdbManagementLevel FManagementLevel = TTdbManagementLevel::tmlUnmanaged;
  TTdbEncryptionMethod FEncryptionMethod = TTdbEncryptionMethod::temNone;
  std::array<TSlot, kMaxRltnIdx> FRelations;
  TTdbRltnSet FLegalFiles;
  std::unique_ptr<TTdbAccessorSet> FAccessorSet;
  TdwCriticalSection FRelationListSync;
  std::unique_ptr<TTdbUnlockThread> FUnlockThread;
  bool FCacheRegistered = false;
};

}  // namespace tdb

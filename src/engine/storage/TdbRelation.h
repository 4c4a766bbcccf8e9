// TTdbRelation: what cursors work on. A set of records with column definitions, reachable by
// record number and through indexes, and a list of listeners told when records change, move or
// disappear. It is abstract: the base table (TdbBaseTable.h) supplies the storage behind it.
// The relation gives the machinery common to every relation: navigation through index items,
// nearest-key search, ranges, key comparison, record ids, bookmark lists in key order, typed
// access to the fields of a record buffer, and the notification of listeners.
//
// Record numbers are 1-based physical slots and not stable: deleting a record moves the last
// record into its slot, and every holder of record numbers corrects its numbers when told.
// Column numbers are 1-based; index numbers are slots 0 to FLastIndexNo, 255 meaning none.
//
// Results are SmallInt codes: 0 or positive for success, the negated engine error number for
// failure (also handed to the services' error sink). Reading operations run under the table's
// read lock. Listener calls are made on the thread that made the change.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TdbBookmarkList.h"
#include "TdbColumnDefs.h"
#include "TdbFieldAccess.h"
#include "TdbIndexFile.h"
#include "TdbIndexKey.h"
#include "TdbRelationListener.h"
#include "TdbRelationServices.h"

namespace tdb {

constexpr int kNoIndexNo = 255;
// Access ids from this value on name no index.
constexpr int kMaxAccessId = 100;

enum class TTdbAccessType { tatRecordNo, tatBookmarks, tatIndex, tatNone };

// Access rights of a relation.
namespace tdbright {
constexpr uint16_t kAppend = 0x01;
constexpr uint16_t kEdit = 0x02;
constexpr uint16_t kDelete = 0x04;
constexpr uint16_t kIndex = 0x08;
constexpr uint16_t kExclusive = 0x100;
constexpr uint16_t kSecureFlush = 0x200;
constexpr uint16_t kSharedReadOnly = 0x400;
constexpr uint16_t kNewTable = 0x10F;
}  // namespace tdbright

class TTdbRelation {
 public:
  // Integrity hooks set by the catalogue: each raises an engine error to refuse the change.
  using TIntegrityCheck = std::function<void(TTdbRelation& relation, const uint8_t* record)>;
  using TIntegrityRules = std::function<void(TTdbRelation& relation, const uint8_t* record,
                                             const uint8_t* original, bool before)>;

  explicit TTdbRelation(const TTdbRelationServices* services);
  virtual ~TTdbRelation();
  TTdbRelation(const TTdbRelation&) = delete;
  TTdbRelation& operator=(const TTdbRelation&) = delete;

  // --- Storage behind the relation -------------------------------------------------------
  virtual std::u16string GetName() const = 0;
  virtual int16_t GetLevel() const = 0;
  virtual int32_t GetRecordSize() const = 0;
  virtual int32_t GetRecordCount() = 0;
  virtual int32_t GetFirstRecordNo() = 0;
  virtual int32_t GetNextRecordNo(int32_t recNo) = 0;
  virtual int32_t GetPrevRecordNo(int32_t recNo) = 0;
  virtual int32_t GetLastRecordNo() = 0;
  virtual int16_t ReadRecord(int32_t recNo, uint8_t* buffer) = 0;
  // The index in slot indexNo, opened when attached but closed; null when the slot is empty or
  // the index cannot be opened.
  virtual TTdbIndexFile* GetIndexFile(int indexNo) = 0;
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;

  int GetFirstIndexNo() const { return 0; }
  int GetLastIndexNo() const { return FLastIndexNo; }
  int GetIndexCount() const { return FLastIndexNo + 1; }
  uint16_t Rights() const { return FRights; }
  // A temporary relation is made by the engine for one purpose (a sorted or filtered copy): it
  // keeps no transaction log, and the catalogue deletes it with its files when it is closed.
  bool IsTemporary() const { return FTemporary; }
  void SetTemporary(bool temporary) { FTemporary = temporary; }
  const TTdbColumnDefs& ColumnDefs() const { return FColumnDefs; }
  // The columns as index definitions see them.
  const TTdbKeyColumns& KeyColumns() const { return FKeyColumns; }

  // --- Listeners ---------------------------------------------------------------------------
  void AddAccessor(IRelationListener* accessor);
  void RemoveAccessor(IRelationListener* accessor);
  IRelationListener* GetClientAccessor(int index) const;
  int GetCountAccessors() const;
  // false raises the disable count; true lowers it (not below 0) and, when that brings it from
  // 1 to 0, tells every listener RelationChanged once.
  void EnableNotifications(bool enabled);

  // --- Index-order navigation (0 found, 1 at the end, -1 value not in the index) -----------
  int16_t FindFirstIndexInfo(int indexNo, TTdbLongIndexInfo& value);
  int16_t FindLastIndexInfo(int indexNo, TTdbLongIndexInfo& value);
  int16_t FindNextIndexInfo(int indexNo, TTdbLongIndexInfo& value);
  int16_t FindPrevIndexInfo(int indexNo, TTdbLongIndexInfo& value);
  // The first item not smaller than searchInfo: 3 when its key equals the searched key on all
  // levels (and the searched record number is not 0), 1 when its key is greater, 0 when every
  // item is smaller; -6 for an access id of 100 or more, -95 for an index that cannot be opened.
  int16_t FindSortInfo(int accessId, const TTdbLongIndexInfo& searchInfo, TTdbLongIndexInfo& foundInfo);

  // --- Key comparison ----------------------------------------------------------------------
  // Leading levels that compare equal (the level count when all do).
  static int FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef);
  static bool IsSameIndexKey(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef);
  // All levels equal and value2's record number not 0.
  static bool IsSameIndexInfo(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef);
  // The first record whose key in index indexNo equals the record buffer's key, else 0.
  int32_t LocateRecord(const uint8_t* recBuffer, int indexNo);

  // --- Record ids --------------------------------------------------------------------------
  // The record number of the record with that id, through the record-id index; 0 when the id
  // is below 1, there is no such index or no record has it.
  int32_t FindRecordId(int32_t recordId);
  // The id of a record; -64 without a record-id column.
  int32_t ReadRecordId(int32_t recordNo);
  // -1 (and id -2147483648) without a record-id column.
  int16_t GetRecordId(const uint8_t* buffer, int32_t& recordId) const;
  // An id below 1 stores null.
  void SetRecordId(uint8_t* buffer, int32_t recordId) const;

  // --- Ranges ------------------------------------------------------------------------------
  // The bound of a range from its text: for index access a search item (record number 1 for
  // the lower bound, 2147483647 for the upper); for record-number access the number (error 46
  // when the text is none) in the item's record number.
  int16_t CalcRangeInfo(TTdbAccessType accessType, int indexNo, std::u16string_view indStr,
                        TTdbLongIndexInfo& indexInfo, char16_t separator, bool first);
  // 1 when the test item lies below the lower or above the upper bound (each optional), 0 when
  // inside or when the index cannot be opened.
  int TestFilterRange(int indexNo, const TTdbLongIndexInfo* lower, const TTdbLongIndexInfo* upper,
                      const TTdbLongIndexInfo& test, TStrCmpOptions options);

  // --- Bookmark lists in key order ---------------------------------------------------------
  // Compresses the list and inserts recNo where the index's order puts it (after equal items).
  int16_t InsertRecordIntoBookmarks(int32_t recNo, TTdbBookmarkList& bookmarks, int indexNo);
  // Orders the listed records by an index specification.
  int16_t SortBookmarks(std::u16string_view indexExpression, TTdbBookmarkList& bookmarks);

  // --- Field access (column numbers from 1; readers answer false for null) ----------------
  const TTdbColumnDef& GetColumnDef(int fieldNo) const;
  int32_t GetFieldPos(int fieldNo) const { return GetColumnDef(fieldNo).Position(); }
  int32_t GetFieldSize(int fieldNo) const { return GetColumnDef(fieldNo).Size(); }
  int16_t GetDataType(int fieldNo) const { return static_cast<int16_t>(GetColumnDef(fieldNo).ColumnType()); }
  const std::u16string& GetFieldName(int fieldNo) const { return GetColumnDef(fieldNo).Name(); }
  // Column number, 0 when absent.
  int FindColumn(std::u16string_view name, bool caseSensitive) const;
  bool IsOptionSet(int fieldNo, uint32_t option) const { return (GetColumnDef(fieldNo).Options() & option) != 0; }
  TTdbFieldPlace FieldPlace(int fieldNo) const;
  bool IsNull(const uint8_t* record, int fieldNo) const;

  bool GetInt16(const uint8_t* record, int fieldNo, int16_t& value) const;
  bool GetInt32(const uint8_t* record, int fieldNo, int32_t& value) const;
  bool GetInt64(const uint8_t* record, int fieldNo, int64_t& value) const;
  bool GetUInt8(const uint8_t* record, int fieldNo, uint8_t& value) const;
  bool GetBoolean(const uint8_t* record, int fieldNo, bool& value) const;
  bool GetDouble(const uint8_t* record, int fieldNo, double& value) const;
  bool GetTicks(const uint8_t* record, int fieldNo, int64_t& value) const;
  bool GetTimeStamp(const uint8_t* record, int fieldNo, TTdbTimeStamp& value) const;
  bool GetGuid(const uint8_t* record, int fieldNo, TTdbGuid& value) const;
  bool GetLink(const uint8_t* record, int fieldNo, int32_t& value) const;
  bool GetAnsiString(const uint8_t* record, int fieldNo, std::string& value) const;
  bool GetWideString(const uint8_t* record, int fieldNo, std::u16string& value) const;
  // The value's text (empty for null), through the column's type.
  bool GetAsStringW(const uint8_t* record, int fieldNo, std::u16string& value) const;
  bool GetAsStringA(const uint8_t* record, int fieldNo, std::string& value) const;
  // A cell referring to the value inside the record.
  void GetValue(uint8_t* record, int fieldNo, TTdbDataValue& value) const;

  void SetInt16(uint8_t* record, int fieldNo, int16_t value, bool undefined = false) const;
  void SetInt32(uint8_t* record, int fieldNo, int32_t value, bool undefined = false) const;
  void SetInt64(uint8_t* record, int fieldNo, int64_t value, bool undefined = false) const;
  void SetUInt8(uint8_t* record, int fieldNo, uint8_t value, bool undefined = false) const;
  void SetBoolean(uint8_t* record, int fieldNo, bool value, bool undefined = false) const;
  void SetDouble(uint8_t* record, int fieldNo, double value, bool undefined = false) const;
  void SetTicks(uint8_t* record, int fieldNo, int64_t value, bool undefined = false) const;
  void SetTimeStamp(uint8_t* record, int fieldNo, const TTdbTimeStamp& value, bool undefined = false) const;
  void SetGuid(uint8_t* record, int fieldNo, const TTdbGuid& value, bool undefined = false) const;
  void SetLink(uint8_t* record, int fieldNo, int32_t value, bool undefined = false) const;
  void SetAnsiString(uint8_t* record, int fieldNo, std::string_view value, bool undefined = false) const;
  void SetWideString(uint8_t* record, int fieldNo, std::u16string_view value, bool undefined = false) const;
  // Parses the text with the column's type (conversion errors are raised).
  void SetAsStringW(uint8_t* record, int fieldNo, std::u16string_view value, bool undefined = false) const;
  // Stores a value of any type convertible to the column's type (error 44 otherwise).
  void PutValue(uint8_t* record, int fieldNo, const TTdbDataValue& value, const TTdbDataType& valueType) const;
  void SetNull(uint8_t* record, int fieldNo) const;

  void CopyField(const uint8_t* from, uint8_t* to, int fieldNo) const;
  bool RecordFieldsEqual(const uint8_t* record1, const uint8_t* record2, int fieldNo) const;
  // A comparison code: 0 a NULL took part, 1 less, 2 equal, 3 greater.
  int CompareFields(const uint8_t* record1, const uint8_t* record2, int fieldNo) const;

  // Integrity hooks (set by the catalogue).
  TIntegrityCheck FOnCheckReferentialIntegrity;
  TIntegrityRules FOnExecuteInsertIntegrityRules;
  TIntegrityRules FOnExecuteUpdateIntegrityRules;
  TIntegrityRules FOnExecuteDeleteIntegrityRules;

 protected:
  // Notifications: nothing while notifications are disabled.
  void NotifyRecordMoved(int32_t recNo, int32_t fromRecNo);
  void NotifyRecordChanged(int32_t recNo);
  void NotifyRelationChanged();
  void NotifyRelationEmptied();
  // Whether every listener lets the index go.
  bool CanRemoveIndex(int indexNo);
  void NotifyIndexRemoved(int indexNo);
  // Whether a listener other than `excluded` has the record in edit.
  bool IsEditedByListener(int32_t recNo, const IRelationListener* excluded);

  // Makes FKeyColumns follow FColumnDefs.
  void UpdateKeyColumns();
  // Runs an operation and answers its result, or the negated number of the engine error it
  // raised (handed to the services' error sink).
  template <class TOperation>
  auto Guarded(TOperation&& operation) -> decltype(operation());
  void ReportError(const ETdbEngine& error) const;
  // The index file or error 95 naming the slot's index.
  TTdbIndexFile& RequireIndexFile(int indexNo);
  virtual std::u16string IndexNameOf(int indexNo) const = 0;

  const TTdbRelationServices* FServices;
  int32_t FNotificationDisableCount = 0;
  TTdbColumnDefs FColumnDefs;
  TTdbKeyColumns FKeyColumns;
  uint16_t FRights = 0;
  bool FTemporary = false;
  bool FUseEditLocks = false;
  int16_t FRecordIdFieldNo = 0;
  bool FHasMemo = false;
  bool FHasBlob = false;
  std::vector<uint8_t> FRecBuffer;
  int FInrIndexNo = kNoIndexNo;
  int FIdIndexNo = kNoIndexNo;
  int FPrimIndexNo = kNoIndexNo;
  int FLastIndexNo = -1;

 private:
  // The listeners at the time of the call: a listener may remove itself while being told.
  std::vector<IRelationListener*> Listeners() const;
  template <class TCall>
  void Notify(TCall&& call);
  int16_t StepIndex(int indexNo, TTdbLongIndexInfo& value, int16_t (TTdbIndexFile::*step)(uint8_t*));
  // Compares the items of two listed records for InsertRecordIntoBookmarks.
  void ItemOfRecord(int32_t recNo, TTdbSortDef& definition, TTdbLongIndexInfo& item);

  mutable std::mutex FListenerLock;
  std::vector<IRelationListener*> FClientAccessors;
};

// The relation's read lock for a scope.
class TTdbRelationReadLock {
 public:
  explicit TTdbRelationReadLock(TTdbRelation& relation) : FRelation(relation) { FRelation.BeginRead(); }
  ~TTdbRelationReadLock() { FRelation.EndRead(); }
  TTdbRelationReadLock(const TTdbRelationReadLock&) = delete;
  TTdbRelationReadLock& operator=(const TTdbRelationReadLock&) = delete;

 private:
  TTdbRelation& FRelation;
};

template <class TOperation>
auto TTdbRelation::Guarded(TOperation&& operation) -> decltype(operation()) {
  return TdbGuarded(FServices, std::forward<TOperation>(operation));
}

}  // namespace tdb

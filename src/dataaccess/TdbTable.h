// TTdbTable: the dataset of one table: opens it into the session's catalogue, opens a cursor on
// it, and adds the active index, the index definitions, key buffers, key search and ranges.
//
// Key buffers: three record buffers (lookup, range start, range end) in the record layout; in
// set-key state the field objects write into the one being edited. Only the fields of the
// active index matter in them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "TdbDataSet.h"

namespace tdb::da {

enum class TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd };
enum class TIndexOption { ixPrimary = 1, ixUnique = 2, ixExpression = 4 };

struct TTdbCheckConstraint {
  std::u16string Name;
  std::u16string Condition;
};

struct TTdbIndexDef {
  std::u16string Name;
  std::u16string Fields;            // field names separated by ";"
  std::u16string DescendingFields;  // the descending ones, separated by ";"
  std::u16string Expression;
  uint32_t Options = 0;  // TIndexOption bits
};

class TTdbTable : public TTdbDataSet {
 public:
  TTdbTable();
  ~TTdbTable() override;

  const std::u16string& TableName() const { return FTableName; }
  void SetTableName(const std::u16string& name);
  void SetTableLevel(int32_t level);
  const std::u16string& Password() const { return FPassword; }
  void SetPassword(std::u16string password) { FPassword = std::move(password); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  TTdbFlushMode FlushMode() const { return FFlushMode; }
  void SetFlushMode(TTdbFlushMode mode) { FFlushMode = mode; }
  TTdbTableOpenMode OpenMode() const { return FOpenMode; }
  void SetOpenMode(TTdbTableOpenMode mode) { FOpenMode = mode; }
  const std::u16string& FulltextIndexName() const { return FFulltextIndexName; }
  void SetFulltextIndexName(std::u16string name) { FFulltextIndexName = std::move(name); }
  int16_t RltnHdl() const { return FRltnHdl; }
  // Read from the engine at open.
  const std::u16string& Collation() const { return FCollation; }
  TTdbEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  int32_t Capacity() const { return FCapacity; }

  // ---- Indexes
  const std::u16string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::u16string& name);
  const std::u16string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const std::u16string& names);
  const std::vector<TTdbIndexDef>& IndexDefs() const { return FIndexDefs; }
  std::vector<std::u16string> GetIndexNames();
  const std::vector<TTdbCheckConstraint>& CheckConstraints() const { return FCheckConstraints; }
  // The fields key values go into, in key order.
  std::vector<TField*> IndexFields();

  // ---- Key search
  void SetKey() { EditKeyBuffer(TKeyIndex::kiLookup, true); }
  void EditKey() { EditKeyBuffer(TKeyIndex::kiLookup, false); }
  void SetRangeStart() { EditKeyBuffer(TKeyIndex::kiRangeStart, true); }
  void SetRangeEnd() { EditKeyBuffer(TKeyIndex::kiRangeEnd, true); }
  void EditRangeStart() { EditKeyBuffer(TKeyIndex::kiRangeStart, false); }
  void EditRangeEnd() { EditKeyBuffer(TKeyIndex::kiRangeEnd, false); }
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<TFieldValue>& keyValues);
  void FindNearest(const std::vector<TFieldValue>& keyValues);
  void SetRange(const std::vector<TFieldValue>& startValues, const std::vector<TFieldValue>& endValues);
  void ApplyRange();
  void CancelRange();

  // Ends key editing in set-key state; otherwise the framework's post and cancel.
  void Post() override;
  void Cancel() override;

 protected:
  int16_t OpenTableHandle() override;
  void AfterCursorOpen() override;
  void BeforeCursorClose() override;
  void HandWordFilter(const std::u16string& words, const std::u16string& condition) override;
  uint8_t* KeyBuffer() override;

 private:
  void ApplyIndexName();
  void ApplyIndexFieldNames();
  void StayOnRecordAfterOrderChange();
  void RefreshIndexDefs();
  void RefreshCheckConstraints();
  void ReadTableInfo();
  void EditKeyBuffer(TKeyIndex index, bool clear);
  void SetKeyFields(TKeyIndex index, const std::vector<TFieldValue>& values);
  void EndKeyEditing();
  // Answers whether a record was found (for an exact search) and makes it current.
  bool KeySearch(int16_t keyParts, bool exact, const std::string& context);
  std::u16string ActiveIndexName();
  void ApplyRangeWith(int16_t startCount, int16_t endCount);

  std::u16string FTableName;
  std::u16string FPassword;
  int16_t FRltnHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::u16string FIndexName;
  std::u16string FIndexFieldNames;
  std::vector<TTdbIndexDef> FIndexDefs;
  std::vector<TTdbCheckConstraint> FCheckConstraints;
  std::u16string FCollation;
  TTdbEncryptionMethod FEncryptionMethod = TTdbEncryptionMethod::temDefault;
  int32_t FCapacity = 10000000;
  std::u16string FFulltextIndexName;
  TTdbFlushMode FFlushMode = TTdbFlushMode::tfmDefault;
  TTdbTableOpenMode FOpenMode = TTdbTableOpenMode::tomDefault;
  std::array<std::vector<uint8_t>, 3> FKeyBuffers;
  TKeyIndex FCurrentKeyIndex = TKeyIndex::kiLookup;
};

}  // namespace tdb::da

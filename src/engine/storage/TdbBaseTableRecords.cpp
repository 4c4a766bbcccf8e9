// Record changes of the base table: appending, replacing and deleting with every index kept in
// step, the unique check, check constraints, calculated columns and emptying the table.
//
// Every change is made in the page cache in an order that can be taken back: when a step
// fails, the steps before it are undone; in the secure mode a change whose flush fails is taken
// back as a whole and the table flushed again (FinishChange).
#include <algorithm>
#include <cstring>

#include "TdbBaseTable.h"
#include "TdbTableLockScope.h"
#include "TdbIndexSpecification.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

constexpr int kWriteError = 3;
constexpr int kCannotInsert = 4;
constexpr int kUniqueViolation = 30;
constexpr int kTypeMismatch = 44;
constexpr int kNotNullable = 47;
constexpr int kIndexCorrupt = 95;
constexpr int kRightMissing = 160;
constexpr int kConstraintViolated = 167;
constexpr int kCapacityReached = 171;
constexpr int kValueOutOfRange = 43;
constexpr int kNotSupported = 187;

// The purposes a column's calculation serves.
uint8_t PurposeOf(const TTdbColumnDef& column) {
  if (column.Calculation().empty()) return 0;
  if ((column.Options() & colopt::kComputed) == 0) return calcpurpose::kInitialisation;
  return (column.Options() & colopt::kAppendOnly) != 0 ? calcpurpose::kAppending : calcpurpose::kUpdating;
}

}  // namespace

void TTdbBaseTable::RequireRight(uint16_t right) const {
  // Rolling back a dead session's transaction is no change of this session's.
  if ((FRights & right) == 0 && !FRollingBack) throw ETdbEngine(kRightMissing, {StandardName()});
}

// --- Checks ---------------------------------------------------------------------------------

void TTdbBaseTable::CheckUnique(const uint8_t* record, int32_t recNo) {
  for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
    TIndexSlot& slot = Slot(indexNo);
    if (!slot.File) continue;
    TTdbIndexFile* file = GetIndexFile(indexNo);
    if (!file) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(slot.Name)});
    if (!file->GetMustBeUnique()) continue;
    TTdbSortDef& definition = *file->IndexDef();
    TTdbLongIndexInfo key(definition);
    CalcIndexInfo(record, definition, 0, key);
    std::vector<uint8_t> found = key.Bytes();
    found.resize(static_cast<size_t>(definition.FSize), 0);
    // The first item of the key, and the one after it when the first is the record itself.
    int16_t result = file->Suche_Index(found.data());
    for (int step = 0; step < 2 && result == 0 && IsSameIndexKey(found.data(), key.Data(), definition); ++step) {
      if (TdwMemory::ReadInt32(found.data(), 0) != recNo)
        throw ETdbEngine(kUniqueViolation,
                         {Utf16ToUtf8(CalcIndexSpecification(definition, FKeyColumns, true, false, 0, false))});
      result = file->Naechster_Index(found.data());
    }
  }
}

void TTdbBaseTable::CheckConstraints(const uint8_t* record) {
  for (TCompiledCheck& check : FCompiledChecks) {
    if (!check.Condition) {
      if (!FServices || !FServices->ConditionFactory)
        throw ETdbEngine(kNotSupported, {"check constraint \"" + Utf16ToUtf8(check.Text) + "\""});
      // Kept only once prepared: a condition that failed to prepare fails again next time.
      std::unique_ptr<TTdbCondition> condition = FServices->ConditionFactory->Compile(check.Text, FLevel);
      condition->Prepare(FKeyColumns);
      check.Condition = std::move(condition);
    }
    if (check.Condition->Evaluate(record) == TTdbTruth::ttFalse)
      throw ETdbEngine(kConstraintViolated, {Utf16ToUtf8(check.Text)});
  }
}

// --- Calculated columns ---------------------------------------------------------------------

void TTdbBaseTable::CalculateColumn(int fieldNo, uint8_t* record) {
  const TTdbColumnDef& column = FColumnDefs[fieldNo - 1];
  std::unique_ptr<TTdbCalculation>& calculation = FCalculations[static_cast<size_t>(fieldNo - 1)];
  const TTdbDataType& columnType = *column.DataType();
  if (!calculation) {
    if (!FServices || !FServices->CalculationFactory)
      throw ETdbEngine(kNotSupported, {"calculated column \"" + Utf16ToUtf8(column.Name()) + "\""});
    // Kept only once prepared and checked: one that failed fails again at the next record.
    std::unique_ptr<TTdbCalculation> made = FServices->CalculationFactory->Compile(column.Calculation(), FLevel);
    made->Prepare(FKeyColumns);
    const TTdbDataType* resultType = made->ResultType();
    if (!resultType) throw ETdbEngine(kNotSupported, {"calculated column \"" + Utf16ToUtf8(column.Name()) + "\""});
    if (!TTdbDataType::CanConvert(*resultType, columnType, true))
      throw ETdbEngine(kTypeMismatch, {TTdbDataType::MismatchText(*resultType, columnType)});
    calculation = std::move(made);
  }
  TTdbDataValue result;
  calculation->Compute(record, result);
  const TTdbDataType& resultType = *calculation->ResultType();
  if (resultType.IsNull(result)) {
    if (!column.Nullable()) throw ETdbEngine(kNotNullable, {Utf16ToUtf8(column.Name())});
    SetNull(record, fieldNo);
    return;
  }
  PutValue(record, fieldNo, result, resultType);
}

int16_t TTdbBaseTable::BerechneFormeln(uint8_t* record, uint8_t purposes) {
  return Guarded([&]() -> int16_t {
    std::vector<int> fields;
    for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo)
      if ((PurposeOf(FColumnDefs[fieldNo - 1]) & purposes) != 0) fields.push_back(fieldNo);
    // Passes settle calculations that read calculated columns defined after them.
    for (int pass = 0; pass < FColumnDefs.Count() && !fields.empty(); ++pass) {
      bool changed = false;
      for (int fieldNo : fields) {
        std::u16string before;
        GetAsStringW(record, fieldNo, before);
        const bool wasNull = IsNull(record, fieldNo);
        CalculateColumn(fieldNo, record);
        std::u16string after;
        GetAsStringW(record, fieldNo, after);
        changed = changed || before != after || wasNull != IsNull(record, fieldNo);
      }
      if (!changed) break;
    }
    return 0;
  });
}

// --- Index upkeep ---------------------------------------------------------------------------

void TTdbBaseTable::AddRecordToIndexes(const uint8_t* record, int32_t recNo) {
  for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
    if (!Slot(indexNo).File) continue;
    TTdbIndexFile* file = GetIndexFile(indexNo);
    int16_t result = -kIndexCorrupt;
    if (file) {
      TTdbLongIndexInfo item(*file->IndexDef());
      const int32_t keyLength = CalcIndexInfo(record, *file->IndexDef(), recNo, item);
      item.Bytes().resize(static_cast<size_t>(file->GetIndSize()), 0);
      result = file->Add_Index(item.Data(), 4 + keyLength);
      Slot(indexNo).Written = true;
    }
    if (result < 0) {
      // The items already added are taken back, so the indexes stay as they were.
      for (int added = 0; added < indexNo; ++added)
        if (TTdbIndexFile* earlier = Slot(added).File ? GetIndexFile(added) : nullptr) {
          TTdbLongIndexInfo item(*earlier->IndexDef());
          CalcIndexInfo(record, *earlier->IndexDef(), recNo, item);
          item.Bytes().resize(static_cast<size_t>(earlier->GetIndSize()), 0);
          earlier->Loesche_Index(item.Data());
        }
      throw ETdbEngine(kCannotInsert, {Utf16ToUtf8(Slot(indexNo).Name)});
    }
  }
}

void TTdbBaseTable::RemoveRecordFromIndexes(const uint8_t* record, int32_t recNo) {
  for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
    if (!Slot(indexNo).File) continue;
    TTdbIndexFile* file = GetIndexFile(indexNo);
    if (!file) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(Slot(indexNo).Name)});
    TTdbLongIndexInfo item(*file->IndexDef());
    CalcIndexInfo(record, *file->IndexDef(), recNo, item);
    item.Bytes().resize(static_cast<size_t>(file->GetIndSize()), 0);
    file->Loesche_Index(item.Data());
    Slot(indexNo).Written = true;
  }
}

void TTdbBaseTable::ChangeRecordInIndexes(const uint8_t* oldRecord, const uint8_t* newRecord, int32_t recNo) {
  for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
    if (!Slot(indexNo).File) continue;
    TTdbIndexFile* file = GetIndexFile(indexNo);
    if (!file) continue;  // a failing index does not stop the change
    TTdbSortDef& definition = *file->IndexDef();
    TTdbLongIndexInfo oldItem(definition);
    TTdbLongIndexInfo newItem(definition);
    CalcIndexInfo(oldRecord, definition, recNo, oldItem);
    const int32_t keyLength = CalcIndexInfo(newRecord, definition, recNo, newItem);
    oldItem.Bytes().resize(static_cast<size_t>(definition.FSize), 0);
    newItem.Bytes().resize(static_cast<size_t>(definition.FSize), 0);
    if (oldItem.Bytes() == newItem.Bytes()) continue;
    file->Loesche_Index(oldItem.Data());
    file->Add_Index(newItem.Data(), 4 + keyLength);
    Slot(indexNo).Written = true;
  }
}

void TTdbBaseTable::CutStringsAtNul(uint8_t* record, bool holdToMaximum) const {
  for (const TTdbKeyColumn& column : FKeyColumns) {
    const auto* type = dynamic_cast<const TTdbStringType*>(column.DataType);
    if (!type || type->IsUnbounded() || (column.ColumnType != ctString && column.ColumnType != ctWideString)) continue;
    if (!type->CutAtNul(record + column.Position, holdToMaximum))
      throw ETdbEngine(kValueOutOfRange, {Utf16ToUtf8(column.Name) + ": a stored length above " +
                                          std::to_string(type->MaxLength()) + " characters"});
  }
}

void TTdbBaseTable::NumberRecord(uint8_t* record) {
  int32_t recordId = 0;
  if (GetRecordId(record, recordId) < 0) return;
  if (recordId >= 1) {
    MoveNextRecordIdPast(recordId);
    return;
  }
  if (FDataFile->ReadNextRecordId() < 1) throw ETdbEngine(kCapacityReached, {"the record ids of " + StandardName()});
  SetRecordId(record, FDataFile->ObtainNewRecordId());
  MarkDataWritten();
}

void TTdbBaseTable::FlushFreedValues() {
  // The change itself is durable already; a chain whose freeing does not reach the disk stays
  // behind unused, which the check finds and the repair frees.
  // A failure stays pending (FWriteError) for the next write lock to report.
  if ((FRights & tdbright::kSecureFlush) != 0 && (FValuesWritten || !FChainsToFree.empty())) WriteFiles();
}

// --- Changes --------------------------------------------------------------------------------

int32_t TTdbBaseTable::AppendRecord(uint8_t* recBuffer) {
  return Guarded([&]() -> int32_t {
    RequireRight(tdbright::kAppend);
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    RecoverIfHijacked();
    TChangeLog changeLog(*this);
    if (!FDataFile->CanAppend()) throw ETdbEngine(kCapacityReached, {StandardName()});
    const int32_t recNo = FDataFile->GetRecordCount() + 1;
    const int32_t nextIdBefore = FRecordIdFieldNo != 0 ? FDataFile->ReadNextRecordId() : 0;
    const auto restoreNextId = [&] {
      if (FRecordIdFieldNo != 0 && FDataFile->ReadNextRecordId() != nextIdBefore)
        FDataFile->WriteNextRecordId(nextIdBefore);
    };
    try {
      NumberRecord(recBuffer);
      if (!FRollingBack) {
        CutStringsAtNul(recBuffer);
        CheckUnique(recBuffer, recNo);
        CheckConstraints(recBuffer);
        if (FOnCheckReferentialIntegrity) FOnCheckReferentialIntegrity(*this, recBuffer);
      }
      const TTdbTableLockScope write = WriteLock(OpenLocks());
      changeLog.Write(takInsert, recNo, nullptr);
      AddRecordToIndexes(recBuffer, recNo);
      try {
        FDataFile->InsertRecord(recBuffer);
        MarkDataWritten();
      } catch (...) {
        RemoveRecordFromIndexes(recBuffer, recNo);
        throw;
      }
    } catch (...) {
      restoreNextId();
      throw;
    }
    const std::vector<uint8_t> appended(recBuffer, recBuffer + GetRecordSize());
    FinishChange([&] {
      RemoveRecordFromIndexes(appended.data(), recNo);
      FDataFile->DeleteRecord(recNo);
      restoreNextId();
    });
    changeLog.Done();
    NotifyRelationChanged();
    if (FOnExecuteInsertIntegrityRules) FOnExecuteInsertIntegrityRules(*this, recBuffer, nullptr, false);
    return recNo;
  });
}

int16_t TTdbBaseTable::ReplaceRecord(uint8_t* recBuffer, const uint8_t* origRecBuffer, int32_t recNo) {
  return Guarded([&]() -> int16_t {
    RequireRight(tdbright::kEdit);
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    RecoverIfHijacked();
    TChangeLog changeLog(*this);
    RequireRecordNo(recNo);
    // The indexes hold the items of the stored record, whatever the caller last read.
    std::vector<uint8_t> stored(static_cast<size_t>(GetRecordSize()));
    FDataFile->ReadRecord(recNo, stored.data());
    if (!FRollingBack) {
      CutStringsAtNul(recBuffer);
      CheckUnique(recBuffer, recNo);
      CheckConstraints(recBuffer);
      if (FOnCheckReferentialIntegrity) FOnCheckReferentialIntegrity(*this, recBuffer);
      if (FOnExecuteUpdateIntegrityRules) FOnExecuteUpdateIntegrityRules(*this, recBuffer, origRecBuffer, true);
    }
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    changeLog.Write(takUpdate, recNo, stored.data());
    FDataFile->WriteRecord(recNo, recBuffer);
    MarkDataWritten();
    const std::vector<uint8_t> written(recBuffer, recBuffer + GetRecordSize());
    try {
      ChangeRecordInIndexes(stored.data(), written.data(), recNo);
    } catch (...) {
      FDataFile->WriteRecord(recNo, stored.data());
      ChangeRecordInIndexes(written.data(), stored.data(), recNo);
      throw;
    }
    FinishChange([&] {
      FDataFile->WriteRecord(recNo, stored.data());
      ChangeRecordInIndexes(written.data(), stored.data(), recNo);
    });
    changeLog.Done();
    // A rollback frees the chains it drops itself: a moved record may still name them.
    if (!FRollingBack) FreeDroppedValues(stored.data(), written.data());
    FlushFreedValues();
    NotifyRecordChanged(recNo);
    if (!FRollingBack && FOnExecuteUpdateIntegrityRules)
      FOnExecuteUpdateIntegrityRules(*this, recBuffer, origRecBuffer, false);
    return 0;
  });
}

int16_t TTdbBaseTable::DeleteRecord(int32_t recNo) {
  return Guarded([&]() -> int16_t { return DeleteOneRecord(recNo, true); });
}

int16_t TTdbBaseTable::DeleteOneRecord(int32_t recNo, bool withRules) {
  RequireRight(tdbright::kDelete);
  const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
  RecoverIfHijacked();
  TChangeLog changeLog(*this);
  RequireRecordNo(recNo);
  if (const int16_t result = CheckEdit(recNo, nullptr); result < 0) return result;
  EndEdit(recNo);
  std::vector<uint8_t> deleted(static_cast<size_t>(GetRecordSize()));
  FDataFile->ReadRecord(recNo, deleted.data());
  if (withRules && !FRollingBack && FOnExecuteDeleteIntegrityRules)
    FOnExecuteDeleteIntegrityRules(*this, deleted.data(), deleted.data(), true);
  const TTdbTableLockScope write = WriteLock(OpenLocks());
  changeLog.Write(takDelete, recNo, deleted.data());
  TMoveLog moveLog(*this, recNo, deleted.data());
  const int32_t last = FDataFile->GetRecordCount();
  std::vector<uint8_t> moved;
  RemoveRecordFromIndexes(deleted.data(), recNo);
  try {
    // The heap cannot delete in place: the last record moves into the freed slot.
    if (recNo != last) {
      moved.resize(deleted.size());
      FDataFile->ReadRecord(last, moved.data());
      RemoveRecordFromIndexes(moved.data(), last);
      AddRecordToIndexes(moved.data(), recNo);
      FDataFile->WriteRecord(recNo, moved.data());
    }
    FDataFile->DeleteRecord(last);
    MarkDataWritten();
  } catch (...) {
    // Nothing of the data file changed unless its last step failed; the items go back.
    if (!moved.empty()) {
      RemoveRecordFromIndexes(moved.data(), recNo);
      AddRecordToIndexes(moved.data(), last);
      FDataFile->WriteRecord(recNo, deleted.data());
    }
    AddRecordToIndexes(deleted.data(), recNo);
    throw;
  }
  const auto takeBack = [&] {
    if (moved.empty()) {
      FDataFile->InsertRecord(deleted.data());
    } else {
      FDataFile->InsertRecord(moved.data());
      FDataFile->WriteRecord(recNo, deleted.data());
      RemoveRecordFromIndexes(moved.data(), recNo);
      AddRecordToIndexes(moved.data(), last);
    }
    AddRecordToIndexes(deleted.data(), recNo);
  };
  FinishChange(takeBack);
  if (TTdbLockFile* lockFile = FLocks->LockFile(); lockFile && !moved.empty()) {
    // Every session learns the move; a move that cannot be told (a full disk) undoes the
    // delete, since the others would go on reading the moved record at its old number.
    try {
      lockFile->AddRecordMove(last, recNo);
    } catch (...) {
      TakeBackChange(takeBack);
      throw;
    }
  }
  changeLog.Done();
  moveLog.Done();
  FreeDroppedValues(deleted.data(), nullptr);
  FlushFreedValues();
  NotifyRecordMoved(recNo, moved.empty() ? 0 : last);
  // Another session's edit lock follows the moved record.
  if (!moved.empty()) FLocks->SwitchEdit(last, recNo);
  if (withRules && !FRollingBack && FOnExecuteDeleteIntegrityRules)
    FOnExecuteDeleteIntegrityRules(*this, deleted.data(), deleted.data(), false);
  return 0;
}

int32_t TTdbBaseTable::ClearDat() {
  return Guarded([&]() -> int32_t {
    RequireRight(tdbright::kDelete);
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    // A dead session's log must still fit the records when it is played back.
    RecoverIfHijacked();
    const TTdbTableLockScope write = WriteLock(OpenLocks());
    const int32_t count = FDataFile->GetRecordCount();
    if (Logging()) {
      // The log knows single records only: inside a transaction the table empties record by
      // record from the last, which moves nothing, so a rollback appends them back in order.
      for (int32_t recNo = count; recNo >= 1; --recNo)
        if (const int16_t result = DeleteOneRecord(recNo, false); result < 0) return static_cast<int32_t>(result);
    }
    FDataFile->Clear();
    // The ids start again where a new table starts them.
    if (const TTdbRecordIdColumnDef* recordId = FColumnDefs.RecordIdColumn())
      FDataFile->WriteNextRecordId(recordId->StartValue());
    MarkDataWritten();
    FChainsToFree.clear();
    for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(Memo.get()), static_cast<TTdbBlockedBinaryFile*>(Blob.get())})
      if (file && file->Empty() < 0) throw ETdbEngine(kWriteError, {file->FileName()});
    FValuesWritten = true;
    if (const int16_t result = Flush(); result < 0) return static_cast<int32_t>(result);
    for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
      if (!Slot(indexNo).File) continue;
      TTdbIndexFile* file = GetIndexFile(indexNo);
      if (!file) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(Slot(indexNo).Name)});
      BuildIndex(*file, true);
      Slot(indexNo).Written = true;
    }
    if (const int16_t result = Flush(); result < 0) return static_cast<int32_t>(result);
    NotifyRelationEmptied();
    return count;
  });
}

}  // namespace tdb

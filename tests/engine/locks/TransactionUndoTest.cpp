// Undoing a transaction from its redo log, against an in-memory table: records of 12 bytes (a
// 32-bit value, a memo reference, a wide-memo reference), a heap-style delete that moves the
// last record into the freed place, and a value store the references point into.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "ErrorOf.h"
#include "TdbTransactionUndo.h"
#include "TempDir.h"
#include "dwMemory.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kRecordSize = 12;
constexpr int32_t kMemoField = 1;
constexpr int32_t kWideMemoField = 2;
constexpr size_t kReferenceOffset[] = {0, 4, 8};  // by field number
constexpr int kErrRecordNotFound = 19;

// A record as the user sees it: its value and the values of its two memo fields.
struct TRow {
  int32_t Value;
  std::optional<TTdbBlobValue> Memo;
  std::optional<TTdbBlobValue> WideMemo;
  bool operator==(const TRow&) const = default;
};

class TModelTable : public ITdbUndoTable {
 public:
  int32_t RecordCount() override { return static_cast<int32_t>(FRecords.size()); }
  void ReadRecord(int32_t recordNo, Bytes& buffer) override { buffer = At(recordNo); }
  void DeleteRecord(int32_t recordNo) override {
    Free(At(recordNo));
    At(recordNo) = FRecords.back();
    FRecords.pop_back();
  }
  void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record, const TTdbBlobValues& values,
                     bool freeReplaced) override {
    if (freeReplaced) Free(At(recordNo));
    At(recordNo) = Written(record, values);
  }
  void AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) override {
    FRecords.push_back(Written(record, values));
  }
  void AppendMovedRecord(std::span<const uint8_t> record) override {
    FRecords.emplace_back(record.begin(), record.end());
  }
  void Flush() override { ++Flushes; }
  void StoreValues(Bytes& record, const TTdbBlobValues& values) override { record = Written(record, values); }
  void WriteSlot(int32_t recordNo, std::span<const uint8_t> record) override {
    if (recordNo == RecordCount() + 1) FRecords.emplace_back();
    At(recordNo).assign(record.begin(), record.end());
  }
  void DropLastSlot() override { FRecords.pop_back(); }
  void Settle() override {
    ++Settles;
    std::set<uint32_t> named;
    for (const Bytes& record : FRecords)
      for (int32_t field : {kMemoField, kWideMemoField}) named.insert(Reference(record, field));
    std::erase_if(FStore, [&](const auto& entry) { return !named.contains(entry.first); });
  }

  // The memo values of a record, as the table would log them.
  TTdbBlobValues ValuesOf(const Bytes& record) const {
    TTdbBlobValues values;
    for (int32_t field : {kMemoField, kWideMemoField})
      if (const uint32_t ref = Reference(record, field); ref != 0)
        values.emplace(field, FStore.at(ref));
    return values;
  }
  std::vector<TRow> Rows() const {
    std::vector<TRow> rows;
    for (const Bytes& record : FRecords) {
      const TTdbBlobValues values = ValuesOf(record);
      const auto value = [&](int32_t field) -> std::optional<TTdbBlobValue> {
        const auto it = values.find(field);
        return it == values.end() ? std::nullopt : std::optional(it->second);
      };
      rows.push_back(
          {TdwMemory::ReadInt32(record.data(), 0), value(kMemoField), value(kWideMemoField)});
    }
    return rows;
  }
  // Every stored value belongs to exactly one reference of one record, and every reference
  // names a stored value.
  bool StoreIsExact() const {
    std::set<uint32_t> named;
    for (const Bytes& record : FRecords)
      for (int32_t field : {kMemoField, kWideMemoField})
        if (const uint32_t ref = Reference(record, field); ref != 0 && !named.insert(ref).second) return false;
    return named.size() == FStore.size() &&
           std::all_of(named.begin(), named.end(), [&](uint32_t ref) { return FStore.contains(ref); });
  }
  int Flushes = 0;
  int Settles = 0;
  const std::vector<Bytes>& Records() const { return FRecords; }

 private:
  static uint32_t Reference(const Bytes& record, int32_t field) {
    return TdwMemory::ReadUInt32(record.data(), kReferenceOffset[field]);
  }
  Bytes& At(int32_t recordNo) {
    if (recordNo < 1 || recordNo > RecordCount()) throw ETdbEngine(kErrRecordNotFound);
    return FRecords[static_cast<size_t>(recordNo - 1)];
  }
  // The record with every memo field set to a new value, or none; the references the source
  // held are not touched.
  Bytes Written(std::span<const uint8_t> source, const TTdbBlobValues& values) {
    Bytes record(source.begin(), source.end());
    for (int32_t field : {kMemoField, kWideMemoField}) {
      uint32_t ref = 0;
      if (const auto value = values.find(field); value != values.end()) {
        ref = FNextReference++;
        FStore[ref] = value->second;
      }
      TdwMemory::WriteUInt32(record.data(), kReferenceOffset[field], ref);
    }
    return record;
  }
  void Free(const Bytes& record) {
    for (int32_t field : {kMemoField, kWideMemoField}) FStore.erase(Reference(record, field));
  }

  std::vector<Bytes> FRecords;
  std::map<uint32_t, TTdbBlobValue> FStore;
  uint32_t FNextReference = 1;
};

// The base table's part: every change is logged before it is made.
class TLoggingTable {
 public:
  TLoggingTable(TModelTable& table, TTdbRedoLog& log) : FTable(table), FLog(log) {}

  void Insert(int32_t value, const TTdbBlobValues& values) {
    FLog.LogInsert(FTable.RecordCount() + 1);
    FTable.AppendRecord(RecordOf(value), values);
  }
  void Update(int32_t recordNo, int32_t value, const TTdbBlobValues& values) {
    Bytes record;
    FTable.ReadRecord(recordNo, record);
    FLog.LogUpdate(recordNo, record, FTable.ValuesOf(record));
    TdwMemory::WriteInt32(record.data(), 0, value);
    FTable.ReplaceRecord(recordNo, record, values, true);
  }
  void Delete(int32_t recordNo) {
    Bytes record;
    FTable.ReadRecord(recordNo, record);
    FLog.LogDelete(recordNo, record, FTable.ValuesOf(record), FTable.RecordCount());
    FTable.DeleteRecord(recordNo);
  }
  static Bytes RecordOf(int32_t value) {
    Bytes record(kRecordSize, 0);
    TdwMemory::WriteInt32(record.data(), 0, value);
    return record;
  }

 private:
  TModelTable& FTable;
  TTdbRedoLog& FLog;
};

TTdbBlobValues Memos(int32_t value) {
  TTdbBlobValues values;
  if (value % 3 != 0) values.emplace(kMemoField, std::string("memo ") + std::to_string(value));
  if (value % 2 != 0)
    values.emplace(kWideMemoField, std::u16string(u"\u0151 ") + char16_t(u'0' + value % 10));
  return values;
}

class TransactionUndoTest : public ::testing::Test {
 protected:
  TransactionUndoTest() {
    FFs.SetBaseDirectory(FDir.Path());
    FLog.NewFile();
  }
  void Fill(int32_t count) {
    for (int32_t i = 1; i <= count; ++i) FTable.AppendRecord(TLoggingTable::RecordOf(i), Memos(i));
  }
  void Undo(bool deadSession = false) { TTdbTransactionUndo(FLog, FTable, deadSession).Run(); }
  bool LogExists() const { return std::filesystem::exists(FDir.File("Qel.tdbr")); }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
  TTdbRedoLog FLog{FFs, FDir.File("Qel"), 6, false, kRecordSize};
  TModelTable FTable;
  TLoggingTable FWriter{FTable, FLog};
};

TEST_F(TransactionUndoTest, ThreeAppendsAreTakenBack) {
  Fill(4);
  const std::vector<TRow> before = FTable.Rows();
  for (int32_t value : {100, 101, 102}) FWriter.Insert(value, Memos(value));
  Undo();
  EXPECT_EQ(FTable.Rows(), before);
  EXPECT_TRUE(FTable.StoreIsExact());
  EXPECT_FALSE(LogExists());
}

TEST_F(TransactionUndoTest, ADeletedRecordReturnsToItsNumberAndTheMovedOneToTheEnd) {
  Fill(10);
  const std::vector<TRow> before = FTable.Rows();
  const Bytes moved = FTable.Records()[9];
  FWriter.Delete(5);
  ASSERT_EQ(FTable.Rows()[4], before[9]);
  Undo();
  EXPECT_EQ(FTable.Rows(), before);
  // The former record 10 is back at 10 with its own memo references.
  EXPECT_EQ(FTable.Records()[9], moved);
  EXPECT_TRUE(FTable.StoreIsExact());
}

TEST_F(TransactionUndoTest, MemoEditsAreUndone) {
  Fill(3);  // record 1 has both memos, 2 only the memo, 3 only the wide memo
  const std::vector<TRow> before = FTable.Rows();
  FWriter.Update(1, 1, {{kMemoField, std::string("changed")}});
  FWriter.Update(2, 2, {{kWideMemoField, std::u16string(u"new")}});
  FWriter.Update(3, 30, Memos(3));
  Undo();
  EXPECT_EQ(FTable.Rows(), before);
  EXPECT_TRUE(FTable.StoreIsExact());
}

// A dead session's last change may have reached the files not at all, in part or whole: the
// undo reads which from the record count alone, never by comparing records, so records 2 and 4
// being equal confuses nothing.
TEST_F(TransactionUndoTest, ADeadSessionsLastChangeIsUndoneWhateverPartOfItReachedTheFiles) {
  const auto fill = [&] {
    FTable = TModelTable();
    for (int32_t value : {1, 6, 5, 6, 7}) FTable.AppendRecord(TLoggingTable::RecordOf(value), Memos(value));
  };
  fill();
  const std::vector<TRow> before = FTable.Rows();
  ASSERT_EQ(FTable.Records()[1], FTable.Records()[3]);
  Bytes record;
  const auto logDelete = [&](int32_t recordNo) {
    FTable.ReadRecord(recordNo, record);
    FLog.LogDelete(recordNo, record, FTable.ValuesOf(record), FTable.RecordCount());
  };
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"insert, not made", [&] { FLog.LogInsert(5); }},
      {"insert, made", [&] { FWriter.Insert(9, Memos(9)); }},
      {"delete, not made", [&] { logDelete(2); }},
      {"delete, made", [&] { FWriter.Delete(2); }},
      {"delete, the moved record written but not the count",
       [&] {
         logDelete(2);
         FTable.WriteSlot(2, FTable.Records()[3]);
       }},
      {"delete of the last, not made", [&] { logDelete(4); }},
      {"delete of the last, made", [&] { FWriter.Delete(4); }},
      {"update, not made",
       [&] {
         FTable.ReadRecord(3, record);
         FLog.LogUpdate(3, record, FTable.ValuesOf(record));
       }},
      {"update, made", [&] { FWriter.Update(3, 50, {{kMemoField, std::string("new")}}); }},
  };
  for (const auto& [what, lastChange] : cases) {
    fill();
    FLog.NewFile();
    FWriter.Delete(1);
    lastChange();
    FLog.Close();
    ASSERT_TRUE(FLog.Open());
    Undo(true);
    EXPECT_EQ(FTable.Rows(), before) << what;
    EXPECT_TRUE(FTable.StoreIsExact()) << what;
    EXPECT_EQ(FTable.Settles, 1) << what;
    EXPECT_FALSE(LogExists()) << what;
  }
}

// A session's own rollback has every change in its cache: even its last one is undone exactly.
TEST_F(TransactionUndoTest, AnOwnRollbackUndoesTheLastDeleteOfTwoEqualRecords) {
  for (int32_t value : {1, 6, 5, 6}) FTable.AppendRecord(TLoggingTable::RecordOf(value), Memos(value));
  const std::vector<TRow> before = FTable.Rows();
  FWriter.Delete(2);
  Undo();
  EXPECT_EQ(FTable.Rows(), before);
  EXPECT_EQ(FTable.Settles, 0);
}

// A table that fails its n-th change.
class TFailingTable : public TModelTable {
 public:
  int FailAt = 0;
  int Changes = 0;
  void DeleteRecord(int32_t recordNo) override {
    Count();
    TModelTable::DeleteRecord(recordNo);
  }
  void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record, const TTdbBlobValues& values,
                     bool freeReplaced) override {
    Count();
    TModelTable::ReplaceRecord(recordNo, record, values, freeReplaced);
  }

 private:
  void Count() {
    if (++Changes == FailAt) throw ETdbEngine(3, {std::string("Qel.tdbt")});
  }
};

// The changes not yet undone stay in the log, for the next session to roll back.
TEST_F(TransactionUndoTest, TheFirstFailureStopsTheUndoAndLeavesTheRestInTheLog) {
  TFailingTable table;
  for (int32_t i = 1; i <= 3; ++i) table.AppendRecord(TLoggingTable::RecordOf(i), Memos(i));
  const std::vector<TRow> before = table.Rows();
  TLoggingTable writer(table, FLog);
  writer.Update(1, 10, {});
  writer.Insert(4, {});
  writer.Update(2, 20, {});
  table.Changes = 0;
  table.FailAt = 2;  // the undo of the insert
  EXPECT_EQ(ErrorOf([&] { TTdbTransactionUndo(FLog, table, false).Run(); }), 3);
  EXPECT_EQ(table.Changes, 2);
  EXPECT_EQ(table.Rows()[0].Value, 10);  // not reached
  EXPECT_EQ(table.Rows()[1].Value, 2);
  ASSERT_TRUE(LogExists());
  table.FailAt = 0;
  FLog.Close();
  ASSERT_TRUE(FLog.Open());
  TTdbTransactionUndo(FLog, table, false).Run();
  EXPECT_EQ(table.Rows(), before);
  EXPECT_TRUE(table.StoreIsExact());
  EXPECT_FALSE(LogExists());
}

// Random changes, undone by the same log object (rollback) or by a log opened anew from the
// file (recovery after a dead session, whose last change may not have been made): the table is
// what it was at the beginning.
TEST_F(TransactionUndoTest, RandomChangesAreUndoneCompletely) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    TModelTable table;
    const auto initial = static_cast<int32_t>(random() % 9);
    for (int32_t i = 1; i <= initial; ++i) table.AppendRecord(TLoggingTable::RecordOf(i), Memos(i));
    const std::vector<TRow> before = table.Rows();
    FLog.NewFile();
    TLoggingTable writer(table, FLog);
    const uint32_t steps = random() % 30;
    const bool lastMade = seed % 4 != 1;
    for (uint32_t step = 0; step < steps; ++step) {
      if (step + 1 == steps && !lastMade) {
        FLog.LogInsert(table.RecordCount() + 1);
        break;
      }
      const auto value = static_cast<int32_t>(random() % 1000);
      const int32_t count = table.RecordCount();
      const uint32_t operation = count == 0 ? 0 : random() % 3;
      const int32_t recordNo = count == 0 ? 0 : static_cast<int32_t>(random() % count) + 1;
      if (operation == 0) writer.Insert(value, Memos(value));
      if (operation == 1) writer.Update(recordNo, value, Memos(value));
      if (operation == 2) writer.Delete(recordNo);
    }
    if (seed % 2 == 0) {
      TTdbTransactionUndo(FLog, table, false).Run();
    } else {
      FLog.Close();
      TTdbRedoLog recovered(FFs, FDir.File("Qel"), 6, false, kRecordSize);
      ASSERT_TRUE(recovered.Open());
      TTdbTransactionUndo(recovered, table, true).Run();
    }
    ASSERT_EQ(table.Rows(), before) << "seed " << seed;
    ASSERT_TRUE(table.StoreIsExact()) << "seed " << seed;
    ASSERT_FALSE(LogExists()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tdb

// Undoing a transaction from its redo log, against an in-memory table: records of 12 bytes (a
// 32-bit value, a memo reference, a wide-memo reference), a heap-style delete that moves the
// last record into the freed place, and a value store the references point into.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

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
    for (int32_t field : {kMemoField, kWideMemoField}) FStore.erase(Reference(At(recordNo), field));
    At(recordNo) = FRecords.back();
    FRecords.pop_back();
  }
  void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                     const TTdbBlobValues& values) override {
    At(recordNo) = Written(record, values);
  }
  void AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) override {
    FRecords.push_back(Written(record, values));
  }
  void AppendMovedRecord(std::span<const uint8_t> record) override {
    FRecords.emplace_back(record.begin(), record.end());
  }
  void CarryBlobReferences(std::span<const uint8_t> from, Bytes& to) override {
    std::copy(from.begin() + 4, from.end(), to.begin() + 4);
  }
  void ClearBlobReferences(Bytes& record) override {
    std::fill(record.begin() + 4, record.end(), 0);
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
  // Every stored value belongs to exactly one reference of one record.
  bool StoreIsExact() const {
    size_t references = 0;
    for (const Bytes& record : FRecords)
      for (int32_t field : {kMemoField, kWideMemoField})
        references += Reference(record, field) != 0;
    return references == FStore.size();
  }
  const std::vector<Bytes>& Records() const { return FRecords; }

 private:
  static uint32_t Reference(const Bytes& record, int32_t field) {
    return TdwMemory::ReadUInt32(record.data(), kReferenceOffset[field]);
  }
  Bytes& At(int32_t recordNo) {
    if (recordNo < 1 || recordNo > RecordCount()) throw ETdbEngine(kErrRecordNotFound);
    return FRecords[static_cast<size_t>(recordNo - 1)];
  }
  // The record with every memo field set to its value or none; a reference the record holds is
  // reused for the field's new value.
  Bytes Written(std::span<const uint8_t> source, const TTdbBlobValues& values) {
    Bytes record(source.begin(), source.end());
    for (int32_t field : {kMemoField, kWideMemoField}) {
      uint32_t ref = Reference(record, field);
      const auto value = values.find(field);
      if (value == values.end()) {
        FStore.erase(ref);
        ref = 0;
      } else {
        if (ref == 0) ref = FNextReference++;
        FStore[ref] = value->second;
      }
      TdwMemory::WriteUInt32(record.data(), kReferenceOffset[field], ref);
    }
    return record;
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
    FTable.ReplaceRecord(recordNo, record, values);
  }
  void Delete(int32_t recordNo) {
    Bytes record;
    FTable.ReadRecord(recordNo, record);
    FLog.LogDelete(recordNo, record, FTable.ValuesOf(record));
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
  void Undo() { TTdbTransactionUndo(FLog, FTable).Run(); }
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

// The last entry can precede a change its process never made.
TEST_F(TransactionUndoTest, ALastChangeThatNeverHappenedIsPassedOver) {
  Fill(4);
  const std::vector<TRow> before = FTable.Rows();
  Bytes record;
  const auto cases = {
      std::function<void()>([&] { FLog.LogInsert(5); }),
      std::function<void()>([&] {
        FTable.ReadRecord(2, record);
        FLog.LogDelete(2, record, FTable.ValuesOf(record));
      }),
      std::function<void()>([&] {
        FTable.ReadRecord(3, record);  // the last one
        FLog.LogDelete(3, record, FTable.ValuesOf(record));
      }),
      std::function<void()>([&] {
        FTable.ReadRecord(2, record);
        FLog.LogUpdate(2, record, FTable.ValuesOf(record));
      }),
  };
  for (const auto& logOnly : cases) {
    FLog.NewFile();
    FWriter.Delete(1);
    logOnly();
    Undo();
    EXPECT_EQ(FTable.Rows(), before);
    EXPECT_TRUE(FTable.StoreIsExact());
  }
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
  void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                     const TTdbBlobValues& values) override {
    Count();
    TModelTable::ReplaceRecord(recordNo, record, values);
  }

 private:
  void Count() {
    if (++Changes == FailAt) throw ETdbEngine(3, {std::string("Qel.tdbt")});
  }
};

TEST_F(TransactionUndoTest, TheFirstFailureStopsTheUndoAndTheLogIsErased) {
  TFailingTable table;
  for (int32_t i = 1; i <= 3; ++i) table.AppendRecord(TLoggingTable::RecordOf(i), Memos(i));
  TLoggingTable writer(table, FLog);
  writer.Update(1, 10, {});
  writer.Insert(4, {});
  writer.Update(2, 20, {});
  table.Changes = 0;
  table.FailAt = 2;  // the undo of the insert
  EXPECT_EQ(ErrorOf([&] { TTdbTransactionUndo(FLog, table).Run(); }), 3);
  EXPECT_EQ(table.Changes, 2);
  EXPECT_EQ(table.Rows()[0].Value, 10);  // not reached
  EXPECT_EQ(table.Rows()[1].Value, 2);
  EXPECT_FALSE(LogExists());
}

// Random changes, undone by the same log object (rollback) or by a log opened anew from the
// file (recovery after a dead session): the table is what it was at the beginning.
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
    for (uint32_t step = 0; step < steps; ++step) {
      const auto value = static_cast<int32_t>(random() % 1000);
      const int32_t count = table.RecordCount();
      const uint32_t operation = count == 0 ? 0 : random() % 3;
      const int32_t recordNo = count == 0 ? 0 : static_cast<int32_t>(random() % count) + 1;
      if (operation == 0) writer.Insert(value, Memos(value));
      if (operation == 1) writer.Update(recordNo, value, Memos(value));
      if (operation == 2) writer.Delete(recordNo);
    }
    if (seed % 2 == 0) {
      TTdbTransactionUndo(FLog, table).Run();
    } else {
      FLog.Close();
      TTdbRedoLog recovered(FFs, FDir.File("Qel"), 6, false, kRecordSize);
      ASSERT_TRUE(recovered.Open());
      TTdbTransactionUndo(recovered, table).Run();
    }
    ASSERT_EQ(table.Rows(), before) << "seed " << seed;
    ASSERT_TRUE(table.StoreIsExact()) << "seed " << seed;
    ASSERT_FALSE(LogExists()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tdb

// Fuzz target: arbitrary bytes as a table's redo log, read backwards to its start and undone
// against a small in-memory table. Opening answers nothing to recover, a log, or error 2 (a
// damaged log); every read back entry fits the record size, and the walk takes at most one
// step per 9 bytes - never a crash, a hang or an allocation the file cannot justify.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzScratchFile.h"
#include "TdbError.h"
#include "TdbTransactionUndo.h"
#include "dwOSFileSystem.h"

namespace {

using vilkora::fuzz::Check;

constexpr int32_t kRecordSize = 4;

// Three records; changes that do not fit it are refused with error 19, as a table would.
class TSmallTable : public tdb::ITdbUndoTable {
 public:
  int32_t RecordCount() override { return static_cast<int32_t>(FRecords.size()); }
  void ReadRecord(int32_t recordNo, std::vector<uint8_t>& buffer) override {
    buffer = At(recordNo);
  }
  void DeleteRecord(int32_t recordNo) override {
    At(recordNo) = FRecords.back();
    FRecords.pop_back();
  }
  void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                     const tdb::TTdbBlobValues& /*values*/, bool /*freeReplaced*/) override {
    WriteSlot(recordNo, record);
  }
  void AppendRecord(std::span<const uint8_t> record,
                    const tdb::TTdbBlobValues& /*values*/) override {
    AppendMovedRecord(record);
  }
  void AppendMovedRecord(std::span<const uint8_t> record) override {
    Check(record.size() == kRecordSize);
    FRecords.emplace_back(record.begin(), record.end());
  }
  void Flush() override {}
  void StoreValues(std::vector<uint8_t>& record, const tdb::TTdbBlobValues& /*values*/) override {
    Check(record.size() == kRecordSize);
  }
  void WriteSlot(int32_t recordNo, std::span<const uint8_t> record) override {
    Check(record.size() == kRecordSize);
    if (recordNo == RecordCount() + 1) FRecords.emplace_back();
    At(recordNo).assign(record.begin(), record.end());
  }
  void DropLastSlot() override {
    Check(!FRecords.empty());
    FRecords.pop_back();
  }
  void Settle() override {}

 private:
  std::vector<uint8_t>& At(int32_t recordNo) {
    if (recordNo < 1 || recordNo > RecordCount()) throw tdb::ETdbEngine(19);
    return FRecords[static_cast<size_t>(recordNo - 1)];
  }
  std::vector<std::vector<uint8_t>> FRecords{3, std::vector<uint8_t>(kRecordSize, 0)};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tdb::TdwOSFileSystem fs;
  const std::string file = vilkora::fuzz::WriteScratchFile("F.tdbr", data, size);
  const std::string table = file.substr(0, file.size() - 5);
  try {
    tdb::TTdbRedoLog log(fs, table, 6, false, kRecordSize);
    if (!log.Open()) return 0;
    size_t steps = 0;
    while (log.ReadPriorAction()) {
      Check(++steps <= size / 9);
      Check(log.LastActionRecordNo() >= 1);
      Check(log.LastActionRecBuffer().size() ==
            (log.LastActionKind() == tdb::takInsert ? 0 : kRecordSize));
    }
    log.Close();
    Check(log.Open());
    TSmallTable small;
    tdb::TTdbTransactionUndo(log, small, size % 2 == 1).Run();
  } catch (const tdb::ETdbEngine& e) {
    Check(e.Code() == 2 || e.Code() == 19);
  }
  return 0;
}

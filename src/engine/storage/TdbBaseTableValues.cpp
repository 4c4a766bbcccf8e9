// Memo and blob values of the base table: the memo file holds the Memo columns' texts, the blob
// file the Blob and WideMemo columns' values; a record holds a value's first block (0: none).
#include <algorithm>
#include <functional>

#include "TdbBaseTable.h"
#include "TdbTableFiles.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kWriteError = 3;
constexpr int kNotADataField = 14;
constexpr int kMemoNotOpen = 31;
constexpr int kBlobNotOpen = 111;

// Raises the negated error code a value-file operation answered.
int32_t Checked(int32_t result) {
  // Non-negative results, such as a block number or a length, pass through unchanged.
  if (result < 0) TdbRaiseResult(result);
  return result;
}

}  // namespace

bool TTdbBaseTable::IsMemoColumn(int fieldNo) const { return GetColumnDef(fieldNo).ColumnType() == ctMemo; }

// WideMemo values share the blob file with Blob values, so both types count as blob columns here.
bool TTdbBaseTable::IsBlobColumn(int fieldNo) const {
  const uint16_t type = GetColumnDef(fieldNo).ColumnType();
  return type == ctBlob || type == ctWideMemo;
}

// Answers the open file that holds the column's values. It raises 14 for a column of any other
// type, and 31 or 111 when the right file is not open; ReadValue and StoreValue call it only for
// these checks.
TTdbBlockedBinaryFile& TTdbBaseTable::ValueFile(int fieldNo) {
  if (IsMemoColumn(fieldNo)) {
    if (!Memo) throw ETdbEngine(kMemoNotOpen, {StandardName()});
    return *Memo;
  }
  if (!IsBlobColumn(fieldNo)) throw ETdbEngine(kNotADataField, {Utf16ToUtf8(GetFieldName(fieldNo))});
  if (!Blob) throw ETdbEngine(kBlobNotOpen, {StandardName()});
  return *Blob;
}

int32_t TTdbBaseTable::ValueReference(const uint8_t* record, int fieldNo) const {
  int32_t block = 0;
  // When ReadInt32Field answers false, the reference counts as 0, meaning no value.
  return ReadInt32Field(record, FieldPlace(fieldNo), block) ? block : 0;
}

void TTdbBaseTable::CreateValueFiles() {
  // Builds the file objects without opening them; both files share the data file's encryption, and
  // the blob file takes its block size from the services when there are any.
  TTdbEncryption* encryption = FDataFile->Cryptor().Encryption();
  const std::string base = Directory();
  if (FHasMemo) {
    FMemoStorage = NewStorage(base + TdbTableFileName(StandardName(), TTdbTableFile::tfMemo, FLevel), false);
    Memo = std::make_unique<TTdbMemoFile>(*FMemoStorage, FLevel, encryption);
  }
  if (FHasBlob) {
    FBlobStorage = NewStorage(base + TdbTableFileName(StandardName(), TTdbTableFile::tfBlob, FLevel), false);
    Blob = std::make_unique<TTdbBlobFile>(*FBlobStorage, FLevel, encryption,
                                          FServices ? FServices->BlobBlockSize : TTdbBlobFile::kDefaultBlockSize);
  }
  // Each file that exists gets the table's name and passes its errors to ReportError; a file the
  // table does not have is skipped.
  for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(Memo.get()), static_cast<TTdbBlockedBinaryFile*>(Blob.get())}) {
    if (!file) continue;
    file->SetTableName(StandardName());
    file->SetOnError([this](const ETdbEngine& error) { ReportError(error); });
  }
}

// With force, a file that fails to open is dropped and the table stays usable without it, so a
// later access to that column's values raises 31 or 111 through ValueFile.
void TTdbBaseTable::OpenValueFiles(bool readOnly, bool exclusive, bool force) {
  CreateValueFiles();
  if (Memo && Memo->Open(readOnly, exclusive) < 0) {
    Memo.reset();
    if (!force) throw ETdbEngine(kMemoNotOpen, {StandardName()});
  }
  if (Blob && Blob->Open(readOnly, exclusive) < 0) {
    Blob.reset();
    if (!force) throw ETdbEngine(kBlobNotOpen, {StandardName()});
  }
}

void TTdbBaseTable::CloseValueFiles() {
  if (Memo) Memo->Close();
  if (Blob) Blob->Close();
  // The file objects are released before the storages they were built on.
  Memo.reset();
  Blob.reset();
  FMemoStorage.reset();
  FBlobStorage.reset();
}

// Queues each value chain that the old record named and the current one no longer names; with
// current null, every chain of old is queued. Example: old names block 12 and current names 40, so
// 12 is queued. Chains of a file that is not open are not queued.
void TTdbBaseTable::FreeDroppedValues(const uint8_t* old, const uint8_t* current) {
  for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo) {
    if (!IsMemoColumn(fieldNo) && !IsBlobColumn(fieldNo)) continue;
    const int32_t block = ValueReference(old, fieldNo);
    if (block == 0 || (current && ValueReference(current, fieldNo) == block)) continue;
    const bool memo = IsMemoColumn(fieldNo);
    if (memo ? Memo != nullptr : Blob != nullptr) FChainsToFree.emplace_back(memo, block);
  }
}

void TTdbBaseTable::FreeWrittenOffChains() {
  // Frees each queued chain by writing an empty value over it; the values count as written only
  // when something was queued.
  for (const auto& [memo, block] : FChainsToFree) {
    TTdbBlockedBinaryFile* file = memo ? static_cast<TTdbBlockedBinaryFile*>(Memo.get()) : Blob.get();
    // A chain that cannot be freed stays behind unused; the check finds it, the repair frees it.
    if (file) file->WriteString(block, std::string());
  }
  FValuesWritten = FValuesWritten || !FChainsToFree.empty();
  FChainsToFree.clear();
}

int32_t TTdbBaseTable::ReadValue(const uint8_t* record, int fieldNo, bool memo,
                                 const std::function<int32_t(int32_t block)>& read) {
  // Under a read lock, checks the column's kind and that its file is open, then passes the
  // record's first block (0 for no value) to read and raises a negative answer.
  return Guarded([&]() -> int32_t {
    const TTdbTableLockScope lock = ReadLockScope(OpenLocks());
    if (memo ? !IsMemoColumn(fieldNo) : !IsBlobColumn(fieldNo))
      throw ETdbEngine(kNotADataField, {Utf16ToUtf8(GetFieldName(fieldNo))});
    ValueFile(fieldNo);
    return Checked(read(ValueReference(record, fieldNo)));
  });
}

int16_t TTdbBaseTable::StoreValue(uint8_t* record, int fieldNo, bool memo, const std::function<int32_t()>& write) {
  // The write lock is taken after the upgrade. The chain the record named before is left alone
  // here; FreeDroppedValues finds it by comparing the old and the current record.
  return Guarded([&]() -> int16_t {
    const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
    const TTdbTableLockScope lock = WriteLock(OpenLocks());
    if (memo ? !IsMemoColumn(fieldNo) : !IsBlobColumn(fieldNo))
      throw ETdbEngine(kNotADataField, {Utf16ToUtf8(GetFieldName(fieldNo))});
    ValueFile(fieldNo);
    const int32_t block = Checked(write());
    FValuesWritten = true;
    // The new first block goes into the record, and the last argument is true exactly when that
    // block is 0.
    WriteInt32Field(record, FieldPlace(fieldNo), block, block == 0);
    return 0;
  });
}

int16_t TTdbBaseTable::ReadMemoString(const uint8_t* record, int fieldNo, std::string& value) {
  return static_cast<int16_t>(ReadValue(record, fieldNo, true, [&](int32_t block) { return Memo->ReadString(block, value); }));
}

int16_t TTdbBaseTable::ReadBlobData(const uint8_t* record, int fieldNo, std::string& value) {
  return static_cast<int16_t>(ReadValue(record, fieldNo, false, [&](int32_t block) { return Blob->ReadString(block, value); }));
}

int16_t TTdbBaseTable::ReadBlobDataWide(const uint8_t* record, int fieldNo, std::u16string& value) {
  return static_cast<int16_t>(
      ReadValue(record, fieldNo, false, [&](int32_t block) { return Blob->ReadWideString(block, value); }));
}

int32_t TTdbBaseTable::GetMemoLength(const uint8_t* record, int fieldNo) {
  return ReadValue(record, fieldNo, true, [&](int32_t block) { return Memo->CalcMemoLength(block); });
}

int32_t TTdbBaseTable::GetBlobLength(const uint8_t* record, int fieldNo) {
  return ReadValue(record, fieldNo, false, [&](int32_t block) { return Blob->CalcBlobLength(block); });
}

int32_t TTdbBaseTable::GetBlobType(const uint8_t* record, int fieldNo) {
  return ReadValue(record, fieldNo, false, [&](int32_t block) { return Blob->ReadBlobType(block); });
}

int16_t TTdbBaseTable::WriteMemoString(uint8_t* record, int fieldNo, const std::string& value) {
  // Start block 0 makes the file write the value as a new chain; StoreValue stores the block it
  // answers in the record.
  return StoreValue(record, fieldNo, true, [&] { return Memo->WriteString(0, value); });
}

int16_t TTdbBaseTable::WriteBlobData(uint8_t* record, int fieldNo, const std::string& value) {
  return StoreValue(record, fieldNo, false, [&] { return Blob->WriteString(0, value); });
}

int16_t TTdbBaseTable::WriteBlobDataWide(uint8_t* record, int fieldNo, const std::u16string& value) {
  return StoreValue(record, fieldNo, false, [&] { return Blob->WriteWideString(0, value); });
}

// --- Check and repair -----------------------------------------------------------------------

std::vector<int32_t> TTdbBaseTable::ValueReferences(bool memo) {
  // Lists the reference of every column of the kind in every record, zeros and repeats included,
  // followed by the queued chains.
  std::vector<int32_t> blocks;
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  for (int32_t recNo = 1; recNo <= FDataFile->GetRecordCount(); ++recNo) {
    FDataFile->ReadRecord(recNo, record.data());
    for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo)
      if (memo ? IsMemoColumn(fieldNo) : IsBlobColumn(fieldNo)) blocks.push_back(ValueReference(record.data(), fieldNo));
  }
  // A chain waiting to be freed is still named by the data file on disk.
  for (const auto& [memoChain, block] : FChainsToFree)
    if (memoChain == memo) blocks.push_back(block);
  return blocks;
}

void TTdbBaseTable::CheckValueFile(bool memo, std::vector<TTdbCheckFinding>& findings) {
  TTdbBlockedBinaryFile* file = memo ? static_cast<TTdbBlockedBinaryFile*>(Memo.get()) : Blob.get();
  if (!file) return;
  const TTdbCheckFinding::TKind kind = memo ? TTdbCheckFinding::TKind::cfMemoChains : TTdbCheckFinding::TKind::cfBlobChains;
  // Each text finding of the file's check becomes a finding of the memo or blob kind.
  for (std::string& text : file->Check(ValueReferences(memo)).Findings) findings.push_back({kind, {}, std::move(text)});
}

// Records that name a broken chain lose that value, and then the block list is rebuilt. If the
// rebuild fails, every value of the kind is cleared and the file is emptied, raising 3 when
// emptying fails.
void TTdbBaseTable::RepairValueFile(bool memo) {
  TTdbBlockedBinaryFile* file = memo ? static_cast<TTdbBlockedBinaryFile*>(Memo.get()) : Blob.get();
  if (!file) return;
  // Clears the values `drop` names in their records; the rest keep theirs.
  const auto clearValues = [&](const std::function<bool(int32_t block)>& drop) {
    std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
    for (int32_t recNo = 1; recNo <= FDataFile->GetRecordCount(); ++recNo) {
      FDataFile->ReadRecord(recNo, record.data());
      bool changed = false;
      for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo) {
        if (!(memo ? IsMemoColumn(fieldNo) : IsBlobColumn(fieldNo))) continue;
        const int32_t block = ValueReference(record.data(), fieldNo);
        if (block == 0 || !drop(block)) continue;
        // The field is set to 0 with the same flag StoreValue passes for a missing value.
        WriteInt32Field(record.data(), FieldPlace(fieldNo), 0, true);
        changed = true;
      }
      if (changed) {
        FDataFile->WriteRecord(recNo, record.data());
        MarkDataWritten();
      }
    }
  };
  const TTdbBlockCheck check = file->Check(ValueReferences(memo));
  clearValues([&](int32_t block) {
    return std::find(check.BrokenValues.begin(), check.BrokenValues.end(), block) != check.BrokenValues.end();
  });
  FValuesWritten = true;
  // References are read again, so the values just cleared count as 0 and are left out of the
  // rebuilt list; a 0 answer ends the repair here.
  if (file->CreateBlockList(ValueReferences(memo)) == 0) return;
  // The header itself is lost: no value can be trusted.
  clearValues([](int32_t) { return true; });
  // Queued chains name blocks of a file that is about to be emptied, so they are dropped.
  std::erase_if(FChainsToFree, [memo](const auto& chain) { return chain.first == memo; });
  if (file->Empty() < 0) throw ETdbEngine(kWriteError, {file->FileName()});
}

}  // namespace tdb

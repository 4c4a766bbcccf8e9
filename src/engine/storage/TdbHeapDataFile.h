// The heap data file: a dense array of fixed-size record slots behind the table header.
// Record n (from 1) lies at data start + (n - 1) x record size; a table of n records occupies
// exactly slots 1 to n and the storage spans exactly the pages those bytes need. It reads and
// writes whole records by physical number, appends at the end and drops the last slot;
// moving the last record into a freed slot is the base table's job.
//
// Creates and opens table levels 2 to 6 (level 1 files are not readable through this layout).
#pragma once

#include "TdbDataFile.h"
#include "TdbOldTableLayout.h"

namespace tdb {

class TTdbHeapDataFile : public TTdbDataFile {
 public:
  // The page size of data files.
  static constexpr int32_t kPageSize = 4096;

  using TTdbDataFile::TTdbDataFile;
  ~TTdbHeapDataFile() override;

  bool GetCanDelete() const override { return false; }
  bool GetIsOpen() const override;
  int64_t GetStorageSize() const override { return FFileOffset + int64_t{FRecordSize} * FFileSize; }
  int32_t GetRecordCount() const override { return FFileSize; }
  int64_t GetIndexNamesOffset() const override;
  int64_t GetIndexNamesSize() const override;
  int64_t GetRecordCountOffset() const override;
  int64_t GetNextRecordIdOffset() const override;

  void Open(bool readOnly, bool exclusive, const std::u16string& key, TTdbTableSchema& schema) override;
  void NewFile(int level, const TdwCryptor& cryptor, TTdbTableSchema& schema) override;
  void Close() override;
  void Clear() override;
  void Truncate() override {}
  void Flush() override;
  void Undo() override;
  void Invalidate() override;
  void UpdateDir() override;
  bool CanAppend() const override { return FFileSize < INT32_MAX; }
  int32_t GetFirstRecordNo() const override { return FFileSize > 0 ? 1 : kNoRecord; }
  int32_t GetNextRecordNo(int32_t recNo) const override { return recNo < FFileSize ? recNo + 1 : kNoRecord; }
  int32_t GetPrevRecordNo(int32_t recNo) const override { return recNo >= 2 ? recNo - 1 : kNoRecord; }
  int32_t GetLastRecordNo() const override { return FFileSize > 0 ? FFileSize : kNoRecord; }
  void ReadRecord(int32_t recNo, uint8_t* buffer) override;
  void WriteRecord(int32_t recNo, uint8_t* buffer) override;
  int32_t InsertRecord(uint8_t* buffer) override;
  void DeleteRecord(int32_t recNo) override;

  // Data start: the offset of slot 1.
  int64_t DataStart() const { return FFileOffset; }
  const TRangeList& RangeRecords() const { return FBerList; }

 private:
  void ReadHeader(const std::u16string& key, TTdbTableSchema& schema);
  void ReadNewHeader(const std::u16string& key, TTdbTableSchema& schema);
  void ReadOldHeader(const std::u16string& key, TTdbTableSchema& schema);
  // Decides the method of an old-layout file from its marker and checks the key against it.
  void ResolveOldMarker(const TTdbOldHeader& header, const std::u16string& key);
  // Header and schema of a new file at `level`, with the cryptor and next record id set.
  std::vector<uint8_t> BuildHeader(int level, const TTdbTableSchema& schema) const;
  // The stored record count checked against the file length: error 134 when it is negative
  // or, at levels 5 and 6, counts slots the file does not hold; levels 2 to 4 get the count
  // of the slots there are.
  int32_t FittingRecordCount(int32_t stored) const;
  // Stores the record count and sets the storage to the pages the records need.
  void StoreRecordCount();

  int32_t FFileSize = 0;    // record count
  int64_t FFileOffset = 0;  // data start
  TRangeList FBerList;
  bool FReadOnly = false;
};

}  // namespace tdb

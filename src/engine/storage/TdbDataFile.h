// The data file of a table: the file that holds the header, the schema and the records.
//
// TTdbDataFile is the abstract base shared by the record organisations: it owns the paged
// storage and the page window all reads and writes go through, the cryptor of the table, the
// index-name table and the record-id counter. TTdbHeapDataFile (the only organisation built)
// owns the header geometry and the record slots.
//
// Every access goes through one byte routine per direction that splits a range at page
// boundaries; record slots are encrypted slot by slot, header fields are plain. Failures
// raise ETdbEngine: a failed read is error 2 and a failed write error 3, both with the file
// name. One thread at a time; the owner (the base table) serialises its users.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TdbDefinitions.h"
#include "TdbPageMan.h"
#include "dwCrypt.h"

namespace tdb {

// The result of navigation past either end of a table: the negated "Record not found".
constexpr int32_t kNoRecord = -19;

class TTdbDataFile {
 public:
  // Takes the (not yet opened) client storage of the file; its name is the file's name.
  explicit TTdbDataFile(std::unique_ptr<TTdbClientStorage> storage);
  virtual ~TTdbDataFile();
  TTdbDataFile(const TTdbDataFile&) = delete;
  TTdbDataFile& operator=(const TTdbDataFile&) = delete;

  // Table level; -1 until a file is created or opened.
  int Level() const { return FLevel; }
  const TdwCryptor& Cryptor() const { return FCryptor; }
  TTdbClientStorage& Storage() { return *FStorage; }
  int RecordSize() const { return FRecordSize; }
  // Byte position of the record-id column inside a record; -1 without one.
  int64_t RecordIdPosition() const { return FRecordIdPosition; }
  std::vector<std::u16string>& IndexNames() { return FIndexNames; }

  virtual bool GetCanDelete() const = 0;
  virtual bool GetIsOpen() const = 0;
  virtual int64_t GetStorageSize() const = 0;
  virtual int32_t GetRecordCount() const = 0;
  virtual int64_t GetIndexNamesOffset() const = 0;
  virtual int64_t GetIndexNamesSize() const = 0;
  virtual int64_t GetRecordCountOffset() const = 0;
  virtual int64_t GetNextRecordIdOffset() const = 0;

  // Opens the file and reads header and schema into `schema`, every column with its data type.
  // `key` is the key text given by the user; the method comes from the file. Errors 2, 38, 124,
  // 134, 138 (a collation this system does not know); the file is closed again.
  virtual void Open(bool readOnly, bool exclusive, const std::u16string& key, TTdbTableSchema& schema) = 0;
  // Creates the file at `level` with the method and key of `cryptor` and writes `schema` (whose
  // positions and data types then describe the new file; the heap organisation drops user
  // types). Errors 3, 59, 72, 117, 138, 186, 189 (a string column without room for a character).
  virtual void NewFile(int level, const TdwCryptor& cryptor, TTdbTableSchema& schema) = 0;
  virtual void Close() = 0;
  virtual void Clear() = 0;
  virtual void Truncate() = 0;
  virtual void Flush() = 0;
  virtual void Undo() = 0;
  virtual void Invalidate() = 0;
  virtual void UpdateDir() = 0;
  virtual bool CanAppend() const = 0;
  virtual int32_t GetFirstRecordNo() const = 0;
  virtual int32_t GetNextRecordNo(int32_t recNo) const = 0;
  virtual int32_t GetPrevRecordNo(int32_t recNo) const = 0;
  virtual int32_t GetLastRecordNo() const = 0;
  // REQUIRES: 1 <= recNo <= record count; buffer holds RecordSize() bytes.
  virtual void ReadRecord(int32_t recNo, uint8_t* buffer) = 0;
  // Leaves the caller's buffer unchanged, also for encrypted tables. recNo below 1 is error 3.
  virtual void WriteRecord(int32_t recNo, uint8_t* buffer) = 0;
  // Appends; returns the new record number.
  virtual int32_t InsertRecord(uint8_t* buffer) = 0;
  // Drops the last slot (the caller has moved the last record into recNo).
  virtual void DeleteRecord(int32_t recNo) = 0;
  virtual void ReadIndexNames();
  virtual void WriteIndexNames();
  // Removes entry indexNo (from 1) from the list; the caller writes the table afterwards.
  virtual void DeleteIndexName(int indexNo);

  // The record-id counter in the header, read from and written to the file.
  int32_t ReadNextRecordId();
  void WriteNextRecordId(int32_t recordId);
  // Reads the value, stores value + 1 and returns the value read.
  int32_t ObtainNewRecordId();
  // Undoes the last ObtainNewRecordId: writes recordId back only when the stored value is
  // recordId + 1.
  void RevokeRecordId(int32_t recordId);
  // The value written when a new file is created.
  void SetNextRecordId(int32_t recordId) { FNextRecordId = recordId; }

 protected:
  // Makes the page window on the open storage.
  void AttachPageSite();
  // Copies `size` bytes at file position `pos` into `buffer`, decrypting them as one block
  // when asked. Error 2 when a page lies beyond the end of the file or cannot be read.
  void ReadData(int64_t pos, uint8_t* buffer, size_t size, bool decrypt);
  // Writes `size` bytes at `pos`, creating pages beyond the end as needed; with `encrypt` the
  // buffer is encrypted for the write and decrypted again. Error 3 on failure.
  void WriteData(int64_t pos, uint8_t* buffer, size_t size, bool encrypt);
  int32_t ReadInt32At(int64_t pos);
  // The length of the file in bytes (the storage itself counts whole tiles).
  int64_t FileLength() const;
  void WriteInt32At(int64_t pos, int32_t value);
  [[noreturn]] void RaiseReadError() const;
  [[noreturn]] void RaiseWriteError() const;

  int16_t FLevel = -1;
  std::unique_ptr<TTdbClientStorage> FStorage;
  std::unique_ptr<TTdbStoragePageSite> FPage;
  int32_t FPageSize = 0;  // the storage's page size, kept while open
  TdwCryptor FCryptor;
  std::vector<std::u16string> FIndexNames;
  int32_t FNextRecordId = 1;
  uint16_t FRecordSize = 0;
  int64_t FRecordIdPosition = -1;
};

}  // namespace tdb

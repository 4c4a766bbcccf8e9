// TTdbBlockedBinaryFile: a file of equal-sized blocks holding values that do not fit into a
// record (the memo file and the blob file derive from it). Block 0 is the header; every other
// block belongs to exactly one value's chain or to the free list. A record names a value by its
// first block (0: no value). The subclasses give the value encodings; this class owns the
// header, reading and writing whole blocks, allocation, freeing, the free list, and the table
// check and repair of the chains.
//
// Block 0, in plain even in encrypted tables (its block size is needed before anything can be
// decrypted); all numbers 32-bit signed, little-endian:
//   OFFSET  SIZE  MEANING
//   0       4     NextBlock: first block of the free list; greater than LastBlock (or below 0)
//                 when no block is free
//   4       4     LastBlock: the last block in use (0 in a new file)
//   8       4     BlockSize in bytes (the memo file writes it and never reads it)
// Blocks 1..LastBlock: a 32-bit Next (the value's next block, -1 in its last block), then the
// value's bytes. Free blocks chain through their Next; the list ends at LastBlock + 1. With a
// table cipher every block but 0 is encrypted as one cipher block.
//
// A chain ends where its value ends, at every table level: a blob after the blocks its size
// needs, a memo in the block that holds its terminator. The last block's Next is written -1
// but not relied on, so freeing a value never runs on into the free list.
//
// Writing: a rewrite frees the old chain first (the freed blocks head the free list and serve
// the new value), then takes blocks from the free list before the file grows; the header is
// written after each value, and the page cache writes block 0 last when it flushes. A flush
// that fails part way leaves the header of the last flush on disk: values appended since then
// lie beyond its LastBlock and are not seen; blocks reused since then may leave findings for
// the table check, which the repair mends.
//
// Every number read from the file is checked before it is used: the header against the file's
// length, a chain pointer against 1..LastBlock, a chain's length against LastBlock (a longer
// walk has met a block twice), a value's stated size against the blocks that can hold it, the
// free list (walked once before it is first used after opening or refreshing) against repeats
// and the range. Damage sets Damaged and answers the file's damage error (memo 112, blob 113);
// a damaged file still reads its sound values but refuses writes until the repair
// (CreateBlockList) or Empty.
//
// Results are SmallInt codes (0 or the negated engine error number; the write operations
// answer the new first block or the negated error). Every error is also handed to the error
// handler as the engine exception, whose message names the table. Failures of the page cache
// (reading or writing the disk) raise ETdbPageManager; after one, the owner calls Undo, which
// drops the unflushed changes and reads the header again.
//
// The storage is the owner's and carries no cipher: this class encrypts the value blocks
// itself so that block 0 stays plain. It is used under the table's locks, by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbError.h"
#include "dwCrypt.h"

namespace tdb {

// What the table check found in one file: readable findings, and the first blocks of the
// values whose chains are damaged or share a block with another value (the owner clears those
// fields when it repairs).
struct TTdbBlockCheck {
  std::vector<std::string> Findings;
  std::vector<int32_t> BrokenValues;
};

class TTdbBlockedBinaryFile {
 public:
  using TErrorHandler = std::function<void(const ETdbEngine& error)>;

  static constexpr int32_t kHeaderSize = 12;
  // Block numbers keep to 28 bits (old memo readers ignore the top four bits of a pointer).
  static constexpr int32_t kMaxBlockNo = 0x0FFFFFFF;
  static constexpr int32_t kMaxBlockSize = 65768;
  // The smallest block that holds a blob's first-block fields and some data.
  static constexpr int32_t kMinBlockSize = 16;

  virtual ~TTdbBlockedBinaryFile();
  TTdbBlockedBinaryFile(const TTdbBlockedBinaryFile&) = delete;
  TTdbBlockedBinaryFile& operator=(const TTdbBlockedBinaryFile&) = delete;

  // The table name that error messages show.
  void SetTableName(std::string tableName) { FTableName = std::move(tableName); }
  void SetOnError(TErrorHandler onError) { FOnError = std::move(onError); }

  // Creates the file with an empty header (nothing is flushed yet): 0, or -3.
  int16_t NewFile();
  // Opens the file and reads its header. A file the storage cannot open answers -2 (the owner
  // reports 31 or 111); a damaged header opens, marked damaged.
  int16_t Open(bool readOnly, bool exclusive);
  void Close();
  bool IsOpen() const { return FStorage->IsOpen(); }
  // Writes the changed blocks, the header last: 0, or -3 when the disk refused.
  int16_t Flush();
  // Drops the unflushed changes and reads the header again.
  void Undo();
  // After another session changed the file: drops the cached blocks, reads the header again.
  void Update();
  // Makes the flushed blocks durable (the page cache syncs the file).
  void UpdateDir();
  // Back to a file of the header alone (NextBlock 1, LastBlock 0); clears damage.
  int16_t Empty();
  // Writes the value at blockIdx of `source` into this file as a new value: its first block,
  // or the negated error.
  int32_t CopyFrom(TTdbBlockedBinaryFile& source, int32_t blockIdx);

  // The value at blockIdx (0: empty) as bytes (memo: the text as read, line breaks CR LF).
  virtual int16_t ReadString(int32_t blockIdx, std::string& value) = 0;
  // Frees the chain at blockIdx (0: none) and writes `value`: the new first block (0 for an
  // empty value) or the negated error.
  virtual int32_t WriteString(int32_t blockIdx, const std::string& value) = 0;

  // The table check: walks the free list and the chains of the values starting at
  // `firstBlocks` (0s are skipped) and reports blocks in two chains, blocks in none, chains
  // that leave the file or loop, and a damaged header.
  TTdbBlockCheck Check(const std::vector<int32_t>& firstBlocks);
  // The repair: the free list is made anew from every block that no sound chain of
  // `firstBlocks` uses, and the file is no longer damaged. Answers 0, or the damage error when
  // the header itself cannot be read (Empty is then the only way back).
  int16_t CreateBlockList(const std::vector<int32_t>& firstBlocks);

  int16_t Version() const { return FVersion; }
  TTdbEncryption* Encryption() const { return FEncryption; }
  int32_t BlockSize() const { return FBlockSize; }
  bool FixedBlockSize() const { return FFixedBlockSize; }
  bool Damaged() const { return FDamaged; }
  int32_t LastBlock() const { return FLastBlock; }
  int32_t NextBlock() const { return FNextBlock; }
  int64_t FileSize() const { return FStorage->Size(); }
  const std::string& FileName() const { return FStorage->Name(); }

 protected:
  // version: the table level; encryption: the table's block cipher or null (it outlives the
  // file); blockSize: the size of a new file's blocks (and of every block when fixed).
  TTdbBlockedBinaryFile(TTdbClientStorage& storage, int16_t version, TTdbEncryption* encryption,
                        int32_t blockSize, bool fixedBlockSize);

  // Damage found in the file; the operations turn it into the file's damage error.
  class EBlockDamage : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  virtual int DamageCode() const = 0;
  // The next block named by a block's stored Next (-1: the chain ends there).
  virtual int32_t ChainPointer(int32_t storedNext) const { return storedNext; }
  // The number of blocks a value's first block says the value has, 0 when its end is found
  // from the contents, or -1 for a value no file can hold (a negative size).
  virtual int32_t DeclaredBlockCount(const uint8_t* firstBlock) const = 0;
  // Whether the value ends in this block by its contents (used when no count is declared).
  virtual bool EndsInBlock(const uint8_t* block, int32_t index) const = 0;

  // Calls `visit` with each block of the chain at `first` (decrypted bytes, position in the
  // chain; false stops the walk) and answers the blocks walked. Raises EBlockDamage for a
  // pointer outside 1..LastBlock, an impossible first block, a chain that ends before its
  // value or one longer than the file.
  using TBlockVisitor = std::function<bool(const uint8_t* bytes, int32_t index)>;
  std::vector<int32_t> WalkChain(int32_t first, const TBlockVisitor& visit = {});
  // The first block of the value at `first` in FWorkBlock, checked as WalkChain checks it.
  const uint8_t* ReadFirstBlock(int32_t first);
  // Frees the chain at oldFirst (0: none) and writes a value of blockCount blocks, filling
  // each with `fill` (its data area; Next is set here). Answers the first block or the
  // negated error. REQUIRES blockCount > 0.
  int32_t ReplaceValue(int32_t oldFirst, int32_t blockCount,
                       const std::function<void(uint8_t* block, int32_t index)>& fill);
  // Frees the chain at first when it is > 0; answers 0 or the negated error.
  int32_t FreeValue(int32_t first);

  // Runs a reading operation: damage marks the file damaged and answers the damage error.
  int32_t GuardRead(const std::function<int32_t()>& operation);
  int16_t Fail(const ETdbEngine& error);
  ETdbEngine DamageError() const;
  const std::string& TableName() const { return FTableName.empty() ? FStorage->Name() : FTableName; }

  TTdbClientStorage* FStorage;
  std::unique_ptr<TTdbStoragePageSite> FPage;
  TTdbEncryption* FEncryption;
  bool FFixedBlockSize;
  int32_t FBlockSize;
  int16_t FVersion;
  int32_t FNextBlock = 1;
  int32_t FLastBlock = 0;
  bool FDamaged = false;
  std::vector<uint8_t> FWorkBlock;
  std::vector<uint8_t> FTempBlock;

 private:
  void ReadHeader();
  void WriteHeader();
  // The header of a file without values, which is then sound.
  void WriteEmptyHeader();
  // Whether a block size can be paged: within the limits and a divisor or multiple of the
  // page cache's tile.
  bool IsUsableBlockSize(int32_t blockSize) const;
  void UseBlockSize(int32_t blockSize);
  void ReadBlock(int32_t blockNo, uint8_t* buffer);
  void WriteBlock(int32_t blockNo, const uint8_t* buffer);
  void CheckPointer(int32_t first, int32_t block) const;
  // The block count of the first block in FWorkBlock, checked against the file.
  int32_t CheckedBlockCount(int32_t first) const;
  // Walks the free list once into FFree (raises EBlockDamage for a pointer out of range or a
  // block met twice); later allocations and frees keep it.
  void EnsureFreeMap();
  void ForgetFreeMap();
  int32_t TakeFreeBlock();
  // Walks the free list and the chains of firstBlocks, writing findings into `check`; answers
  // for every block the first block of the sound value that uses it, else 0.
  std::vector<int32_t> ScanBlocks(const std::vector<int32_t>& firstBlocks, TTdbBlockCheck& check);

  int32_t FNewBlockSize;
  bool FUnreadable = false;  // the header gives no usable block size (or is missing)
  std::string FHeaderDamage; // what was wrong with the header, for the check
  bool FFreeMapValid = false;
  std::vector<bool> FFree;  // by block number, while FFreeMapValid
  int32_t FFreeCount = 0;
  std::string FTableName;
  TErrorHandler FOnError;
};

}  // namespace tdb

/*
 * Implements the block file's header, block reading and writing, chain walking, free-list
 * allocation and value replacement. Open, NewFile, Undo, Update and Empty each end by reading or
 * writing the header, which sets FBlockSize, sizes both work buffers and sets FNextBlock and
 * FLastBlock; every later step relies on these. Reads go through WalkChain or ReadFirstBlock,
 * which check each number and raise EBlockDamage; GuardRead and ReplaceValue turn that into the
 * damage error. Writes go through ReplaceValue, which needs the free map that EnsureFreeMap builds
 * and TakeFreeBlock keeps. FWorkBlock holds the value block being read or built; FTempBlock serves
 * encryption and free-list reads.
 */
#include "TdbBlockedBinaryFile.h"

#include <algorithm>
#include <cstring>

#include "TdbPageManErrors.h"
#include "dwMemory.h"

namespace tdb {

namespace {

constexpr int32_t kNextBlockOffset = 0;
constexpr int32_t kLastBlockOffset = 4;
constexpr int32_t kBlockSizeOffset = 8;
constexpr int32_t kEndOfChain = -1;
// A blob header that states block size 0 means this size.
constexpr int32_t kZeroBlockSizeMeans = 4096;

std::string Num(int64_t value) { return std::to_string(value); }

}  // namespace

TTdbBlockedBinaryFile::TTdbBlockedBinaryFile(TTdbClientStorage& storage, int16_t version,
                                             TTdbEncryption* encryption, int32_t blockSize,
                                             bool fixedBlockSize)
    : FStorage(&storage),
      FPage(storage.CreatePageSite()),
      FEncryption(encryption),
      FFixedBlockSize(fixedBlockSize),
      FBlockSize(blockSize),
      FVersion(version),
      FNewBlockSize(blockSize) {}

TTdbBlockedBinaryFile::~TTdbBlockedBinaryFile() = default;

bool TTdbBlockedBinaryFile::IsUsableBlockSize(int32_t blockSize) const {
  const int32_t tile = FStorage->FileSystem().GetPageSize();
  if (blockSize < kMinBlockSize || blockSize > kMaxBlockSize) return false;
  // Example with a 4096-byte tile: 512 passes (4096 % 512 == 0), 8192 passes (8192 % 4096 == 0),
  // 3000 fails both ways.
  return blockSize <= tile ? tile % blockSize == 0 : blockSize % tile == 0;
}

void TTdbBlockedBinaryFile::UseBlockSize(int32_t blockSize) {
  FStorage->SetPageSize(blockSize);
  FBlockSize = blockSize;
  FWorkBlock.assign(static_cast<size_t>(blockSize), 0);
  FTempBlock.assign(static_cast<size_t>(blockSize), 0);
}

int16_t TTdbBlockedBinaryFile::NewFile() {
  // Checked before the storage is touched, so an unusable size creates nothing.
  if (!IsUsableBlockSize(FNewBlockSize)) return Fail(ETdbEngine(3, {FStorage->Name()}));
  try {
    FStorage->SetPageSize(FNewBlockSize);
    FStorage->NewStorage();
    UseBlockSize(FNewBlockSize);
    WriteEmptyHeader();
    return 0;
  } catch (const std::exception&) {
  }
  FStorage->Close();
  return Fail(ETdbEngine(3, {FStorage->Name()}));
}

int16_t TTdbBlockedBinaryFile::Open(bool readOnly, bool exclusive) {
  try {
    // The header is read directly, so any page size serves until the block size is known.
    FStorage->SetPageSize(FFixedBlockSize ? FNewBlockSize : 0);
    FStorage->Open(readOnly, exclusive);
  } catch (const std::exception&) {
    // The handler is not called here; the owner turns -2 into its own report.
    return -2;
  }
  try {
    ReadHeader();
    return 0;
  } catch (const std::exception&) {
  }
  // ReadHeader raised (a page cache failure), so the storage is closed and the free map forgotten
  // before -2.
  Close();
  return -2;
}

void TTdbBlockedBinaryFile::Close() {
  // Forgotten so that a reopened file walks its free list again before the first write.
  ForgetFreeMap();
  FPage->UnloadPage();
  FStorage->Close();
}

int16_t TTdbBlockedBinaryFile::Flush() {
  // A closed or read-only file has nothing to write.
  if (!IsOpen() || FStorage->ReadOnly()) return 0;
  try {
    FStorage->Flush();
    return 0;
  } catch (const ETdbPageManager&) {
    return Fail(ETdbEngine(3, {FStorage->Name()}));
  }
}

void TTdbBlockedBinaryFile::Undo() {
  if (!IsOpen()) return;
  FStorage->Undo();
  // The undone changes may have moved NextBlock or LastBlock; ReadHeader also drops the free map
  // built from them.
  ReadHeader();
}

void TTdbBlockedBinaryFile::Update() {
  if (!IsOpen()) return;
  FStorage->Invalidate();
  ReadHeader();
}

void TTdbBlockedBinaryFile::UpdateDir() {
  if (IsOpen()) FStorage->UpdateDir();
}

int16_t TTdbBlockedBinaryFile::Empty() {
  try {
    // An unreadable header never gave UseBlockSize a size, so the new-file size is set before the
    // header is written.
    if (FUnreadable) UseBlockSize(FNewBlockSize);
    FStorage->SetPageCount(1);
    WriteEmptyHeader();
    return 0;
  } catch (const ETdbPageManager&) {
    return Fail(ETdbEngine(3, {FStorage->Name()}));
  }
}

int32_t TTdbBlockedBinaryFile::CopyFrom(TTdbBlockedBinaryFile& source, int32_t blockIdx) {
  std::string value;
  const int16_t result = source.ReadString(blockIdx, value);
  // A read error is answered as is; writing at 0 frees nothing in this file.
  if (result < 0) return result;
  return WriteString(0, value);
}

// Header. A header that cannot be trusted opens the file as damaged with limits that keep
// every later read inside the file: no usable block size leaves no block readable; a last
// block beyond the file's end is cut to the blocks the file holds.
void TTdbBlockedBinaryFile::ReadHeader() {
  ForgetFreeMap();
  FDamaged = false;
  FUnreadable = false;
  FHeaderDamage.clear();
  // Reset first so an early return leaves LastBlock 0, where CheckPointer rejects every block and
  // the free list is empty.
  FNextBlock = 1;
  FLastBlock = 0;
  const int64_t length = FStorage->FileLength();
  if (length < kHeaderSize) {
    FDamaged = FUnreadable = true;
    FHeaderDamage = "The file is shorter than its header";
    return;
  }
  uint8_t header[kHeaderSize];
  FStorage->ReadDirect(0, header, kHeaderSize);
  int32_t next = TdwMemory::ReadInt32(header, kNextBlockOffset);
  int32_t last = TdwMemory::ReadInt32(header, kLastBlockOffset);
  // With a fixed block size the stored field is ignored.
  int32_t blockSize = FFixedBlockSize ? FNewBlockSize : TdwMemory::ReadInt32(header, kBlockSizeOffset);
  if (blockSize == 0) blockSize = kZeroBlockSizeMeans;
  if (!IsUsableBlockSize(blockSize)) {
    FDamaged = FUnreadable = true;
    FHeaderDamage = "The header states the block size " + Num(blockSize) + ", which cannot be used";
    return;
  }
  UseBlockSize(blockSize);
  const int64_t blocksInFile = length / blockSize;
  // Example: length 10000, block size 4096 gives blocksInFile 2 (blocks 0 and 1); a stated last of
  // 5 is damage and is cut to 1. A file holding less than one block gives blocksInFile 0 and last
  // 0.
  if (last < 0 || last >= blocksInFile || last > kMaxBlockNo) {
    FDamaged = true;
    FHeaderDamage = "The header's last block " + Num(last) + " lies outside the file's " +
                    Num(blocksInFile) + " blocks";
    const int64_t lastInFile = std::min<int64_t>(std::max<int64_t>(blocksInFile - 1, 0), kMaxBlockNo);
    last = static_cast<int32_t>(std::clamp<int64_t>(last, 0, lastInFile));
  }
  if (next == 0) {
    FDamaged = true;
    FHeaderDamage = "The header's free list starts at the header block";
  }
  // Example: last 5 and a stated next of -1 or 9 both become 6, an empty free list; a next of 6 is
  // already the normal end.
  if (next <= 0 || next > last) next = last + 1;  // no free block
  FNextBlock = next;
  FLastBlock = last;
}

void TTdbBlockedBinaryFile::WriteEmptyHeader() {
  FNextBlock = 1;
  FLastBlock = 0;
  FDamaged = false;
  FUnreadable = false;
  FHeaderDamage.clear();
  FFree.assign(1, false);
  FFreeCount = 0;
  FFreeMapValid = true;
  WriteHeader();
}

void TTdbBlockedBinaryFile::WriteHeader() {
  // Written through the page directly, not WriteBlock, so block 0 is never encrypted.
  FPage->InitPage(0);
  FPage->WriteInt32(kNextBlockOffset, FNextBlock);
  FPage->WriteInt32(kLastBlockOffset, FLastBlock);
  FPage->WriteInt32(kBlockSizeOffset, FBlockSize);
}

// REQUIRES: 1 <= blockNo <= FLastBlock, which the header check keeps inside the file.
void TTdbBlockedBinaryFile::ReadBlock(int32_t blockNo, uint8_t* buffer) {
  FPage->LoadPage(blockNo);
  FPage->CopyTo(buffer, 0, FBlockSize);
  if (FEncryption) FEncryption->DecryptBlock(buffer, static_cast<size_t>(FBlockSize));
}

void TTdbBlockedBinaryFile::WriteBlock(int32_t blockNo, const uint8_t* buffer) {
  // Encrypts a copy so the caller's plain bytes (often FWorkBlock) stay usable; FTempBlock must
  // hold nothing needed across this call.
  std::memcpy(FTempBlock.data(), buffer, static_cast<size_t>(FBlockSize));
  if (FEncryption) FEncryption->EncryptBlock(FTempBlock.data(), static_cast<size_t>(FBlockSize));
  FPage->InitPage(blockNo);
  FPage->CopyFrom(FTempBlock.data(), 0, FBlockSize);
}

void TTdbBlockedBinaryFile::CheckPointer(int32_t first, int32_t block) const {
  if (block < 1 || block > FLastBlock)
    throw EBlockDamage("The value at block " + Num(first) + " leads to block " + Num(block) +
                       ", outside 1.." + Num(FLastBlock));
}

int32_t TTdbBlockedBinaryFile::CheckedBlockCount(int32_t first) const {
  // Reads FWorkBlock, so the value's first block must have just been read into it. A value cannot
  // need more blocks than LastBlock.
  const int32_t declared = DeclaredBlockCount(FWorkBlock.data());
  if (declared < 0 || declared > FLastBlock)
    throw EBlockDamage("The value at block " + Num(first) + " states a size the file cannot hold");
  return declared;
}

const uint8_t* TTdbBlockedBinaryFile::ReadFirstBlock(int32_t first) {
  CheckPointer(first, first);
  ReadBlock(first, FWorkBlock.data());
  CheckedBlockCount(first);
  return FWorkBlock.data();
}

std::vector<int32_t> TTdbBlockedBinaryFile::WalkChain(int32_t first, const TBlockVisitor& visit) {
  std::vector<int32_t> blocks;
  int32_t declared = 0;
  int32_t block = first;
  for (int32_t index = 0;; ++index) {
    CheckPointer(first, block);
    // A chain holds at most LastBlock distinct blocks; with LastBlock 3, indexes 0..2 are allowed
    // and a fourth step means a block was met twice.
    if (index >= FLastBlock)
      throw EBlockDamage("The value at block " + Num(first) + " has a chain that loops");
    ReadBlock(block, FWorkBlock.data());
    blocks.push_back(block);
    if (index == 0) declared = CheckedBlockCount(first);
    if (visit && !visit(FWorkBlock.data(), index)) return blocks;
    // A declared count wins over Next: with 3 declared the walk stops after index 2 whatever that
    // block's Next says.
    if (declared > 0 ? index + 1 == declared : EndsInBlock(FWorkBlock.data(), index)) return blocks;
    const int32_t stored = TdwMemory::ReadInt32(FWorkBlock.data(), 0);
    // -1 reached before the declared or contents-found end means the value is cut short.
    if (stored == kEndOfChain)
      throw EBlockDamage("The value at block " + Num(first) + " ends at block " + Num(block) +
                         " before its last byte");
    block = ChainPointer(stored);
  }
}

void TTdbBlockedBinaryFile::ForgetFreeMap() {
  FFreeMapValid = false;
  FFree.clear();
  FFreeCount = 0;
}

void TTdbBlockedBinaryFile::EnsureFreeMap() {
  if (FFreeMapValid) return;
  // Without a usable block size no block can be read, so the header's own reason is raised.
  if (FUnreadable) throw EBlockDamage(FHeaderDamage);
  // Indexed by block number; entry 0, the header, stays false.
  std::vector<bool> free(static_cast<size_t>(FLastBlock) + 1, false);
  int32_t count = 0;
  for (int32_t block = FNextBlock; block <= FLastBlock;) {
    if (free[static_cast<size_t>(block)]) throw EBlockDamage("The free list meets block " + Num(block) + " twice");
    free[static_cast<size_t>(block)] = true;
    ++count;
    ReadBlock(block, FTempBlock.data());
    const int32_t next = ChainPointer(TdwMemory::ReadInt32(FTempBlock.data(), 0));
    // LastBlock + 1 is allowed as the list's end.
    if (next < 1 || next > FLastBlock + 1)
      throw EBlockDamage("The free list leads from block " + Num(block) + " to block " + Num(next));
    block = next;
  }
  FFree = std::move(free);
  FFreeCount = count;
  FFreeMapValid = true;
}

// REQUIRES: the free map is valid, so the successor read here was checked by EnsureFreeMap.
int32_t TTdbBlockedBinaryFile::TakeFreeBlock() {
  // Empty free list: the file grows by one block. Example: LastBlock 5, NextBlock 6 gives block 6,
  // LastBlock 6, NextBlock 7; FFreeCount stays 0.
  if (FNextBlock > FLastBlock) {
    ++FLastBlock;
    FNextBlock = FLastBlock + 1;
    FFree.push_back(false);
    return FLastBlock;
  }
  const int32_t block = FNextBlock;
  ReadBlock(block, FTempBlock.data());
  FNextBlock = ChainPointer(TdwMemory::ReadInt32(FTempBlock.data(), 0));
  FFree[static_cast<size_t>(block)] = false;
  --FFreeCount;
  return block;
}

int32_t TTdbBlockedBinaryFile::FreeValue(int32_t first) {
  // A first block of 0 names no value, so the file is not touched.
  return first == 0 ? 0 : ReplaceValue(first, 0, {});
}

// Everything that can be damage is read before the first byte changes (the free list, the old
// chain, the room left), so a refused write leaves the file as it was.
int32_t TTdbBlockedBinaryFile::ReplaceValue(int32_t oldFirst, int32_t blockCount,
                                            const std::function<void(uint8_t*, int32_t)>& fill) {
  // A damaged file refuses every write until CreateBlockList or Empty.
  if (FDamaged) return Fail(DamageError());
  std::vector<int32_t> old;
  try {
    EnsureFreeMap();
    if (oldFirst != 0) old = WalkChain(oldFirst);
    // Such a block would be handed out twice, once as free and once as part of this value.
    for (int32_t block : old)
      if (FFree[static_cast<size_t>(block)])
        throw EBlockDamage("Block " + Num(block) + " of the value at block " + Num(oldFirst) +
                           " is on the free list as well");
  } catch (const EBlockDamage&) {
    FDamaged = true;
    return Fail(DamageError());
  }
  // The blocks the file must grow by. Example: 5 wanted, 1 free, 2 in the old chain gives 2;
  // LastBlock + 2 must stay within kMaxBlockNo.
  const int64_t fresh = std::max<int64_t>(0, int64_t{blockCount} - FFreeCount - int64_t(old.size()));
  if (FLastBlock + fresh > kMaxBlockNo) return Fail(ETdbEngine(156, {TableName()}));

  if (!old.empty()) {
    // The freed chain becomes the head of the free list: its last block leads to the old head.
    ReadBlock(old.back(), FWorkBlock.data());
    TdwMemory::WriteInt32(FWorkBlock.data(), 0, FNextBlock);
    WriteBlock(old.back(), FWorkBlock.data());
    for (int32_t block : old) FFree[static_cast<size_t>(block)] = true;
    FFreeCount += static_cast<int32_t>(old.size());
    // The old chain now heads the list, so the new value reuses its own blocks first, in their old
    // order.
    FNextBlock = old.front();
  }
  std::vector<int32_t> blocks(static_cast<size_t>(blockCount));
  // Every block is taken before any is written so each block's Next can name its successor.
  for (int32_t& block : blocks) block = TakeFreeBlock();
  for (int32_t index = 0; index < blockCount; ++index) {
    // Zeroed so the unused tail of the last block holds no bytes of an earlier value.
    std::fill(FWorkBlock.begin(), FWorkBlock.end(), uint8_t{0});
    fill(FWorkBlock.data(), index);
    // Next is written after fill, so fill cannot overwrite it.
    TdwMemory::WriteInt32(FWorkBlock.data(), 0,
                          index + 1 < blockCount ? blocks[static_cast<size_t>(index) + 1] : kEndOfChain);
    WriteBlock(blocks[static_cast<size_t>(index)], FWorkBlock.data());
  }
  // Written after each value so the header names the new LastBlock and NextBlock.
  WriteHeader();
  return blocks.empty() ? 0 : blocks.front();
}

int32_t TTdbBlockedBinaryFile::GuardRead(const std::function<int32_t()>& operation) {
  try {
    return operation();
  } catch (const EBlockDamage&) {
    // Reads do not refuse a damaged file, but damage they meet marks it damaged for later writes.
    FDamaged = true;
    return Fail(DamageError());
  }
}

int16_t TTdbBlockedBinaryFile::Fail(const ETdbEngine& error) {
  if (FOnError) FOnError(error);
  // The handler sees the full error; the caller gets TdbResult's code for it.
  return TdbResult(error);
}

// The subclass gives the number (memo 112, blob 113); the message names the table.
ETdbEngine TTdbBlockedBinaryFile::DamageError() const { return ETdbEngine(DamageCode(), {TableName()}); }

}  // namespace tdb

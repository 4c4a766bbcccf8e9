/*
 * Stores byte strings as chains of blocks in a blocked binary file. The first block holds the
 * value's 32-bit length at offset 4 and data from offset 8; each following block holds data from
 * offset 4. Reads walk the chain inside GuardRead, and writes go through ReplaceValue with a
 * callback that fills each block by its index in the chain. Wide strings are stored as 16-bit
 * units, two bytes each, and block index 0 stands for an empty value throughout.
 */
#include "TdbBlobFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dwMemory.h"

namespace tdb {

namespace {

constexpr int32_t kSizeOffset = 4;
constexpr int32_t kFirstDataOffset = 8;
constexpr int32_t kNextDataOffset = 4;

}  // namespace

TTdbBlobFile::TTdbBlobFile(TTdbClientStorage& storage, int16_t version, TTdbEncryption* encryption,
                           int32_t blockSize)
    : TTdbBlockedBinaryFile(storage, version, encryption, blockSize, false) {}

int32_t TTdbBlobFile::DeclaredBlockCount(const uint8_t* firstBlock) const {
  const int64_t size = TdwMemory::ReadInt32(firstBlock, kSizeOffset);
  // A negative stored length gives -1 blocks.
  if (size < 0) return -1;
  if (size <= FirstDataSize()) return 1;
  // Say FirstDataSize is 56 and NextDataSize 60: a length of 200 gives 1 + (200 - 56 + 59) / 60 =
  // 4 blocks.
  return static_cast<int32_t>(1 + (size - FirstDataSize() + NextDataSize() - 1) / NextDataSize());
}

int16_t TTdbBlobFile::ReadString(int32_t blockIdx, std::string& value) {
  value.clear();
  // Block 0 is the empty value: an empty string and result 0.
  if (blockIdx == 0) return 0;
  const int16_t result = static_cast<int16_t>(GuardRead([&] {
    // The size was checked against the blocks the file holds before the first visit.
    size_t rest = 0;
    WalkChain(blockIdx, [&](const uint8_t* block, int32_t index) {
      const int32_t offset = index == 0 ? kFirstDataOffset : kNextDataOffset;
      if (index == 0) {
        rest = static_cast<size_t>(TdwMemory::ReadInt32(block, kSizeOffset));
        value.reserve(rest);
      }
      // Each block adds what is left of the length, capped by the block's data room, so blocks
      // past the length add nothing.
      const size_t count = std::min<size_t>(rest, static_cast<size_t>(FBlockSize - offset));
      value.append(reinterpret_cast<const char*>(block + offset), count);
      rest -= count;
      return true;
    });
    return 0;
  }));
  // On failure no partial data is handed back.
  if (result < 0) value.clear();
  return result;
}

int32_t TTdbBlobFile::WriteString(int32_t blockIdx, const std::string& value) {
  return WriteData(blockIdx, value.data(), value.size());
}

int32_t TTdbBlobFile::WriteData(int32_t blockIdx, const void* data, size_t size) {
  // An empty value frees the chain rather than storing a zero length.
  if (size == 0) return FreeValue(blockIdx);
  // The stored length is 32-bit, so larger values fail with error 156.
  if (size > INT32_MAX) return Fail(ETdbEngine(156, {TableName()}));
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto length = static_cast<int32_t>(size);
  // A scratch first-block header lets DeclaredBlockCount work out the block count with the same
  // formula readers use.
  uint8_t first[kFirstDataOffset] = {};
  TdwMemory::WriteInt32(first, kSizeOffset, length);
  return ReplaceValue(blockIdx, DeclaredBlockCount(first), [&](uint8_t* block, int32_t index) {
    if (index == 0) {
      TdwMemory::WriteInt32(block, kSizeOffset, length);
      std::memcpy(block + kFirstDataOffset, bytes, static_cast<size_t>(std::min(length, FirstDataSize())));
      return;
    }
    // With the numbers above, block 2 holds the data from byte 56 + 60 = 116.
    const int64_t from = FirstDataSize() + int64_t{index - 1} * NextDataSize();
    // The last block takes only the bytes that remain.
    const auto count = static_cast<size_t>(std::min<int64_t>(NextDataSize(), length - from));
    std::memcpy(block + kNextDataOffset, bytes + from, count);
  });
}

int16_t TTdbBlobFile::ReadWideString(int32_t blockIdx, std::u16string& value) {
  std::string bytes;
  const int16_t result = ReadString(blockIdx, bytes);
  if (result < 0) {
    // A failed read gives the unreadable marker text instead of an empty string.
    value = kUnreadableText;
    return result;
  }
  // A trailing odd byte is no character and is left out.
  value.resize(bytes.size() / 2);
  // Character i comes from bytes 2i and 2i + 1.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char16_t>(TdwMemory::ReadUInt16(bytes.data(), 2 * i));
  return 0;
}

int32_t TTdbBlobFile::WriteWideString(int32_t blockIdx, const std::u16string& value) {
  std::string bytes(value.size() * 2, '\0');
  for (size_t i = 0; i < value.size(); ++i) TdwMemory::WriteUInt16(bytes.data(), 2 * i, value[i]);
  return WriteString(blockIdx, bytes);
}

int32_t TTdbBlobFile::CalcBlobLength(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  // The length comes straight from the first block's header, without walking the chain.
  return GuardRead([&] { return TdwMemory::ReadInt32(ReadFirstBlock(blockIdx), kSizeOffset); });
}

int32_t TTdbBlobFile::ReadBlobType(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  return GuardRead([&] {
    const uint8_t* block = ReadFirstBlock(blockIdx);
    // The type is the first 16-bit unit of the data; values shorter than 2 bytes have type 0.
    return TdwMemory::ReadInt32(block, kSizeOffset) < 2 ? 0 : int32_t{TdwMemory::ReadUInt16(block, kFirstDataOffset)};
  });
}

}  // namespace tdb

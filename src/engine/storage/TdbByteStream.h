// Bounded little-endian reading and appending writing of the byte layouts of table files. The reader is
// bounded: running past the end of its buffer raises the engine error it was made with
// (134 for a corrupt header), so a malformed file can never make it read outside a buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dwMemory.h"

namespace tdb {

class TTdbByteReader {
 public:
  TTdbByteReader(std::span<const uint8_t> bytes, int errorCode) : FBytes(bytes), FErrorCode(errorCode) {}

  uint8_t U8() { return TdwMemory::ReadUInt8(Take(1), 0); }
  int16_t I16() { return TdwMemory::ReadInt16(Take(2), 0); }
  uint16_t U16() { return static_cast<uint16_t>(I16()); }
  int32_t I32() { return TdwMemory::ReadInt32(Take(4), 0); }
  uint32_t U32() { return static_cast<uint32_t>(I32()); }
  std::span<const uint8_t> Bytes(size_t count) { return {Take(count), count}; }
  void Skip(size_t count) { Take(count); }

  // Int16 count n, then n UTF-16 code units.
  std::u16string WideString();
  // A length byte, then that many 8-bit characters (bytes of the code page).
  std::string ShortAnsiString();
  // Int16 length, then that many 8-bit characters.
  std::string AnsiString();

  size_t Position() const { return FPosition; }
  size_t Remaining() const { return FBytes.size() - FPosition; }
  // Raises the reader's error: the bytes do not form a valid structure.
  [[noreturn]] void Fail() const;

 private:
  const uint8_t* Take(size_t count);

  std::span<const uint8_t> FBytes;
  size_t FPosition = 0;
  int FErrorCode;
};

class TTdbByteWriter {
 public:
  void U8(uint8_t v) { FBytes.push_back(v); }
  void I16(int16_t v) { TdwMemory::WriteInt16(Grow(2), 0, v); }
  void U16(uint16_t v) { I16(static_cast<int16_t>(v)); }
  void I32(int32_t v) { TdwMemory::WriteInt32(Grow(4), 0, v); }
  void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
  void Bytes(std::span<const uint8_t> bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
  void Zeros(size_t count) { FBytes.insert(FBytes.end(), count, 0); }

  // REQUIRES: text.size() <= 32767.
  void WideString(const std::u16string& text);
  // REQUIRES: text.size() <= 255.
  void ShortAnsiString(const std::string& text);
  void AnsiString(const std::string& text);

  size_t Size() const { return FBytes.size(); }
  std::vector<uint8_t>& Buffer() { return FBytes; }

 private:
  // Appends `count` bytes and answers where they start.
  uint8_t* Grow(size_t count);

  std::vector<uint8_t> FBytes;
};

}  // namespace tdb

// Little-endian reading and writing of the byte layouts of table files. The reader is
// bounded: running past the end of its buffer raises the engine error it was made with
// (134 for a corrupt header), so a malformed file can never make it read outside a buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tdb {

// Stores little-endian integers into bytes and back.
inline void PutLE(uint8_t* at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t GetLE(const uint8_t* at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= uint64_t{at[i]} << (8 * i);
  return value;
}

class TTdbByteReader {
 public:
  TTdbByteReader(std::span<const uint8_t> bytes, int errorCode) : FBytes(bytes), FErrorCode(errorCode) {}

  uint8_t U8() { return static_cast<uint8_t>(GetLE(Take(1), 1)); }
  int16_t I16() { return static_cast<int16_t>(GetLE(Take(2), 2)); }
  uint16_t U16() { return static_cast<uint16_t>(GetLE(Take(2), 2)); }
  int32_t I32() { return static_cast<int32_t>(GetLE(Take(4), 4)); }
  uint32_t U32() { return static_cast<uint32_t>(GetLE(Take(4), 4)); }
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
  void I16(int16_t v) { Put(static_cast<uint16_t>(v), 2); }
  void U16(uint16_t v) { Put(v, 2); }
  void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
  void U32(uint32_t v) { Put(v, 4); }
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
  void Put(uint64_t value, int width);

  std::vector<uint8_t> FBytes;
};

}  // namespace tdb

// Byte access on memory blocks: every multi-byte value little-endian, at any offset (no
// alignment). It sits at the bottom of the layers so that file pages, table headers, record
// buffers, value cells and index keys all read and write their numbers through it. Strings: 8-bit text is std::string (bytes of a code page), 16-bit text
// std::u16string. The Write routines answer the number of bytes they stored.
//
// REQUIRES for every routine: the block holds the bytes read or written at the offset.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tdb {

class TdwMemory {
 public:
  static int8_t ReadInt8(const void* mem, size_t offset) {
    return static_cast<int8_t>(Bytes(mem)[offset]);
  }
  static void WriteInt8(void* mem, size_t offset, int8_t value) {
    Bytes(mem)[offset] = static_cast<uint8_t>(value);
  }
  static uint8_t ReadUInt8(const void* mem, size_t offset) { return Bytes(mem)[offset]; }
  static void WriteUInt8(void* mem, size_t offset, uint8_t value) { Bytes(mem)[offset] = value; }
  static int16_t ReadInt16(const void* mem, size_t offset) {
    return static_cast<int16_t>(ReadUnsigned<uint16_t>(mem, offset));
  }
  static void WriteInt16(void* mem, size_t offset, int16_t value) {
    WriteUnsigned<uint16_t>(mem, offset, static_cast<uint16_t>(value));
  }
  static int32_t ReadInt32(const void* mem, size_t offset) {
    return static_cast<int32_t>(ReadUnsigned<uint32_t>(mem, offset));
  }
  static void WriteInt32(void* mem, size_t offset, int32_t value) {
    WriteUnsigned<uint32_t>(mem, offset, static_cast<uint32_t>(value));
  }
  static uint16_t ReadUInt16(const void* mem, size_t offset) {
    return ReadUnsigned<uint16_t>(mem, offset);
  }
  static void WriteUInt16(void* mem, size_t offset, uint16_t value) {
    WriteUnsigned(mem, offset, value);
  }
  static uint32_t ReadUInt32(const void* mem, size_t offset) {
    return ReadUnsigned<uint32_t>(mem, offset);
  }
  static void WriteUInt32(void* mem, size_t offset, uint32_t value) {
    WriteUnsigned(mem, offset, value);
  }
  static uint64_t ReadUInt64(const void* mem, size_t offset) {
    return ReadUnsigned<uint64_t>(mem, offset);
  }
  static void WriteUInt64(void* mem, size_t offset, uint64_t value) {
    WriteUnsigned(mem, offset, value);
  }
  static int64_t ReadInt64(const void* mem, size_t offset) {
    return static_cast<int64_t>(ReadUnsigned<uint64_t>(mem, offset));
  }
  static void WriteInt64(void* mem, size_t offset, int64_t value) {
    WriteUnsigned<uint64_t>(mem, offset, static_cast<uint64_t>(value));
  }
  // IEEE 754 binary64.
  static double ReadDouble(const void* mem, size_t offset) {
    return std::bit_cast<double>(ReadUnsigned<uint64_t>(mem, offset));
  }
  static void WriteDouble(void* mem, size_t offset, double value) {
    WriteUnsigned<uint64_t>(mem, offset, std::bit_cast<uint64_t>(value));
  }

  // 6-byte Real48: byte 0 the exponent biased by 129 (0: the value is zero), bytes 1..5 the
  // mantissa below the implicit leading 1, least significant first, the sign in the top bit of
  // byte 5. Writing rounds to the 39 mantissa bits; magnitudes below the smallest Real48 become
  // zero, larger ones and infinities the largest Real48 of their sign, NaN zero.
  static double ReadReal48(const void* mem, size_t offset);
  static void WriteReal48(void* mem, size_t offset, double value);

  static void ReadGuid(const void* mem, size_t offset, uint8_t (&guid)[16]);
  static void WriteGuid(void* mem, size_t offset, const uint8_t (&guid)[16]);

  // A length byte, then the characters; writing cuts to maxLen (-1: 255).
  static std::string ReadBPAnsiString(const void* mem, size_t offset);
  static size_t WriteBPAnsiString(void* mem, size_t offset, const std::string& value,
                                  int maxLen = -1);
  // A 16-bit length, then the characters; writing cuts to maxLen (-1: 65535).
  static std::string ReadWPAnsiString(const void* mem, size_t offset);
  static size_t WriteWPAnsiString(void* mem, size_t offset, const std::string& value,
                                  int maxLen = -1);
  // A 16-bit length, then UTF-16 code units; writing cuts to maxLen (negative: no cut beyond
  // the 65535 the length can say).
  static std::u16string ReadWPWideString(const void* mem, size_t offset);
  static size_t WriteWPWideString(void* mem, size_t offset, const std::u16string& value,
                                  int maxLen = -1);
  // Characters up to a 0; writing stores at most maxLen characters (negative: all) and a 0.
  // REQUIRES for reading: a 0 lies inside the block.
  static std::string ReadZTAnsiString(const void* mem, size_t offset);
  static size_t WriteZTAnsiString(void* mem, size_t offset, const std::string& value,
                                  int maxLen = -1);
  static std::u16string ReadZTWideString(const void* mem, size_t offset);
  static size_t WriteZTWideString(void* mem, size_t offset, const std::u16string& value,
                                  int maxLen = -1);

  using TBlock = std::unique_ptr<uint8_t[]>;
  // init: zero-filled.
  static TBlock AllocMemory(size_t size, bool init);
  // A block of newSize holding the first min(oldSize, newSize) bytes of `block`; with init the
  // bytes added are zero.
  static void ReallocMemory(TBlock& block, size_t oldSize, size_t newSize, bool init);
  static void FreeMemory(TBlock& block) { block.reset(); }
  // Overlapping ranges are allowed.
  static void Copy(const void* source, size_t sourceOffset, void* dest, size_t destOffset,
                   size_t count) {
    std::memmove(Bytes(dest) + destOffset, Bytes(source) + sourceOffset, count);
  }
  static void Fill(void* mem, size_t offset, size_t count, uint8_t value) {
    std::memset(Bytes(mem) + offset, value, count);
  }

 private:
  static const uint8_t* Bytes(const void* mem) { return static_cast<const uint8_t*>(mem); }
  static uint8_t* Bytes(void* mem) { return static_cast<uint8_t*>(mem); }

  template <class T>
  static T ReadUnsigned(const void* mem, size_t offset) {
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;)
      value = static_cast<T>((value << 8) | Bytes(mem)[offset + i]);
    return value;
  }
  template <class T>
  static void WriteUnsigned(void* mem, size_t offset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
      Bytes(mem)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

}  // namespace tdb

/*
 * Implements the out-of-line routines of the memory helper: Real48 conversion, length-prefixed and
 * zero-terminated strings, and block allocation. Every string writer bounds its length through
 * CutLength, and wide text goes one unit at a time through ReadUnsigned/WriteUnsigned, so each
 * unit stays little-endian at any offset.
 */
#include "dwMemory.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tdb {

namespace {

// With exponent byte 129 and mantissa 0, the value read is exactly 1.0.
constexpr int kReal48Bias = 129;
constexpr int kReal48MantissaBits = 39;
// One past the largest stored mantissa; a rounded mantissa equal to it must carry into the
// exponent.
constexpr uint64_t kReal48MantissaLimit = uint64_t{1} << kReal48MantissaBits;

// negativeLimit caps every case: a negative maxLen takes it, and a larger maxLen is still held to
// it. For example, length 300, maxLen 400 and limit 255 give 255.
size_t CutLength(size_t length, int maxLen, size_t negativeLimit) {
  const size_t limit = maxLen < 0 ? negativeLimit : static_cast<size_t>(maxLen);
  return std::min({length, limit, negativeLimit});
}

}  // namespace

double TdwMemory::ReadReal48(const void* mem, size_t offset) {
  const uint8_t* bytes = Bytes(mem) + offset;
  if (bytes[0] == 0) return 0.0;
  // The sign bit is masked off before bytes 4 down to 1 are shifted in below, leaving 39 mantissa
  // bits.
  uint64_t mantissa = bytes[5] & 0x7Fu;
  for (int i = 4; i >= 1; --i) mantissa = (mantissa << 8) | bytes[i];
  const double magnitude =
      std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -kReal48MantissaBits),
                 bytes[0] - kReal48Bias);
  return (bytes[5] & 0x80) ? -magnitude : magnitude;
}

void TdwMemory::WriteReal48(void* mem, size_t offset, double value) {
  uint8_t* bytes = Bytes(mem) + offset;
  // Cleared first, so zero, negative zero and NaN leave six zero bytes.
  std::memset(bytes, 0, 6);
  if (value == 0.0 || std::isnan(value)) return;
  // These defaults, the largest Real48, are kept only for infinities.
  int biased = 255;
  uint64_t mantissa = kReal48MantissaLimit - 1;
  if (!std::isinf(value)) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    // frexp gives f·2^e, while Real48 stores 1.m·2^(e−1). For example, 1.0 gives f = 0.5 and e =
    // 1, so the biased exponent is 129 and the mantissa 0.
    biased = exponent - 1 + kReal48Bias;
    mantissa = static_cast<uint64_t>(
        std::llround(std::ldexp(2.0 * fraction - 1.0, kReal48MantissaBits)));
    if (mantissa == kReal48MantissaLimit) {  // rounded up to the next power of two
      mantissa = 0;
      ++biased;
    }
    // The value is too small for Real48, so the zero bytes stay.
    if (biased <= 0) return;
    if (biased > 255) {
      biased = 255;
      mantissa = kReal48MantissaLimit - 1;
    }
  }
  bytes[0] = static_cast<uint8_t>(biased);
  // The mantissa is below 2^39, so byte 5's top bit is 0 until the sign is ORed in.
  for (int i = 1; i <= 5; ++i) bytes[i] = static_cast<uint8_t>(mantissa >> (8 * (i - 1)));
  if (std::signbit(value)) bytes[5] |= 0x80;
}

void TdwMemory::ReadGuid(const void* mem, size_t offset, uint8_t (&guid)[16]) {
  std::memcpy(guid, Bytes(mem) + offset, 16);
}

void TdwMemory::WriteGuid(void* mem, size_t offset, const uint8_t (&guid)[16]) {
  std::memcpy(Bytes(mem) + offset, guid, 16);
}

std::string TdwMemory::ReadBPAnsiString(const void* mem, size_t offset) {
  const uint8_t length = Bytes(mem)[offset];
  return std::string(reinterpret_cast<const char*>(Bytes(mem) + offset + 1), length);
}

size_t TdwMemory::WriteBPAnsiString(void* mem, size_t offset, const std::string& value,
                                    int maxLen) {
  const size_t length = CutLength(value.size(), maxLen, 255);
  Bytes(mem)[offset] = static_cast<uint8_t>(length);
  std::memcpy(Bytes(mem) + offset + 1, value.data(), length);
  // The count includes the length byte.
  return length + 1;
}

std::string TdwMemory::ReadWPAnsiString(const void* mem, size_t offset) {
  const auto length = ReadUnsigned<uint16_t>(mem, offset);
  return std::string(reinterpret_cast<const char*>(Bytes(mem) + offset + 2), length);
}

size_t TdwMemory::WriteWPAnsiString(void* mem, size_t offset, const std::string& value,
                                    int maxLen) {
  const size_t length = CutLength(value.size(), maxLen, 65535);
  WriteUnsigned<uint16_t>(mem, offset, static_cast<uint16_t>(length));
  std::memcpy(Bytes(mem) + offset + 2, value.data(), length);
  return length + 2;
}

std::u16string TdwMemory::ReadWPWideString(const void* mem, size_t offset) {
  const auto length = ReadUnsigned<uint16_t>(mem, offset);
  std::u16string result(length, u'\0');
  for (size_t i = 0; i < length; ++i)
    result[i] = static_cast<char16_t>(ReadUnsigned<uint16_t>(mem, offset + 2 + 2 * i));
  return result;
}

size_t TdwMemory::WriteWPWideString(void* mem, size_t offset, const std::u16string& value,
                                    int maxLen) {
  const size_t length = CutLength(value.size(), maxLen, 65535);
  WriteUnsigned<uint16_t>(mem, offset, static_cast<uint16_t>(length));
  for (size_t i = 0; i < length; ++i)
    WriteUnsigned<uint16_t>(mem, offset + 2 + 2 * i, static_cast<uint16_t>(value[i]));
  return 2 + 2 * length;
}

std::string TdwMemory::ReadZTAnsiString(const void* mem, size_t offset) {
  return std::string(reinterpret_cast<const char*>(Bytes(mem) + offset));
}

size_t TdwMemory::WriteZTAnsiString(void* mem, size_t offset, const std::string& value,
                                    int maxLen) {
  // Passing value.size() as the limit means a negative maxLen stores the whole string.
  const size_t length = CutLength(value.size(), maxLen, value.size());
  std::memcpy(Bytes(mem) + offset, value.data(), length);
  // The terminator follows the cut text, so the block needs length + 1 bytes.
  Bytes(mem)[offset + length] = 0;
  return length + 1;
}

std::u16string TdwMemory::ReadZTWideString(const void* mem, size_t offset) {
  std::u16string result;
  for (size_t pos = offset;; pos += 2) {
    const auto unit = static_cast<char16_t>(ReadUnsigned<uint16_t>(mem, pos));
    if (unit == 0) return result;
    result.push_back(unit);
  }
}

size_t TdwMemory::WriteZTWideString(void* mem, size_t offset, const std::u16string& value,
                                    int maxLen) {
  const size_t length = CutLength(value.size(), maxLen, value.size());
  for (size_t i = 0; i < length; ++i)
    WriteUnsigned<uint16_t>(mem, offset + 2 * i, static_cast<uint16_t>(value[i]));
  WriteUnsigned<uint16_t>(mem, offset + 2 * length, 0);
  return 2 * length + 2;
}

TdwMemory::TBlock TdwMemory::AllocMemory(size_t size, bool init) {
  // Without init the bytes are left indeterminate.
  return init ? std::make_unique<uint8_t[]>(size) : std::make_unique_for_overwrite<uint8_t[]>(size);
}

// The contents always move to a fresh block, so pointers into the old block are invalid
// afterwards. A null block copies nothing, and without init the bytes past oldSize are
// indeterminate.
void TdwMemory::ReallocMemory(TBlock& block, size_t oldSize, size_t newSize, bool init) {
  TBlock grown = AllocMemory(newSize, init);
  if (block) std::memcpy(grown.get(), block.get(), std::min(oldSize, newSize));
  block = std::move(grown);
}

}  // namespace tdb

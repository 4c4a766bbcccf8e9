/*
 * Checks the byte-level helpers of TdwMemory: little-endian integers and doubles at unaligned
 * offsets, the 6-byte real format with its rounding and range limits, length-prefixed and
 * zero-terminated strings, and growable blocks. Sentinel bytes around writes show that nothing
 * beyond the field is touched.
 */
#include "dwMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tdb {
namespace {

TEST(TdwMemory, IntegersAreLittleEndianAtAnyOffset) {
  uint8_t block[32] = {};
  TdwMemory::WriteInt16(block, 1, -2);
  TdwMemory::WriteInt32(block, 3, 0x12345678);
  // Offsets 1, 3 and 7 show that no alignment is assumed; -0x0102030405060708 has the low byte
  // 0xF8.
  TdwMemory::WriteInt64(block, 7, -0x0102030405060708);
  EXPECT_EQ(block[1], 0xFE);
  EXPECT_EQ(block[2], 0xFF);
  EXPECT_EQ(block[3], 0x78);
  EXPECT_EQ(block[6], 0x12);
  EXPECT_EQ(block[7], 0xF8);
  EXPECT_EQ(TdwMemory::ReadInt16(block, 1), -2);
  EXPECT_EQ(TdwMemory::ReadInt32(block, 3), 0x12345678);
  EXPECT_EQ(TdwMemory::ReadInt64(block, 7), -0x0102030405060708);
  TdwMemory::WriteInt8(block, 20, -1);
  EXPECT_EQ(TdwMemory::ReadUInt8(block, 20), 255);
  TdwMemory::WriteDouble(block, 21, 1.0);
  // The IEEE bytes of 1.0 begin 3F F0, so in little-endian order they sit last, at offsets 28 and
  // 27.
  EXPECT_EQ(block[28], 0x3F);
  EXPECT_EQ(block[27], 0xF0);
  EXPECT_EQ(TdwMemory::ReadDouble(block, 21), 1.0);
}

TEST(TdwMemory, Real48RoundTrip) {
  struct Case {
    double value;
    std::vector<uint8_t> bytes;  // empty: only the round trip is checked
  };
  // The first byte holds the exponent, 0x81 for 1.0 and 0x80 for 0.5. The last byte holds the sign
  // in its top bit and the leading mantissa bits: 0x40 for the half in 1.5, and 0x20 for 10 =
  // 1.25·2^3 with exponent 0x84.
  const std::vector<Case> cases = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {1.5, {0x81, 0, 0, 0, 0, 0x40}},
      {10.0, {0x84, 0, 0, 0, 0, 0x20}},
      {-123.75, {}},
      {3.1415926535, {}},
      {1e30, {}},
      {1e-30, {}},
      {123456789.0, {}},
  };
  for (const Case& c : cases) {
    uint8_t block[8] = {0xAA, 0, 0, 0, 0, 0, 0, 0xAA};
    TdwMemory::WriteReal48(block, 1, c.value);
    if (!c.bytes.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 7), c.bytes) << c.value;
    }
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_EQ(block[7], 0xAA);
    const double back = TdwMemory::ReadReal48(block, 1);
    // The tolerance is relative, so 0.0 must come back exactly.
    EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-11) << c.value;
  }
}

// Too large a magnitude saturates to exponent 255 and keeps its sign; values too small and NaN
// become 0.
TEST(TdwMemory, Real48OutOfRangeSaturatesOrVanishes) {
  uint8_t block[6];
  TdwMemory::WriteReal48(block, 0, 1e300);
  EXPECT_EQ(block[0], 255);
  EXPECT_GT(TdwMemory::ReadReal48(block, 0), 1.7e38);
  TdwMemory::WriteReal48(block, 0, -std::numeric_limits<double>::infinity());
  EXPECT_LT(TdwMemory::ReadReal48(block, 0), -1.7e38);
  TdwMemory::WriteReal48(block, 0, 1e-300);
  EXPECT_EQ(TdwMemory::ReadReal48(block, 0), 0.0);
  TdwMemory::WriteReal48(block, 0, std::nan(""));
  EXPECT_EQ(TdwMemory::ReadReal48(block, 0), 0.0);
  // Rounding the mantissa up to the next power of two carries into the exponent.
  TdwMemory::WriteReal48(block, 0, std::nextafter(2.0, 0.0));
  EXPECT_EQ(TdwMemory::ReadReal48(block, 0), 2.0);
}

TEST(TdwMemory, LengthPrefixedStringsAreCut) {
  std::vector<uint8_t> block(70000);
  const std::string longText(300, 'x');
  // A one-byte prefix caps the text at 255 characters, and the answer counts prefix plus
  // characters: 256.
  EXPECT_EQ(TdwMemory::WriteBPAnsiString(block.data(), 0, longText, -1), 256u);
  EXPECT_EQ(block[0], 255);
  EXPECT_EQ(TdwMemory::ReadBPAnsiString(block.data(), 0), std::string(255, 'x'));
  TdwMemory::WriteBPAnsiString(block.data(), 0, "abcdef", 3);
  EXPECT_EQ(TdwMemory::ReadBPAnsiString(block.data(), 0), "abc");

  TdwMemory::WriteWPAnsiString(block.data(), 1, std::string(66000, 'y'), -1);
  // The two-byte prefix saturates at 65535, which a signed read shows as -1.
  EXPECT_EQ(TdwMemory::ReadInt16(block.data(), 1), -1);  // 65535
  EXPECT_EQ(TdwMemory::ReadWPAnsiString(block.data(), 1).size(), 65535u);

  // Nine UTF-16 units take 18 bytes after the 2-byte prefix; offset 5 holds the low byte of the
  // first unit.
  EXPECT_EQ(TdwMemory::WriteWPWideString(block.data(), 3, u"Árvíztűrő", -1), 2u + 18u);
  EXPECT_EQ(block[5], 0xC1);  // 'Á' little-endian
  EXPECT_EQ(TdwMemory::ReadWPWideString(block.data(), 3), u"Árvíztűrő");
  TdwMemory::WriteWPWideString(block.data(), 3, u"Árvíztűrő", 4);
  EXPECT_EQ(TdwMemory::ReadWPWideString(block.data(), 3), u"Árví");
}

TEST(TdwMemory, ZeroTerminatedStrings) {
  std::vector<uint8_t> block(64, 0xEE);
  // Three characters plus the terminator make 4 bytes; the wide form takes 2 units plus the
  // terminator, 6 bytes.
  EXPECT_EQ(TdwMemory::WriteZTAnsiString(block.data(), 2, "hello", 3), 4u);
  EXPECT_EQ(TdwMemory::ReadZTAnsiString(block.data(), 2), "hel");
  EXPECT_EQ(TdwMemory::WriteZTWideString(block.data(), 10, u"őz", -1), 6u);
  EXPECT_EQ(TdwMemory::ReadZTWideString(block.data(), 10), u"őz");
}

// Alloc and Realloc zero new bytes when asked, and Realloc keeps the old ones. Copy handles
// overlap, so the 7s move intact to offsets 2 to 5. FreeMemory nulls the handle.
TEST(TdwMemory, BlocksGrowKeepingTheirBytes) {
  TdwMemory::TBlock block = TdwMemory::AllocMemory(4, true);
  EXPECT_EQ(block[3], 0);
  TdwMemory::Fill(block.get(), 0, 4, 7);
  TdwMemory::ReallocMemory(block, 4, 8, true);
  EXPECT_EQ(block[3], 7);
  EXPECT_EQ(block[4], 0);
  TdwMemory::Copy(block.get(), 0, block.get(), 2, 4);  // overlapping
  EXPECT_EQ(block[5], 7);
  EXPECT_EQ(block[6], 0);
  TdwMemory::FreeMemory(block);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace tdb

// Positional value access on record buffers.
#include <gtest/gtest.h>

#include <vector>

#include "TdbFieldAccess.h"

namespace tdb {
namespace {

// Level 6 puts the NULL indicator before the value and level 4 puts it after; the 0xEE fill around
// the field shows that only the five bytes at offset 2 are touched.
TEST(TdbFieldAccess, NullIndicatorPlacementByLevel) {
  std::vector<uint8_t> record(10, 0xEE);
  // The uses read as: offset 2, 5 bytes, level 6, with a NULL indicator, which leaves 4 value
  // bytes.
  const TTdbFieldPlace l6{2, 5, 6, true};
  WriteInt32Field(record.data(), l6, 0x01020304, false);
  // The indicator 1 comes first, then 0x01020304 in little-endian order.
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 2, record.begin() + 7), (std::vector<uint8_t>{1, 4, 3, 2, 1}));
  const TTdbFieldPlace l4{2, 5, 4, true};
  WriteInt32Field(record.data(), l4, 0x01020304, true);
  // Writing NULL at level 4 still stores the value bytes; only the trailing indicator becomes 0.
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 2, record.begin() + 7), (std::vector<uint8_t>{4, 3, 2, 1, 0}));
  int32_t value = 7;
  EXPECT_FALSE(ReadInt32Field(record.data(), l4, value));
  // A NULL read answers false and clears the output, so the 7 does not survive.
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(IsNullField(record.data(), l4, ctLongInt));
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_EQ(record[7], 0xEE);
}

// Without an indicator byte, all-zero bytes mean NULL for dates and links but are the value 0 for
// a long integer.
TEST(TdbFieldAccess, NullRulesWithoutIndicator) {
  std::vector<uint8_t> record(8, 0);
  const TTdbFieldPlace p{0, 4, 6, false};
  EXPECT_TRUE(IsNullField(record.data(), p, ctDate));
  EXPECT_TRUE(IsNullField(record.data(), p, ctLink));
  EXPECT_FALSE(IsNullField(record.data(), p, ctLongInt));
  WriteRecordIdField(record.data(), p, 5, false);
  int32_t id = 0;
  // A place that claims an indicator reads byte 0 as that indicator. The 5 written little-endian
  // puts 5 there, so the field reads as present.
  EXPECT_TRUE(ReadRecordIdField(record.data(), {0, 4, 6, true}, id));
  WriteRecordIdField(record.data(), p, 5, true);
  // Writing NULL without an indicator zeroes the bytes, and the indicator place now sees them as
  // NULL.
  EXPECT_FALSE(ReadRecordIdField(record.data(), {0, 4, 6, true}, id));
  EXPECT_TRUE(ReadRecordIdField(record.data(), p, id));  // without the flag, 0 is a value
  uint8_t enumValue = 0;
  // The extra true makes 0 count as NULL, as an enum byte without an indicator needs; by default 0
  // is an ordinary value.
  EXPECT_FALSE(ReadByteField(record.data(), {0, 1, 6, false}, enumValue, true));
  EXPECT_TRUE(ReadByteField(record.data(), {0, 1, 6, false}, enumValue));
  TTdbTimeStamp stamp{};
  // The eight zero bytes of the timestamp read as NULL until a value is written.
  EXPECT_FALSE(ReadTimeStampField(record.data(), {0, 8, 6, false}, stamp));
  WriteTimeStampField(record.data(), {0, 8, 6, false}, {545, 1}, false);
  EXPECT_TRUE(ReadTimeStampField(record.data(), {0, 8, 6, false}, stamp));
  SetNullField(record.data(), {0, 8, 6, false}, ctDateTime);
  EXPECT_TRUE(IsNullField(record.data(), {0, 8, 6, false}, ctDateTime));
}

// Wider columns keep more of the time. The 123456 ticks past 13:00 vanish with 2 value bytes,
// shrink to 120000 with 4 and survive whole with 8; an indicator takes one byte of the size.
TEST(TdbFieldAccess, TimeWidthFollowsColumnSize) {
  struct Case {
    int32_t Size;
    bool Indicator;
    int64_t Stored;
  };
  const int64_t ticks = 13 * 3600 * 1000 * kTicksPerMillisecond + 123456;
  const Case cases[] = {{2, false, 13 * 60 * kTicksPerMinute},
                        {3, true, 13 * 60 * kTicksPerMinute},
                        {4, false, 13 * 3600 * 1000 * kTicksPerMillisecond + 120000},
                        {9, true, ticks}};
  for (const auto& c : cases) {
    std::vector<uint8_t> record(static_cast<size_t>(c.Size), 0);
    const TTdbFieldPlace p{0, c.Size, 6, c.Indicator};
    WriteTimeField(record.data(), p, ticks, false);
    int64_t read = 0;
    EXPECT_TRUE(ReadTimeField(record.data(), p, read));
    EXPECT_EQ(read, c.Stored) << c.Size;
  }
}

TEST(TdbFieldAccess, StringsAreCutToTheColumn) {
  std::vector<uint8_t> record(300, 0);
  const TTdbFieldPlace small{0, 6, 6, true};  // 1 indicator, 1 length, 4 characters
  WriteAnsiStringField(record.data(), small, "abcdefg", false);
  std::string text;
  EXPECT_TRUE(ReadAnsiStringField(record.data(), small, text));
  EXPECT_EQ(text, "abcd");
  // Byte 1 is the length prefix after the level-6 indicator. 250 exceeds the four-character
  // capacity, so the read still yields 4 characters.
  record[1] = 250;  // damaged length
  EXPECT_TRUE(ReadAnsiStringField(record.data(), small, text));
  EXPECT_EQ(text, "abcd");
  const TTdbFieldPlace large{0, 258, 5, true};  // 257 value bytes: 2-byte length, indicator last
  WriteAnsiStringField(record.data(), large, std::string(300, 'x'), false);
  EXPECT_TRUE(ReadAnsiStringField(record.data(), large, text));
  // 255 characters fill the 257 value bytes after the 2-byte prefix, so the 300-character input is
  // cut.
  EXPECT_EQ(text.size(), 255u);
  // The trailing indicator marks the value as present.
  EXPECT_EQ(record[257], 1);
  const TTdbFieldPlace wide{0, 9, 6, true};  // 2-byte length, 3 code units
  WriteWideStringField(record.data(), wide, u"\u0150rd\u00F6g", false);
  std::u16string w;
  EXPECT_TRUE(ReadWideStringField(record.data(), wide, w));
  // 9 bytes minus the indicator and the 2-byte prefix leave 6 bytes, so only three of the five
  // code units fit.
  EXPECT_EQ(w, u"\u0150rd");
  // One byte without an indicator holds only a length prefix, so only the empty string fits.
  const TTdbFieldPlace single{0, 1, 6, false};
  WriteAnsiStringField(record.data(), single, "", false);
  EXPECT_TRUE(ReadAnsiStringField(record.data(), single, text));
  EXPECT_EQ(text, "");
}

TEST(TdbFieldAccess, CharAtLevelOneIsStoredInCodePage850) {
  uint8_t record[1] = {};
  WriteCharField(record, {0, 1, 1, false}, '\xE9', false);  // é
  // At level 1 the character is stored in code page 850 and converted back on reading; at level 6
  // it is stored unchanged.
  EXPECT_EQ(record[0], 0x82);
  char c = 0;
  EXPECT_TRUE(ReadCharField(record, {0, 1, 1, false}, c));
  EXPECT_EQ(c, '\xE9');
  WriteCharField(record, {0, 1, 6, false}, '\xE9', false);
  EXPECT_EQ(record[0], 0xE9);
}

}  // namespace
}  // namespace tdb

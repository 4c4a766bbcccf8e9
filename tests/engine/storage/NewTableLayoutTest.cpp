/*
 * Tests the definition block of level 5 and 6 table files. EncodeDefinitionBlock encodes a schema
 * with a check text and a password, and DecodeDefinitionBlock reads it back. The tests compare the
 * result, damage chosen fields and read the error code through ErrorOf, where 0 means nothing was
 * thrown. Code 38 marks credentials that do not match or cannot be read, and 134 marks a corrupt
 * definition. The padding that places the record area, the index-name table and the password
 * scramble are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ErrorOf.h"
#include "SchemaFixture.h"
#include "TdbByteStream.h"
#include "TdbError.h"
#include "TdbNewTableLayout.h"
#include "TdbPasswordScramble.h"

namespace tdb {
namespace {

TEST(NewTableLayout, DefinitionBlockRoundTrip) {
  // Each level gets the RichSchema of that level, and the decoded record size must equal the sum
  // that the column list computes.
  for (int level : {5, 6}) {
    SCOPED_TRACE(level);
    const TTdbTableSchema schema = test::RichSchema(level);
    const std::vector<uint8_t> block = EncodeDefinitionBlock(level, NewCheckText(), u"titok", schema);
    const TTdbDecodedDefinitions decoded = DecodeDefinitionBlock(level, block, u"titok");
    EXPECT_EQ(decoded.RecordSize, schema.Columns.RecordSize());
    test::ExpectSameSchema(decoded.Schema, schema);
  }
}

TEST(NewTableLayout, RecordAreaStartsAtMultipleOf8192WithSlack) {
  const struct {
    size_t size, dataStart;
  } cases[] = {{0, 16384}, {3662, 16384}, {3663, 24576}, {11854, 24576}, {11855, 32768}};
  for (const auto& c : cases) EXPECT_EQ(newlayout::kDefinitionBlockOffset + PaddedDefinitionLength(c.size), c.dataStart);
}

TEST(NewTableLayout, CheckTextCarriesItsMarks) {
  const std::u16string text = NewCheckText();
  // The three marks sit at fixed places, and every character, marks included, lies in a to z.
  ASSERT_EQ(text.size(), 40u);
  EXPECT_EQ(text[7], u't');
  EXPECT_EQ(text[24], u'd');
  EXPECT_EQ(text[37], u'b');
  for (char16_t c : text) EXPECT_TRUE(c >= u'a' && c <= u'z');
}

TEST(NewTableLayout, CredentialsAndCorruption) {
  const TTdbTableSchema schema = test::ClassificationSchema();
  const std::vector<uint8_t> good = EncodeDefinitionBlock(6, NewCheckText(), u"titok", schema);
  auto decode = [](int level, std::vector<uint8_t> block, const std::u16string& password) {
    return ErrorOf([&] { DecodeDefinitionBlock(level, block, password); });
  };
  EXPECT_EQ(decode(6, good, u"titok"), 0);
  // Only the case of one letter differs, so the password comparison tells case apart.
  EXPECT_EQ(decode(6, good, u"Titok"), 38);  // password field
  std::vector<uint8_t> garbled = good;
  // The check text starts at byte 2 with two bytes per character, so character 24 lies at 2 + 2 *
  // 24 = 50.
  garbled[2 + 2 * 24] = 'x';  // the 'd' mark of the check text
  EXPECT_EQ(decode(6, garbled, u"titok"), 38);
  // A block cut to 50 bytes, or an empty one, fails as credentials (38) rather than as corruption.
  EXPECT_EQ(decode(6, std::vector<uint8_t>(good.begin(), good.begin() + 50), u"titok"), 38);
  EXPECT_EQ(decode(6, {}, u""), 38);

  // Past the credentials: check text, password field (82 bytes), collation, capacity...
  const size_t schemaAt = 82 + 82;
  // Writes a 2- or 4-byte value at an offset from the start of the schema in a copy of the good
  // block and decodes it with the right password, so only the patched field can fail.
  auto patch = [&](size_t at, int64_t value, int width) {
    std::vector<uint8_t> block = good;
    if (width == 2) TdwMemory::WriteInt16(block.data(), schemaAt + at, static_cast<int16_t>(value));
    else TdwMemory::WriteInt32(block.data(), schemaAt + at, static_cast<int32_t>(value));
    return decode(6, block, u"titok");
  };
  EXPECT_EQ(patch(2, 0, 4), 134);        // capacity 0
  EXPECT_EQ(patch(10, 0, 2), 134);       // record size 0
  // The classification schema's columns sum to 148 bytes, so 149 disagrees with them.
  EXPECT_EQ(patch(10, 149, 2), 134);     // record size not the sum of the columns
  EXPECT_EQ(patch(18, 0, 2), 134);       // column count 0
  EXPECT_EQ(patch(18, 1001, 2), 134);    // column count above 1000
  // The block stores three columns, so a count of 4 asks for one more than is there.
  EXPECT_EQ(patch(18, 4, 2), 134);       // more columns than stored
  // With the credentials intact, losing the last 3 bytes is corruption, not a password failure.
  EXPECT_EQ(decode(6, std::vector<uint8_t>(good.begin(), good.end() - 3), u"titok"), 134);  // truncated
}

TEST(NewTableLayout, RecordIdSpecNeedsRecordIdColumn) {
  TTdbTableSchema schema;
  auto& id = static_cast<TTdbRecordIdColumnDef&>(test::AddColumn(schema.Columns, ctRecordId, u"ID", 4));
  id.SetIndexSpec(u"ID");
  std::vector<uint8_t> block = EncodeDefinitionBlock(6, NewCheckText(), u"", schema);
  EXPECT_EQ(ErrorOf([&] { DecodeDefinitionBlock(6, block, u""); }), 0);
  // Make the column a LongInt of the same size: the specification then has no column.
  const std::vector<uint8_t> entry = {uint8_t(ctRecordId), 2, 0, 'I', 0, 'D', 0};
  // The entry is matched as the type byte followed by the name, stored as a length and two-byte
  // characters, so the iterator points at the type byte.
  auto at = std::search(block.begin(), block.end(), entry.begin(), entry.end());
  ASSERT_NE(at, block.end());
  *at = ctLongInt;
  EXPECT_EQ(ErrorOf([&] { DecodeDefinitionBlock(6, block, u""); }), 134);
}

TEST(NewTableLayout, KeyColumnsLoseTheirDollar) {
  TTdbTableSchema schema = test::ClassificationSchema();
  // The key's column list is written with a $ before KOD, and the decoded list comes back without
  // it.
  schema.KeyDefs = {{false, u"K", u"$KOD,MEGNEV"}};
  const auto decoded = DecodeDefinitionBlock(6, EncodeDefinitionBlock(6, NewCheckText(), u"", schema), u"");
  EXPECT_EQ(decoded.Schema.KeyDefs[0].ColumnNames, u"KOD,MEGNEV");
}

TEST(NewTableLayout, IndexNamesKeepTheRestOfTheirSlots) {
  // Filling with 0xEE shows which bytes the encoder leaves alone.
  std::vector<uint8_t> table(newlayout::kIndexNamesSize, 0xEE);
  EncodeNewIndexNames({u"KOD", u"INDMN"}, table);
  // A 2-byte count, then slot 0's 2-byte length and the 6 bytes of "KOD"; the byte after them
  // keeps 0xEE.
  EXPECT_EQ(table[2 + 2 + 6], 0xEE);  // after "KOD" in slot 0
  EXPECT_EQ(DecodeNewIndexNames(table), (std::vector<std::u16string>{u"KOD", u"INDMN"}));
  // A name count of 51 is rejected, and so is a count of 1 whose first name claims 45 characters.
  TdwMemory::WriteInt16(table.data(), 0, 51);
  EXPECT_EQ(ErrorOf([&] { DecodeNewIndexNames(table); }), 134);
  TdwMemory::WriteInt16(table.data(), 0, 1);
  TdwMemory::WriteInt16(table.data(), 2, 45);
  EXPECT_EQ(ErrorOf([&] { DecodeNewIndexNames(table); }), 134);
}

TEST(PasswordScramble, ReversesAndComplementsAndIsItsOwnInverse) {
  // ScrambleWide reverses the string and complements each 16-bit unit, so applying it twice
  // restores any string, the empty one included.
  EXPECT_EQ(ScrambleWide(u"abc"), (std::u16string{char16_t(~u'c'), char16_t(~u'b'), char16_t(~u'a')}));
  // The 8-bit form complements the code-page bytes: 'a' (0x61) -> 0x9E, which is U+017E.
  EXPECT_EQ(ScrambleAnsi(u"a"), u"\u017E");
  for (const std::u16string password : {u"", u"titok", u"\u00C1rv\u00EDzt\u0171r\u0151", u"\u20ACuro"})
    EXPECT_EQ(ScrambleWide(ScrambleWide(password)), password);
  // Characters of the 8-bit code page survive the 8-bit form; others become "?".
  EXPECT_EQ(ScrambleAnsi(ScrambleAnsi(u"\u00E1rv\u00EDz\u20AC")), u"\u00E1rv\u00EDz\u20AC");
  // Only the character outside the code page is lost; the others survive the round trip.
  EXPECT_EQ(ScrambleAnsi(ScrambleAnsi(u"t\u0171z")), u"t?z");
}

}  // namespace
}  // namespace tdb

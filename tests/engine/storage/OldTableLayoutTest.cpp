/*
 * Tests the header of level 2 to 4 table files. EncodeOldTableHeader writes a TTdbOldHeader and a
 * schema into one byte block. DecodeOldTableHeader reads them back into a schema and a header
 * holding the record count, record size, index names, marker, check block, range records, next
 * record id and data start. The tests check the round trip, where fields sit in the bytes, how
 * short or damaged input fails, and what decoding changes: obsolete columns are dropped and
 * repeated or empty names are renamed. Decoding takes a flag for complete input: with it, short
 * input is corrupt (134); without it, the decoder throws kTdbInternalSignal.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ErrorOf.h"
#include "SchemaFixture.h"
#include "TdbColumnDataTypes.h"
#include "TdbError.h"
#include "TdbOldTableLayout.h"

namespace tdb {
namespace {

// RichSchema with the data types a table file's creation gives its columns.
TTdbTableSchema TypedSchema(int level) {
  TTdbTableSchema schema = test::RichSchema(level);
  // The types are assigned for the same level the header will be written at, so the schema matches
  // what a table file of that level holds.
  AssignDataTypes(schema.Columns, schema.CollationName, level);
  return schema;
}

// Every header field gets a recognizable value so each one can be checked after decoding.
TTdbOldHeader SampleHeader(int level) {
  TTdbOldHeader header;
  header.Level = level;
  header.RecordCount = 77;
  header.IndexNames = {u"KOD", u"Név"};
  header.Marker = u"_en:td_";
  // Only level 4 gets an 80-byte check block; at levels 2 and 3 it stays empty and must decode
  // empty.
  if (level == 4) header.CheckBlock = std::vector<uint8_t>(80, 0x5A);
  TRangeRecord range;
  range.ColumnNo = 3;
  range.Bytes.fill(0x42);
  header.Ranges = {range};
  header.NextRecordId = 1234;
  return header;
}

TEST(OldTableLayout, HeaderRoundTripAtEveryLevel) {
  for (int level : {2, 3, 4}) {
    SCOPED_TRACE(level);
    const TTdbTableSchema schema = TypedSchema(level);
    const TTdbOldHeader header = SampleHeader(level);
    const std::vector<uint8_t> bytes = EncodeOldTableHeader(header, schema);
    TTdbTableSchema decodedSchema;
    // The flag is true because the whole encoded block is passed.
    const TTdbOldHeader decoded = DecodeOldTableHeader(bytes, true, decodedSchema);
    test::ExpectSameSchema(decodedSchema, schema);
    EXPECT_EQ(decoded.RecordCount, 77);
    EXPECT_EQ(decoded.RecordSize, schema.Columns.RecordSize());
    EXPECT_EQ(decoded.IndexNames, header.IndexNames);
    EXPECT_EQ(decoded.Marker, u"_en:td_");
    EXPECT_EQ(decoded.CheckBlock, header.CheckBlock);
    ASSERT_EQ(decoded.Ranges.size(), 1u);
    EXPECT_EQ(decoded.Ranges[0].ColumnNo, 3);
    EXPECT_EQ(decoded.Ranges[0].Bytes, header.Ranges[0].Bytes);
    EXPECT_EQ(decoded.NextRecordId, 1234);
    // The data start equals the encoded size, so records follow directly after the header.
    EXPECT_EQ(decoded.DataStart, bytes.size());
    // The record count sits where the header geometry says, the next id in the last 4 bytes.
    EXPECT_EQ(TdwMemory::ReadInt32(bytes.data(), oldlayout::RecordCountOffset(level)), 77);
    EXPECT_EQ(TdwMemory::ReadInt32(bytes.data(), bytes.size() - 4), 1234);
    // The index-name table opens with its 16-bit count, here the two names of SampleHeader.
    EXPECT_EQ(TdwMemory::ReadInt16(bytes.data(), oldlayout::IndexNamesOffset(level)), 2);
  }
}

TEST(OldTableLayout, RecordIdSpecificationIsStoredAsItsSortVector) {
  TTdbTableSchema schema;
  auto& id = static_cast<TTdbRecordIdColumnDef&>(test::AddColumn(schema.Columns, ctRecordId, u"ID", 4,
                                                                 colopt::kUniqueIdInfo));
  test::AddColumn(schema.Columns, ctString, u"NEV", 31);
  id.SetIndexSpec(u"-NEV, ID");
  // The schema's types are assigned once for level 4 and then written at each level.
  AssignDataTypes(schema.Columns, u"", 4);
  for (int level : {2, 3, 4}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> bytes = EncodeOldTableHeader(SampleHeader(level), schema);
    // The sort vector fills a 50-byte area that ends just before the 4-byte next record id.
    const size_t at = bytes.size() - 4 - 50;
    const std::vector<uint8_t> expected = {0x02, 0x80, 31, 0, ctString, 0x01, 0x00, 4, 0, ctRecordId, 0, 0, 0, 0, 0xFF};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + at));
    // The rest of the 50-byte area up to the next id must be zero.
    EXPECT_TRUE(std::all_of(bytes.begin() + at + expected.size(), bytes.end() - 4, [](uint8_t b) { return b == 0; }));
    TTdbTableSchema decoded;
    DecodeOldTableHeader(bytes, true, decoded);
    // Decoding turns the stored vector back into the specification text with its spacing.
    EXPECT_EQ(decoded.Columns.RecordIdColumn()->IndexSpec(), u"-NEV, ID");
    bytes[at] = 3;  // a column the table does not have
    EXPECT_EQ(ErrorOf([&] { DecodeOldTableHeader(bytes, true, decoded); }), 134);
  }
}

TEST(OldTableLayout, ShortInputAsksForMoreOrIsCorrupt) {
  const std::vector<uint8_t> bytes = EncodeOldTableHeader(SampleHeader(4), TypedSchema(4));
  // Every seventh prefix length from 0 is tried, each once as incomplete and once as complete
  // input, and each must throw.
  for (size_t size = 0; size < bytes.size(); size += 7) {
    std::span<const uint8_t> prefix(bytes.data(), size);
    TTdbTableSchema schema;
    for (bool complete : {false, true}) {
      try {
        DecodeOldTableHeader(prefix, complete, schema);
        ADD_FAILURE() << "decoded " << size << " bytes";
      } catch (const ETdbEngine& e) {
        // A prefix too short for the signature and level is the caller's business.
        if (size >= 6) {
          // Incomplete input asks for more with kTdbInternalSignal, while complete input that is
          // too short is corrupt.
          EXPECT_EQ(e.Code(), complete ? 134 : kTdbInternalSignal) << size;
        }
      }
    }
  }
}

// The obsolete kinds are read past but not kept, and the columns after them keep their places.
TEST(OldTableLayout, ObsoleteColumnIsDroppedButKeepsItsBytes) {
  TTdbTableSchema schema;
  test::AddColumn(schema.Columns, ctInt16, u"A", 2);
  test::AddColumn(schema.Columns, coltype::kObsolete14, u"Old", 3);
  test::AddColumn(schema.Columns, ctLongInt, u"B", 4);
  test::AddColumn(schema.Columns, coltype::kObsolete15, u"Older", 1);
  TTdbOldHeader header;
  header.Level = 2;
  TTdbTableSchema decoded;
  DecodeOldTableHeader(EncodeOldTableHeader(header, schema), true, decoded);
  ASSERT_EQ(decoded.Columns.Count(), 2);
  EXPECT_EQ(decoded.Columns[1].Name(), u"B");
  // B starts after A (2 bytes) and the dropped Old (3 bytes): 2 + 3 = 5.
  EXPECT_EQ(decoded.Columns[1].Position(), 5);
  // The record size still counts the dropped columns: 2 + 3 + 4 + 1 = 10.
  EXPECT_EQ(decoded.Columns.RecordSize(), 10);
}

TEST(OldTableLayout, RepeatedNamesAreMadeUnique) {
  TTdbTableSchema schema;
  test::AddColumn(schema.Columns, ctInt16, u"Name", 2);
  test::AddColumn(schema.Columns, ctInt16, u"NAME", 2);
  test::AddColumn(schema.Columns, ctInt16, u"", 2);
  TTdbOldHeader header;
  header.Level = 3;
  TTdbTableSchema decoded;
  DecodeOldTableHeader(EncodeOldTableHeader(header, schema), true, decoded);
  // NAME repeats Name with only the case differing, so the name comparison ignores case.
  EXPECT_EQ(decoded.Columns[1].Name(), u"NAME_2");
  // The empty third name is given a generated name rather than kept empty.
  EXPECT_EQ(decoded.Columns[2].Name(), u"Column_2");
}

TEST(OldTableLayout, CorruptFieldsAre134) {
  const TTdbTableSchema schema = TypedSchema(3);
  const std::vector<uint8_t> good = EncodeOldTableHeader(SampleHeader(3), schema);
  // Patches one byte or a 16-bit value in a copy of the good level 3 header and returns the thrown
  // code, or 0 when decoding succeeds.
  auto decodeWith = [&](size_t at, int64_t value, int width) {
    std::vector<uint8_t> bytes = good;
    if (width == 1) bytes[at] = static_cast<uint8_t>(value);
    else TdwMemory::WriteInt16(bytes.data(), at, static_cast<int16_t>(value));
    TTdbTableSchema decoded;
    try {
      DecodeOldTableHeader(bytes, true, decoded);
    } catch (const ETdbEngine& e) {
      return e.Code();
    }
    return 0;
  };
  EXPECT_EQ(decodeWith(14, 0, 2), 134);                  // record size 0
  EXPECT_EQ(decodeWith(14, 40000, 2), 134);              // record size above 32767
  EXPECT_EQ(decodeWith(14, 60, 2), 134);                 // not the sum of the columns
  // The top bit of the column count is masked off before the count is checked, so 0x8000 leaves a
  // count of 0.
  EXPECT_EQ(decodeWith(16, 0x8000, 2), 134);             // column count 0 once the top bit goes
  // A count of 1001 is over the limit of 1000 columns.
  EXPECT_EQ(decodeWith(16, 1001, 2), 134);
  EXPECT_EQ(decodeWith(18, 16, 2), 134);                 // 16 index names in 15 slots
  // The byte at this offset is a column's type, and 22 is no known type.
  EXPECT_EQ(decodeWith(18 + 677 + 47, 22, 1), 134);      // unknown column type
}

TEST(OldTableLayout, CheckBlockCarriesRecordSizeAndColumnCount) {
  // The block is 80 bytes, with the record size at byte 14 and the column count at byte 62 as
  // 16-bit values.
  const std::vector<uint8_t> block = NewOldCheckBlock(148, 3);
  ASSERT_EQ(block.size(), 80u);
  EXPECT_EQ(TdwMemory::ReadInt16(block.data(), 14), 148);
  EXPECT_EQ(TdwMemory::ReadInt16(block.data(), 62), 3);
  EXPECT_TRUE(OldCheckBlockMatches(block, 148, 3));
  // A block matches only when both stored values equal the ones given.
  EXPECT_FALSE(OldCheckBlockMatches(block, 148, 4));
}

}  // namespace
}  // namespace tdb

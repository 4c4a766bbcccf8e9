/*
 * Checks the data types the engine attaches to column definitions when it creates or opens a table
 * file. Tables are made through the file fixture with NewFile at a given level and read back with
 * Open. Each column's DataType is compared with the column's own type, nullability, level and
 * size. The type-specific details of string, numeric, enum and date-time columns are checked too.
 * Other cases check the key columns built from the definitions, and that a size which is not its
 * type's size is refused: at creation with an error and no file, and at opening a file patched to
 * hold it.
 */
#include <gtest/gtest.h>

#include "DataFileFixture.h"
#include "ErrorOf.h"
#include "SchemaFixture.h"
#include "TdbColumnDataTypes.h"
#include "TdbDateTimeType.h"
#include "TdbEnumType.h"
#include "TdbError.h"
#include "TdbNumericType.h"
#include "TdbStringType.h"

namespace tdb {
namespace {

// The schema a table file of `level` reads back after it was created with RichSchema(level).
TTdbTableSchema Reopened(test::TDataFileFixture& files, int level) {
  // The level is in the file name, so both levels can share one fixture.
  const std::string name = "Types" + std::to_string(level) + ".dat";
  TTdbTableSchema written = test::RichSchema(level);
  files.Make(name)->NewFile(level, TdwCryptor(), written);
  TTdbTableSchema read;
  // A second Make on the same name opens the file that the first one wrote.
  files.Make(name)->Open(true, false, u"", read);
  return read;
}

TEST(ColumnDataTypesTest, OpenedTablesCarryTheTypesOfTheirColumns) {
  test::TDataFileFixture files;
  const struct {
    int level;
    std::u16string nameCollation;  // level 4 stores a code that names no collation
  } cases[] = {{6, u"German"}, {4, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const TTdbTableSchema schema = Reopened(files, c.level);
    const TTdbColumnDefs& columns = schema.Columns;
    // Every column, whatever its kind, must have a type that agrees with its definition. DataSize
    // equal to Size means the type reads the same bytes that the definition places in the record.
    for (int i = 0; i < columns.Count(); ++i) {
      const TTdbDataType* type = columns[i].DataType();
      ASSERT_NE(type, nullptr) << i;
      EXPECT_EQ(type->ColumnType(), columns[i].ColumnType()) << i;
      EXPECT_EQ(type->Nullable(), columns[i].Nullable()) << i;
      EXPECT_EQ(type->Level(), c.level) << i;
      EXPECT_EQ(type->DataSize(), columns[i].Size()) << "the record layout agrees for column " << i;
    }
    // A dynamic_cast to a reference throws std::bad_cast when the column carries another kind of
    // type, which fails the test.
    const auto& name = dynamic_cast<const TTdbStringType&>(*columns[columns.IndexOf(u"Név")].DataType());
    EXPECT_EQ(name.MaxLength(), 30);
    EXPECT_EQ(name.CollationName(), c.nameCollation);
    const auto& price = dynamic_cast<const TTdbNumericType&>(*columns[columns.IndexOf(u"Price")].DataType());
    EXPECT_EQ(price.Scale(), 2);
    const auto& unit = dynamic_cast<const TTdbEnumType&>(*columns[columns.IndexOf(u"Unit")].DataType());
    // kg is value 2 of the enum's 3 items.
    EXPECT_EQ(unit.FindEnumValue(u"kg"), 2);
    EXPECT_EQ(unit.EnumItems().size(), 3u);
    const auto& at = dynamic_cast<const TTdbDateTimeType&>(*columns[columns.IndexOf(u"At")].DataType());
    EXPECT_EQ(at.Precision(), 3);
  }
}

TEST(ColumnDataTypesTest, NullableStringsOfTheClassification) {
  test::TDataFileFixture files;
  TTdbTableSchema schema = test::ClassificationSchema();
  files.Make("Qel.tdbt")->NewFile(6, TdwCryptor(), schema);
  // The type is read from the schema passed to NewFile, so creating the file fills it in there.
  const auto& kod = dynamic_cast<const TTdbStringType&>(*schema.Columns[0].DataType());
  EXPECT_TRUE(kod.Nullable());
  EXPECT_EQ(kod.MaxLength(), 19) << "21 bytes: indicator, length byte, 19 characters";
  EXPECT_EQ(kod.NullPos(), 0) << "level 6 puts the indicator first";
}

TEST(ColumnDataTypesTest, KeyColumnsFollowTheColumns) {
  test::TDataFileFixture files;
  const TTdbTableSchema schema = Reopened(files, 6);
  // There is one key column per column, placed at the running sum of the sizes before it, so
  // RichSchema(6) must have no gaps. Each key column shares its column's DataType pointer.
  const TTdbKeyColumns keys = KeyColumnsOf(schema.Columns);
  ASSERT_EQ(static_cast<int>(keys.size()), schema.Columns.Count());
  int position = 0;
  for (int i = 0; i < schema.Columns.Count(); ++i) {
    const TTdbColumnDef& column = schema.Columns[i];
    EXPECT_EQ(keys[i].Name, column.Name());
    EXPECT_EQ(keys[i].ColumnType, column.ColumnType());
    EXPECT_EQ(keys[i].Position, position) << i;
    EXPECT_EQ(keys[i].Size, column.Size());
    EXPECT_EQ(keys[i].DataType, column.DataType());
    position += column.Size();
  }
}

TEST(ColumnDataTypesTest, AStoredSizeThatIsNotTheTypesSizeIsDamage) {
  // A level-5 table of one column "D" and no collation: the definition block (plain with
  // method none) holds the record size at 174 and the column entry right after the counts.
  constexpr size_t kBlock = 4529;
  constexpr size_t kRecordSizeField = kBlock + 174;
  const struct {
    uint16_t type;
    int size;
    uint32_t options;
  } cases[] = {
      {ctDate, 4, 0},       {ctDate, 5, colopt::kNullable | colopt::kNullIndicator},
      {ctInt16, 2, 0},      {ctFloat, 8, 0},
      {ctFloat, 9, colopt::kNullable | colopt::kNullIndicator},
      {ctByte, 1, 0},       {ctBoolean, 1, 0},
      {ctEnum, 1, 0},       {ctRecordId, 4, 0},
      {ctLink, 4, 0},       {ctBlob, 4, 0},
      {ctMemo, 4, 0},       {ctTime, 4, 0},
      {ctLongInt, 4, 0},    {ctDateTime, 8, 0},
      {ctInt64, 8, 0},      {ctGuid, 16, 0},
      {ctChar, 1, 0},
  };
  test::TDataFileFixture files;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
    const std::string name = "Z" + std::to_string(n++) + ".tdbt";
    TTdbTableSchema schema;
    test::AddColumn(schema.Columns, c.type, u"D", c.size, c.options);
    // An enum column gets one value name, so the table can be made.
    if (c.type == ctEnum) static_cast<TTdbEnumColumnDef&>(schema.Columns[0]).SetValueNames({u"a"});
    files.Make(name)->NewFile(5, TdwCryptor(), schema);
    std::string bytes = files.ReadAll(name);
    // The column entry is found as these bytes: the type, 1, 0, the name D and a closing 0. The
    // size field lies four bytes past them.
    const std::string entry = {static_cast<char>(c.type), 1, 0, 'D', 0};
    // Searching from kBlock skips any match earlier in the file.
    const size_t sizeField = bytes.find(entry, kBlock) + entry.size() + 4;
    // Both fields must hold the right size before patching; otherwise the offsets found are wrong
    // and the patch proves nothing.
    ASSERT_EQ(TdwMemory::ReadInt16(reinterpret_cast<const uint8_t*>(bytes.data()), sizeField), c.size);
    ASSERT_EQ(TdwMemory::ReadInt16(reinterpret_cast<const uint8_t*>(bytes.data()), kRecordSizeField), c.size);
    // One less and one more are tried, but sizes below 1 are skipped, so a one-byte type is tried
    // only with 2.
    for (int wrong : {c.size - 1, c.size + 1}) {
      if (wrong < 1) continue;
      // The column size and the record size are patched together. That leaves only the mismatch
      // between the size and the type for Open to refuse.
      TdwMemory::WriteInt16(reinterpret_cast<uint8_t*>(bytes.data()), sizeField, static_cast<int16_t>(wrong));
      TdwMemory::WriteInt16(reinterpret_cast<uint8_t*>(bytes.data()), kRecordSizeField, static_cast<int16_t>(wrong));
      files.WriteAll(name, bytes);
      TTdbTableSchema read;
      // Every wrong size is expected to make Open fail with code 134.
      EXPECT_EQ(ErrorOf([&] { files.Make(name)->Open(true, false, u"", read); }), 134) << wrong;
    }
  }
}

TEST(ColumnDataTypesTest, ASizeThatIsNotTheTypesSizeIsRefusedAtCreation) {
  test::TDataFileFixture files;
  TTdbTableSchema schema;
  test::AddColumn(schema.Columns, ctLongInt, u"Count", 4);
  // This is a one-byte Date after a valid LongInt. Creation must throw 162 with a message naming
  // Since.
  test::AddColumn(schema.Columns, ctDate, u"Since", 1);
  try {
    files.Make("Narrow.tdbt")->NewFile(6, TdwCryptor(), schema);
    FAIL() << "created";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 162);
    EXPECT_NE(std::string(e.what()).find("Since"), std::string::npos) << e.what();
  }
  // A refused creation leaves no file behind.
  EXPECT_FALSE(files.Exists("Narrow.tdbt"));
}

TEST(ColumnDataTypesTest, AStringWithoutRoomIsRefusedBeforeTheFileIsMade) {
  test::TDataFileFixture files;
  TTdbTableSchema schema;
  // A one-byte string has no room for characters. It must be refused with 189 before any file is
  // made.
  test::AddColumn(schema.Columns, ctString, u"Empty", 1);
  try {
    files.Make("S.tdbt")->NewFile(6, TdwCryptor(), schema);
    FAIL() << "created";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 189);
  }
  EXPECT_FALSE(files.Exists("S.tdbt"));
}

}  // namespace
}  // namespace tdb

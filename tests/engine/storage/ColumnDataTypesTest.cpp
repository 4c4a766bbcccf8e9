#include <gtest/gtest.h>

#include "DataFileFixture.h"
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
  const std::string name = "Types" + std::to_string(level) + ".dat";
  TTdbTableSchema written = test::RichSchema(level);
  files.Make(name)->NewFile(level, TdwCryptor(), written);
  TTdbTableSchema read;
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
    for (int i = 0; i < columns.Count(); ++i) {
      const TTdbDataType* type = columns[i].DataType();
      ASSERT_NE(type, nullptr) << i;
      EXPECT_EQ(type->ColumnType(), columns[i].ColumnType()) << i;
      EXPECT_EQ(type->Nullable(), columns[i].Nullable()) << i;
      EXPECT_EQ(type->Level(), c.level) << i;
      EXPECT_EQ(type->DataSize(), columns[i].Size()) << "the record layout agrees for column " << i;
    }
    const auto& name = dynamic_cast<const TTdbStringType&>(*columns[columns.IndexOf(u"Név")].DataType());
    EXPECT_EQ(name.MaxLength(), 30);
    EXPECT_EQ(name.CollationName(), c.nameCollation);
    const auto& price = dynamic_cast<const TTdbNumericType&>(*columns[columns.IndexOf(u"Price")].DataType());
    EXPECT_EQ(price.Scale(), 2);
    const auto& unit = dynamic_cast<const TTdbEnumType&>(*columns[columns.IndexOf(u"Unit")].DataType());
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
  const auto& kod = dynamic_cast<const TTdbStringType&>(*schema.Columns[0].DataType());
  EXPECT_TRUE(kod.Nullable());
  EXPECT_EQ(kod.MaxLength(), 19) << "21 bytes: indicator, length byte, 19 characters";
  EXPECT_EQ(kod.NullPos(), 0) << "level 6 puts the indicator first";
}

TEST(ColumnDataTypesTest, KeyColumnsFollowTheColumns) {
  test::TDataFileFixture files;
  const TTdbTableSchema schema = Reopened(files, 6);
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

TEST(ColumnDataTypesTest, AStringWithoutRoomIsRefusedBeforeTheFileIsMade) {
  test::TDataFileFixture files;
  TTdbTableSchema schema;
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

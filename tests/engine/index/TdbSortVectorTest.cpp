// The 50-byte sort vector both ways.
#include <gtest/gtest.h>

#include "IndexTestTable.h"
#include "TdbError.h"
#include "TdbIndexSpecification.h"
#include "TdbSortVector.h"

namespace tdb {
namespace {

TEST(TdbSortVector, ColumnIndexRoundTrip) {
  const test::TIndexTestTable table({{u"A", ctLongInt, 0, false}, {u"B", ctString, 20, false}}, 3);
  auto def = CalcIndexDefinition(u"A, -B", true, table.Columns(), 3, false, nullptr);
  const TTdbSortVector v = SortDefToVector(*def);
  const std::vector<uint8_t> head(v.begin(), v.begin() + 15);
  // The first fifteen bytes are two five-byte levels, A and then -B, followed by the byte that
  // records uniqueness; every later byte stays zero.
  EXPECT_EQ(head, (std::vector<uint8_t>{1, 0, 4, 0, 16, 2, 0x80, 21, 0, 1, 0, 0, 0, 0, 0xFF}));
  EXPECT_TRUE(std::all_of(v.begin() + 15, v.end(), [](uint8_t b) { return b == 0; }));
  // The vector read back is tied to the table's columns by Bind before it is compared with the
  // original definition.
  auto back = SortVectorToDef(v, 3);
  back->Bind(table.Columns(), u"AB");
  bool reverse = false;
  EXPECT_TRUE(back->Equals(*def, false, reverse));
  // The uniqueness byte is 0xFF only for a unique index.
  def->IsUnique = false;
  EXPECT_EQ(SortDefToVector(*def)[14], 0);
}

// Ten five-byte levels fill all fifty bytes, leaving no room for the uniqueness byte, so it reads
// back false; an eleventh level would need fifty-five bytes and throws.
TEST(TdbSortVector, TenLevelsHaveNoTerminatorAndElevenDoNotFit) {
  const test::TIndexTestTable table({{u"A", ctByte, 0, false}}, 3);
  std::u16string ten = u"A";
  for (int i = 0; i < 9; ++i) ten += u", A";
  auto def = CalcIndexDefinition(ten, true, table.Columns(), 3, false, nullptr);
  const auto back = SortVectorToDef(SortDefToVector(*def), 3);
  EXPECT_EQ(back->LevelCount, 10);
  EXPECT_FALSE(back->IsUnique);  // not recorded with ten levels
  auto eleven = CalcIndexDefinition(ten + u", A", false, table.Columns(), 4, false, nullptr);
  EXPECT_THROW(SortDefToVector(*eleven), ETdbEngine);
}

TEST(TdbSortVector, CalculatedForm) {
  // Both column bytes set to 0xFF mark a calculated key; byte 5 holds the expression length and
  // the text follows from byte 6. FSource wraps the text in parentheses, yet writing back
  // reproduces every byte.
  TTdbSortVector v{};
  v[0] = 0xFF;
  v[1] = 0xFF;
  v[2] = 0x00;
  v[3] = 0x01;  // key size 256
  v[4] = ctString;
  const std::string expression = "UPPER(NAME)";
  v[5] = static_cast<uint8_t>(expression.size());
  std::copy(expression.begin(), expression.end(), v.begin() + 6);
  const auto def = SortVectorToDef(v, 3);
  EXPECT_TRUE(def->IsCalculated);
  EXPECT_EQ(def->KeySize(), 256);
  EXPECT_EQ(def->FSource, u"(UPPER(NAME))");
  EXPECT_EQ(SortDefToVector(*def), v);
}

// Column numbers start at 1, so 2 lies past this one-column table; with column 1, the stored type
// must still match the column's LongInt.
TEST(TdbSortVector, BindRejectsColumnsThatDoNotMatch) {
  const test::TIndexTestTable table({{u"A", ctLongInt, 0, false}}, 3);
  TTdbSortVector v{};
  v[0] = 2;  // column 2 does not exist
  v[2] = 4;
  v[4] = ctLongInt;
  EXPECT_THROW(SortVectorToDef(v, 3)->Bind(table.Columns(), u"X"), ETdbEngine);
  v[0] = 1;
  v[4] = ctString;  // wrong type
  EXPECT_THROW(SortVectorToDef(v, 3)->Bind(table.Columns(), u"X"), ETdbEngine);
}

}  // namespace
}  // namespace tdb

// Index specification texts both ways, their errors, covering and equality of definitions, and
// calculated definitions through a calculation.
#include <gtest/gtest.h>

#include "IndexTestTable.h"
#include "TdbError.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"
#include "TestCalculation.h"

namespace tdb {
namespace {

using test::TIndexTestTable;

// A function-local static, so the table is built once and shared by every test in the file.
const TIndexTestTable& People() {
  static const TIndexTestTable table({{u"Name", ctString, 30, true},
                                      {u"Age", ctLongInt, 0, true},
                                      {u"City", ctString, 20, false},
                                      {u"Born", ctDate, 0, true}},
                                     6);
  return table;
}

// Defaults to the People table with no calculation factory, so calculated specs fail here (see
// Errors).
std::unique_ptr<TTdbSortDef> Define(std::u16string_view spec, const TIndexTestTable& table = People(),
                                    ITdbCalculationFactory* factory = nullptr) {
  return CalcIndexDefinition(spec, false, table.Columns(), table.Level(), false, factory);
}

// Returns the engine error code, or 0 when the spec is accepted.
int ErrorOf(std::u16string_view spec, const TIndexTestTable& table = People()) {
  try {
    Define(spec, table);
  } catch (const ETdbEngine& e) {
    return e.Code();
  }
  return 0;
}

TEST(TdbIndexSpecification, LevelsByNameAndNumber) {
  // "3" names the third column by number, City.
  const auto def = Define(u"-Name, 3");
  ASSERT_EQ(def->LevelCount, 2);
  EXPECT_EQ(def->Items[0].ColumnNo, 1);
  EXPECT_TRUE(def->Items[0].Descending);
  EXPECT_EQ(def->Items[1].ColumnNo, 3);
  EXPECT_FALSE(def->Items[1].Descending);
  EXPECT_TRUE(def->IsVarSize);
  // Name takes 32 bytes (length byte, 30 characters, indicator), non-nullable City takes 21, and
  // the record number takes 4.
  EXPECT_EQ(def->FSize, 32 + 21 + 4);
  const auto& columns = People().Columns();
  // The argument sets choose plain names, ${} names, $ numbers, reversed directions, and, with 2,
  // the column lengths.
  EXPECT_EQ(CalcIndexSpecification(*def, columns, true, false, 0, false), u"-Name, City");
  EXPECT_EQ(CalcIndexSpecification(*def, columns, false, false, 0, false), u"-${Name}, ${City}");
  EXPECT_EQ(CalcIndexSpecification(*def, columns, false, true, 0, false), u"-$1, $3");
  EXPECT_EQ(CalcIndexSpecification(*def, columns, true, false, 0, true), u"Name, -City");
  EXPECT_EQ(CalcIndexSpecification(*def, columns, true, false, 2, false), u"-Name:30, City:20");
  EXPECT_EQ(CalcIndexSpecification(*def, columns, true, false, 1, false), u"-Name, City");
  // The forms written by CalcIndexSpecification read back to the same definition.
  for (const char16_t* text : {u"-${Name}, ${City}", u"-$1, $3", u"-name:12, city", u" - Name ,3 "}) {
    bool reverse = true;
    EXPECT_TRUE(Define(text)->Equals(*def, false, reverse)) << Utf16ToUtf8(text);
    EXPECT_FALSE(reverse);
  }
}

TEST(TdbIndexSpecification, Errors) {
  // A level-3 table whose 300-character string column makes "B, B" fail with error 11.
  const TIndexTestTable old({{u"A", ctLongInt, 0, false}, {u"B", ctString, 300, false}}, 3);
  std::u16string eleven = u"A";
  for (int i = 0; i < 10; ++i) eleven += u", A";
  std::u16string twoHundredFiftySeven = u"Name";
  // 257 levels fail with the same error 61 as 11 levels at level 3.
  for (int i = 0; i < 256; ++i) twoHundredFiftySeven += u", Age";
  struct Case {
    std::u16string Spec;
    const TIndexTestTable* Table;
    int Error;
  };
  const Case cases[] = {
      {u"", &People(), 98},           {u"  ", &People(), 98},      {u"(Age", &People(), 98},
      {u"Nobody", &People(), 98},     {u"Name,,City", &People(), 98}, {u"5", &People(), 98},
      {u"0", &People(), 98},          {u"-", &People(), 98},       {u"(Age * 2)", &People(), 98},
      {eleven, &old, 61},             {u"A, A", &old, 0},          {u"B, B", &old, 11},
      {twoHundredFiftySeven, &People(), 61},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Spec, *c.Table), c.Error) << Utf16ToUtf8(c.Spec);
  // Only the message is checked here; the Errors table above already expects the throw.
  try {
    Define(u"Nobody");
  } catch (const ETdbEngine& e) {
    EXPECT_STREQ(e.what(), "Invalid index specification \"Nobody\"");
  }
}

TEST(TdbIndexSpecification, CoversAndEquals) {
  struct Case {
    std::u16string Index;
    std::u16string Wanted;
    bool AllowReverse;
    bool Covers;
    bool Reverse;
  };
  // An index covers a wanted order when the wanted levels are a leading part of its own. It covers
  // a reversed order only if reversal is allowed and every direction is flipped, which also sets
  // `reverse`.
  const Case cases[] = {
      {u"Name, Age", u"Name", false, true, false},
      {u"Name, Age", u"Name, Age", false, true, false},
      {u"Name", u"Name, Age", false, false, false},
      {u"Name, Age", u"-Name, -Age", true, true, true},
      {u"Name, Age", u"-Name, -Age", false, false, false},
      {u"Name, Age", u"-Name, Age", true, false, false},
      {u"Name, -Age", u"-Name, Age", true, true, true},
      {u"Name, Age", u"Age", true, false, false},
      {u"Name, Age, City", u"Name, City", false, false, false},
  };
  for (const auto& c : cases) {
    bool reverse = false;
    EXPECT_EQ(Define(c.Index)->Covers(*Define(c.Wanted), c.AllowReverse, reverse), c.Covers)
        << Utf16ToUtf8(c.Index) << " / " << Utf16ToUtf8(c.Wanted);
    EXPECT_EQ(reverse, c.Reverse) << Utf16ToUtf8(c.Index) << " / " << Utf16ToUtf8(c.Wanted);
  }
  bool reverse = false;
  // Even with reversal allowed, Equals does not accept opposite directions.
  EXPECT_FALSE(Define(u"Name")->Equals(*Define(u"-Name"), true, reverse));
  auto unique = CalcIndexDefinition(u"Name", true, People().Columns(), 6, false, nullptr);
  // A unique and a non-unique definition on the same column are not equal.
  EXPECT_FALSE(unique->Equals(*Define(u"Name"), false, reverse));
  EXPECT_TRUE(Define(u"Name, Born")->Equals(*Define(u"1, 4"), false, reverse));
}

TEST(TdbIndexSpecification, CalculatedDefinitionsForceTheirKeyType) {
  struct Case {
    const TTdbDataType* Result;
    int16_t Level;
    int16_t KeyCode;
    int32_t KeySize;
    bool Forced;
    bool VarSize;
  };
  // Each row gives a calculation result type and level, and the key type, key size and whether the
  // result type is forced. For example, at level 5 a LongInt result becomes a forced Int64 key of
  // 256 bytes.
  const Case cases[] = {
      {TTdbDataType::GetDataType(ctLongInt, true, int16_t{6}), 6, ctLongInt, 5, false, false},
      {TTdbDataType::GetDataType(ctLongInt, true, int16_t{5}), 5, ctInt64, 256, true, false},
      {TTdbDataType::GetDataType(ctFloat, false, int16_t{6}), 6, ctFloat, 9, true, false},
      {TTdbDataType::GetStringType(ctString, true, 40, u"", 6), 6, ctString, 42, false, true},
      {TTdbDataType::GetStringType(ctString, true, 300, u"", 6), 6, ctString, 257, true, true},
      {TTdbDataType::GetStringType(ctString, true, 40, u"", 5), 5, ctString, 256, true, true},
      {TTdbDataType::GetStringType(ctWideString, true, 200, u"", 6), 6, ctWideString, 257, true, true},
  };
  for (const auto& c : cases) {
    const TIndexTestTable table({{u"Age", ctLongInt, 0, true}}, c.Level);
    test::TTestCalculationFactory factory(c.Result);
    const auto def = Define(u"(Age * 2)", table, &factory);
    EXPECT_TRUE(def->IsCalculated);
    EXPECT_EQ(def->Items[0].ColumnType, c.KeyCode) << c.Result->SqlName();
    EXPECT_EQ(def->KeySize(), c.KeySize) << c.Result->SqlName();
    EXPECT_EQ(def->IsVarSize, c.VarSize) << c.Result->SqlName();
    EXPECT_EQ(def->FCalculation->ForcedResultType() != nullptr, c.Forced) << c.Result->SqlName();
    // The specification text is read back as written, whatever key type was forced.
    EXPECT_EQ(CalcIndexSpecification(*def, table.Columns(), true, false, 0, false), u"(Age * 2)");
  }
  const TIndexTestTable table({{u"Born", ctDate, 0, true}}, 6);
  test::TTestCalculationFactory dates(TTdbDataType::GetDataType(ctDate, true, int16_t{6}));
  // A Date calculation result is rejected with an engine error.
  EXPECT_THROW(Define(u"(Born)", table, &dates), ETdbEngine);
}

}  // namespace
}  // namespace tdb

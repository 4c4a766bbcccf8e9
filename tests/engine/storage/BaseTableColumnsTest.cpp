/*
 * Checks AddColumn's answers case by case. Each case adds one column after a valid Int16 column
 * "Elso" at a given table level, and it expects either 0 or the negated error code. The column
 * count then shows whether a refused column was really left out. A second test checks the limits
 * on indexed link columns and on the total record size.
 */
#include <gtest/gtest.h>

#include "TableFixture.h"

namespace tdb {
namespace {

// A case pairs the arguments of AddColumn with the table level and the expected error. What also
// becomes the test's name.
struct TColumnCase {
  const char* What;
  int16_t Level;
  std::u16string Name;
  uint16_t Type;
  int32_t Size;
  uint32_t Options;
  std::u16string Specification;
  std::u16string Expression;
  int Error;  // 0: accepted
};

class BaseTableColumnsTest : public ::testing::TestWithParam<TColumnCase> {};

TEST_P(BaseTableColumnsTest, AddColumnAnswers) {
  const TColumnCase& c = GetParam();
  test::TTableFixture fixture;
  auto table = fixture.NewTable();
  table->SetLevel(c.Level);
  // This first column is what the duplicate case "ELSO", which differs only in letter case,
  // clashes with, and what the calculation "Elso*2" reads.
  ASSERT_EQ(table->AddColumn(u"Elso", ctInt16, 0, 0, u"", u""), 0);
  EXPECT_EQ(table->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Expression), -c.Error) << c.What;
  // A refused column must leave the table with only "Elso".
  EXPECT_EQ(table->ColumnDefs().Count(), c.Error == 0 ? 2 : 1);
}

// Short names that keep the case lines below within reach.
constexpr uint32_t kNull = colopt::kNullable;
constexpr uint32_t kCalc = colopt::kComputed;

// Names are judged by level: a space is refused at level 3 but taken at 6, and a leading digit is
// refused. Empty names, control characters, characters above 255 and names of 41 characters are
// refused at every level. Most type, size and feature limits answer 117 below the level that
// allows them.
INSTANTIATE_TEST_SUITE_P(
    Checks, BaseTableColumnsTest,
    ::testing::Values(
        TColumnCase{"space at level 3", 3, u"First Name", ctString, 20, 0, u"", u"", 173},
        TColumnCase{"space at level 6", 6, u"First Name", ctString, 20, 0, u"", u"", 0},
        TColumnCase{"umlaut first at level 3", 3, u"Ärger_1", ctString, 20, 0, u"", u"", 0},
        TColumnCase{"digit first at level 3", 3, u"1st", ctInt16, 0, 0, u"", u"", 173},
        TColumnCase{"empty name", 6, u"", ctInt16, 0, 0, u"", u"", 173},
        TColumnCase{"control character", 6, u"a\tb", ctInt16, 0, 0, u"", u"", 173},
        TColumnCase{"character above 255", 6, u"Ő", ctInt16, 0, 0, u"", u"", 173},
        TColumnCase{"41 characters", 6, std::u16string(41, u'x'), ctInt16, 0, 0, u"", u"", 173},
        TColumnCase{"duplicate in other case", 6, u"ELSO", ctInt16, 0, 0, u"", u"", 71},
        TColumnCase{"collation below level 6", 5, u"Nev", ctString, 20, 0, u"Hungarian", u"", 117},
        TColumnCase{"unknown collation", 6, u"Nev", ctString, 20, 0, u"Klingon", u"", 138},
        TColumnCase{"Int64 at level 2", 2, u"Big", ctInt64, 0, 0, u"", u"", 117},
        TColumnCase{"default value at level 3", 3, u"Def", ctInt16, 0, 0, u"", u"5", 117},
        TColumnCase{"calculation at level 3", 3, u"Calc", ctInt16, 0, kCalc, u"", u"Elso*2", 0},
        TColumnCase{"default on a memo", 6, u"Notes", ctMemo, 0, 0, u"", u"'x'", 117},
        TColumnCase{"string length 0", 6, u"Nev", ctString, 0, 0, u"", u"", 143},
        TColumnCase{"string of 256 at level 3", 3, u"Nev", ctString, 256, 0, u"", u"", 117},
        TColumnCase{"string of 32765", 6, u"Nev", ctString, 32765, 0, u"", u"", 117},
        TColumnCase{"wide string of 16383", 6, u"Nev", ctWideString, 16383, 0, u"", u"", 117},
        TColumnCase{"16 enum values below level 6", 5, u"E", ctEnum, 0, 0,
                    u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", u"", 117},
        TColumnCase{"enum value of 21 below level 6", 5, u"E", ctEnum, 0, 0, u"abcdefghijklmnopqrstu", u"", 117},
        TColumnCase{"enum value of 41 at level 6", 6, u"E", ctEnum, 0, 0, std::u16string(41, u'v'), u"", 173},
        TColumnCase{"record id start 0", 6, u"ID", ctRecordId, 0, 0, u"", u"", 117},
        TColumnCase{"nullable record id", 6, u"ID", ctRecordId, 1, kNull, u"", u"", 117},
        TColumnCase{"link without table", 6, u"L", ctLink, 0, 0, u"", u"", 65},
        TColumnCase{"link", 6, u"L", ctLink, 0, 0, u"Groups", u"", 0},
        TColumnCase{"time precision 3 at level 3", 3, u"T", ctTime, 3, 0, u"", u"", 117},
        TColumnCase{"time precision 0 at level 3", 3, u"T", ctTime, 0, 0, u"", u"", 0},
        TColumnCase{"Char", 6, u"C", ctChar, 0, 0, u"", u"", 117},
        TColumnCase{"type 14", 6, u"C", 14, 0, 0, u"", u"", 117},
        TColumnCase{"type 30", 6, u"C", 30, 0, 0, u"", u"", 117}),
    [](const ::testing::TestParamInfo<TColumnCase>& info) {
      // Test names must be identifiers, so every character that is not a letter or digit becomes
      // '_'. "space at level 3" becomes "space_at_level_3", and distinct What strings keep the
      // names unique.
      std::string name;
      for (const char* p = info.param.What; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(BaseTableColumnLimitsTest, TenIndexedLinksAndOversizedRecordsAreRefused) {
  test::TTableFixture fixture;
  auto table = fixture.NewTable();
  // Nine indexed link columns are accepted. The tenth is refused with 73 unless it carries
  // kUniqueIdInfo.
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(table->AddColumn(u"L" + IntToText(i), ctLink, 0, 0, u"T", u""), 0);
  EXPECT_EQ(table->AddColumn(u"L10", ctLink, 0, 0, u"T", u""), -73);
  EXPECT_EQ(table->AddColumn(u"L10", ctLink, 0, colopt::kUniqueIdInfo, u"T", u""), 0);
  // After a 32000-character string, another 1000 characters make the record too large, and
  // AddColumn answers 59.
  ASSERT_EQ(table->AddColumn(u"Big", ctString, 32000, 0, u"", u""), 0);
  EXPECT_EQ(table->AddColumn(u"More", ctString, 1000, 0, u"", u""), -59);
}

}  // namespace
}  // namespace tdb

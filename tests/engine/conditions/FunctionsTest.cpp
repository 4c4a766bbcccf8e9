/*
 * Computes scalar function expressions over one fixture record and compares the text form of each
 * result with the expected text. It then checks functions inside conditions, where a NULL argument
 * makes the comparison unknown. Last, it checks that results the engine cannot hold throw
 * ETdbEngine with code 43.
 */
#include <gtest/gtest.h>

#include "ConditionFixture.h"

namespace tdb {
namespace {

using test::TConditionFixture;

struct TFunctionCase {
  const char16_t* Expression;
  const char16_t* Expected;  // text form of the value, "NULL" for NULL
};

// KOD keeps two blanks on each side, so LEN(KOD) is 8 and each one-sided trim removes only its own
// side. ROUND(1234.5, -2) rounds to hundreds, giving 1200, and Year(CURRENT_DATE) - Year(D) is
// 2026 - 2014 = 12.
TEST(FunctionsTest, FunctionsComputeTheirResults) {
  TConditionFixture fixture;
  // The fixture's clock stands at 13.12.2026 07:30:15.
  const auto record = fixture.Record({u"KOD=  Alma  ", u"MEGNEV=körte", u"N=-7", u"F=2.75", u"D=24.12.2014",
                                      u"T=12:34:56", u"TS=24.12.2014_23:59:58", u"W=Őz"});
  // A negative square root, LOG(0), Ascii of an empty text and any NULL operand, even inside a
  // concatenation, give NULL instead of an error.
  const TFunctionCase cases[] = {
      {u"UPPER(MEGNEV)", u"KÖRTE"}, {u"lower('ABC')", u"abc"}, {u"LEN(KOD)", u"8"}, {u"LENGTH('')", u"0"},
      {u"CHAR_LENGTH(W)", u"2"}, {u"LTRIM(KOD)", u"Alma  "}, {u"LTRIM('xxa', 'x')", u"a"}, {u"RTRIM(KOD)", u"  Alma"},
      {u"TRIM(KOD)", u"Alma"}, {u"TRIM(LEADING 'x' FROM 'xxax')", u"ax"}, {u"TRIM(TRAILING FROM ' a ')", u" a"},
      {u"TRIM(BOTH 'x' FROM 'xax')", u"a"}, {u"SUBSTRING('abcdef' FROM 2 FOR 3)", u"bcd"},
      {u"SUBSTRING('abcdef', 5)", u"ef"}, {u"SUBSTRING('abc', 0, 2)", u"a"}, {u"SUBSTRING('abc', 9)", u""},
      {u"ABS(N)", u"7"}, {u"ABS(-F)", u"2.75"}, {u"ROUND(F, 1)", u"2.8"}, {u"ROUND(1234.5, -2)", u"1200"},
      {u"FLOOR(F)", u"2"}, {u"CEILING(F)", u"3"}, {u"FLOOR(-F)", u"-3"}, {u"SQRT(16)", u"4"},
      {u"SQRT(N)", u"NULL"}, {u"EXP(0)", u"1"}, {u"LOG(1)", u"0"}, {u"LOG(0)", u"NULL"}, {u"INT(F)", u"2"},
      {u"INT(-F)", u"-2"}, {u"FRAC(F)", u"0.75"}, {u"CHR(65)", u"A"}, {u"Ascii('a')", u"97"}, {u"ascii('')", u"NULL"},
      {u"LeftStr('abcdef', 2)", u"ab"}, {u"RightStr('abcdef', 2)", u"ef"}, {u"RightStr('ab', 5)", u"ab"},
      {u"LeftStr('ab', -1)", u""}, {u"Pos('cd', 'abcdef')", u"3"}, {u"Pos('x', 'abc')", u"0"},
      {u"Year(D)", u"2014"}, {u"Month(D)", u"12"}, {u"Day(TS)", u"24"}, {u"Hour(T)", u"12"},
      {u"Minute(T)", u"34"}, {u"Second(TS)", u"58"}, {u"CURRENT_DATE", u"13.12.2026"}, {u"TODAY", u"13.12.2026"},
      {u"Year(CURRENT_TIMESTAMP)", u"2026"}, {u"Hour(NOW)", u"7"}, {u"Minute(CURRENT_TIME)", u"30"},
      {u"UPPER(NULL)", u"NULL"}, {u"LEN(KOD || NULL)", u"NULL"}, {u"Year(CURRENT_DATE) - Year(D)", u"12"},
      {u"UPPER(KOD) || '!'", u"  ALMA  !"},
  };
  for (const TFunctionCase& c : cases) {
    // Both sides are turned into UTF-8 so gtest can print them, and the expression is streamed so
    // a mismatch names its case.
    EXPECT_EQ(Utf16ToUtf8(fixture.Compute(c.Expression, record)), Utf16ToUtf8(c.Expected)) << Utf16ToUtf8(c.Expression);
  }
}

TEST(FunctionsTest, FunctionsInConditions) {
  TConditionFixture fixture;
  const auto record = fixture.Record({u"MEGNEV=csavar"});
  EXPECT_EQ(fixture.Evaluate(u"Upper(MEGNEV) = 'CSAVAR'", record), TTdbTruth::ttTrue);
  // Len('csavar') is 6, and BETWEEN includes its upper bound.
  EXPECT_EQ(fixture.Evaluate(u"Len(MEGNEV) BETWEEN 2 AND 6", record), TTdbTruth::ttTrue);
  // The record sets only MEGNEV, so D is NULL, Year(D) is NULL and the comparison is unknown
  // rather than false.
  EXPECT_EQ(fixture.Evaluate(u"Year(D) = 2014", record), TTdbTruth::ttUnknown);
}

TEST(FunctionsTest, ResultsOutsideTheNumbersAreError43) {
  TConditionFixture fixture;
  const auto record = fixture.Record({u"F=1E300"});
  for (const char16_t* text : {u"EXP(F)", u"CHR(70000)", u"INT(F)"}) {
    try {
      fixture.Compute(text, record);
      // Reached only when Compute returned, because each of the three texts must throw instead.
      ADD_FAILURE() << Utf16ToUtf8(text);
    } catch (const ETdbEngine& e) {
      EXPECT_EQ(e.Code(), 43) << Utf16ToUtf8(text);
    }
  }
}

}  // namespace
}  // namespace tdb

/*
 * Prepares conditions against the fixture's table and checks the error code and message of each
 * wrong one. It also checks how column names are matched and how quoted and bare literals are read
 * in the type of the column they meet. Last, it checks how local formats change the reading of
 * dates, times and numbers: they are given in the context and switched on by tpoLocalFormats.
 */
#include <gtest/gtest.h>

#include "ConditionFixture.h"

namespace tdb {
namespace {

using test::TConditionFixture;

// One refused condition: the code PrepareError must return and the exact text LastMessage must
// hold afterwards.
struct TPrepareCase {
  const char16_t* Condition;
  int Error;
  const char* Message;
};

TEST(PreparationTest, PreparationErrors) {
  TConditionFixture fixture;
  // A literal that cannot take its column's type is refused at preparation. '1,5' gives 46 because
  // without local formats the decimal separator is '.', and literals in BETWEEN or IN are checked
  // like ones compared directly.
  const TPrepareCase cases[] = {
      {u"NINCS = 1", 50, "Unknown identifier \"NINCS\""},
      {u"Masik.KOD = '1'", 50, "Unknown identifier \"Masik.KOD\""},
      {u"N = :p", 50, "Unknown identifier \"p\""},
      {u"Year = 1", 50, "Unknown identifier \"Year\""},  // a function name without arguments names a column
      {u"KOD = 123", 44, "Type mismatch: BigInt->VARCHAR(10)"},
      {u"KOD LIKE 1", 44, "Type mismatch: BigInt->String"},
      {u"N LIKE 'a'", 44, "Type mismatch: Integer->String"},
      {u"N = 'x'", 46, "\"x\" is not a valid number"},
      {u"F = '1,5'", 46, "\"1,5\" is not a valid number"},
      {u"D = '2014.12.24'", 137, "\"2014.12.24\" is not a valid date"},
      {u"T = '25:00'", 140, "\"25:00\" is not a valid time"},
      {u"TS = 'tegnap'", 158, "\"tegnap\" is not a valid timestamp"},
      {u"B = 'Talán'", 44, "Type mismatch: \"Talán\"->Boolean"},
      {u"N BETWEEN 'a' AND 2", 46, "\"a\" is not a valid number"},
      {u"N IN (1, 'x')", 46, "\"x\" is not a valid number"},
      {u"UPPER(N) = 'A'", 44, "Type mismatch: UPPER(Integer)"},
      {u"KOD - 1 = 0", 44, "Type mismatch: KOD - 1"},
  };
  for (const TPrepareCase& c : cases) {
    EXPECT_EQ(fixture.PrepareError(c.Condition), c.Error) << Utf16ToUtf8(c.Condition);
    // LastMessage is read after PrepareError, so it holds the message of this case.
    EXPECT_EQ(fixture.LastMessage, c.Message) << Utf16ToUtf8(c.Condition);
  }
}

TEST(PreparationTest, ColumnNamesIgnoreCaseAndAccentsAndMayNameTheirTable) {
  TConditionFixture fixture;
  const auto record = fixture.Record({u"MEGNEV=csavar"});
  // Upper and lower case, an accented É, double quotes, brackets, a leading $ and the table
  // qualifier Qel all reach the column MEGNEV.
  for (const char16_t* text : {u"megnev = 'csavar'", u"\"MÉGNEV\" = 'csavar'", u"Qel.MEGNEV = 'csavar'",
                               u"\"megnev\" = 'csavar'", u"[MegNev] = 'csavar'", u"$megnev = 'csavar'"}) {
    EXPECT_EQ(fixture.Evaluate(text, record), TTdbTruth::ttTrue) << Utf16ToUtf8(text);
  }
}

TEST(PreparationTest, TextLiteralsTakeTheTypeOfTheColumnTheyMeet) {
  TConditionFixture fixture;
  const auto record =
      fixture.Record({u"N=12", u"F=1.5", u"D=24.12.2014", u"T=12:30", u"TS=24.12.2014_12:30", u"B=True"});
  // 'ja' and 'TRUE' read as true and 'Nein' as false against the Boolean B. Unquoted dates, times
  // and timestamps are literals of their own types as well.
  for (const char16_t* text : {u"N = '12'", u"'12' = N", u"F = '1.5'", u"D = '24.12.2014'", u"D = '2014-12-24'",
                               u"D = '12/24/2014'", u"T = '12:30'", u"T = '12:30 PM'", u"TS = '24.12.2014_12:30'",
                               u"B = 'ja'", u"B = 'TRUE'", u"NOT B = 'Nein'", u"D BETWEEN '1.1.2014' AND '31.12.2014'",
                               u"N IN ('11', '12')", u"D = 24.12.2014", u"T = 12:30", u"TS = 24.12.2014_12:30:00.000"}) {
    EXPECT_EQ(fixture.Evaluate(text, record), TTdbTruth::ttTrue) << Utf16ToUtf8(text);
  }
}

TEST(PreparationTest, LocalFormatsReadDatesTimesAndNumbersTheSystemsWay) {
  TConditionFixture fixture;
  // Decimal comma, year before month and day, and '.' between hours and minutes.
  fixture.Context.Formats = {u',', TTdbDateOrder::tdoYearMonthDay, u'.'};
  const auto record = fixture.Record({u"F=1.5", u"D=24.12.2014", u"T=12:30", u"TS=24.12.2014_12:30"});
  // The last case shows that '1.5' still reads as a number when the comma is the local separator.
  for (const char16_t* text : {u"D = '2014.12.24'", u"D = '2014. 12. 24.'", u"F = '1,5'", u"F = 1,5", u"T = '12.30'",
                               u"TS = '2014.12.24 12.30'", u"F = '1.5'"}) {
    EXPECT_EQ(fixture.Evaluate(text, record, tpoLocalFormats), TTdbTruth::ttTrue) << Utf16ToUtf8(text);
  }
  // Under these formats the day-first text is refused, and without tpoLocalFormats the year-first
  // text is refused too, so the context's formats apply only with the option.
  EXPECT_EQ(fixture.PrepareError(u"D = '24.12.2014'", tpoLocalFormats), 137);
  EXPECT_EQ(fixture.PrepareError(u"D = '2014.12.24'"), 137);
}

// The century window serves years of one or two digits only: four digits are the year written.
TEST(PreparationTest, LocalDatesTakeFourDigitYearsAsWritten) {
  const TTdbLocalFormats dayFirst{u'.', TTdbDateOrder::tdoDayMonthYear, u':'};
  const TTdbLocalFormats yearFirst{u'.', TTdbDateOrder::tdoYearMonthDay, u':'};
  const struct {
    const TTdbLocalFormats& Formats;
    std::u16string Text;
    int32_t Year;
  } cases[] = {
      {dayFirst, u"01.01.0001", 1}, {dayFirst, u"1.1.0099", 99}, {dayFirst, u"1.1.0100", 100},
      {dayFirst, u"1.1.99", 1999},  {dayFirst, u"1.1.29", 2029},   {dayFirst, u"1.1.5", 2005},
      {dayFirst, u"1.1.030", 30},   {yearFirst, u"0050.3.4", 50},  {yearFirst, u"50.3.4", 1950},
  };
  for (const auto& c : cases) {
    // Month and day are 3 and 4 for the year-first texts and 1 and 1 for the day-first ones.
    // '1.1.99' and '1.1.29' go through the century window to 1999 and 2029, while '1.1.030', with
    // three digits, stays year 30.
    EXPECT_EQ(c.Formats.ParseDate(c.Text), PackDate(c.Year, c.Formats.DateOrder == TTdbDateOrder::tdoYearMonthDay ? 3 : 1,
                                                   c.Formats.DateOrder == TTdbDateOrder::tdoYearMonthDay ? 4 : 1))
        << Utf16ToUtf8(c.Text);
  }
  TConditionFixture fixture;
  fixture.Context.Formats = dayFirst;
  const auto record = fixture.Record({u"D=24.12.2014"});
  // '01.01.0020' is the year 20, so 24.12.2014 is not below it.
  EXPECT_EQ(fixture.Evaluate(u"D < '01.01.0020'", record, tpoLocalFormats), TTdbTruth::ttFalse);
  EXPECT_EQ(fixture.Evaluate(u"D > '01.01.0001'", record, tpoLocalFormats), TTdbTruth::ttTrue);
}

TEST(PreparationTest, TheProcessLocaleGivesTheLocalFormats) {
  // The "C" locale: "." as decimal separator, month/day/year, ":" between hours and minutes.
  const TTdbLocalFormats formats = TTdbLocalFormats::FromProcessLocale();
  EXPECT_EQ(formats.DecimalSeparator, u'.');
  EXPECT_EQ(formats.DateOrder, TTdbDateOrder::tdoMonthDayYear);
  EXPECT_EQ(formats.TimeSeparator, u':');
}

TEST(PreparationTest, ALikePatternKeepsItsLengthBeyondTheColumns) {
  TConditionFixture fixture;
  const auto record = fixture.Record({u"KOD=abc"});
  // Both patterns are longer than KOD's ten characters. The second needs exactly eleven
  // characters, so 'abc' does not match it.
  EXPECT_EQ(fixture.Evaluate(u"KOD LIKE '%bc%%%%%%%%%%%%'", record), TTdbTruth::ttTrue);
  EXPECT_EQ(fixture.Evaluate(u"KOD LIKE 'abc________'", record), TTdbTruth::ttFalse);
}

}  // namespace
}  // namespace tdb

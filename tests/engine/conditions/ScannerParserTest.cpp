/*
 * Exercises the reader directly and through prepared conditions and calculations. It checks which
 * texts parse and which code, message, row and column each reading error carries. It also checks
 * that a condition turns reading errors into code 25 while a calculation keeps them, that some
 * constructs are refused with code 187, and how the local decimal separator joins numbers. Last,
 * it checks where nesting depth gives code 60 while flat AND and OR chains have no bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConditionFixture.h"
#include "TdbSqlParser.h"

namespace tdb {
namespace {

using test::TConditionFixture;

// Reads the text as one condition and discards the result; a reading error leaves as an ESqlParser
// exception carrying its place.
void Parse(std::u16string_view text, char16_t decimalSeparator = 0) {
  TSqlParser parser(text, decimalSeparator);
  parser.ParseCondition();
}

TEST(ScannerParserTest, ConditionsOfTheLanguageParse) {
  for (const char16_t* text : {
           // Covers keyword case, the three comment forms, quoted, bracketed and $-prefixed names,
           // and a table qualifier that is a quoted file path. It also covers unquoted date and
           // time literals and the keyword forms of TRIM and SUBSTRING.
           u"KOD > '123' And MEGNEV = 'abc'", u"kod > '1' aNd megnev = 'x' oR N IS NOT NULL",
           u"NOT (KOD = '1' OR KOD = '2')", u"KOD NOT LIKE 'A%'", u"NOT KOD NOT LIKE 'A%'",
           u"(KOD) = '1'", u"(N + 1) > 2", u"((N)) * (2) >= (M)", u"\"KOD\" = '1'", u"[KOD] = '1'",
           u"$KOD = '1'", u"N BETWEEN 1 AND 5 AND M IN (1, 2, 3)", u"Qel.KOD = '1'", u"\"c:\\db\\Qel.dat\".KOD = '1'",
           u"KOD = '1' -- comment\n AND N = 1 // another\n /* block */ OR M = 2", u"KOD || 'x' = 'ax'",
           u"N % 2 = 1 AND N MOD 2 = 1 AND N DIV 2 = 0", u"D = 24.12.2014 AND T = 12:30 AND TS = 24.12.2014_12:30",
           u"KOD HAS 'x'", u"N = -1 AND -N = +1", u"KOD LIKE 'a!%' ESCAPE '!'", u"Upper(KOD) = 'X'",
           u"TRIM(LEADING '0' FROM KOD) = '1'", u"SUBSTRING(KOD FROM 2 FOR 3) = 'x'", u"CURRENT_DATE > D",
           u"Year = 1",  // a function name without its argument list is a column name
       }) {
    EXPECT_NO_THROW(Parse(text)) << Utf16ToUtf8(text);
  }
}

TEST(ScannerParserTest, KeywordsAreFoundInAnyCaseAndNumericReadsAsNull) {
  for (const char16_t* text : {u"N IS NULL", u"N is null", u"N IS NUMERIC", u"N iS nOt NuLl"})
    EXPECT_NO_THROW(Parse(text)) << Utf16ToUtf8(text);
}

// Row and column are 1-based and point at the offending token: "KOD = " fails at column 7, just
// past its six characters.
struct TErrorCase {
  std::u16string Text;
  int Code;
  std::string Message;
  int32_t Row;
  int32_t Column;
};

TEST(ScannerParserTest, ReadingErrorsNameTheirPlace) {
  // For "KOD '1'" column 5 is the opening quote, while the message shows the literal's content 1.
  // In the three-line case CR LF counts as one line break, so '!' sits at row 3, column 5. In
  // 'O'Neil' the literal closes after O, leaving Neil at column 13.
  const TErrorCase cases[] = {
      {u"KOD = ", 56, "\"<identifier>\" expected but \"<end of statement>\" found", 1, 7},
      {u"KOD '1'", 56, "\"=\" expected but \"1\" found", 1, 5},
      {u"5-3 = 2", 45, "The character \"-\" is not allowed here", 1, 2},
      {u"KOD = 'abc", 56, "\"'\" expected but \"<end of statement>\" found", 1, 11},
      {u"[KOD = 'abc'", 56, "\"]\" expected but \"<end of statement>\" found", 1, 13},
      {u"MEGNEV LIKE 'a%' ESCAPE '!!'", 25, "Syntax error in expression \"!!\"", 1, 25},
      {u"N = 1.2.3.4", 41, "Expression not complete", 1, 5},
      {u"N = 1.5.", 158, "\"1.5.\" is not a valid timestamp", 1, 5},
      {u"D = 32.13.2014", 158, "\"32.13.2014\" is not a valid timestamp", 1, 5},
      {u"T = 12:99", 158, "\"12:99\" is not a valid timestamp", 1, 5},
      {u"N = ?", 45, "The character \"?\" is not allowed here", 1, 5},
      {u"N = :1", 45, "The character \":\" is not allowed here", 1, 5},
      {u"N = #", 45, "The character \"#\" is not allowed here", 1, 5},
      {u"KOD = '1'\r\n AND\n  N ! 3", 56, "\"=\" expected but \"!\" found", 3, 5},
      {u"N IN (1, 2", 56, "\")\" expected but \"<end of statement>\" found", 1, 11},
      {u"LEN(KOD, 1) = 1", 56, "\")\" expected but \"1\" found", 1, 10},
      {u"ROUND(F) = 1", 56, "\",\" expected but \")\" found", 1, 8},
      {u"N = 1e", 45, "The character \"e\" is not allowed here", 1, 6},
      // Text after a complete condition: a mistyped or missing connective, a stray parenthesis.
      {u"KOD = '01012999' ANDD MEGYS = 'xx'", 56, "\"<end of statement>\" expected but \"ANDD\" found", 1, 18},
      {u"KOD > '9' MEGYS = 'kg'", 56, "\"<end of statement>\" expected but \"MEGYS\" found", 1, 11},
      {u"MEGNEV = 'O'Neil' And N = 1", 56, "\"<end of statement>\" expected but \"Neil\" found", 1, 13},
      {u"KOD = '1' )", 56, "\"<end of statement>\" expected but \")\" found", 1, 11},
  };
  for (const TErrorCase& c : cases) {
    // SCOPED_TRACE names the text on every failed expectation below; ADD_FAILURE is reached only
    // when Parse accepts the text.
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    try {
      Parse(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(std::string(e.what()), c.Message);
      EXPECT_EQ(e.Row(), c.Row);
      EXPECT_EQ(e.Column(), c.Column);
    }
  }
}

TEST(ScannerParserTest, AConditionTurnsReadingErrorsIntoError25WithTheReadersMessage) {
  TConditionFixture fixture;
  // The reader's code 56 becomes 25 for a condition, but its message is kept word for word.
  EXPECT_EQ(fixture.PrepareError(u"KOD = "), 25);
  EXPECT_EQ(fixture.LastMessage, "\"<identifier>\" expected but \"<end of statement>\" found");
  // A calculation passes them on as they are, and requires the end of the text.
  TTdbSqlCalculation calculation(u"N + 1 2");
  try {
    calculation.Prepare(fixture.Context, 0);
    ADD_FAILURE() << "accepted";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 56);
    EXPECT_EQ(std::string(e.what()), "\"<end of statement>\" expected but \"2\" found");
  }
}

TEST(ScannerParserTest, LocalDecimalSeparatorJoinsNumbersUnlessABlankFollowsTheComma) {
  TConditionFixture fixture;
  fixture.Context.Formats.DecimalSeparator = u',';
  const auto record = fixture.Record({u"F=1.5", u"N=2"});
  EXPECT_EQ(fixture.Evaluate(u"F = 1,5", record, tpoLocalFormats), TTdbTruth::ttTrue);
  EXPECT_EQ(fixture.Evaluate(u"F IN (1,5)", record, tpoLocalFormats), TTdbTruth::ttTrue);   // one number 1.5
  EXPECT_EQ(fixture.Evaluate(u"N IN (1, 2)", record, tpoLocalFormats), TTdbTruth::ttTrue);  // two numbers
  // Without local formats "," ends the number, and the text after a condition is refused.
  EXPECT_EQ(fixture.PrepareError(u"F = 1,5"), 25);
}

TEST(ScannerParserTest, UnsupportedConstructsAnswerError187NamingThem) {
  TConditionFixture fixture;
  // Each construct name is appended to the fixed prefix of the message. Sub-queries share one name
  // wherever they stand, while aggregates and Cos name their function.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"CASE WHEN N = 1 THEN 1 END = 1", "CASE"},
      {u"CAST(N AS INTEGER) = 1", "CAST"},
      {u"EXTRACT(YEAR FROM D) = 2014", "EXTRACT"},
      {u"EXISTS (SELECT 1 FROM Qel)", "EXISTS"},
      {u"CONTAINS(KOD, 'x')", "CONTAINS"},
      {u"N IN (SELECT N FROM Qel)", "sub-query"},
      {u"N = ANY (SELECT N FROM Qel)", "sub-query"},
      {u"(SELECT N FROM Qel) = 1", "sub-query"},
      {u"COUNT(*) > 1", "aggregate function COUNT"},
      {u"SUM(N) > 1", "aggregate function SUM"},
      {u"Cos(F) > 1", "function Cos"},
  };
  for (const auto& [text, construct] : cases) {
    EXPECT_EQ(fixture.PrepareError(text), 187) << Utf16ToUtf8(text);
    EXPECT_EQ(fixture.LastMessage, std::string("This feature is not supported: ") + construct);
  }
}

// A count of zero or less gives an empty text.
std::u16string Repeat(std::u16string_view part, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

TEST(ScannerParserTest, DeepNestingAnswersError60) {
  TConditionFixture fixture;
  // Each of the first four texts nests 10000 levels, far past the bound, in a different place:
  // around a condition, around a number, in function calls and under NOT.
  const std::u16string deep[] = {
      Repeat(u"(", 10000) + u"N = 1" + Repeat(u")", 10000),
      u"N = " + Repeat(u"(", 10000) + u"1" + Repeat(u")", 10000),
      Repeat(u"ABS(", 10000) + u"N" + Repeat(u")", 10000) + u" = 1",
      Repeat(u"NOT (", 10000) + u"N = 1" + Repeat(u")", 10000),
      // Every level's condition reading fails and is read again as a predicate: the retries
      // would re-read the text once per level.
      Repeat(u"(", 480) + u"N" + Repeat(u")", 480) + u" = 1",
  };
  for (const std::u16string& text : deep) {
    EXPECT_EQ(fixture.PrepareError(text), 60);
    EXPECT_EQ(fixture.LastMessage, "The expression is too long or contains too many nested levels");
  }
  // Just below the bound nesting is read, prepared and evaluated (parenthesised conditions and
  // function calls count two levels each), and long flat chains have no bound.
  const auto record = fixture.Record({u"N=1"});
  // At two levels each, 490 parenthesised conditions make 980 levels and still pass.
  EXPECT_EQ(fixture.Evaluate(Repeat(u"(", 490) + u"N = 1" + Repeat(u")", 490), record), TTdbTruth::ttTrue);
  // 990 parentheses around a number also stay under the bound.
  EXPECT_EQ(fixture.Evaluate(u"N = " + Repeat(u"(", 990) + u"1" + Repeat(u")", 990), record), TTdbTruth::ttTrue);
  EXPECT_EQ(fixture.Evaluate(Repeat(u"ABS(", 490) + u"N" + Repeat(u")", 490) + u" = 1", record), TTdbTruth::ttTrue);
  // AND and OR chains are flat: a filter of thousands of alternatives reads as one level.
  EXPECT_EQ(fixture.Evaluate(u"N = 1" + Repeat(u" AND N = 1", 20000), record), TTdbTruth::ttTrue);
  EXPECT_EQ(fixture.Evaluate(u"N = 2" + Repeat(u" OR N = 2", 20000), record), TTdbTruth::ttFalse);
  EXPECT_EQ(fixture.Evaluate(u"N = 2" + Repeat(u" OR N = 2", 20000) + u" OR N = 1", record), TTdbTruth::ttTrue);
  // Each of the 5000 groups is true and the final N IS NULL is false, so the whole chain is false.
  EXPECT_EQ(fixture.Evaluate(u"N = 1" + Repeat(u" AND (N = 1 OR N = 2)", 5000) + u" AND N IS NULL", record),
            TTdbTruth::ttFalse);
  // N * 0 is 0 and every + N - N pair adds nothing, so 10000 terms still compare equal to 0.
  EXPECT_EQ(fixture.Evaluate(u"N * 0" + Repeat(u" + N - N", 10000) + u" = 0", record), TTdbTruth::ttTrue);
  // With 40 parentheses, the same shape as the 480-level case is read and evaluated normally.
  EXPECT_EQ(fixture.Evaluate(Repeat(u"(", 40) + u"N" + Repeat(u")", 40) + u" = 1", record), TTdbTruth::ttTrue);
}

}  // namespace
}  // namespace tdb

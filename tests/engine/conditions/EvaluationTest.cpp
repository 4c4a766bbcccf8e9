/*
 * Evaluates conditions on in-memory records of the fixture's "Qel" columns and checks each
 * three-valued answer. Check builds a record from "name=value" texts, then prepares and evaluates
 * the condition through the fixture and compares truth names. The cases cover NULL in comparisons
 * and null tests, BETWEEN and IN, LIKE and HAS, Kleene AND/OR/NOT with short circuit, collation,
 * prefix jokers and arithmetic. Faults must come out as ETdbEngine with a code.
 */
#include <gtest/gtest.h>

#include "ConditionFixture.h"

namespace tdb {
namespace {

using test::TConditionFixture;
using test::TruthName;

// T, F and U stand for the three truth values, to keep the case tables compact.
constexpr TTdbTruth T = TTdbTruth::ttTrue;
constexpr TTdbTruth F = TTdbTruth::ttFalse;
constexpr TTdbTruth U = TTdbTruth::ttUnknown;

struct TTruthCase {
  const char16_t* Condition;
  // The texts follow TConditionFixture::Record: "N=1" sets N from text, a bare "N" sets it NULL,
  // and columns not listed stay NULL.
  std::initializer_list<std::u16string_view> Record;
  TTdbTruth Expected;
};

class EvaluationTest : public ::testing::Test {
 protected:
  void Check(std::initializer_list<TTruthCase> cases, TTdbPrepareOptions options = 0) {
    for (const TTruthCase& c : cases) {
      const auto record = Fixture.Record(c.Record);
      // Names are compared rather than enum values so that a failure prints TRUE/FALSE/UNKNOWN,
      // with the condition text appended.
      EXPECT_STREQ(TruthName(Fixture.Evaluate(c.Condition, record, options)), TruthName(c.Expected))
          << Utf16ToUtf8(c.Condition);
    }
  }
  TConditionFixture Fixture;
};

TEST_F(EvaluationTest, ComparisonsAnswerUnknownWhenANullTakesPart) {
  // "N = NULL" answers UNKNOWN even when N has a value. KOD = MEGNEV is TRUE for "ab" against "AB"
  // because the strings compare without regard to case.
  Check({
      {u"N = 1", {u"N=1"}, T}, {u"N = 1", {u"N=2"}, F}, {u"N = 1", {u"N"}, U},
      {u"N <> 1", {u"N=2"}, T}, {u"N != 1", {u"N=1"}, F}, {u"N <> 1", {u"N"}, U},
      {u"N < 2", {u"N=1"}, T}, {u"N < 2", {u"N=2"}, F}, {u"N < 2", {u"N"}, U},
      {u"N <= 2", {u"N=2"}, T}, {u"N <= 2", {u"N=3"}, F}, {u"N <= 2", {u"N"}, U},
      {u"N > 2", {u"N=3"}, T}, {u"N > 2", {u"N=2"}, F}, {u"N > 2", {u"N"}, U},
      {u"N >= 2", {u"N=2"}, T}, {u"N >= 2", {u"N=1"}, F}, {u"N >= 2", {u"N"}, U},
      {u"N = M", {u"N", u"M"}, U}, {u"N = NULL", {u"N=1"}, U}, {u"NULL = NULL", {}, U},
      {u"2 > N", {u"N=1"}, T}, {u"KOD = MEGNEV", {u"KOD=ab", u"MEGNEV=AB"}, T},
  });
}

TEST_F(EvaluationTest, NullTestsNeverAnswerUnknown) {
  // "KOD=" sets an empty string, not NULL, so KOD IS NULL is FALSE. N + 1 with N NULL yields NULL,
  // so it IS NULL.
  Check({
      {u"N IS NULL", {u"N"}, T}, {u"N IS NULL", {u"N=0"}, F}, {u"N IS NOT NULL", {u"N"}, F},
      {u"N IS NOT NULL", {u"N=0"}, T}, {u"NOT N IS NULL", {u"N"}, F}, {u"N + 1 IS NULL", {u"N"}, T},
      {u"KOD IS NULL", {u"KOD="}, F},
  });
}

TEST_F(EvaluationTest, BetweenAndInFollowTheirRules) {
  // Reversed bounds are not swapped: BETWEEN 5 AND 1 is FALSE for both 3 and 5. With M NULL and N
  // = 3, the upper bound alone decides. N <= 2 is false, so the answer is FALSE. With 5 as the
  // upper bound it is UNKNOWN.
  Check({
      {u"N BETWEEN 1 AND 5", {u"N=1"}, T}, {u"N BETWEEN 1 AND 5", {u"N=5"}, T},
      {u"N BETWEEN 1 AND 5", {u"N=6"}, F}, {u"N BETWEEN 5 AND 1", {u"N=3"}, F},
      {u"N BETWEEN 5 AND 1", {u"N=5"}, F}, {u"N BETWEEN 1 AND 5", {u"N"}, U},
      {u"N BETWEEN M AND 5", {u"N=3", u"M"}, U}, {u"N BETWEEN M AND 2", {u"N=3", u"M"}, F},
      {u"N NOT BETWEEN 1 AND 5", {u"N=6"}, T},
      {u"N IN (1, 2)", {u"N=2"}, T}, {u"N IN (1, 2)", {u"N=3"}, F}, {u"N IN (NULL, 1)", {u"N=2"}, F},
      {u"N IN (1, NULL)", {u"N=2"}, U}, {u"N IN (1, NULL)", {u"N=1"}, T}, {u"N IN (1)", {u"N"}, U},
      {u"N NOT IN (1, 2)", {u"N=3"}, T}, {u"KOD IN ('a', 'b')", {u"KOD=B"}, T},
      // Lists of literals are looked up in a sorted set; other lists are compared in turn.
      {u"N IN (9, 3, 5, 1)", {u"N=5"}, T}, {u"N IN (9, 3, 5, 1)", {u"N=4"}, F}, {u"N IN (3, NULL, 1)", {u"N=1"}, T},
      {u"N IN (3, NULL, 1)", {u"N=2"}, F}, {u"N IN (3, 1, NULL)", {u"N=2"}, U}, {u"KOD IN ('c', 'a', 'B')", {u"KOD=b"}, T},
      {u"N IN (3, -1)", {u"N=-1"}, T}, {u"N IN (M, 3)", {u"N=2", u"M=2"}, T}, {u"F IN (2, 1.5)", {u"F=1.5"}, T},
      {u"D IN ('31.12.2014', '24.12.2014')", {u"D=24.12.2014"}, T},
  });
}

TEST_F(EvaluationTest, LikeAndHasAreFalseOnNull) {
  // LIKE and HAS on NULL are FALSE, so their NOT forms are TRUE. LIKE ignores case ('a%' matches
  // "Alma"), while HAS compares exact code units and is FALSE for an empty pattern.
  Check({
      {u"KOD LIKE 'a%'", {u"KOD=Alma"}, T}, {u"KOD LIKE 'a%'", {u"KOD=bAlma"}, F},
      {u"KOD LIKE 'a%'", {u"KOD"}, F}, {u"KOD NOT LIKE 'a%'", {u"KOD"}, T},
      {u"KOD LIKE '_lm_'", {u"KOD=alma"}, T}, {u"KOD LIKE '%lm%'", {u"KOD=alma"}, T},
      {u"KOD LIKE 'a!%' ESCAPE '!'", {u"KOD=a%"}, T}, {u"KOD LIKE 'a!%' ESCAPE '!'", {u"KOD=ab"}, F},
      {u"KOD LIKE NULL", {u"KOD=a"}, F}, {u"W LIKE '%ő%'", {u"W=kőris"}, T},
      {u"KOD HAS 'lm'", {u"KOD=alma"}, T}, {u"KOD HAS 'LM'", {u"KOD=alma"}, F},  // exact code units
      {u"KOD HAS ''", {u"KOD=alma"}, F}, {u"KOD HAS 'a'", {u"KOD"}, F}, {u"KOD NOT HAS 'a'", {u"KOD"}, T},
  });
}

TEST_F(EvaluationTest, AndOrNotAreKleenes) {
  // Every pair of truth values through AND and OR: N = 1 and M = 1 are each TRUE, FALSE or UNKNOWN.
  Check({
      {u"N = 1 AND M = 1", {u"N=1", u"M=1"}, T}, {u"N = 1 AND M = 1", {u"N=1", u"M=2"}, F},
      {u"N = 1 AND M = 1", {u"N=1", u"M"}, U}, {u"N = 1 AND M = 1", {u"N=2", u"M"}, F},
      {u"N = 1 AND M = 1", {u"N", u"M=2"}, F}, {u"N = 1 AND M = 1", {u"N", u"M=1"}, U},
      {u"N = 1 AND M = 1", {u"N", u"M"}, U},
      {u"N = 1 OR M = 1", {u"N=1", u"M"}, T}, {u"N = 1 OR M = 1", {u"N", u"M=1"}, T},
      {u"N = 1 OR M = 1", {u"N=2", u"M=2"}, F}, {u"N = 1 OR M = 1", {u"N=2", u"M"}, U},
      {u"N = 1 OR M = 1", {u"N", u"M=2"}, U}, {u"N = 1 OR M = 1", {u"N", u"M"}, U},
      {u"NOT (N = 1)", {u"N"}, U}, {u"NOT (N = 1)", {u"N=2"}, T}, {u"NOT (NOT N = 1)", {u"N=1"}, T},
      {u"NOT (N = 1 OR M = 1)", {u"N=2", u"M=2"}, T}, {u"NOT (N = 1 AND M = 1)", {u"N=2", u"M"}, T},
      {u"(N = 1 OR M = 1) AND (N = 2 OR M = 2)", {u"N=1", u"M=2"}, T},
      {u"N = 1 OR M = 1 AND N = 2", {u"N=1", u"M=1"}, T},  // AND binds tighter
  });
}

TEST_F(EvaluationTest, ShortCircuitSkipsTheUndecidingRest) {
  // The right side would fail (division by zero) if it were evaluated.
  Check({{u"N = 2 AND 1 / N = 1", {u"N=0"}, F}, {u"N = 0 OR 1 / N = 1", {u"N=0"}, T}});
  // With N = 0 the left side of AND is TRUE, so 1 / N must be evaluated, and the division by zero
  // throws.
  const auto record = Fixture.Record({u"N=0"});
  EXPECT_THROW(Fixture.Evaluate(u"N = 0 AND 1 / N = 1", record), ETdbEngine);
}

TEST_F(EvaluationTest, NullSafeEqualityRewrite) {
  // The spelled-out null-safe equality is TRUE for two NULLs and FALSE when only one is NULL. "1
  // IS NULL" is FALSE, so a NULL N gives FALSE.
  Check({
      {u"N = M OR (N IS NULL AND M IS NULL)", {u"N", u"M"}, T},
      {u"N = M OR (M IS NULL AND N IS NULL)", {u"N", u"M=1"}, F},
      {u"NOT N <> M OR N IS NULL AND M IS NULL", {u"N", u"M"}, T},
      {u"N = 1 OR (N IS NULL AND 1 IS NULL)", {u"N"}, F},
      {u"N = M OR (N IS NULL AND M IS NULL) OR KOD = 'x'", {u"N=1", u"M=2", u"KOD=x"}, T},
  });
}

TEST_F(EvaluationTest, StringsCompareUnderTheColumnsCollation) {
  // A trailing space counts: 'abc ' differs from ABC. KOD holds 10 characters, so an 11-character
  // literal matches on its first ten. For W, 'KőRIS' equals "kőris" but 'KŐRIS' does not, so Ő and
  // ő are not taken as the same letter.
  Check({
      {u"MEGNEV = 'abc'", {u"MEGNEV=ABC"}, T}, {u"MEGNEV = 'abc '", {u"MEGNEV=ABC"}, F},
      {u"MEGNEV = 'O''Brien'", {u"MEGNEV=O'Brien"}, T}, {u"KOD = '12345678901'", {u"KOD=1234567890"}, T},
      {u"KOD < 'b'", {u"KOD=A"}, T}, {u"KOD > ''", {u"KOD="}, F}, {u"W = 'KőRIS'", {u"W=kőris"}, T},
      {u"W = 'KŐRIS'", {u"W=kőris"}, F},
  });
}

TEST_F(EvaluationTest, PartialMatchWithATrailingStarIsAPrefixMatch) {
  // Under tpoUseJokers a trailing * makes = a prefix test. A prefix of 11 characters never matches
  // the 10-character "1234567890". Without the option the star is an ordinary character and
  // matches only a literal "12*".
  Check({{u"KOD = '12*'", {u"KOD=1234"}, T}, {u"KOD = '12*'", {u"KOD=312"}, F},
         {u"KOD = '12345678901*'", {u"KOD=1234567890"}, F}},
        tpoUseJokers);
  Check({{u"KOD = '12*'", {u"KOD=1234"}, F}, {u"KOD = '12*'", {u"KOD=12*"}, T}});
}

TEST_F(EvaluationTest, ArithmeticGoesThroughTheDataTypes) {
  // Operators of one level go left to right: 8 / 2 * 2 = 8, not 8 / 4 = 2. DIV rounds toward zero:
  // -8 DIV 3 = -2. A date plus 1 is the next day, and a date minus a date is a count of days, here
  // 7.
  Check({
      {u"N / M * 2 = 8", {u"N=8", u"M=2"}, T},  // left to right
      {u"N - M - 1 = 5", {u"N=8", u"M=2"}, T}, {u"N - M + 1 = 7", {u"N=8", u"M=2"}, T},
      {u"N DIV 3 = 2 AND N MOD 3 = 2 AND N % 3 = 2", {u"N=8"}, T}, {u"-N DIV 3 = -2", {u"N=8"}, T},
      {u"N + 1 = 1", {u"N"}, U}, {u"F * 2 = 3", {u"F=1.5"}, T}, {u"N + F = 2.5", {u"N=1", u"F=1.5"}, T},
      {u"KOD + MEGNEV = 'ab'", {u"KOD=a", u"MEGNEV=b"}, T}, {u"D + 1 = 25.12.2014", {u"D=24.12.2014"}, T},
      {u"D - 24.12.2014 = 7", {u"D=31.12.2014"}, T}, {u"N * 2 + M * 3 = 13", {u"N=2", u"M=3"}, T},
  });
}

TEST_F(EvaluationTest, ArithmeticFaultsAreErrors) {
  // 2147483647 raised to the fifth power overflows LongInt, and 1E300 * 1E300 goes past what a
  // double holds. Both give code 43, with a message quoting the failing subexpression.
  const auto big = Fixture.Record({u"N=2147483647", u"F=1E300"});
  TTdbSqlCondition overflow(u"N * N * N * N * N = 1");
  overflow.Prepare(Fixture.Context, 0);
  try {
    overflow.Evaluate(big.data());
    ADD_FAILURE() << "overflow accepted";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 43);
    EXPECT_EQ(std::string(e.what()), "The value is outside the allowed range: \"N * N * N * N * N\"");
  }
  try {
    Fixture.Evaluate(u"F * F > 0", big);
    ADD_FAILURE() << "infinity accepted";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 43);
    EXPECT_EQ(std::string(e.what()), "The value is outside the allowed range: \"F * F\"");
  }
}

TEST_F(EvaluationTest, AnEmptyConditionAcceptsEveryRecordAndAnUnpreparedOneIsError7) {
  const auto record = Fixture.NewRecord();
  TTdbSqlCondition empty(u"");
  // An empty condition needs no preparation and accepts any record. A non-empty one not yet
  // prepared throws code 7.
  EXPECT_EQ(empty.Evaluate(record.data()), TTdbTruth::ttTrue);
  TTdbSqlCondition unprepared(u"N = 1");
  try {
    unprepared.Evaluate(record.data());
    ADD_FAILURE();
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 7);
  }
  // A failed preparation leaves the condition unprepared.
  TTdbSqlCondition bad(u"N = 'x'");
  // Comparing the LongInt N with the text 'x' fails preparation.
  EXPECT_THROW(bad.Prepare(Fixture.Context, 0), ETdbEngine);
  EXPECT_FALSE(bad.IsPrepared());
}

}  // namespace
}  // namespace tdb

// Random conditions over random small tables (short ASCII texts, small integers, NULLs),
// evaluated by the condition layer and by SQLite on the same rows, SQLite's three-valued logic
// as the oracle. Where the language differs on purpose the SQL is written to say what the
// language means:
//   - text comparisons use the built-in collation, which on the texts drawn here (letters,
//     digits, blanks) is comparing upper-cased texts byte by byte: upper(a) < upper(b);
//   - LIKE and HAS are FALSE when a NULL takes part: coalesce(a LIKE p, 0);
//   - IN answers the last element's result when no element is equal: a CASE over the elements;
//   - BETWEEN tests the upper bound first and answers it unless it is TRUE: a CASE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "ConditionFixture.h"

namespace tdb {
namespace {

using test::TConditionFixture;

// One generated row; an empty optional is NULL both in the record and in SQLite.
struct TRow {
  std::optional<std::string> Kod, Megnev;
  std::optional<int64_t> N, M;
};

// A condition in both dialects.
struct TPair {
  std::string Ours;
  std::string Sql;
};

// Builds rows and condition pairs from one seeded random stream, so what a table gets depends on
// the seed and on the order of calls.
class TGenerator {
 public:
  explicit TGenerator(uint32_t seed) : FRandom(seed) {}

  // Uniform in 0..n-1; n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

  std::string Text() {
    // Letters of both cases, digits and a blank, with no quote, so a drawn text can be put between
    // quotes as it is.
    static const char kAlphabet[] = "abcABC01 ";
    std::string text;
    const int length = Pick(4);
    // sizeof - 1 leaves out the terminating zero. The length is 0 to 3, so empty texts occur.
    for (int i = 0; i < length; ++i) text += kAlphabet[Pick(sizeof kAlphabet - 1)];
    return text;
  }

  TRow Row() {
    TRow row;
    // Each field is NULL with a chance of 1 in 5; integers range over -3..3.
    if (Pick(5) != 0) row.Kod = Text();
    if (Pick(5) != 0) row.Megnev = Text();
    if (Pick(5) != 0) row.N = Pick(7) - 3;
    if (Pick(5) != 0) row.M = Pick(7) - 3;
    return row;
  }

  TPair TextOperand() {
    switch (Pick(4)) {
      // The SQL side wraps every text operand, literals too, in upper(), so both sides of a
      // comparison are upper-cased.
      case 0: return {"KOD", "upper(KOD)"};
      case 1: return {"MEGNEV", "upper(MEGNEV)"};
      case 2: return {"NULL", "NULL"};
      default: {
        const std::string text = "'" + Text() + "'";
        return {text, "upper(" + text + ")"};
      }
    }
  }

  TPair IntOperand(int depth) {
    // Picks 4 and 5 build a binary + - * node only while depth is positive, so IntOperand(2) nests
    // at most two operators deep.
    switch (Pick(depth > 0 ? 6 : 4)) {
      case 0: return {"N", "N"};
      case 1: return {"M", "M"};
      case 2: return {"NULL", "NULL"};
      case 3: {
        const std::string number = std::to_string(Pick(7) - 3);
        return {number, "(" + number + ")"};
      }
      default: {
        const TPair a = IntOperand(depth - 1);
        const TPair b = IntOperand(depth - 1);
        const char* op[] = {" + ", " - ", " * "};
        const std::string o = op[Pick(3)];
        return {"(" + a.Ours + o + b.Ours + ")", "(" + a.Sql + o + b.Sql + ")"};
      }
    }
  }

  TPair Predicate() {
    const bool text = Pick(2) == 0;
    auto operand = [&] { return text ? TextOperand() : IntOperand(2); };
    const char* comparisons[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    // Three of seven picks make a comparison; the others make IS [NOT] NULL, BETWEEN, IN and LIKE
    // once each. All operands of one predicate are of one kind, text or integer.
    switch (Pick(7)) {
      case 0: case 1: case 2: {
        const TPair a = operand(), b = operand();
        const std::string op = comparisons[Pick(6)];
        return {a.Ours + op + b.Ours, "(" + a.Sql + op + b.Sql + ")"};
      }
      case 3: {
        const TPair a = operand();
        const bool no = Pick(2) == 0;
        return {a.Ours + (no ? " IS NOT NULL" : " IS NULL"), "(" + a.Sql + (no ? " IS NOT NULL)" : " IS NULL)")};
      }
      case 4: {
        const TPair a = operand(), low = operand(), high = operand();
        // With a <= high UNKNOWN, the CASE answers UNKNOWN without looking at low; only a TRUE
        // upper test goes on to a >= low.
        const std::string upper = "(" + a.Sql + " <= " + high.Sql + ")";
        return {a.Ours + " BETWEEN " + low.Ours + " AND " + high.Ours,
                "(CASE WHEN " + upper + " = 1 THEN (" + a.Sql + " >= " + low.Sql + ") ELSE " + upper + " END)"};
      }
      case 5: {
        const TPair a = operand();
        TPair result{a.Ours + " IN (", "(CASE"};
        const int count = 1 + Pick(3);
        std::string last;
        for (int i = 0; i < count; ++i) {
          const TPair e = operand();
          result.Ours += (i ? ", " : "") + e.Ours;
          last = "(" + a.Sql + " = " + e.Sql + ")";
          // For three elements this gives CASE WHEN (a = e1) = 1 THEN 1 WHEN (a = e2) = 1 THEN 1
          // ELSE (a = e3) END. So a NULL first element with an unequal last one gives FALSE.
          if (i + 1 < count) result.Sql += " WHEN " + last + " = 1 THEN 1";
        }
        result.Ours += ")";
        // A single element needs no CASE and is just the equality.
        result.Sql = count == 1 ? last : result.Sql + " ELSE " + last + " END)";
        return result;
      }
      default: {
        const TPair column = Pick(2) ? TPair{"KOD", "KOD"} : TPair{"MEGNEV", "MEGNEV"};
        // Only the two columns are matched, never a literal or NULL operand. The empty pattern
        // matches only the empty text.
        static const char* kPatterns[] = {"a%", "%b%", "_", "%", "A_c%", "%1", "", "__%"};
        const std::string pattern = std::string("'") + kPatterns[Pick(8)] + "'";
        return {column.Ours + " LIKE " + pattern, "coalesce(" + column.Sql + " LIKE " + pattern + ", 0)"};
      }
    }
  }

  TPair Condition(int depth) {
    // Depth 0 always gives a predicate. Otherwise picks 0 and 4 give a predicate too, 1 gives AND,
    // 2 OR and 3 NOT. Ours parenthesises each operand and the SQL the whole, so both group the
    // same way.
    const int choice = depth > 0 ? Pick(5) : 0;
    switch (choice) {
      case 1: case 2: {
        const TPair a = Condition(depth - 1), b = Condition(depth - 1);
        const std::string op = choice == 1 ? " AND " : " OR ";
        return {"(" + a.Ours + ")" + op + "(" + b.Ours + ")", "(" + a.Sql + op + b.Sql + ")"};
      }
      case 3: {
        const TPair a = Condition(depth - 1);
        return {"NOT (" + a.Ours + ")", "(NOT " + a.Sql + ")"};
      }
      default:
        return Predicate();
    }
  }

 private:
  std::mt19937 FRandom;
};

class TSqlite {
 public:
  // Each table gets its own in-memory database, closed with the object.
  TSqlite() { sqlite3_open(":memory:", &FDb); }
  ~TSqlite() { sqlite3_close(FDb); }
  void Execute(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  // The truth of `condition` on every row, in rowid order (0 TRUE, 1 FALSE, 2 UNKNOWN).
  std::vector<int> Truths(const std::string& condition) {
    // An UNKNOWN condition fails both WHEN tests and falls to 2. The codes are compared with
    // TTdbTruth values cast to int, so they must follow its order.
    const std::string sql = "SELECT CASE WHEN " + condition + " THEN 0 WHEN NOT " + condition +
                            " THEN 1 ELSE 2 END FROM t ORDER BY rowid";
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::vector<int> truths;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) truths.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return truths;
  }

 private:
  sqlite3* FDb = nullptr;
};

std::string SqlValue(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "NULL"; }
std::string SqlValue(const std::optional<int64_t>& number) { return number ? std::to_string(*number) : "NULL"; }

TEST(SqliteDifferentialTest, RandomConditionsAgreeWithSqlite) {
  constexpr int kTables = 20;
  constexpr int kRows = 25;
  constexpr int kConditions = 150;
  int compared = 0;
  for (int tableNo = 0; tableNo < kTables; ++tableNo) {
    // A fixed seed per table makes every failing case reproduce.
    TGenerator generator(static_cast<uint32_t>(1000 + tableNo));
    TConditionFixture fixture;
    TSqlite sqlite;
    sqlite.Execute("CREATE TABLE t(KOD TEXT, MEGNEV TEXT, N INTEGER, M INTEGER)");
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < kRows; ++i) {
      const TRow row = generator.Row();
      auto record = fixture.NewRecord();
      // Integers are handed to the fixture as text, and nullopt is passed for a NULL field.
      auto set = [&](const char16_t* name, std::optional<std::u16string> text) { fixture.Set(record, name, text); };
      set(u"KOD", row.Kod ? std::optional(Utf8ToUtf16(*row.Kod)) : std::nullopt);
      set(u"MEGNEV", row.Megnev ? std::optional(Utf8ToUtf16(*row.Megnev)) : std::nullopt);
      set(u"N", row.N ? std::optional(IntToText(*row.N)) : std::nullopt);
      set(u"M", row.M ? std::optional(IntToText(*row.M)) : std::nullopt);
      records.push_back(std::move(record));
      // Rows go into SQLite in the same order as into records, so rowid order lines up with the
      // record index.
      sqlite.Execute("INSERT INTO t VALUES (" + SqlValue(row.Kod) + ", " + SqlValue(row.Megnev) + ", " +
                     SqlValue(row.N) + ", " + SqlValue(row.M) + ")");
    }
    for (int conditionNo = 0; conditionNo < kConditions; ++conditionNo) {
      const TPair pair = generator.Condition(3);
      const std::vector<int> expected = sqlite.Truths(pair.Sql);
      ASSERT_EQ(expected.size(), records.size()) << pair.Sql;
      TTdbSqlCondition condition(Utf8ToUtf16(pair.Ours));
      // No prepare options are given; a condition that failed to prepare would throw and end the
      // test.
      condition.Prepare(fixture.Context, 0);
      for (size_t row = 0; row < records.size(); ++row) {
        const int ours = static_cast<int>(condition.Evaluate(records[row].data()));
        // row + 1 prints the row as its 1-based rowid.
        ASSERT_EQ(ours, expected[row]) << pair.Ours << "\n" << pair.Sql << "\nrow " << row + 1;
        ++compared;
      }
    }
  }
  // 20 tables × 25 rows × 150 conditions make 75000 comparisons.
  EXPECT_EQ(compared, kTables * kRows * kConditions);
}

}  // namespace
}  // namespace tdb

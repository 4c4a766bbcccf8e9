#include "Csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tdb::bench {
namespace {

std::string Written(const std::vector<TCsvRow>& rows) {
  std::string text;
  for (const TCsvRow& row : rows) AppendCsvRow(text, std::vector<std::string_view>(row.begin(), row.end()));
  return text;
}

TEST(CsvTest, ReadsTheFormsOfTheStandard) {
  struct TCase {
    std::string Text;
    std::vector<TCsvRow> Rows;
  };
  const TCase cases[] = {
      {"", {}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},  // the last record without its line break
      {",\r\n", {{"", ""}}},
      {"\r\n\r\n", {{""}, {""}}},
      {"\"Tej, 2,8%\",l\r\n", {{"Tej, 2,8%", "l"}}},
      {"\"1/2\"\"-os\",\"\"\r\n", {{"1/2\"-os", ""}}},
      {"\"két\r\nsor\",x\r\n", {{"két\r\nsor", "x"}}},
      {"\"\"\"\"", {{"\""}}},
      {"Ő,Ű\r\n", {{"Ő", "Ű"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseCsv(c.Text), c.Rows);
  }
}

TEST(CsvTest, RefusesWhatTheStandardDoesNotAllowAndSaysWhere) {
  struct TCase {
    std::string Text;
    size_t Line, Column;
  };
  const TCase cases[] = {
      {"a,\"bc", 1, 6},          // a quoted field never closed
      {"a\nb\r\n", 1, 2},         // LF alone ends no record
      {"a\rb\r\n", 1, 2},         // nor does CR alone
      {"ab,c\"d\r\n", 1, 5},      // a quote inside a plain field
      {"x\r\n\"ab\"c,d\r\n", 2, 5},  // text after the closing quote
      {"\"a\r\nb\"x", 2, 3},      // the line counts the break inside the quotes
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ParseCsv(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const ECsvSyntax& e) {
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_EQ(e.Column(), c.Column);
    }
  }
}

// Every text of up to six characters from the ones that matter either fails with ECsvSyntax
// or reads into rows that the writer gives back in a form that reads into the same rows.
TEST(CsvTest, EverySmallTextIsRefusedOrSurvivesWritingBack) {
  const std::string alphabet = "a,\"\r\n";
  size_t accepted = 0;
  for (size_t length = 0; length <= 6; ++length) {
    std::vector<size_t> digits(length, 0);
    for (;;) {
      std::string text;
      for (size_t d : digits) text += alphabet[d];
      try {
        const std::vector<TCsvRow> rows = ParseCsv(text);
        ++accepted;
        EXPECT_EQ(ParseCsv(Written(rows)), rows) << testing::PrintToString(text);
      } catch (const ECsvSyntax&) {
      }
      size_t k = 0;
      while (k < length && ++digits[k] == alphabet.size()) digits[k++] = 0;
      if (k == length) break;
    }
  }
  EXPECT_GT(accepted, 1000u);
}

}  // namespace
}  // namespace tdb::bench

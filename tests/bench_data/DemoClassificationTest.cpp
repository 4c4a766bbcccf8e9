// data/qel.csv as it lies in the source tree: the shape a national product classification has
// and every letter and unit the program must show.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "ClassificationText.h"
#include "Csv.h"

namespace tdb::bench {
namespace {

using test::DecodeUtf8;

// The file's rows, the header first; read once.
const std::vector<TCsvRow>& Rows() {
  // The function-local static parses the file on the first call only. If opening throws, the
  // static stays uninitialized and the next call tries again.
  static const std::vector<TCsvRow> rows = [] {
    // Binary mode hands ParseCsv the exact bytes of the file, CR LF line breaks included.
    std::ifstream file(VILKORA_DEMO_CSV, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " VILKORA_DEMO_CSV);
    std::ostringstream text;
    text << file.rdbuf();
    return ParseCsv(text.str());
  }();
  return rows;
}

// Every row after the header. For an empty file the offset is 0, so subspan is never given an
// offset past the end.
std::span<const TCsvRow> Records() { return std::span(Rows()).subspan(Rows().empty() ? 0 : 1); }

TEST(DemoClassificationTest, HeaderThenOverAThousandRecordsOfThreeFields) {
  ASSERT_FALSE(Rows().empty());
  EXPECT_EQ(Rows().front(), (TCsvRow{"KOD", "MEGNEV", "MEGYS"}));
  EXPECT_GE(Records().size(), 1000u);
  for (const TCsvRow& record : Records()) ASSERT_EQ(record.size(), 3u) << testing::PrintToString(record);
}

TEST(DemoClassificationTest, CodesAreEightDigitsRisingStrictlyInManyChaptersAndHeadings) {
  std::map<std::string, std::set<std::string>> headingsOfChapter;
  std::string previous;
  for (const TCsvRow& record : Records()) {
    const std::string& code = record[0];
    ASSERT_EQ(code.size(), 8u) << code;
    ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    ASSERT_LT(previous, code);  // sorted, hence unique
    previous = code;
    // Groups headings (the first four digits) under their chapter (the first two).
    headingsOfChapter[code.substr(0, 2)].insert(code.substr(0, 4));
  }
  EXPECT_GE(headingsOfChapter.size(), 40u);
  size_t headings = 0;
  for (const auto& [chapter, ofChapter] : headingsOfChapter) headings += ofChapter.size();
  // Chapters must average at least three headings each.
  EXPECT_GE(headings, 3 * headingsOfChapter.size());
}

TEST(DemoClassificationTest, NamesAreDistinctUtf8MostlyTwentyToEightyCharactersAndAtMost250) {
  std::set<std::string> names;
  size_t usual = 0;
  for (const TCsvRow& record : Records()) {
    const std::optional<std::u32string> name = DecodeUtf8(record[1]);
    ASSERT_TRUE(name) << record[0];
    EXPECT_FALSE(name->empty()) << record[0];
    EXPECT_LE(name->size(), 250u) << record[0];
    // Counts names of 20 to 80 code points; more than three quarters of all records must fall in
    // that range.
    usual += name->size() >= 20 && name->size() <= 80;
    EXPECT_TRUE(names.insert(record[1]).second) << record[1];
  }
  EXPECT_GT(usual, Records().size() * 3 / 4);
}

TEST(DemoClassificationTest, EveryAccentedLetterInBothCasesAndOnlyKnownUnits) {
  std::set<char32_t> letters;
  for (const TCsvRow& record : Records()) {
    // An invalid name contributes no letters here; its validity is checked by the previous test.
    for (char32_t c : DecodeUtf8(record[1]).value_or(U"")) letters.insert(c);
    EXPECT_TRUE(test::kUnits.contains(record[2])) << record[0] << ": " << record[2];
  }
  for (char32_t accented : test::kAccentedLetters)
    EXPECT_TRUE(letters.contains(accented)) << "U+" << std::hex << static_cast<uint32_t>(accented);
}

}  // namespace
}  // namespace tdb::bench

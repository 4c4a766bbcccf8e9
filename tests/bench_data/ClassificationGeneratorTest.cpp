/*
 * Checks the benchmark generator of classification records. A seed and a set size must fully
 * decide every record and name. Codes must be unique digit strings that start with a four-digit
 * heading from the demo file and grow longer with the set size, up to 17 characters. Names and
 * units must resemble the demo data, and both the CSV writer and the qelgen command must print
 * text that reads back into the same records. Record(n) addresses one record by its ordinal, so
 * single records can be compared with the ranges that Records(count) returns.
 */
#include "ClassificationGenerator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "ClassificationText.h"
#include "Csv.h"
#include "DemoClassification.h"

namespace tdb::bench {
namespace {

using test::DecodeUtf8;

// Writes the first `count` records of `generator` as CSV text into a string, the form qelgen's
// output is compared with.
std::string Csv(const TClassificationGenerator& generator, uint64_t count) {
  std::ostringstream out;
  WriteClassificationCsv(out, generator, count);
  return out.str();
}

// The share of names starting with each letter.
template <typename TNames>
std::map<char32_t, double> FirstLetters(const TNames& names) {
  std::map<char32_t, double> shares;
  // Each name adds 1/size to the share of its first code point, so the shares sum to 1. A name
  // that is not valid UTF-8 counts under '?'.
  for (const std::string& name : names) shares[DecodeUtf8(name).value_or(U"?").front()] += 1.0 / names.size();
  return shares;
}

TEST(ClassificationGeneratorTest, TheSeedAndTheSetSizeDecideEverything) {
  TClassificationGenerator first(7, 20'000);
  TClassificationGenerator second(7, 20'000);
  const std::vector<TClassificationRecord> records = first.Records(1000);
  EXPECT_EQ(second.Records(1000), records);
  // Repeated Name calls on the two equally seeded generators must give the same sequence.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(first.Name(), second.Name());
  // A record does not depend on what was made before it.
  EXPECT_EQ(first.Record(999), records[999]);
  EXPECT_EQ(TClassificationGenerator(7, 20'000).Record(500), records[500]);

  TClassificationGenerator otherSeed(8, 20'000);
  EXPECT_NE(otherSeed.Records(1000), records);
  EXPECT_NE(otherSeed.Name(), TClassificationGenerator(7, 20'000).Name());
}

TEST(ClassificationGeneratorTest, CodesAreUniqueAndKeepTheHeadingShapeLongerForLargerSets) {
  std::set<std::string> headings;
  // The allowed headings are the first four characters of the demo codes. The header row adds
  // "KOD", which no all-digit code can match.
  for (const TCsvRow& row : ParseCsv(DemoClassificationCsv())) headings.insert(row[0].substr(0, 4));
  struct TCase {
    uint64_t SetSize;
    size_t CodeLength;
  };
  // Sets of 20000 and 100000 keep the demo's eight-digit codes, while a million needs ten digits.
  // Each case also demands capacity for ten times the set size.
  for (const TCase& c : {TCase{20'000, 8}, TCase{100'000, 8}, TCase{1'000'000, 10}}) {
    SCOPED_TRACE(c.SetSize);
    const TClassificationGenerator generator(1, c.SetSize);
    EXPECT_GE(generator.CodeCapacity(), 10 * c.SetSize);
    std::unordered_set<std::string> codes;
    // The first 100000 ordinals are checked even for the 20000 set, so codes must stay distinct
    // well past the set size.
    for (uint64_t n = 0; n < 100'000; ++n) {
      const std::string code = generator.Record(n).Kod;
      ASSERT_EQ(code.size(), c.CodeLength) << code;
      ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
      ASSERT_TRUE(headings.contains(code.substr(0, 4))) << code;
      ASSERT_TRUE(codes.insert(code).second) << "ordinal " << n << " repeats " << code;
    }
  }
}

TEST(ClassificationGeneratorTest, CodesGrowToSeventeenCharactersAndNoFurther) {
  // A set of 10^14 records reaches the longest code: both ordinal 0 and the last ordinal below
  // CodeCapacity give 17 characters.
  const TClassificationGenerator largest(1, 100'000'000'000'000);
  EXPECT_EQ(largest.Record(0).Kod.size(), 17u);
  EXPECT_EQ(largest.Record(largest.CodeCapacity() - 1).Kod.size(), 17u);
  // The ordinal CodeCapacity is one past the last code and is refused. A set of that many records
  // is refused with length_error when the generator is constructed.
  EXPECT_THROW(largest.Record(largest.CodeCapacity()), std::out_of_range);
  EXPECT_THROW(TClassificationGenerator(1, largest.CodeCapacity()), std::length_error);
}

TEST(ClassificationGeneratorTest, NamesAndUnitsAreDistributedLikeTheDemo) {
  // Each of the 100000 records must have valid UTF-8, a non-empty name of at most kMaxMegnevLength
  // code points, and a unit from kUnits.
  const std::vector<TClassificationRecord> records = TClassificationGenerator(3, 100'000).Records(100'000);
  std::vector<std::string> names;
  std::set<char32_t> letters;
  for (const TClassificationRecord& record : records) {
    const std::optional<std::u32string> name = DecodeUtf8(record.Megnev);
    ASSERT_TRUE(name) << record.Kod;
    ASSERT_FALSE(name->empty()) << record.Kod;
    ASSERT_LE(name->size(), TClassificationGenerator::kMaxMegnevLength) << record.Kod;
    ASSERT_TRUE(test::kUnits.contains(record.Megys)) << record.Kod << ": " << record.Megys;
    letters.insert(name->begin(), name->end());
    names.push_back(record.Megnev);
  }
  for (char32_t accented : test::kAccentedLetters)
    EXPECT_TRUE(letters.contains(accented)) << "U+" << std::hex << static_cast<uint32_t>(accented);
  // More than half of the names must be distinct.
  EXPECT_GT(std::set<std::string>(names.begin(), names.end()).size(), names.size() / 2);

  std::vector<std::string> demoNames;
  for (const TCsvRow& row : ParseCsv(DemoClassificationCsv())) demoNames.push_back(row[1]);
  // Drops the header's "MEGNEV" so that only record names are compared.
  demoNames.erase(demoNames.begin());
  std::map<char32_t, double> generated = FirstLetters(names);
  std::map<char32_t, double> demo = FirstLetters(demoNames);
  double distance = 0;  // half the sum of the differences: the share of names to move
  // demo[letter] inserts a zero share for letters found only in the generated names, and the next
  // loop skips them because generated has them. Example: generated a 0.6 and b 0.4 against demo a
  // 0.5 and c 0.5 gives 0.05 + 0.2 from this loop plus 0.25 for c, so 0.5 in total.
  for (const auto& [letter, share] : generated) distance += std::abs(share - demo[letter]) / 2;
  for (const auto& [letter, share] : demo) distance += generated.contains(letter) ? 0 : share / 2;
  EXPECT_LT(distance, 0.1);
}

TEST(ClassificationGeneratorTest, CsvReadsBackIntoTheRecords) {
  const TClassificationGenerator generator(5, 20'000);
  const std::vector<TCsvRow> rows = ParseCsv(Csv(generator, 2000));
  // One header row plus 2000 record rows.
  ASSERT_EQ(rows.size(), 2001u);
  EXPECT_EQ(rows[0], (TCsvRow{"KOD", "MEGNEV", "MEGYS"}));
  for (uint64_t n = 0; n < 2000; ++n) {
    const TClassificationRecord record = generator.Record(n);
    ASSERT_EQ(rows[n + 1], (TCsvRow{record.Kod, record.Megnev, record.Megys}));
  }
  // Asking for more records than there are codes fails with out_of_range, as Record does.
  EXPECT_THROW(Csv(generator, generator.CodeCapacity() + 1), std::out_of_range);
}

struct TRun {
  int Status;
  std::string Output;
};

// Runs the qelgen binary with `arguments` through the shell, discarding stderr. Returns its exit
// status, or -1 if it did not exit normally, together with all of its stdout.
TRun Qelgen(const std::string& arguments) {
  const std::string command = "'" VILKORA_QELGEN "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[65536];
  // Reads stdout in 64 KiB chunks until fread returns 0.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(ClassificationGeneratorTest, QelgenWritesTheSetOfItsCountAndSeed) {
  const TRun run = Qelgen("3000 --seed 11");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, Csv(TClassificationGenerator(11, 3000), 3000));
  // Without --seed, the output matches seed 1.
  EXPECT_EQ(Qelgen("3000").Output, Csv(TClassificationGenerator(1, 3000), 3000));
  // Each malformed command line, including an empty one, must exit with status 2 and print nothing
  // on stdout.
  for (const char* wrong : {"", "abc", "-5", "10x", "10 --seed", "10 --seed x", "10 --salt 3", "10 --seed 3 4"}) {
    SCOPED_TRACE(wrong);
    const TRun refused = Qelgen(wrong);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Output, "");
  }
}

}  // namespace
}  // namespace tdb::bench

// A static filter's record list walks an index range; an incremental filter evaluates every
// record. Both must find the same records: on accented, cased and escaped LIKE patterns, on IN
// lists, and on random conditions made of them over the classification table "Qel" (indexes on
// KOD and MEGNEV).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "TdbConditionScan.h"
#include "TdbSqlCondition.h"

namespace tdb {
namespace {

using test::TTableFixture;

class StaticFilterDifferentialTest : public ::testing::Test {
 protected:
  // Rows whose KOD and MEGNEV are `words`, followed by `fillers` rows "z…" that keep any range
  // of the words below the size where a record list reads the whole table in record order.
  void Fill(const std::vector<std::u16string>& words, int fillers) {
    Table = Fixture.CreateClassification();
    for (const std::u16string& word : words) Append(word);
    for (int i = 0; i < fillers; ++i) Append(u"z" + IntToText(i));
  }

  void Append(const std::u16string& kod) {
    std::vector<uint8_t> record = TTableFixture::Record(*Table, kod, kod);
    ASSERT_GT(Table->AppendRecord(record.data()), 0) << Utf16ToUtf8(kod);
  }

  TTdbSqlCondition& Prepared(const std::u16string& text) {
    Condition = std::make_unique<TTdbSqlCondition>(text);
    Condition->Prepare(Table->KeyColumns());
    return *Condition;
  }

  // The KODs an incremental filter passes (every record evaluated), in record order.
  std::vector<std::u16string> Incremental(TTdbSqlCondition& condition) {
    std::vector<std::u16string> kods;
    std::vector<uint8_t> record(static_cast<size_t>(Table->GetRecordSize()));
    for (int32_t recNo = 1; recNo <= Table->GetRecordCount(); ++recNo) {
      EXPECT_EQ(Table->ReadRecord(recNo, record.data()), 0);
      if (condition.Evaluate(record.data()) == TTdbTruth::ttTrue) kods.push_back(TTableFixture::Kod(*Table, recNo));
    }
    return kods;
  }

  // The KODs of a static filter's record list, in record order.
  std::vector<std::u16string> Static(TTdbSqlCondition& condition) {
    TTdbConditionScan scan(condition, *Table);
    TTdbBookmarkList list;
    scan.BuildRecordList(list);
    std::vector<std::u16string> kods;
    for (int32_t i = list.FindFirst(); i >= 0; i = list.FindNext(i))
      kods.push_back(TTableFixture::Kod(*Table, list.GetItem(i)));
    return kods;
  }

  // Both filters and a search agree on the condition.
  void ExpectAgreement(const std::u16string& text) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    TTdbSqlCondition& condition = Prepared(text);
    const std::vector<std::u16string> expected = Incremental(condition);
    EXPECT_EQ(Static(condition), expected);
    const int32_t found = TTdbConditionScan(condition, *Table).Locate();
    if (expected.empty()) {
      EXPECT_EQ(found, 0);
    } else {
      ASSERT_GT(found, 0);
      EXPECT_NE(std::find(expected.begin(), expected.end(), TTableFixture::Kod(*Table, found)), expected.end());
    }
  }

  TTableFixture Fixture;
  std::unique_ptr<TTdbBaseTable> Table;
  std::unique_ptr<TTdbSqlCondition> Condition;
};

// LIKE is blind to accents (and, under the default collation, to case) while keys order the
// accented letter after the plain one; a reading of the pattern that differs between the match
// and the range loses rows too.
TEST_F(StaticFilterDifferentialTest, LikeRangesHoldEveryAccentCaseAndEscapeVariant) {
  Fill({u"a", u"A1", u"\u00E1", u"ab", u"\u00E1b", u"a%", u"abc", u"a!", u"\u00DF", u"s1", u"Sx", u"\u00DFe"}, 30);
  struct TCase {
    std::u16string Condition;
    std::vector<std::u16string> Kods;
  };
  const std::vector<TCase> cases = {
      {u"KOD LIKE '\u00E1%'", {u"a", u"A1", u"\u00E1", u"ab", u"\u00E1b", u"a%", u"abc", u"a!"}},
      {u"MEGNEV LIKE '\u00C1B%'", {u"ab", u"\u00E1b", u"abc"}},
      {u"KOD LIKE 'a%%' ESCAPE '%'", {u"a", u"A1", u"\u00E1", u"ab", u"\u00E1b", u"a%", u"abc", u"a!"}},
      {u"KOD LIKE 'a__%' ESCAPE '_'", {u"abc"}},
      {u"KOD LIKE 'a!' ESCAPE '!'", {u"a", u"\u00E1"}},
      {u"KOD LIKE 'a!%' ESCAPE '!'", {u"a%"}},
      {u"KOD LIKE 's%'", {u"\u00DF", u"s1", u"Sx", u"\u00DFe"}},
      {u"KOD LIKE '\u00DFE'", {u"\u00DFe"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Condition));
    TTdbSqlCondition& condition = Prepared(c.Condition);
    EXPECT_EQ(Incremental(condition), c.Kods);
    EXPECT_EQ(Static(condition), c.Kods);
  }
}

// Random conditions over random words of accented, cased and joker characters.
TEST_F(StaticFilterDifferentialTest, RandomConditionsAgree) {
  std::mt19937 random(20);
  const std::u16string letters = u"aA\u00E1\u00C1bBe\u00E9s\u00DF%_!";
  const auto word = [&](size_t maxLength, const std::u16string& alphabet) {
    std::u16string text;
    for (size_t n = 1 + random() % maxLength; n > 0; --n) text += alphabet[random() % alphabet.size()];
    return text;
  };
  // KOD is a unique key, and keys that differ only in case are equal.
  const auto upper = [](std::u16string text) {
    for (char16_t& c : text)
      if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 32);
    return text;
  };
  std::set<std::u16string> keys;
  std::vector<std::u16string> pool;
  while (pool.size() < 300) {
    std::u16string candidate = word(4, letters);
    if (keys.insert(upper(candidate)).second) pool.push_back(std::move(candidate));
  }
  Fill(pool, 40);

  const std::u16string escapes = u"!%_";
  const auto literal = [](const std::u16string& text) { return u"'" + text + u"'"; };
  const auto predicate = [&]() -> std::u16string {
    const std::u16string column = random() % 2 ? u"KOD" : u"MEGNEV";
    switch (random() % 3) {
      case 0:
        return column + u" LIKE " + literal(word(4, letters)) +
               (random() % 2 ? u" ESCAPE " + literal(std::u16string(1, escapes[random() % 3])) : u"");
      case 1: {
        std::u16string list;
        for (size_t n = 1 + random() % 6; n > 0; --n)
          list += (list.empty() ? u"" : u", ") + literal(random() % 3 ? pool[random() % pool.size()] : word(3, letters));
        return column + (random() % 5 ? u" IN (" : u" NOT IN (") + list + u")";
      }
      default:
        return column + (random() % 2 ? u" >= " : u" < ") + literal(word(2, letters));
    }
  };
  for (int i = 0; i < 300; ++i) {
    std::u16string text = predicate();
    if (random() % 3 == 0) text += u" And " + predicate();
    ExpectAgreement(text);
  }
  // Every word listed: one set of three hundred literals.
  std::u16string all;
  for (const std::u16string& kod : pool) all += (all.empty() ? u"" : u", ") + literal(kod);
  ExpectAgreement(u"KOD IN (" + all + u")");
  ExpectAgreement(u"MEGNEV IN (" + all + u", NULL)");
}

}  // namespace
}  // namespace tdb

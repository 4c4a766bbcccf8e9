// Index choice, range items and the walks over them, on the classification table "Qel" with its
// indexes "KOD" and "INDMN" (MEGNEV).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "TdbConditionBounds.h"
#include "TdbConditionScan.h"
#include "TdbIndexKind.h"
#include "TdbSqlCondition.h"

namespace tdb {
namespace {

using test::TTableFixture;

constexpr int kRecords = 400;

class ConditionBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture.Services.AutoCreateIndexes = false;
    Table = Fixture.CreateClassification();
    // Codes 000 .. 399 in a scrambled record order, so index order and record order differ.
    for (int i = 0; i < kRecords; ++i) {
      const int code = (i * 7 + 13) % kRecords;
      const std::u16string kod = Code(code);
      const std::u16string name = (code % 3 == 0 ? u"Alma " : code % 3 == 1 ? u"alma " : u"Körte ") + kod;
      std::vector<uint8_t> record = TTableFixture::Record(*Table, kod, name, code % 2 == 0 ? u"db" : u"kg");
      ASSERT_EQ(Table->AppendRecord(record.data()), i + 1);
    }
  }

  static std::u16string Code(int code) {
    std::u16string text = IntToText(code);
    return std::u16string(3 - text.size(), u'0') + text;
  }

  TTdbSqlCondition& Prepared(const std::u16string& text) {
    Condition = std::make_unique<TTdbSqlCondition>(text);
    Condition->Prepare(Table->KeyColumns());
    return *Condition;
  }

  // The records satisfying the condition, found by evaluating it on every record.
  std::vector<int32_t> Expected(TTdbSqlCondition& condition) {
    std::vector<int32_t> records;
    std::vector<uint8_t> record(static_cast<size_t>(Table->GetRecordSize()));
    for (int32_t recNo = 1; recNo <= Table->GetRecordCount(); ++recNo) {
      EXPECT_EQ(Table->ReadRecord(recNo, record.data()), 0);
      if (condition.Evaluate(record.data()) == TTdbTruth::ttTrue) records.push_back(recNo);
    }
    return records;
  }

  static std::vector<int32_t> Listed(const TTdbBookmarkList& list) {
    std::vector<int32_t> records;
    for (int32_t i = list.FindFirst(); i >= 0; i = list.FindNext(i)) records.push_back(list.GetItem(i));
    return records;
  }

  // A range item of a one-level index from text (none: the open end).
  std::vector<uint8_t> Item(int indexNo, const std::optional<std::u16string>& text, bool upper) {
    TTdbLongIndexInfo item;
    StringToIndex(*Table->GetIndexFile(indexNo)->IndexDef(), text.value_or(u""), upper ? kLastRecordNo : 1, u';',
                  item);
    return item.Bytes();
  }

  TTableFixture Fixture;
  std::unique_ptr<TTdbBaseTable> Table;
  std::unique_ptr<TTdbSqlCondition> Condition;
};

TEST_F(ConditionBoundsTest, TheBestIndexAndItsRangeFollowTheRatings) {
  struct TCase {
    std::u16string Condition;
    std::u16string Index;  // empty: none
    std::optional<std::u16string> Lower;
    std::optional<std::u16string> Upper;
  };
  const std::u16string alma(u"Alma\0", 5);
  const std::vector<TCase> cases = {
      {u"KOD >= '100' And KOD < '200'", u"KOD", u"100", u"200"},  // two half ranges merge
      {u"KOD = '123' OR MEGNEV = 'x'", u"", {}, {}},
      {u"MEGNEV LIKE 'Alma%'", u"INDMN", u"Alma", alma},
      {u"MEGNEV LIKE '%alma'", u"", {}, {}},
      {u"MEGNEV LIKE '_lma%'", u"", {}, {}},
      {u"NOT (KOD < '5')", u"KOD", u"5", {}},
      {u"'5' > KOD", u"KOD", {}, u"5"},
      {u"KOD BETWEEN '1' AND '3'", u"KOD", u"1", u"3"},
      {u"NOT KOD BETWEEN '1' AND '3'", u"", {}, {}},
      {u"(KOD > '1' And MEGYS = 'db') And KOD <= '3'", u"KOD", u"1", u"3"},
      {u"NOT (KOD > '1' And KOD < '3')", u"", {}, {}},
      {u"KOD = MEGNEV", u"", {}, {}},  // a bound from the record itself bounds nothing
      {u"KOD <> '1'", u"", {}, {}},
      {u"KOD IS NULL", u"", {}, {}},
      // MEGNEV (4 x 100) leads the ideal key (MEGNEV, KOD) of 450; KOD alone scores 100.
      {u"KOD > '5' And MEGNEV = 'x'", u"INDMN", u"x", u"x"},
      {u"KOD = '7' And MEGNEV >= 'x'", u"KOD", u"7", u"7"},
      {u"MEGYS = 'db'", u"", {}, {}},  // no index beats the threshold, none may be made
      {u"KOD IN ('150', '120', '399')", u"KOD", u"120", u"399"},  // a list lies between its ends
      {u"KOD IN ('150', MEGNEV)", u"", {}, {}},
      {u"KOD NOT IN ('150', '120')", u"", {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Condition));
    TTdbLongIndexInfo lower;
    TTdbLongIndexInfo upper;
    const int indexNo = FindBestIndexAndBounds(Prepared(c.Condition), *Table, lower, upper);
    if (c.Index.empty()) {
      EXPECT_EQ(indexNo, -1);
      continue;
    }
    ASSERT_EQ(indexNo, Table->FindIndexByName(c.Index));
    EXPECT_EQ(lower.Bytes(), Item(indexNo, c.Lower, false));
    EXPECT_EQ(upper.Bytes(), Item(indexNo, c.Upper, true));
  }
}

TEST_F(ConditionBoundsTest, RatingsMergeHalfRangesAndKeepTheStrongerOne) {
  const auto rated = [&](const std::u16string& text) {
    const TTdbTableRating rating = RateCondition(*Prepared(text).SearchCondition(), 0);
    std::vector<std::pair<int16_t, int16_t>> fields;
    for (const TTdbFieldRating& field : rating.FieldRatings) fields.emplace_back(field.FieldNo, field.Rating);
    return fields;
  };
  using TFields = std::vector<std::pair<int16_t, int16_t>>;
  EXPECT_EQ(rated(u"KOD >= '1' And KOD < '2'"), (TFields{{1, 3}}));
  EXPECT_EQ(rated(u"KOD > '1' And KOD = '2'"), (TFields{{1, 4}}));
  EXPECT_EQ(rated(u"KOD = '2' And KOD > '1'"), (TFields{{1, 4}}));
  EXPECT_EQ(rated(u"KOD > '1' And KOD >= '2'"), (TFields{{1, 2}}));
  EXPECT_EQ(rated(u"MEGYS < 'x' And KOD = '2' And MEGNEV LIKE 'a%'"), (TFields{{3, 1}, {1, 4}, {2, 3}}));
  EXPECT_EQ(rated(u"KOD = '1' Or KOD = '2'"), TFields{});

  TTdbTableRating rating = RateCondition(*Prepared(u"MEGYS < 'x' And KOD = '2' And MEGNEV LIKE 'a%'").SearchCondition(), 0);
  const std::vector<TTdbFieldRating> sorted = ChoiceRatings(rating);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].FieldNo, 1);
  EXPECT_EQ(sorted[1].FieldNo, 2);
  EXPECT_EQ(sorted[2].FieldNo, 3);
  EXPECT_EQ(IdealKeyColumns(sorted, Table->KeyColumns()), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(ScoreKeyColumns({1, 2}, sorted), 4 * 100 + 3 * 50);
  EXPECT_EQ(ScoreKeyColumns({2, 3, 1}, sorted), 3 * 100 + 1 * 50 + 4 * 25);
  EXPECT_EQ(ScoreKeyColumns({3, 4, 1}, sorted), 1 * 100);
}

// With only an index (A, B), `B = 1` scores 0 for it: no index, unless temporary indexes may be
// made, and then one on B.
// "Pair": A and B LongInt, the index "AB" on (A, B); record i (from 0) holds A = i / 4, B = i % 4.
std::unique_ptr<TTdbBaseTable> CreatePair(TTableFixture& fixture) {
  auto table = fixture.NewTable();
  EXPECT_EQ(table->AddColumn(u"A", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
  EXPECT_EQ(table->AddColumn(u"B", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
  table->AddIndex(u"AB", u"A, B", false);
  EXPECT_EQ(table->NewFile(fixture.Path("Pair.tdbt"), {}, {}, {}), 0);
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    EXPECT_EQ(table->InitRecord(record.data(), false), 0);
    table->SetInt32(record.data(), 1, i / 4);
    table->SetInt32(record.data(), 2, i % 4);
    EXPECT_EQ(table->AppendRecord(record.data()), i + 1);
  }
  return table;
}

TEST_F(ConditionBoundsTest, AnUnratedLeadingLevelScoresNothingAndATemporaryIndexServes) {
  auto table = CreatePair(Fixture);
  TTdbSqlCondition condition(u"B = 1");
  condition.Prepare(table->KeyColumns());
  const TTdbTableRating rating = RateCondition(*condition.SearchCondition(), 0);
  EXPECT_EQ(ScoreKey(*table->GetIndexFile(0)->IndexDef(), ChoiceRatings(rating)), 0);

  TTdbLongIndexInfo lower;
  TTdbLongIndexInfo upper;
  EXPECT_EQ(FindBestIndexAndBounds(condition, *table, lower, upper), -1);
  const int indexCount = table->GetIndexCount();

  Fixture.Services.AutoCreateIndexes = true;
  TTdbConditionScan scan(condition, *table);
  TTdbBookmarkList list;
  scan.BuildRecordList(list);
  ASSERT_GE(scan.IndexNo(), indexCount);
  EXPECT_EQ(IndexKindOf(table->GetIndexName(scan.IndexNo()), 6), TTdbIndexKind::tikTemporary);
  EXPECT_EQ(table->GetIndexFile(scan.IndexNo())->IndexDef()->Items.size(), 1u);
  EXPECT_EQ(table->GetIndexFile(scan.IndexNo())->IndexDef()->Items[0].ColumnNo, 2);
  EXPECT_EQ(Listed(list), (std::vector<int32_t>{2, 6, 10, 14, 18}));
  EXPECT_EQ(scan.Visited(), 5);
  // The next condition finds the temporary index among the others.
  EXPECT_EQ(FindBestIndexAndBounds(condition, *table, lower, upper), scan.IndexNo());
  EXPECT_EQ(table->GetIndexCount(), scan.IndexNo() + 1);
}

// A bound its column cannot hold gives no range, and the walk over every record still finds
// what the condition says.
TEST_F(ConditionBoundsTest, ABoundTheColumnCannotHoldGivesNoIndex) {
  auto table = CreatePair(Fixture);
  TTdbSqlCondition condition(u"A > 2147483647 * 2 - 4294967296 And A < 2147483647 + 1");
  condition.Prepare(table->KeyColumns());
  TTdbLongIndexInfo lower;
  TTdbLongIndexInfo upper;
  EXPECT_EQ(FindBestIndexAndBounds(condition, *table, lower, upper), -1);
  TTdbConditionScan scan(condition, *table);
  TTdbBookmarkList list;
  scan.BuildRecordList(list);
  EXPECT_EQ(scan.Visited(), 20);
  EXPECT_EQ(list.Count(), 20);
}

// A Float value within the comparison's tolerance of the bound satisfies the condition but
// lies outside an exact key range: Float columns give no range.
TEST_F(ConditionBoundsTest, FloatColumnsAreNotBoundedByExactKeys) {
  auto table = Fixture.NewTable();
  ASSERT_EQ(table->AddColumn(u"F", ctFloat, 2, colopt::kNullable, u"", u""), 0);
  table->AddIndex(u"ByF", u"F", false);
  ASSERT_EQ(table->NewFile(Fixture.Path("Floats.tdbt"), {}, {}, {}), 0);
  for (const double value : {1.0, 1.0 + 4e-16, 2.0}) {
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    ASSERT_EQ(table->InitRecord(record.data(), false), 0);
    table->SetDouble(record.data(), 1, value);
    ASSERT_GT(table->AppendRecord(record.data()), 0);
  }
  TTdbSqlCondition condition(u"F = 1");
  condition.Prepare(table->KeyColumns());
  TTdbConditionScan scan(condition, *table);
  TTdbBookmarkList list;
  scan.BuildRecordList(list);
  EXPECT_EQ(scan.IndexNo(), -1);
  EXPECT_EQ(Listed(list), (std::vector<int32_t>{1, 2}));
}

// An index whose range holds more items than the table has records is damaged: the walk stops
// with error 95 instead of following it.
TEST_F(ConditionBoundsTest, ARangeWithMoreItemsThanRecordsIsDamage) {
  auto table = CreatePair(Fixture);
  TTdbIndexFile& file = *table->GetIndexFile(0);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(2, record.data()), 0);  // A = 0, B = 1
  for (int32_t recNo = 100; recNo < 120; ++recNo) {
    TTdbLongIndexInfo item;
    const int32_t keyLength = CalcIndexInfo(record.data(), *file.IndexDef(), recNo, item);
    ASSERT_GE(file.Add_Index(item.Data(), keyLength + 4), 0);
  }
  // Searching walks the range in index order whatever its size (a record list of a range this
  // large would read the table in record order instead).
  TTdbSqlCondition condition(u"A = 0 And B + 0 = 5");  // the range of A = 0; no record passes
  condition.Prepare(table->KeyColumns());
  TTdbConditionScan scan(condition, *table);
  try {
    scan.Locate();
    ADD_FAILURE() << "the walk followed the damaged index";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), 95);
  }
}

// A record list of a range holding a large part of the table reads every record in record
// order; a search still walks the range in index order, where its first record comes first.
TEST_F(ConditionBoundsTest, ARangeOfMostOfTheTableIsListedInRecordOrder) {
  TTdbSqlCondition& condition = Prepared(u"MEGNEV LIKE 'alma%'");
  TTdbConditionScan scan(condition, *Table);
  TTdbBookmarkList list;
  scan.BuildRecordList(list);
  EXPECT_EQ(scan.IndexNo(), -1);
  EXPECT_EQ(scan.Visited(), kRecords);
  EXPECT_EQ(Listed(list), Expected(condition));
  const std::vector<int32_t> expected = Expected(condition);
  EXPECT_NE(std::find(expected.begin(), expected.end(), scan.Locate()), expected.end());
  EXPECT_EQ(scan.IndexNo(), Table->FindIndexByName(u"INDMN"));
  EXPECT_EQ(scan.Visited(), 1);
}

TEST_F(ConditionBoundsTest, AnIndexedRangeVisitsOnlyTheRecordsInsideIt) {
  TTdbSqlCondition& condition = Prepared(u"KOD >= '100' And KOD < '200'");
  TTdbConditionScan scan(condition, *Table);
  TTdbBookmarkList list;
  scan.BuildRecordList(list);
  EXPECT_EQ(scan.IndexNo(), Table->FindIndexByName(u"KOD"));
  EXPECT_EQ(Listed(list), Expected(condition));
  EXPECT_EQ(list.Count(), 100);
  EXPECT_EQ(scan.Visited(), 101);  // '100' to '199', and '200' at the upper end of the range

  TTdbConditionScan full(Prepared(u"MEGYS = 'kg'"), *Table);
  TTdbBookmarkList all;
  full.BuildRecordList(all);
  EXPECT_EQ(full.IndexNo(), -1);
  EXPECT_EQ(full.Visited(), kRecords);
  EXPECT_EQ(all.Count(), kRecords / 2);
}

// Whatever index serves, ascending or descending, the walk finds what evaluating every record
// finds; records already listed stay listed once.
TEST_F(ConditionBoundsTest, WalksFindWhatEveryRecordsEvaluationFinds) {
  const std::vector<std::u16string> conditions = {
      u"KOD >= '100' And KOD < '200'", u"KOD > '390'", u"KOD <= '005'", u"KOD = '250'", u"KOD = '999'",
      u"MEGNEV LIKE 'Alma 1%'", u"MEGNEV LIKE 'alma 1%' And KOD < '150'", u"NOT (KOD < '395')",
      u"KOD BETWEEN '300' AND '310' And MEGYS = 'db'", u"MEGNEV >= 'K'"};
  for (const bool descending : {false, true}) {
    if (descending) {
      ASSERT_EQ(Table->DeleteIndex(Table->FindIndexByName(u"KOD")), 0);
      ASSERT_GE(Table->CreateUserIndex(u"KodDesc", u"-KOD", false), 0);
    }
    for (const std::u16string& text : conditions) {
      SCOPED_TRACE(Utf16ToUtf8(text) + (descending ? " (descending)" : ""));
      TTdbSqlCondition& condition = Prepared(text);
      const std::vector<int32_t> expected = Expected(condition);
      TTdbConditionScan scan(condition, *Table);
      TTdbBookmarkList list;
      scan.BuildRecordList(list);
      EXPECT_GE(scan.IndexNo(), 0);
      EXPECT_EQ(Listed(list), expected);
      EXPECT_LT(scan.Visited(), kRecords);
      if (expected.empty()) continue;
      list.Clear();
      list.Append(expected.back());
      scan.BuildRecordList(list);
      EXPECT_EQ(Listed(list), expected);
    }
  }
}

TEST_F(ConditionBoundsTest, LocateFindsTheFirstRecordOfTheWalkThatIsAccepted) {
  const auto kodOf = [&](int32_t recNo) { return recNo > 0 ? TTableFixture::Kod(*Table, recNo) : u""; };
  TTdbConditionScan scan(Prepared(u"KOD >= '150' And MEGYS <> 'db'"), *Table);
  EXPECT_EQ(kodOf(scan.Locate()), u"151");
  EXPECT_LE(scan.Visited(), 2);
  EXPECT_EQ(kodOf(scan.Locate([&](int32_t recNo) { return kodOf(recNo) != u"151"; })), u"153");
  EXPECT_EQ(scan.Locate([](int32_t) { return false; }), 0);
  TTdbConditionScan none(Prepared(u"KOD = 'none'"), *Table);
  EXPECT_EQ(none.Locate(), 0);
  TTdbConditionScan unindexed(Prepared(u"MEGYS = 'kg' And MEGNEV LIKE '%te 3%'"), *Table);
  const int32_t found = unindexed.Locate();
  EXPECT_EQ(unindexed.IndexNo(), -1);
  EXPECT_EQ(found, Expected(*Condition).front());
}

}  // namespace
}  // namespace tdb

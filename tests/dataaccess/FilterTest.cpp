// Filtering: the engine's condition filter switched on and off, the event filter, finding.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"

namespace tdb::da::test {
namespace {

using FilterTest = DataAccessTest;

// SetFilter stores the condition but changes nothing until filtering is on. Then the count covers
// K0040 to K0049 and the first match becomes current; RecNo counts from 1 within the matches, so 3
// is K0042.
TEST_F(FilterTest, TheRecordCountFollowsTheFilter) {
  MakeQel(50);
  auto table = NewTable();
  table->Open();
  table->MoveBy(3);
  table->SetFilter(u"KOD >= 'K0040'");
  // Stored only while filtering is off.
  EXPECT_EQ(table->RecordCount(), 50);
  EXPECT_EQ(Kod(*table), u"K0003");
  table->SetFilteredValue(true);
  EXPECT_EQ(table->RecordCount(), 10);
  EXPECT_EQ(Kod(*table), u"K0040");
  table->SetRecNo(3);
  EXPECT_EQ(Kod(*table), u"K0042");
  // A new condition set while filtering is on applies at once and moves to its first match; the
  // test expects all of K0000 to K0004 to have MEGYS db.
  table->SetFilter(u"KOD < 'K0005' And MEGYS = 'db'");
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(Kod(*table), u"K0000");
  table->SetFilteredValue(false);
  EXPECT_EQ(table->RecordCount(), 50);
  table->SetFilteredValue(true);
  // An empty condition with Filtered still true shows every record.
  table->SetFilter(u"");
  EXPECT_EQ(table->RecordCount(), 50);
}

// The engine rejects the condition when filtering is switched on. Filtered stays false, all
// records remain, and the text is kept.
TEST_F(FilterTest, ABadConditionLeavesFilteringOff) {
  MakeQel(10);
  auto table = NewTable();
  table->Open();
  table->SetFilter(u"KOD >>> 'x");
  try {
    table->SetFilteredValue(true);
    FAIL() << "a bad condition was accepted";
  } catch (const EZorudIVError& error) {
    EXPECT_EQ(error.TdbError(), -44);
    EXPECT_EQ(std::string(error.what()).rfind("Setting filter: Search-condition is invalid. ", 0), 0u) << error.what();
  }
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), 10);
  EXPECT_EQ(table->Filter(), u"KOD >>> 'x");
}

// While a filter is on, a bad new condition throws, and both the old text and its four matches
// stay.
TEST_F(FilterTest, ABadConditionKeepsTheFilterThatWasOn) {
  MakeQel(10);
  auto table = NewTable();
  table->Open();
  table->SetFilter(u"KOD < 'K0004'");
  table->SetFilteredValue(true);
  EXPECT_THROW(table->SetFilter(u"KOD <"), EZorudIVError);
  EXPECT_EQ(table->Filter(), u"KOD < 'K0004'");
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), 4);
}

TEST_F(FilterTest, TheEventFilterSkipsRecordsAndCountsThem) {
  MakeQel(20);
  auto table = NewTable();
  table->Open();
  table->MoveBy(5);
  // The character '0' has an even code, so each digit character has its digit's parity. Codes
  // ending in 0, 2, 4, 6 or 8 pass, which is 10 of 20.
  table->SetOnFilterRecordValue([](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName(u"KOD").AsString().back() % 2 == 0;
  });
  table->SetFilteredValue(true);
  EXPECT_EQ(table->RecordCount(), 10);
  int seen = 0;
  // When the loop reaches Eof, the last accepted record, K0018, stays current.
  for (table->First(); !table->Eof(); table->Next()) {
    EXPECT_EQ(Kod(*table).back() % 2, 0);
    ++seen;
  }
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(Kod(*table), u"K0018");
}

TEST_F(FilterTest, CountingUnderAnEventFilterThatRejectsAllKeepsThePlace) {
  MakeQel(10);
  auto table = NewTable();
  table->Open();
  table->MoveBy(4);
  table->SetOnFilterRecordValue([](TDataSet&, bool& accept) { accept = false; });
  // Without Filtered the handler decides nothing.
  EXPECT_EQ(table->RecordCount(), 10);
  EXPECT_EQ(Kod(*table), u"K0004");
  // With every record rejected the table is empty, and switching filtering off then lands on the
  // first record, K0000.
  table->SetFilteredValue(true);
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  table->SetFilteredValue(false);
  EXPECT_EQ(Kod(*table), u"K0000");
  table->MoveBy(6);
  table->SetOnFilterRecordValue([](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName(u"KOD").AsString() == u"K0009";
  });
  // From K0006 the only accepted record, K0009, becomes current, and counting leaves it there.
  // Next past it sets Eof without moving away.
  table->SetFilteredValue(true);
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(Kod(*table), u"K0009");
  table->Next();
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(Kod(*table), u"K0009");
}

// The Find methods step through records matching Filter without Filtered being on, so RecordCount
// stays 30. FindNext past the last match returns false and keeps the place.
TEST_F(FilterTest, FindingStepsThroughTheMatchesWithoutFiltering) {
  MakeQel(30);
  auto table = NewTable();
  table->Open();
  table->SetFilter(u"KOD > 'K0025'");
  EXPECT_TRUE(table->FindFirst());
  EXPECT_EQ(Kod(*table), u"K0026");
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(Kod(*table), u"K0027");
  EXPECT_TRUE(table->FindLast());
  EXPECT_EQ(Kod(*table), u"K0029");
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(Kod(*table), u"K0029");
  EXPECT_EQ(table->RecordCount(), 30);
}

TEST_F(FilterTest, LocateFindsByFieldValues) {
  MakeQel(30);
  auto table = NewTable();
  table->Open();
  // A failed Locate keeps the current record. With kLocatePartialKey each value need only start
  // its field, so K002 with db finds K0020. Lookup returns the listed fields of the match in order
  // without moving, and an empty vector when nothing matches.
  EXPECT_TRUE(table->Locate(u"KOD", {std::u16string(u"K0017")}, 0));
  EXPECT_EQ(Kod(*table), u"K0017");
  EXPECT_FALSE(table->Locate(u"KOD", {std::u16string(u"X")}, 0));
  EXPECT_EQ(Kod(*table), u"K0017");
  EXPECT_TRUE(table->Locate(u"KOD;MEGYS", {std::u16string(u"K002"), std::u16string(u"db")},
                            TTdbDataSet::kLocatePartialKey));
  EXPECT_EQ(Kod(*table), u"K0020");
  const std::vector<TFieldValue> found = table->Lookup(u"KOD", {std::u16string(u"K0003")}, u"MEGNEV;MEGYS");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(found[0]), SampleRecord(3).Megnev);
  EXPECT_EQ(Kod(*table), u"K0020");
  EXPECT_TRUE(table->Lookup(u"KOD", {std::u16string(u"nincs")}, u"MEGNEV").empty());
}

}  // namespace
}  // namespace tdb::da::test

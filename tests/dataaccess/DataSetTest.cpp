// The dataset core: fetching, positions, bookmarks, the record count, change notifications.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"
#include "DataLink.h"

namespace tdb::da::test {
namespace {

using DataSetTest = DataAccessTest;

TEST_F(DataSetTest, AnEmptyTableShowsNoRecord) {
  MakeQel(0);
  auto table = NewTable();
  table->Open();
  EXPECT_TRUE(table->Bof());
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  // RecordNo is -1 when there is no current record.
  EXPECT_EQ(table->RecordNo(), -1);
  table->Next();
  EXPECT_TRUE(table->Eof());
  // With no current record, the field reads as null.
  EXPECT_TRUE(table->FieldByName(u"KOD").IsNull());
}

TEST_F(DataSetTest, FetchesForwardAndBackwardInIndexOrder) {
  MakeQel(30);
  auto table = NewTable();
  table->Open();
  EXPECT_EQ(Kod(*table), u"K0000");
  EXPECT_TRUE(table->Bof());
  int visited = 0;
  for (; !table->Eof(); table->Next()) {
    EXPECT_EQ(Kod(*table), SampleRecord(visited).Kod);
    ++visited;
  }
  EXPECT_EQ(visited, 30);
  table->Last();
  EXPECT_EQ(Kod(*table), u"K0029");
  table->Prior();
  EXPECT_EQ(Kod(*table), u"K0028");
  table->First();
  EXPECT_EQ(Kod(*table), u"K0000");
  EXPECT_EQ(table->MoveBy(12), 12);
  EXPECT_EQ(Kod(*table), u"K0012");
  // RecNo counts from 1, so twelve steps from the first record give 13.
  EXPECT_EQ(table->RecNo(), 13);
  // MoveBy stops at the first record and returns the steps actually taken, here -12.
  EXPECT_EQ(table->MoveBy(-100), -12);
  EXPECT_TRUE(table->Bof());
}

// A link asking for ten buffers sees a window of ten consecutive records that follows the
// active record through the ring.
TEST_F(DataSetTest, TheRingHoldsWhatTheLinksAskForAndFollowsTheActiveRecord) {
  MakeQel(40);
  auto table = NewTable();
  TDataSource source;
  source.SetDataSet(table.get());
  TCountingLink link;
  // The link requests ten buffers before it is attached, and the dataset's ring then holds ten.
  link.SetBufferCount(10);
  link.SetDataSource(&source);
  table->Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(table->BufferCount(), 10);
  EXPECT_EQ(link.RecordCount(), 10);
  table->MoveBy(25);
  EXPECT_EQ(Kod(*table), u"K0025");
  EXPECT_GE(link.Scrolls, 1);
  // The active row inside the ten-row window is wherever the ring placed K0025, and row r shows
  // record 25 - active + r. For example, active 9 puts K0016 in row 0 and K0025 in row 9.
  const int active = link.ActiveRecord();
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    EXPECT_EQ(Kod(*table), SampleRecord(25 - active + row).Kod) << row;
  }
  link.SetActiveRecord(active);
  EXPECT_EQ(Kod(*table), u"K0025");
  table->Last();
  EXPECT_EQ(link.RecordCount(), 10);
  // At the last record the window holds the final ten records, K0030 to K0039, so row 0 is K0030.
  link.SetActiveRecord(0);
  EXPECT_EQ(Kod(*table), u"K0030");
}

TEST_F(DataSetTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
  MakeQel(10);
  auto table = NewTable();
  TDataSource source;
  source.SetDataSet(table.get());
  TCountingLink link;
  link.SetDataSource(&source);
  table->Open();
  // The count is taken after Open, so notifications caused by opening are excluded.
  const int before = link.Changes + link.Scrolls;
  table->DisableControls();
  table->Next();
  table->Last();
  table->First();
  EXPECT_EQ(link.Changes + link.Scrolls, before);
  table->EnableControls();
  // The three moves made while controls were disabled add up to exactly one notification on
  // enabling.
  EXPECT_EQ(link.Changes + link.Scrolls, before + 1);
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord) {
  MakeQel(20);
  auto table = NewTable();
  table->Open();
  table->MoveBy(7);
  const TBookmark mark = table->GetBookmark();
  // A bookmark is four bytes long.
  ASSERT_EQ(mark.size(), 4u);
  EXPECT_TRUE(table->BookmarkValid(mark));
  table->Last();
  const TBookmark last = table->GetBookmark();
  table->GotoBookmark(mark);
  EXPECT_EQ(Kod(*table), u"K0007");
  // Empty bookmarks compare equal to each other and sort after any real bookmark.
  EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(table->CompareBookmarks(mark, {}), -1);
  EXPECT_EQ(table->CompareBookmarks({}, mark), 1);
  // Bookmarks compare in the order of the current index; under KOD, record 7 comes before the last
  // one.
  EXPECT_EQ(table->CompareBookmarks(mark, last), -1);
  EXPECT_EQ(table->CompareBookmarks(last, mark), 1);
  EXPECT_EQ(table->CompareBookmarks(mark, mark), 0);
  EXPECT_EQ(Kod(*table), u"K0007");
  // In name order K0019 ("g...") comes before K0007 ("s...").
  table->SetIndexName(u"INDMN");
  EXPECT_EQ(table->CompareBookmarks(mark, last), 1);
  // Record number 0 and numbers beyond the table name no record.
  EXPECT_FALSE(table->BookmarkValid({0, 0, 0, 0}));
  EXPECT_FALSE(table->BookmarkValid({21, 0, 0, 0}));
  // The boundary is the record count: with 20 records, 20 is valid and 21 is not.
  EXPECT_TRUE(table->BookmarkValid({20, 0, 0, 0}));
}

TEST_F(DataSetTest, TheCurrentRecordComesAsTheEngineHoldsIt) {
  MakeQel(3);
  auto table = NewTable();
  table->Open();
  table->Last();
  std::vector<uint8_t> record;
  ASSERT_TRUE(table->GetCurrentRecord(record));
  // The copied record is exactly RecordSize bytes long.
  EXPECT_EQ(static_cast<int32_t>(record.size()), table->RecordSize());
  table->Insert();
  EXPECT_FALSE(table->GetCurrentRecord(record)) << "a new record is not stored yet";
  table->Cancel();
}

TEST_F(DataSetTest, RecordNoAndSequenceNumbersGoBothWays) {
  MakeQel(20);
  // Under INDMN, the position in index order differs from the record's number, so the round trip
  // checks both mappings.
  auto table = NewTable(u"Table1", u"INDMN");
  table->Open();
  table->SetRecNo(5);
  EXPECT_EQ(table->RecNo(), 5);
  const int32_t recordNo = table->RecordNo();
  const std::u16string kod = Kod(*table);
  table->First();
  table->SetRecordNo(recordNo);
  EXPECT_EQ(Kod(*table), kod);
  EXPECT_EQ(table->RecNo(), 5);
  try {
    table->SetRecordNo(21);
    FAIL() << "record 21 of 20";
  } catch (const EZorudIVError& error) {
    // rfind with position 0 returns 0 only when the message starts with the given operation
    // context and engine text.
    EXPECT_EQ(std::string(error.what()).rfind("Setting to record number 21: The record does not exist", 0), 0u)
        << error.what();
  }
  // A failed SetRecordNo leaves the cursor on the record it had.
  EXPECT_EQ(Kod(*table), kod);
}

TEST_F(DataSetTest, ARecordDeletedByAnotherCursorIsMarkedAndRefused) {
  MakeQel(10);
  auto first = NewTable(u"Table1");
  auto second = NewTable(u"Table2");
  first->Open();
  second->Open();
  first->MoveBy(3);
  ASSERT_EQ(Kod(*first), u"K0003");
  second->MoveBy(3);
  second->Delete();
  // Both Edit and Delete on the row that the other cursor removed must throw EDatabaseError with
  // this message. Unary + turns each lambda into a function pointer, so the list has a single
  // element type.
  for (auto action : {+[](TTdbTable& t) { t.Edit(); }, +[](TTdbTable& t) { t.Delete(); }}) {
    try {
      action(*first);
      FAIL() << "the deleted record was accepted";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "This record has been deleted");
    }
  }
  // After Refresh, the count reflects the deletion made through the other cursor.
  first->Refresh();
  EXPECT_EQ(first->RecordCount(), 9);
}

TEST_F(DataSetTest, VersionNamesTheComponentsAndTheEngine) {
  const int32_t v = TdbGetVersion();
  // The engine's version integer is written from its thousands, hundreds and units digits after
  // the component version. For example, 8102 gives 8.1.2, and the tens digit is not used.
  const std::string expected = "6.1.8/" + std::to_string(v / 1000) + "." + std::to_string(v % 1000 / 100) + "." +
                               std::to_string(v % 10);
  EXPECT_EQ(ToUtf8(TTdbDataSet::Version()), expected);
  if (v == 8102) {
    EXPECT_EQ(ToUtf8(TTdbDataSet::Version()), "6.1.8/8.1.2");
  }
}

TEST_F(DataSetTest, EngineFailuresCarryTheirContextAndBothMessages) {
  MakeQel(1);
  auto table = NewTable();
  table->SetTableName(u"Nincs");
  try {
    table->Open();
    FAIL() << "a missing table opened";
  } catch (const EZorudIVError& error) {
    // The exception carries the engine's error code and a nonzero reason, and its message starts
    // with the operation and the table name.
    EXPECT_EQ(error.TdbError(), -1);
    EXPECT_NE(error.Reason(), 0);
    EXPECT_EQ(std::string(error.what()).rfind("Opening table \"Nincs\": Cannot open table. ", 0), 0u) << error.what();
  }
  // A failed Open leaves the table inactive.
  EXPECT_FALSE(table->Active());
}

}  // namespace
}  // namespace tdb::da::test

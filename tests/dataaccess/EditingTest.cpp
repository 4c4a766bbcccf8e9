// Editing: every edit path with its events in order, a post refused by a unique index.
#include <gtest/gtest.h>

#include <algorithm>

#include "DataAccessFixture.h"

namespace tdb::da::test {
namespace {

// Records, in order, the names of the events raised on a watched dataset, so tests can compare
// whole event sequences.
class EditingTest : public DataAccessTest {
 protected:
  // Replaces thirteen event handlers of dataSet with loggers, overwriting any handler set earlier.
  // Tests call it after positioning the table, so the moves made before it are not recorded.
  void Watch(TDataSet& dataSet) {
    // The outer lambda makes one logger per event name. name points to a string literal, so
    // keeping the pointer is enough.
    auto log = [this](const char* name) { return [this, name](TDataSet&) { FEvents.push_back(name); }; };
    dataSet.BeforeInsert = log("BeforeInsert");
    dataSet.AfterInsert = log("AfterInsert");
    dataSet.OnNewRecord = log("OnNewRecord");
    dataSet.BeforeEdit = log("BeforeEdit");
    dataSet.AfterEdit = log("AfterEdit");
    dataSet.BeforePost = log("BeforePost");
    dataSet.AfterPost = log("AfterPost");
    dataSet.BeforeCancel = log("BeforeCancel");
    dataSet.AfterCancel = log("AfterCancel");
    dataSet.BeforeDelete = log("BeforeDelete");
    dataSet.AfterDelete = log("AfterDelete");
    dataSet.BeforeScroll = log("BeforeScroll");
    dataSet.AfterScroll = log("AfterScroll");
  }
  // Returns the events seen so far and empties the log, so the next check starts from nothing.
  std::vector<std::string> Take() { return std::exchange(FEvents, {}); }

  std::vector<std::string> FEvents;
};

using TEvents = std::vector<std::string>;

// MoveBy(4) from the first record lands on K0004. The post is checked through a second table
// component, which finds the new text by key.
TEST_F(EditingTest, EditAndPostWritesTheRecord) {
  MakeQel(10);
  auto table = NewTable();
  table->Open();
  table->MoveBy(4);
  Watch(*table);
  table->Edit();
  EXPECT_EQ(table->State(), TDataSetState::dsEdit);
  table->FieldByName(u"MEGNEV").SetAsString(u"új név");
  EXPECT_TRUE(table->Modified());
  table->Post();
  EXPECT_EQ(Take(), (TEvents{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  EXPECT_EQ(Kod(*table), u"K0004");
  auto other = NewTable(u"Table2");
  other->Open();
  ASSERT_TRUE(other->FindKey({std::u16string(u"K0004")}));
  EXPECT_EQ(other->FieldByName(u"MEGNEV").AsString(), u"új név");
}

// A link that asks for more buffers while a record is edited gets them when the edit ends: read
// again before, the ring would show the edited record in every row or lose its changes.
TEST_F(EditingTest, TheRingChangesSizeOnlyAfterTheEdit) {
  MakeQel(20);
  auto table = NewTable();
  TDataSource source;
  source.SetDataSet(table.get());
  TCountingLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  table->Open();
  table->MoveBy(5);
  table->Edit();
  table->FieldByName(u"MEGNEV").SetAsString(u"szerkesztett");
  // Asked for 8 buffers in mid-edit, the link still holds 3, and the edited value remains in the
  // field until Post.
  link.SetBufferCount(8);
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(table->FieldByName(u"MEGNEV").AsString(), u"szerkesztett");
  table->Post();
  ASSERT_EQ(link.RecordCount(), 8);
  std::vector<std::u16string> codes;
  // Each of the 8 rows is made active and its code read. Sorted, distinct codes that include the
  // edited K0005 show that the ring was refilled from the table after the post.
  for (int32_t row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    codes.push_back(Kod(*table));
  }
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a record shown twice";
  EXPECT_NE(std::find(codes.begin(), codes.end(), u"K0005"), codes.end());
}

// After Next the current record is K0001, and Cancel brings back its stored MEGNEV.
TEST_F(EditingTest, CancelRestoresTheStoredValues) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  table->Next();
  Watch(*table);
  table->Edit();
  table->FieldByName(u"MEGNEV").SetAsString(u"eldobva");
  table->Cancel();
  EXPECT_EQ(Take(), (TEvents{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(table->FieldByName(u"MEGNEV").AsString(), SampleRecord(1).Megnev);
}

// Insert makes a new record at the current place, K0002, and RecordNo reports 0 for it; scroll
// events and OnNewRecord come between BeforeInsert and AfterInsert. After the post the record sits
// in key order: K0002a sorts after K0002, so the next record is K0003.
TEST_F(EditingTest, InsertPostsANewRecordIntoItsPlace) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  table->MoveBy(2);
  Watch(*table);
  table->Insert();
  EXPECT_EQ(table->State(), TDataSetState::dsInsert);
  EXPECT_EQ(table->RecordNo(), 0);
  table->FieldByName(u"KOD").SetAsString(u"K0002a");
  table->FieldByName(u"MEGNEV").SetAsString(u"beszúrt");
  table->Post();
  EXPECT_EQ(Take(), (TEvents{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                             "BeforePost", "AfterPost"}));
  EXPECT_EQ(Kod(*table), u"K0002a");
  EXPECT_EQ(table->RecordCount(), 6);
  table->Next();
  EXPECT_EQ(Kod(*table), u"K0003");
}

// Appending to five records and cancelling leaves the last one, K0004, current and the count
// unchanged.
TEST_F(EditingTest, CancellingANewRecordLeavesTheLastRecordCurrent) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  table->Append();
  EXPECT_EQ(table->RecordNo(), 0);
  table->FieldByName(u"KOD").SetAsString(u"K9999");
  table->Cancel();
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Kod(*table), u"K0004");
  EXPECT_EQ(table->RecordCount(), 5);
}

// With no record to go back to, cancelling the insert leaves the table empty at Eof.
TEST_F(EditingTest, CancellingANewRecordOfAnEmptyTableLeavesItEmpty) {
  MakeQel(0);
  auto table = NewTable();
  table->Open();
  table->Insert();
  table->Cancel();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof());
}

// K0100 sorts after K0002, the last of three records, so Prior reaches K0002.
TEST_F(EditingTest, AppendAddsAfterTheLast) {
  MakeQel(3);
  auto table = NewTable();
  table->Open();
  table->Append();
  table->FieldByName(u"KOD").SetAsString(u"K0100");
  table->Post();
  EXPECT_EQ(Kod(*table), u"K0100");
  table->Prior();
  EXPECT_EQ(Kod(*table), u"K0002");
}

// Deleting the first record makes the next one, K0001, current, and its scroll events come between
// BeforeDelete and AfterDelete. Deleting the last remaining record leaves RecordNo at -1.
TEST_F(EditingTest, DeleteRemovesTheRecordAndTheLastLeavesAnEmptyTable) {
  MakeQel(2);
  auto table = NewTable();
  table->Open();
  Watch(*table);
  table->Delete();
  EXPECT_EQ(Take(), (TEvents{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(Kod(*table), u"K0001");
  EXPECT_EQ(table->RecordCount(), 1);
  table->Delete();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecordNo(), -1);
}

// A BeforeDelete handler that calls Abort stops the delete with EAbort. Nothing is removed, and
// the table stays in browse state on the same record.
TEST_F(EditingTest, ADeclinedConfirmationAbortsTheDeleteSilently) {
  MakeQel(3);
  auto table = NewTable();
  table->Open();
  table->BeforeDelete = [](TDataSet&) { Abort(); };
  EXPECT_THROW(table->Delete(), EAbort);
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(Kod(*table), u"K0000");
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
}

// K0001 already exists in the three-record table, so the unique index refuses the post, and the
// message begins with the operation and the component name Table1. The dataset stays in insert
// state, so the key can be changed and posted again.
TEST_F(EditingTest, AUniqueIndexRefusesAPostAndTheRecordStaysInInsertState) {
  MakeQel(3);
  auto table = NewTable();
  table->Open();
  table->Insert();
  table->FieldByName(u"KOD").SetAsString(u"K0001");
  try {
    table->Post();
    FAIL() << "a duplicate key was posted";
  } catch (const EZorudIVError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Appending record to dataset Table1: ", 0), 0u) << error.what();
  }
  EXPECT_EQ(table->State(), TDataSetState::dsInsert);
  table->FieldByName(u"KOD").SetAsString(u"K0001b");
  table->Post();
  EXPECT_EQ(table->RecordCount(), 4);
}

// Next while editing posts the change first, so moving back shows it.
TEST_F(EditingTest, MovingPostsAPendingEdit) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  table->Edit();
  table->FieldByName(u"MEGYS").SetAsString(u"kg");
  table->Next();
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  table->Prior();
  EXPECT_EQ(table->FieldByName(u"MEGYS").AsString(), u"kg");
}

// ReadOnly set before Open makes CanModify false, and Edit then throws.
TEST_F(EditingTest, AReadOnlyTableRefusesChanges) {
  MakeQel(2);
  auto table = NewTable();
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  try {
    table->Edit();
    FAIL() << "edited a read-only table";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot modify a read-only dataset");
  }
}

// A field refuses a value while its dataset is in browse state.
TEST_F(EditingTest, WritingOutsideEditModeIsRefused) {
  MakeQel(1);
  auto table = NewTable();
  table->Open();
  try {
    table->FieldByName(u"KOD").SetAsString(u"x");
    FAIL() << "wrote in browse state";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
  }
}

// AppendRecord fills fields in their order (KOD, MEGNEV, MEGYS) and posts without a separate Post,
// leaving the new record current.
TEST_F(EditingTest, AppendRecordAddsAWholeRecord) {
  MakeQel(2);
  auto table = NewTable();
  table->Open();
  table->AppendRecord({std::u16string(u"K0500"), std::u16string(u"egész"), std::u16string(u"m")});
  EXPECT_EQ(Kod(*table), u"K0500");
  EXPECT_EQ(table->FieldByName(u"MEGYS").AsString(), u"m");
  EXPECT_EQ(table->RecordCount(), 3);
}

}  // namespace
}  // namespace tdb::da::test

/*
 * Tests index search, navigation, key comparison, ranges, bookmark lists, change notifications and
 * typed field access on a table made by TTableFixture. The fixture class appends four records to a
 * classification table and looks up its KOD and name indexes. Search turns a key text and a record
 * number into an index item through the index's sort definition, and most tests pass such items to
 * the table and check where they land. Success is 0 and bad arguments give negative codes, for
 * example -46 for a record number that is not a number and -98 for an unknown sort column.
 */
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "TdbIndexKey.h"
#include "ErrorOf.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

using test::TTableFixture;

// The classification table with the codes B, D, D, F (records 1 to 4) and names in reverse.
class RelationTest : public ::testing::Test {
 protected:
  RelationTest() : Table(Fixture.CreateClassification()) {
    // The codes are unique, B, D, D2 and F, while records 2 and 3 share the name Vaj, so the name
    // index has one key with two records.
    const std::u16string codes[] = {u"B", u"D", u"D2", u"F"};
    const std::u16string names[] = {u"Zab", u"Vaj", u"Vaj", u"Alma"};
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> record = TTableFixture::Record(*Table, codes[i], names[i]);
      // AppendRecord returns the new record's number, 1 to 4 here.
      EXPECT_EQ(Table->AppendRecord(record.data()), i + 1);
    }
    KodIndex = Table->FindIndexByName(u"KOD");
    NameIndex = Table->FindIndexByName(u"INDMN");
  }

  TTdbSortDef& Definition(int indexNo) { return *Table->GetIndexFile(indexNo)->IndexDef(); }

  // Parts of a multi-column key are separated by ';' in the text, and the record number orders
  // items whose keys are equal.
  TTdbLongIndexInfo Search(int indexNo, const std::u16string& text, int32_t recordNo) {
    TTdbLongIndexInfo item;
    StringToIndex(Definition(indexNo), text, recordNo, u';', item);
    return item;
  }

  TTableFixture Fixture;
  std::unique_ptr<TTdbBaseTable> Table;
  int KodIndex = -1;
  int NameIndex = -1;
};

TEST_F(RelationTest, FindSortInfoLandsOnTheFirstItemNotSmaller) {
  TTdbLongIndexInfo found;
  // Between two keys: the larger item.
  EXPECT_EQ(Table->FindSortInfo(KodIndex, Search(KodIndex, u"C", 1), found), 1);
  EXPECT_EQ(found.RecordNo(), 2);
  // An existing key with record number 1: the first record of the key.
  EXPECT_EQ(Table->FindSortInfo(NameIndex, Search(NameIndex, u"Vaj", 1), found), 3);
  EXPECT_EQ(found.RecordNo(), 2);
  // After the last record of the key.
  EXPECT_EQ(Table->FindSortInfo(NameIndex, Search(NameIndex, u"Vaj", kLastRecordNo), found), 1);
  EXPECT_EQ(found.RecordNo(), 1);
  // Larger than every key.
  EXPECT_EQ(Table->FindSortInfo(KodIndex, Search(KodIndex, u"G", 1), found), 0);
  // An index number of 100 and one of 7 fail with different codes, -6 and -95.
  EXPECT_EQ(Table->FindSortInfo(100, Search(KodIndex, u"G", 1), found), -6);
  EXPECT_EQ(Table->FindSortInfo(7, Search(KodIndex, u"G", 1), found), -95);
}

// By name the order is Alma (4), Vaj (2), Vaj (3), Zab (1), so the last item is record 1 and
// stepping back gives record 3.
TEST_F(RelationTest, IndexNavigationWalksBothWays) {
  TTdbLongIndexInfo item;
  ASSERT_EQ(Table->FindLastIndexInfo(NameIndex, item), 0);
  EXPECT_EQ(item.RecordNo(), 1);
  ASSERT_EQ(Table->FindPrevIndexInfo(NameIndex, item), 0);
  EXPECT_EQ(item.RecordNo(), 3);
  ASSERT_EQ(Table->FindFirstIndexInfo(NameIndex, item), 0);
  EXPECT_EQ(item.RecordNo(), 4);
  // Stepping back from the first item returns 1 and is not an error.
  EXPECT_EQ(Table->FindPrevIndexInfo(NameIndex, item), 1);
}

TEST_F(RelationTest, KeyComparisonsCountEqualLevels) {
  // The user index orders by name and then by code, so items with the name Vaj differ only in the
  // second part.
  ASSERT_GE(Table->CreateUserIndex(u"NameCode", u"MEGNEV, KOD", false), 0);
  const int indexNo = Table->FindIndexByName(u"NameCode");
  TTdbSortDef& definition = Definition(indexNo);
  const TTdbLongIndexInfo a = Search(indexNo, u"Vaj;D", 2);
  const TTdbLongIndexInfo b = Search(indexNo, u"Vaj;D2", 3);
  const TTdbLongIndexInfo c = Search(indexNo, u"Vaj;D", 0);
  // FindSortKeyDiff counts the leading key parts that are equal: a and b share only Vaj (1), a and
  // c share both parts (2), and Alma differs at once (0).
  EXPECT_EQ(TTdbRelation::FindSortKeyDiff(a.Data(), b.Data(), definition), 1);
  EXPECT_EQ(TTdbRelation::FindSortKeyDiff(a.Data(), c.Data(), definition), 2);
  EXPECT_EQ(TTdbRelation::FindSortKeyDiff(Search(indexNo, u"Alma;D", 2).Data(), a.Data(), definition), 0);
  EXPECT_TRUE(TTdbRelation::IsSameIndexKey(a.Data(), c.Data(), definition));
  // IsSameIndexInfo also weighs the record number and is not symmetric: with c (record 0) first it
  // matches a, with a (record 2) first it does not.
  EXPECT_FALSE(TTdbRelation::IsSameIndexInfo(a.Data(), c.Data(), definition));
  EXPECT_TRUE(TTdbRelation::IsSameIndexInfo(c.Data(), a.Data(), definition));

  std::vector<uint8_t> record = TTableFixture::Record(*Table, u"X", u"Vaj");
  // A record with the name Vaj is found as the first record of that key, 2; a name with no key
  // gives 0.
  EXPECT_EQ(Table->LocateRecord(record.data(), NameIndex), 2);
  record = TTableFixture::Record(*Table, u"X", u"Körte");
  EXPECT_EQ(Table->LocateRecord(record.data(), NameIndex), 0);
}

TEST_F(RelationTest, RangesBoundItemsOnBothSides) {
  TTdbLongIndexInfo lower;
  TTdbLongIndexInfo upper;
  // The last argument is true for the lower bound and false for the upper; both are computed from
  // key text through the KOD index.
  ASSERT_EQ(Table->CalcRangeInfo(TTdbAccessType::tatIndex, KodIndex, u"C", lower, u';', true), 0);
  ASSERT_EQ(Table->CalcRangeInfo(TTdbAccessType::tatIndex, KodIndex, u"E", upper, u';', false), 0);
  // TestFilterRange gives 0 for an item inside the range and 1 for one below or above it; with no
  // lower bound, B only has to stay under E.
  EXPECT_EQ(Table->TestFilterRange(KodIndex, &lower, &upper, Search(KodIndex, u"D", 2), 0), 0);
  EXPECT_EQ(Table->TestFilterRange(KodIndex, &lower, &upper, Search(KodIndex, u"B", 1), 0), 1);
  EXPECT_EQ(Table->TestFilterRange(KodIndex, &lower, &upper, Search(KodIndex, u"F", 4), 0), 1);
  EXPECT_EQ(Table->TestFilterRange(KodIndex, nullptr, &upper, Search(KodIndex, u"B", 1), 0), 0);
  EXPECT_EQ(Table->TestFilterRange(9, &lower, &upper, Search(KodIndex, u"B", 1), 0), 0);
  TTdbLongIndexInfo number;
  // With record-number access the index number is -1 and the text is read as the record number.
  EXPECT_EQ(Table->CalcRangeInfo(TTdbAccessType::tatRecordNo, -1, u"3", number, u';', true), 0);
  EXPECT_EQ(number.RecordNo(), 3);
  EXPECT_EQ(Table->CalcRangeInfo(TTdbAccessType::tatRecordNo, -1, u"három", number, u';', true), -46);
}

TEST_F(RelationTest, BookmarkListsFollowKeyOrder) {
  TTdbBookmarkList list;
  list.Append(4);
  list.Append(2);
  list.Append(1);
  // Deleting at position 1 removes record 2, leaving 4 and 1.
  list.DeleteAt(1);
  // By name: Alma (4), Vaj (2, 3), Zab (1); an equal key goes after the listed one.
  EXPECT_EQ(Table->InsertRecordIntoBookmarks(2, list, NameIndex), 0);
  EXPECT_EQ(Table->InsertRecordIntoBookmarks(3, list, NameIndex), 0);
  ASSERT_EQ(list.Size(), 4);
  EXPECT_EQ(list.GetItem(0), 4);
  EXPECT_EQ(list.GetItem(1), 2);
  EXPECT_EQ(list.GetItem(2), 3);
  EXPECT_EQ(list.GetItem(3), 1);
  // A minus sign sorts descending by code: F, D2, D, B gives 4, 3, 2, 1.
  EXPECT_EQ(Table->SortBookmarks(u"-KOD", list), 0);
  EXPECT_EQ(list.GetItem(0), 4);
  EXPECT_EQ(list.GetItem(1), 3);
  EXPECT_EQ(list.GetItem(3), 1);
  EXPECT_EQ(Table->SortBookmarks(u"NINCS", list), -98);
}

TEST_F(RelationTest, DisabledNotificationsEndInOneRelationChanged) {
  test::TRecordingListener first;
  test::TRecordingListener second;
  Table->AddAccessor(&first);
  Table->AddAccessor(&second);
  // Notifications are disabled twice, so they must be enabled twice before any are sent.
  Table->EnableNotifications(false);
  Table->EnableNotifications(false);
  std::vector<uint8_t> record = TTableFixture::Record(*Table, u"H", u"Hagyma");
  ASSERT_EQ(Table->AppendRecord(record.data()), 5);
  ASSERT_EQ(Table->DeleteRecord(1), 0);
  Table->EnableNotifications(true);
  // After one enabling the count is still above 0, so nothing has been sent yet.
  EXPECT_TRUE(first.Calls.empty());
  Table->EnableNotifications(true);
  Table->EnableNotifications(true);  // never below 0
  // The append and delete made while disabled are reported to each listener as one "relation
  // changed" instead of separate events.
  EXPECT_EQ(first.Calls, std::vector<std::string>{"relation changed"});
  EXPECT_EQ(second.Calls, std::vector<std::string>{"relation changed"});
  ASSERT_EQ(Table->DeleteRecord(2), 0);  // 4 records: the last moves into slot 2
  EXPECT_EQ(first.Calls.back(), "moved 2 4");
  // Both listeners are still registered until RemoveAccessor takes them off.
  EXPECT_EQ(Table->GetCountAccessors(), 2);
  Table->RemoveAccessor(&first);
  Table->RemoveAccessor(&second);
  EXPECT_EQ(Table->GetCountAccessors(), 0);
}

TEST_F(RelationTest, TypedFieldAccessRoundTrips) {
  auto table = Fixture.NewTable();
  ASSERT_EQ(table->AddColumn(u"N", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
  ASSERT_EQ(table->AddColumn(u"F", ctFloat, 2, colopt::kNullable, u"", u""), 0);
  ASSERT_EQ(table->AddColumn(u"W", ctWideString, 8, colopt::kNullable, u"", u""), 0);
  ASSERT_EQ(table->AddColumn(u"B", ctBoolean, 0, 0, u"", u""), 0);
  ASSERT_EQ(table->NewFile(Fixture.Path("Typed.tdbt"), {}, {}, {}), 0);
  // The record buffer can only be sized once NewFile has fixed the record size; column numbers
  // below start at 1.
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  table->SetInt32(record.data(), 1, -42);
  table->SetDouble(record.data(), 2, 2.5);
  table->SetWideString(record.data(), 3, u"Őrség");
  table->SetBoolean(record.data(), 4, true);
  int32_t n = 0;
  double f = 0;
  std::u16string w;
  bool b = false;
  EXPECT_TRUE(table->GetInt32(record.data(), 1, n));
  EXPECT_TRUE(table->GetDouble(record.data(), 2, f));
  EXPECT_TRUE(table->GetWideString(record.data(), 3, w));
  EXPECT_TRUE(table->GetBoolean(record.data(), 4, b));
  EXPECT_EQ(n, -42);
  EXPECT_EQ(f, 2.5);
  EXPECT_EQ(w, u"Őrség");
  EXPECT_TRUE(b);
  // The last argument sets the field to null, after which GetInt32 returns false and IsNull
  // reports it.
  table->SetInt32(record.data(), 1, 0, true);
  EXPECT_FALSE(table->GetInt32(record.data(), 1, n));
  EXPECT_TRUE(table->IsNull(record.data(), 1));
  std::vector<uint8_t> other(record.size());
  table->CopyField(record.data(), other.data(), 3);
  EXPECT_TRUE(table->RecordFieldsEqual(record.data(), other.data(), 3));
  // CompareFields gives 2 for these equal fields.
  EXPECT_EQ(table->CompareFields(record.data(), other.data(), 3), 2);
  EXPECT_EQ(table->FindColumn(u"w", false), 3);
  // The last argument makes the search case-sensitive, so "w" no longer finds W and 0 comes back.
  EXPECT_EQ(table->FindColumn(u"w", true), 0);
  // The table has four columns, so column 5 throws code 14.
  EXPECT_EQ(ErrorOf([&] { table->GetColumnDef(5); }), 14);
}

}  // namespace
}  // namespace tdb

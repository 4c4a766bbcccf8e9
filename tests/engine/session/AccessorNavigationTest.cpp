// Accessor navigation in each access order, with ranges, filters and reversed order, against a
// model of the rows; positions after deletions by another accessor; key search; saving and
// restoring positions; row counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MemoryRelation.h"
#include "TdbCursorCondition.h"
#include "SessionFixture.h"
#include "dwMemory.h"

namespace tdb {
namespace {

using test::TMemoryRelation;
using test::TSessionFixture;
using test::TTestCondition;

// Twenty records, and also the modulus in CodeNumber. Because 7 and 20 share no factor, records 1
// to 20 get each number 0 to 19 once: records 1, 2, 3 and 4 get K00, K07, K14 and K01.
constexpr int kRecords = 20;

// Record n (from 1) holds the code K<(n - 1) * 7 mod 20>, two digits: every code once, shuffled.
int CodeNumber(int32_t recNo) { return (recNo - 1) * 7 % kRecords; }
// The leading zero keeps text order equal to number order: K05 sorts before K14, where an unpadded
// K5 would sort after it.
std::u16string Code(int number) { return u"K" + std::u16string(number < 10 ? u"0" : u"") + IntToText(number); }

// AccessorFor maps these to kRecordNoAccessId, kBookmarkAccessId and the KOD index.
enum class TOrder { Records, Bookmarks, Index };

// One parameter set. Reverse is passed to SetAccess, Range keeps records 4 to 15 (codes K05 to K14
// in index order), Filter keeps rows with an even code number, and Name becomes the suffix of the
// test name.
struct TNavigationCase {
  const char* Name;
  TOrder Order;
  bool Reverse;
  bool Range;
  bool Filter;
};

// Every accessor gets this list, which is not in ascending order. Its codes are K16, K14, K12,
// K00, K17 and K13, so the even filter drops records 12 and 20, and the record-number range keeps
// only 9 and 12.
const std::vector<int32_t> kBookmarks = {9, 3, 17, 1, 12, 20};

// Each case gets a fresh 20-record "Qel" from SetUp, and the list from ModelRows is compared with
// what the accessor from AccessorFor walks.
class AccessorNavigationTest : public TSessionFixture, public ::testing::WithParamInterface<TNavigationCase> {
 protected:
  // Record n is created with Code(CodeNumber(n)), the same mapping ModelRows relies on. The
  // dynamic_cast to a reference throws std::bad_cast if the opened relation is not a
  // TTdbBaseTable.
  void SetUp() override {
    std::vector<std::u16string> codes;
    for (int32_t recNo = 1; recNo <= kRecords; ++recNo) codes.push_back(Code(CodeNumber(recNo)));
    CreateClassification(codes);
    FRltnIdx = Open("Qel");
    FKodIndex = dynamic_cast<TTdbBaseTable&>(*Session.Catalog->GetRelation(FRltnIdx)).FindIndexByName(u"KOD");
  }

  // The rows of a case as the model sees them, in the accessor's order.
  static std::vector<int32_t> ModelRows(const TNavigationCase& c) {
    std::vector<int32_t> rows;
    // Bookmark order starts from the list as given, and the other orders start from records 1 to
    // 20.
    if (c.Order == TOrder::Bookmarks) {
      rows = kBookmarks;
    } else {
      for (int32_t recNo = 1; recNo <= kRecords; ++recNo) rows.push_back(recNo);
      // Code numbers are all distinct, so the sort is strict: index order begins with records 1
      // (K00), 4 (K01) and 7 (K02).
      if (c.Order == TOrder::Index)
        std::sort(rows.begin(), rows.end(), [](int32_t a, int32_t b) { return CodeNumber(a) < CodeNumber(b); });
    }
    // Filter and range are both plain predicates, so their order does not matter. The index range
    // 5..14 is inclusive at both ends, like the bounds K05 and K14 set in AccessorFor.
    std::erase_if(rows, [&](int32_t recNo) {
      if (c.Filter && CodeNumber(recNo) % 2 != 0) return true;
      if (!c.Range) return false;
      return c.Order == TOrder::Index ? CodeNumber(recNo) < 5 || CodeNumber(recNo) > 14 : recNo < 4 || recNo > 15;
    });
    // Reversing last gives the exact reverse of the filtered, ranged list. In
    // RecordsReversedRangeFilter, records 4..15 with even codes are 5, 7, 9, 11, 13 and 15, so the
    // model is 15, 13, 11, 9, 7, 5.
    if (c.Reverse) std::reverse(rows.begin(), rows.end());
    return rows;
  }

  // Sets the bookmark list on every accessor whatever its order, then the access order, then range
  // and filter on top of it.
  std::unique_ptr<TTdbAccessor> AccessorFor(const TNavigationCase& c) {
    auto accessor = NewAccessor(FRltnIdx);
    TTdbBookmarkList bookmarks;
    for (int32_t recNo : kBookmarks) bookmarks.Append(recNo);
    accessor->SetBookmarks(bookmarks);
    const int accessId = c.Order == TOrder::Records ? kRecordNoAccessId
                         : c.Order == TOrder::Bookmarks ? kBookmarkAccessId
                                                        : FKodIndex;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(accessor->SetAccess(accessId, c.Reverse), 0);
    if (c.Range) {
      TTdbLongIndexInfo lower;
      TTdbLongIndexInfo upper;
      // In index order the bounds are KOD keys. The record numbers 1 and kLastRecordNo in them put
      // the bounds at the low and high ends of the items keyed K05 and K14, so rows with both keys
      // stay inside.
      if (c.Order == TOrder::Index) {
        TTdbSortDef& definition = *accessor->Relation().GetIndexFile(FKodIndex)->IndexDef();
        StringToIndex(definition, Code(5), 1, u',', lower);
        StringToIndex(definition, Code(14), kLastRecordNo, u',', upper);
      } else {
        // Other orders are bounded by record number alone, from 4 to 15 inclusive.
        lower.SetRecordNo(4);
        upper.SetRecordNo(15);
      }
      accessor->SetRange(lower, upper);
    }
    if (c.Filter) {
      TTdbRelation& relation = accessor->Relation();
      // The condition reads column 1, the code, and accepts an even last digit. That digit has the
      // parity of the code number, so K07 is rejected and K14 accepted, as in ModelRows.
      accessor->SetFilter(std::make_unique<TTestCondition>([&relation](const uint8_t* record) {
        std::u16string code;
        relation.GetAsStringW(record, 1, code);
        return (code.back() - u'0') % 2 == 0;
      }));
    }
    return accessor;
  }

  // Collects RecordNo from First through each Next until a non-zero result, so the walk also ends
  // at any error, not only at kMissingRow.
  static std::vector<int32_t> WalkForward(TTdbAccessor& accessor) {
    std::vector<int32_t> rows;
    for (int16_t result = accessor.First(); result == 0; result = accessor.Next()) rows.push_back(accessor.RecordNo());
    return rows;
  }

  // Mirror of WalkForward, from Last through Prior; it leaves the accessor before the first row.
  static std::vector<int32_t> WalkBackward(TTdbAccessor& accessor) {
    std::vector<int32_t> rows;
    for (int16_t result = accessor.Last(); result == 0; result = accessor.Prior()) rows.push_back(accessor.RecordNo());
    return rows;
  }

  // Both are set in SetUp and hold 0 and -1 only until then.
  TTdbRltnIdx FRltnIdx = 0;
  int FKodIndex = -1;
};

TEST_P(AccessorNavigationTest, WalksTheModelsRowsBothWays) {
  const TNavigationCase& c = GetParam();
  const std::vector<int32_t> rows = ModelRows(c);
  // Every case has rows, and rows.back() below needs at least one.
  ASSERT_FALSE(rows.empty());
  auto accessor = AccessorFor(c);

  // After WalkForward the accessor stands after the last row, which the following checks rely on.
  EXPECT_EQ(WalkForward(*accessor), rows);
  // Past the last row: after-last, and one step back is the last row again.
  EXPECT_EQ(accessor->Next(), kMissingRow);
  // RecordNo gives 0 after the last row; before the first row it gives -1, as checked further
  // down.
  EXPECT_EQ(accessor->RecordNo(), 0);
  EXPECT_EQ(accessor->MoveBy(-1), 0);
  EXPECT_EQ(accessor->RecordNo(), rows.back());

  std::vector<int32_t> backwards(rows.rbegin(), rows.rend());
  EXPECT_EQ(WalkBackward(*accessor), backwards);
  EXPECT_EQ(accessor->RecordNo(), -1);
  // Stepping back from before the first row lands on the last row.
  EXPECT_EQ(accessor->Prior(), 0);
  EXPECT_EQ(accessor->RecordNo(), rows.back());

  // The count follows range, filter and bookmark list: 20 rows for Records and Index, 6 for
  // Bookmarks, 4 for BookmarksReversedFilter.
  EXPECT_EQ(accessor->RecordCount(), static_cast<int32_t>(rows.size()));
  ASSERT_EQ(accessor->First(), 0);
  // The smallest case has four rows, so MoveBy(3) from the first row lands on the fourth, rows[3].
  if (rows.size() > 3) {
    EXPECT_EQ(accessor->MoveBy(3), 0);
    EXPECT_EQ(accessor->RecordNo(), rows[3]);
  }
  // No case has 100 rows, so the move runs off the end.
  EXPECT_EQ(accessor->MoveBy(100), kMissingRow);
}

TEST_P(AccessorNavigationTest, GoesOnlyToItsOwnRows) {
  const TNavigationCase& c = GetParam();
  const std::vector<int32_t> rows = ModelRows(c);
  auto accessor = AccessorFor(c);
  for (size_t k = 0; k < rows.size(); ++k) {
    // GotoRecord must find each model row; the streamed record number names the one that failed.
    ASSERT_EQ(accessor->GotoRecord(rows[k]), 0) << rows[k];
    // MoveBy(0) must succeed and leave the accessor where it is.
    EXPECT_EQ(accessor->MoveBy(0), 0);
    EXPECT_EQ(accessor->RecordNo(), rows[k]);
    // Sequence numbers are checked only in bookmark and index order without a filter. They count
    // from 1 in the accessor's order, with range and reverse applied, so in IndexReversed record
    // 18 (K19) is sequence 1.
    if (c.Order != TOrder::Records && !c.Filter) {
      EXPECT_EQ(accessor->SequenceNo(), static_cast<int32_t>(k + 1));
      ASSERT_EQ(accessor->GotoSequenceNo(static_cast<int32_t>(k + 1)), 0);
      EXPECT_EQ(accessor->RecordNo(), rows[k]);
    }
  }
  // Each failing GotoRecord below is expected to leave the accessor on this first row.
  ASSERT_EQ(accessor->GotoRecord(rows.front()), 0);
  // 0 to 21 covers both numbers outside the table and every record that the range, filter or
  // bookmark list leaves out.
  for (int32_t recNo = 0; recNo <= kRecords + 1; ++recNo) {
    if (std::find(rows.begin(), rows.end(), recNo) != rows.end()) continue;
    EXPECT_EQ(accessor->GotoRecord(recNo), kMissingRow) << recNo;
    EXPECT_EQ(accessor->RecordNo(), rows.front());
    EXPECT_FALSE(accessor->IsValidRecord(recNo));
  }
}

// Eleven cases. The generator returns Name, so instances are named like
// WalksTheModelsRowsBothWays/IndexRange, and gtest needs these names to use only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Orders, AccessorNavigationTest,
    ::testing::Values(TNavigationCase{"Records", TOrder::Records, false, false, false},
                      TNavigationCase{"RecordsReversedRangeFilter", TOrder::Records, true, true, true},
                      TNavigationCase{"RecordsRange", TOrder::Records, false, true, false},
                      TNavigationCase{"Bookmarks", TOrder::Bookmarks, false, false, false},
                      TNavigationCase{"BookmarksReversedFilter", TOrder::Bookmarks, true, false, true},
                      TNavigationCase{"Index", TOrder::Index, false, false, false},
                      TNavigationCase{"IndexReversed", TOrder::Index, true, false, false},
                      TNavigationCase{"IndexRange", TOrder::Index, false, true, false},
                      TNavigationCase{"IndexReversedRange", TOrder::Index, true, true, false},
                      TNavigationCase{"IndexRangeFilter", TOrder::Index, false, true, true},
                      TNavigationCase{"IndexFilter", TOrder::Index, false, false, true}),
    [](const ::testing::TestParamInfo<TNavigationCase>& info) { return std::string(info.param.Name); });

// Tests that build their own table through OpenCodes or OpenWithDamagedKodTree, each of which
// stores the KOD index number in FKodIndex.
class AccessorTest : public TSessionFixture {
 protected:
  // Creates "Qel" with one record per code in list order, so record n holds codes[n-1].
  TTdbRltnIdx OpenCodes(const std::vector<std::u16string>& codes) {
    CreateClassification(codes);
    const TTdbRltnIdx rltnIdx = Open("Qel");
    FKodIndex = dynamic_cast<TTdbBaseTable&>(*Session.Catalog->GetRelation(rltnIdx)).FindIndexByName(u"KOD");
    return rltnIdx;
  }

  // Builds a KOD index item from key text and a record number: record 0 for the key searches
  // below, 1 and kLastRecordNo for range bounds.
  TTdbLongIndexInfo SearchKey(TTdbAccessor& accessor, const std::u16string& key, int32_t recNo) {
    TTdbLongIndexInfo item;
    StringToIndex(*accessor.Relation().GetIndexFile(FKodIndex)->IndexDef(), key, recNo, u',', item);
    return item;
  }

  // "Qel" with kDamagedTreeRows codes, its KOD index (a B+ tree of two levels) changed by
  // `damage` (the file's bytes and its root page) before the table opens.
  static constexpr int kDamagedTreeRows = 2000;
  // Codes K10000 to K11999 all have the same length, so text order equals number order and the
  // walks can compare them with <.
  TTdbRltnIdx OpenWithDamagedKodTree(const std::function<void(uint8_t* file, uint8_t* root)>& damage) {
    std::vector<std::u16string> codes;
    for (int i = 0; i < kDamagedTreeRows; ++i) codes.push_back(u"K" + IntToText(10000 + i));
    CreateClassification(codes);
    // The damage goes into a copy of the index file, which is written back before the table opens,
    // so the engine only ever reads the damaged tree.
    std::string bytes = FDir.ReadFile("Qel!KOD.tdbi");
    auto* file = reinterpret_cast<uint8_t*>(bytes.data());
    EXPECT_EQ(TdwMemory::ReadInt16(file, 6 + 4), 2);  // a root above the leaves
    // The root page starts at the int32 at byte 12 multiplied by 4096. damage gets both the file
    // start and that page start.
    damage(file, file + static_cast<ptrdiff_t>(TdwMemory::ReadInt32(file, 6 + 6)) * 4096);
    FDir.WriteFile("Qel!KOD.tdbi", bytes);
    const TTdbRltnIdx rltnIdx = Open("Qel");
    FKodIndex = dynamic_cast<TTdbBaseTable&>(*Session.Catalog->GetRelation(rltnIdx)).FindIndexByName(u"KOD");
    return rltnIdx;
  }

  int FKodIndex = -1;
};

TEST_F(AccessorTest, EmptyTableAndEmptyRangeHaveNoFirstRow) {
  // An empty table has no rows at all: both ends fail and the count is 0.
  const TTdbRltnIdx rltnIdx = OpenCodes({});
  auto accessor = NewAccessor(rltnIdx);
  EXPECT_EQ(accessor->First(), kMissingRow);
  EXPECT_EQ(accessor->Last(), kMissingRow);
  EXPECT_EQ(accessor->RecordCount(), 0);

  // Two holds A and B. It is searched with FKodIndex as looked up on Qel, both tables coming from
  // CreateClassification.
  CreateClassification({u"A", u"B"}, "Two.tdbt");
  auto two = NewAccessor(Open("Two"));
  ASSERT_EQ(two->SetAccess(FKodIndex, false), 0);
  // Both bounds lie above A and B, so the range holds no row.
  two->SetRange(SearchKey(*two, u"C", 1), SearchKey(*two, u"D", kLastRecordNo));
  EXPECT_EQ(two->First(), kMissingRow);
  // A filter that fails every row.
  ASSERT_EQ(two->SetAccess(kRecordNoAccessId, false), 0);
  two->SetFilter(std::make_unique<TTestCondition>([](const uint8_t*) { return false; }));
  EXPECT_EQ(two->First(), kMissingRow);
}

TEST_F(AccessorTest, DeletionByAnotherAccessorMovesThisOnesPosition) {
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K1", u"K2", u"K3", u"K4", u"K5"});
  auto deleter = NewAccessor(rltnIdx);
  auto onLast = NewAccessor(rltnIdx);
  auto onDeleted = NewAccessor(rltnIdx);
  auto indexed = NewAccessor(rltnIdx);
  std::vector<std::pair<int32_t, int32_t>> told;
  // Only onLast registers the callback, so told holds only what onLast was told.
  onLast->OnRecordDeleted = [&](TTdbAccessor&, int32_t deleted, int32_t moved) { told.emplace_back(deleted, moved); };

  ASSERT_EQ(onLast->GotoRecord(5), 0);
  ASSERT_EQ(onDeleted->GotoRecord(2), 0);
  ASSERT_EQ(indexed->SetAccess(FKodIndex, false), 0);
  ASSERT_EQ(indexed->GotoRecord(2), 0);
  ASSERT_EQ(deleter->GotoRecord(2), 0);
  // Deletes record 2 through deleter while the others stand on records 5 and 2, in record order
  // and in KOD order.
  ASSERT_EQ(deleter->DeleteRecord(), 0);

  // One call: record 2 was deleted, and 5 is the number onLast's record had before it became
  // record 2.
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{2, 5}}));
  // The same record under its new number.
  EXPECT_EQ(onLast->RecordNo(), 2);
  EXPECT_EQ(Kod(*onLast), u"K5");
  // From a deleted record the next step goes to the row after it in each order.
  ASSERT_EQ(onDeleted->Next(), 0);
  EXPECT_EQ(Kod(*onDeleted), u"K5");
  // In KOD order K2 is gone, so the rows around its place are K3 after it and K1 before it.
  ASSERT_EQ(indexed->Next(), 0);
  EXPECT_EQ(Kod(*indexed), u"K3");
  ASSERT_EQ(indexed->Prior(), 0);
  EXPECT_EQ(Kod(*indexed), u"K1");
  // deleter stood on the deleted record itself and moves on just like onDeleted.
  ASSERT_EQ(deleter->Next(), 0);
  EXPECT_EQ(Kod(*deleter), u"K5");
}

// An index that disagrees with its records is walked to its end, each item once: record 1
// (K1) has a second item under K8, record 2 (K2) has its item under K9 only. Following a
// record's own key back from such an item would bring the walk round to it again.
TEST_F(AccessorTest, AWalkOverAnIndexThatDisagreesWithItsRecordsEnds) {
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K1", u"K2", u"K3", u"K4", u"K5"});
  auto& table = dynamic_cast<TTdbBaseTable&>(*Session.Catalog->GetRelation(rltnIdx));
  TTdbIndexFile& file = *table.GetIndexFile(FKodIndex);
  // Reads record recNo and puts code into the buffer only, so the stored record keeps its code. It
  // then builds the index item for that code and record number, with key length plus 4 as the size
  // Add_Index takes.
  const auto itemUnder = [&](int32_t recNo, const std::u16string& code) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    table.SetAsStringW(record.data(), 1, code);
    TTdbLongIndexInfo item;
    const int32_t keyLength = CalcIndexInfo(record.data(), *file.IndexDef(), recNo, item);
    return std::pair(item, keyLength + 4);
  };
  const auto [extra, extraSize] = itemUnder(1, u"K8");
  // Record 1 gets a second item under K8.
  ASSERT_GE(file.Add_Index(extra.Data(), extraSize), 0);
  // Record 2's own K2 item is removed and one under K9 is added, so the index runs K1, K3, K4, K5,
  // K8, K9.
  ASSERT_GE(file.Loesche_Index(itemUnder(2, u"K2").first.Data()), 0);
  const auto [moved, movedSize] = itemUnder(2, u"K9");
  ASSERT_GE(file.Add_Index(moved.Data(), movedSize), 0);

  auto accessor = NewAccessor(rltnIdx);
  ASSERT_EQ(accessor->SetAccess(FKodIndex, false), 0);
  std::vector<std::u16string> walked;
  // The cap of 20 ends a walk that circles, so such a failure shows as a wrong list instead of a
  // hang.
  for (int16_t result = accessor->First(); result == 0 && walked.size() < 20; result = accessor->Next())
    walked.push_back(Kod(*accessor));  // reads the record, as a reader of every row does
  // Kod reads the record, so the K8 and K9 items show up as K1 and K2.
  EXPECT_EQ(walked, (std::vector<std::u16string>{u"K1", u"K3", u"K4", u"K5", u"K1", u"K2"}));
}

// A damaged tree that leads a step back (the root's children for its first two separators
// exchanged) stops the walk with error 91 naming the index, the rows before it in order.
TEST_F(AccessorTest, AWalkStopsAtADamagedTreeWithAnErrorNamingTheIndex) {
  const TTdbRltnIdx rltnIdx = OpenWithDamagedKodTree([](uint8_t*, uint8_t* root) {
    // Entry k of an inner page ends at the offset stored at 4092 - 2k, with its child number.
    uint8_t* first = root + TdwMemory::ReadInt16(root, 4092) - 4;
    uint8_t* second = root + TdwMemory::ReadInt16(root, 4090) - 4;
    // Exchanges the four-byte child numbers of entries 0 and 1.
    std::swap_ranges(first, first + 4, second);
  });
  std::string message;
  // OnError keeps the text of the reported error for the check at the end.
  Session.Services.OnError = [&](const ETdbEngine& e) { message = e.what(); };
  auto accessor = NewAccessor(rltnIdx);
  ASSERT_EQ(accessor->SetAccess(FKodIndex, false), 0);
  std::u16string previous;
  int16_t result = accessor->First();
  int rows = 0;
  // The cap ends a walk that circles. previous starts empty, below every code, and each row must
  // be strictly above the one before, so any step back fails.
  for (; result == 0 && rows < kDamagedTreeRows; result = accessor->Next(), ++rows) {
    EXPECT_LT(previous, Kod(*accessor));
    previous = Kod(*accessor);
  }
  // The walk has to stop before the end and return -91.
  EXPECT_LT(rows, kDamagedTreeRows);
  EXPECT_EQ(result, -91);
  EXPECT_EQ(message, "Error while reading from index \"KOD\"");
}

// The root's second child made its first one again: a row's place in the index, which a B+
// tree counts from a walk over its leaves, is error 91 naming the index.
TEST_F(AccessorTest, ThePlaceOfARowInADamagedTreeIsAnErrorNamingTheIndex) {
  const TTdbRltnIdx rltnIdx = OpenWithDamagedKodTree([](uint8_t*, uint8_t* root) {
    // Copies the int32 at byte 0 of the root into entry 0's child number.
    TdwMemory::WriteInt32(root, TdwMemory::ReadInt16(root, 4092) - 4, TdwMemory::ReadInt32(root, 0));
  });
  std::string message;
  Session.Services.OnError = [&](const ETdbEngine& e) { message = e.what(); };
  auto accessor = NewAccessor(rltnIdx);
  ASSERT_EQ(accessor->SetAccess(FKodIndex, false), 0);
  // Record 2000 is the last one, K11999.
  ASSERT_EQ(accessor->GotoRecord(kDamagedTreeRows), 0);  // its place not known yet
  // SequenceNo gives -1 when counting the row's place fails, and the error names KOD.
  EXPECT_EQ(accessor->SequenceNo(), -1);
  EXPECT_EQ(message, "Error while reading from index \"KOD\"");
}

TEST_F(AccessorTest, KeySearchLandsOnTheFirstKeyNotBelowTheSearchedOne) {
  // KOD order is AA (record 2), ABC (3), B (1).
  const TTdbRltnIdx rltnIdx = OpenCodes({u"B", u"AA", u"ABC"});
  auto accessor = NewAccessor(rltnIdx);
  // The search starts from record 2.
  ASSERT_EQ(accessor->GotoRecord(2), 0);

  bool exact = false;
  // LocateRecord2 returns the record it lands on, or 0. exact is passed in and out: false accepts
  // the first key not below AB, and it comes back false because ABC is not AB.
  EXPECT_EQ(accessor->LocateRecord2(FKodIndex, SearchKey(*accessor, u"AB", 0), 1, exact), 3);
  EXPECT_FALSE(exact);
  EXPECT_EQ(accessor->RecordNo(), 3);

  // With exact set and no key equal to AB, the result is 0.
  exact = true;
  EXPECT_EQ(accessor->LocateRecord2(FKodIndex, SearchKey(*accessor, u"AB", 0), 1, exact), 0);
  exact = false;
  // ZZ is above every key, so the result is 0 and the position stays on record 3.
  EXPECT_EQ(accessor->LocateRecord2(FKodIndex, SearchKey(*accessor, u"ZZ", 0), 1, exact), 0);
  EXPECT_EQ(accessor->RecordNo(), 3);

  exact = true;
  // AA exists, so exact comes back true.
  EXPECT_EQ(accessor->LocateRecord2(FKodIndex, SearchKey(*accessor, u"AA", 0), 1, exact), 2);
  EXPECT_TRUE(exact);

  // Rows outside the accessor's filter are passed over.
  accessor->SetFilter(std::make_unique<TTestCondition>([&](const uint8_t* record) {
    std::u16string code;
    accessor->Relation().GetAsStringW(record, 1, code);
    return code != u"ABC";
  }));
  exact = false;
  // ABC is filtered out, so the search lands on B, record 1.
  EXPECT_EQ(accessor->LocateRecord2(FKodIndex, SearchKey(*accessor, u"AB", 0), 1, exact), 1);
}

TEST_F(AccessorTest, SwitchingOrderKeepsTheRecordAndPopRestoresThePosition) {
  // KOD order is K1 (2), K2 (4), K3 (1), K4 (3), so record 1 is third.
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K3", u"K1", u"K4", u"K2"});
  auto accessor = NewAccessor(rltnIdx);
  ASSERT_EQ(accessor->GotoRecord(1), 0);  // K3
  ASSERT_EQ(accessor->SetAccess(FKodIndex, false), 0);
  EXPECT_EQ(accessor->RecordNo(), 1);
  EXPECT_EQ(accessor->SequenceNo(), 3);
  ASSERT_EQ(accessor->Next(), 0);
  EXPECT_EQ(Kod(*accessor), u"K4");

  // Push saves order and position on Session.Settings.Stack and Pop takes them back, which brings
  // the depth back to 0.
  accessor->Push();
  // Reversed record order starts at record 4, K2.
  ASSERT_EQ(accessor->SetAccess(kRecordNoAccessId, true), 0);
  ASSERT_EQ(accessor->First(), 0);
  EXPECT_EQ(Kod(*accessor), u"K2");
  accessor->Pop();
  EXPECT_EQ(accessor->AccessType(), TTdbAccessType::tatIndex);
  EXPECT_EQ(Kod(*accessor), u"K4");
  // Prior works in the restored KOD order, reaching K3, record 1.
  ASSERT_EQ(accessor->Prior(), 0);
  EXPECT_EQ(Kod(*accessor), u"K3");
  EXPECT_EQ(Session.Settings.Stack.Depth(), 0u);

  // Bookmark order on a list without the current record: onto its first entry.
  TTdbBookmarkList bookmarks;
  bookmarks.Append(4);
  bookmarks.Append(2);
  // Record 1 is current and is not in the list 4, 2.
  accessor->SetBookmarks(bookmarks);
  ASSERT_EQ(accessor->SetAccess(kBookmarkAccessId, false), 0);
  EXPECT_EQ(accessor->RecordNo(), 4);
  EXPECT_EQ(accessor->SequenceNo(), 1);

  // 42 is none of the access ids used here, and the call returns -95.
  EXPECT_EQ(accessor->SetAccess(42, false), -95);
}

TEST_F(AccessorTest, BookmarkListsCombineAndSort) {
  // Records 1 to 6 hold K6, K2, K5, K1, K4, K3.
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K6", u"K2", u"K5", u"K1", u"K4", u"K3"});
  auto accessor = NewAccessor(rltnIdx);
  const auto list = [](std::initializer_list<int32_t> recNos) {
    TTdbBookmarkList bookmarks;
    for (int32_t recNo : recNos) bookmarks.Append(recNo);
    return bookmarks;
  };
  // Walks from First each time, so each change to the list shows in the next call.
  const auto rows = [&] {
    std::vector<int32_t> recNos;
    for (int16_t result = accessor->First(); result == 0; result = accessor->Next())
      recNos.push_back(accessor->RecordNo());
    return recNos;
  };
  accessor->SetBookmarks(list({5, 1, 3}));
  ASSERT_EQ(accessor->SetAccess(kBookmarkAccessId, false), 0);
  // 5, 1, 3 plus 2 gives 5, 1, 3, 2; the intersection keeps the list's order and drops 3.
  accessor->AppendBookmarks(list({2}));
  accessor->IntersectBookmarks(list({1, 2, 5, 6}));
  EXPECT_EQ(rows(), (std::vector<int32_t>{5, 1, 2}));
  // An empty column list sorts by record number.
  ASSERT_EQ(accessor->SortBookmarks(u""), 0);
  EXPECT_EQ(rows(), (std::vector<int32_t>{1, 2, 5}));
  // By code, records 2, 5 and 1 hold K2, K4 and K6.
  ASSERT_EQ(accessor->SortBookmarks(u"KOD"), 0);
  EXPECT_EQ(rows(), (std::vector<int32_t>{2, 5, 1}));  // K2, K5, K6

  TTdbBookmarkList taken;
  // The swap leaves the accessor with taken's empty list, so bookmark order has no first row.
  accessor->ExchangeBookmarks(taken);
  EXPECT_EQ(taken.Count(), 3);
  EXPECT_EQ(accessor->First(), kMissingRow);
}

TEST_F(AccessorTest, FirstCommonRecordIsARowOfBothAccessors) {
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K1", u"K2", u"K3", u"K4", u"K5", u"K6"});
  // even accepts records 2, 4 and 6, and upper's range starts at record 3.
  auto even = NewAccessor(rltnIdx);
  auto upper = NewAccessor(rltnIdx);
  even->SetFilter(std::make_unique<TTestCondition>([&](const uint8_t* record) {
    std::u16string code;
    even->Relation().GetAsStringW(record, 1, code);
    return (code.back() - u'0') % 2 == 0;
  }));
  TTdbLongIndexInfo lower;
  // none stays default-constructed and serves as the upper bound.
  TTdbLongIndexInfo none;
  lower.SetRecordNo(3);
  upper->SetRange(lower, none);
  // Record 2 fails upper's range and 4 passes both, so even is moved to 4.
  EXPECT_EQ(even->FindFirstCommonRecord(*upper), 4);
  EXPECT_EQ(even->RecordNo(), 4);
  auto nothing = NewAccessor(rltnIdx);
  nothing->SetFilter(std::make_unique<TTestCondition>([](const uint8_t*) { return false; }));
  // With no common row the result is 0.
  EXPECT_EQ(even->FindFirstCommonRecord(*nothing), 0);
}

TEST_F(AccessorTest, RowCountUnderAFilterIsUnknownFromTenThousandRecords) {
  TTdbCatalog& catalog = *Session.Catalog;
  // A fresh condition is made each time because SetFilter takes ownership of it.
  const auto even = [] {
    return std::make_unique<TTestCondition>(
        [](const uint8_t* record) { return TMemoryRelation::Value(record) % 2 == 0; });
  };
  // AddRelation takes ownership of the memory relation and returns its slot.
  const auto add = [&](const std::u16string& name, int32_t records) {
    return static_cast<TTdbRltnIdx>(
        catalog.AddRelation(std::make_unique<TMemoryRelation>(&Session.Services, name, records)));
  };
  const TTdbRltnIdx small = add(u"Small", TTdbAccessor::kCountLimit - 1);
  const TTdbRltnIdx large = add(u"Large", TTdbAccessor::kCountLimit);
  auto below = NewAccessor(small);
  auto at = NewAccessor(large);
  // Without a filter the count is exact even at kCountLimit records.
  EXPECT_EQ(at->RecordCount(), TTdbAccessor::kCountLimit);
  below->SetFilter(even());
  at->SetFilter(even());
  // Below kCountLimit records the filtered rows are counted; from kCountLimit on the count comes
  // back as -1.
  EXPECT_EQ(below->RecordCount(), (TTdbAccessor::kCountLimit - 1) / 2);
  EXPECT_EQ(at->RecordCount(), -1);
  // Counting left the position where it was.
  ASSERT_EQ(below->GotoRecord(10), 0);
  EXPECT_EQ(below->RecordCount(), (TTdbAccessor::kCountLimit - 1) / 2);
  EXPECT_EQ(below->RecordNo(), 10);
}

TEST_F(AccessorTest, BestAccessWalksOnlyTheIndexRangeOfTheCondition) {
  std::vector<std::u16string> codes;
  for (int32_t recNo = 1; recNo <= kRecords; ++recNo) codes.push_back(Code(CodeNumber(recNo)));
  // The same 20 shuffled codes as in the navigation tests.
  const TTdbRltnIdx rltnIdx = OpenCodes(codes);
  auto& table = dynamic_cast<TTdbBaseTable&>(*Session.Catalog->GetRelation(rltnIdx));
  const int nameIndex = table.FindIndexByName(u"INDMN");
  // Each case holds a condition, the index SetBestAccess should choose, and the walk that index
  // gives.
  struct TCase {
    const char16_t* Condition;
    int IndexNo;
    // The walk without a filter, in index order: a strict bound keeps its own key inside the
    // range (the condition itself drops it).
    std::vector<std::u16string> Rows;
  };
  const std::vector<TCase> cases = {
      {u"KOD >= 'K05' And KOD < 'K09'", FKodIndex, {u"K05", u"K06", u"K07", u"K08", u"K09"}},
      {u"Not (KOD <= 'K16') And MEGNEV > 'A'", FKodIndex, {u"K16", u"K17", u"K18", u"K19"}},
      {u"MEGNEV = 'Név K11'", nameIndex, {u"K11"}},
      // A top-level OR is not rated: no index, the order stays as it was.
      {u"KOD = 'K03' Or KOD = 'K04'", kNoIndexNo, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Condition));
    auto accessor = NewAccessor(rltnIdx);
    // Standing on record 3 first lets the no-index case show that the position is kept.
    ASSERT_EQ(accessor->GotoRecord(3), 0);
    auto condition = TdbCompileCursorCondition(table, c.Condition, 1, 0);
    // SetBestAccess returns the index number it chose, or kNoIndexNo.
    ASSERT_EQ(accessor->SetBestAccess(*condition), c.IndexNo);
    if (c.IndexNo == kNoIndexNo) {
      EXPECT_EQ(accessor->AccessType(), TTdbAccessType::tatRecordNo);
      EXPECT_EQ(accessor->RecordNo(), 3);
      continue;
    }
    EXPECT_EQ(accessor->AccessType(), TTdbAccessType::tatIndex);
    EXPECT_EQ(accessor->CurrentIndexNo(), c.IndexNo);
    std::vector<std::u16string> rows;
    // The condition is not set as a filter, so the walk shows the index range alone.
    for (int16_t result = accessor->First(); result == 0; result = accessor->Next()) rows.push_back(Kod(*accessor));
    EXPECT_EQ(rows, c.Rows);
  }
  // A condition that is no condition-language one leaves the access alone.
  auto accessor = NewAccessor(rltnIdx);
  // A TTestCondition is not compiled from condition text.
  TTestCondition any([](const uint8_t*) { return true; });
  EXPECT_EQ(accessor->SetBestAccess(any), kNoIndexNo);
  EXPECT_EQ(accessor->AccessType(), TTdbAccessType::tatRecordNo);
}

TEST_F(AccessorTest, TakeOverCopiesTheOrderAndPositionOrOnlyTheRecord) {
  // Records 1 to 5 hold K4, K2, K5, K1, K3.
  const TTdbRltnIdx rltnIdx = OpenCodes({u"K4", u"K2", u"K5", u"K1", u"K3"});
  auto leader = NewAccessor(rltnIdx);
  ASSERT_EQ(leader->SetAccess(FKodIndex, true), 0);
  // Reversed KOD order within K2..K4 is K4 (1), K3 (5), K2 (2).
  leader->SetRange(SearchKey(*leader, u"K2", 1), SearchKey(*leader, u"K4", kLastRecordNo));
  ASSERT_EQ(leader->First(), 0);
  ASSERT_EQ(leader->Next(), 0);  // K3, record 5

  auto follower = NewAccessor(rltnIdx);
  // follower gets leader's order, range and place.
  ASSERT_EQ(follower->TakeOver(*leader, TTdbTakeOverMode::tomOrderAndPosition), 0);
  EXPECT_EQ(follower->RecordNo(), 5);
  EXPECT_EQ(Kod(*follower), u"K3");
  ASSERT_EQ(follower->Next(), 0);
  EXPECT_EQ(Kod(*follower), u"K2");
  EXPECT_EQ(follower->Next(), kMissingRow);  // the range came along
  EXPECT_EQ(Kod(*leader), u"K3");             // and the leader stayed

  // Only the record: this accessor's own order and filter decide.
  auto own = NewAccessor(rltnIdx);
  own->SetFilter(std::make_unique<TTestCondition>([](const uint8_t*) { return true; }));
  // own keeps record order and its accept-all filter; only record 5 comes over.
  ASSERT_EQ(own->TakeOver(*leader, TTdbTakeOverMode::tomRecord), 0);
  EXPECT_EQ(own->AccessType(), TTdbAccessType::tatRecordNo);
  EXPECT_EQ(own->RecordNo(), 5);
  // In record order the row before 5 is 4.
  EXPECT_EQ(own->Prior(), 0);
  EXPECT_EQ(own->RecordNo(), 4);
  auto rejecting = NewAccessor(rltnIdx);
  rejecting->SetFilter(std::make_unique<TTestCondition>([](const uint8_t*) { return false; }));
  // The all-rejecting filter refuses record 5, and the accessor ends on -1, the number seen after
  // stepping back past the first row.
  EXPECT_EQ(rejecting->TakeOver(*leader, TTdbTakeOverMode::tomRecord), kMissingRow);
  EXPECT_EQ(rejecting->RecordNo(), -1);

  CreateClassification({u"X"}, "Other.tdbt");
  auto stranger = NewAccessor(Open("Other"));
  // Taking over from an accessor of another table gives -34.
  EXPECT_EQ(stranger->TakeOver(*leader, TTdbTakeOverMode::tomRecord), -34);
}

}  // namespace
}  // namespace tdb

// Cursor moves with filter and range against a model of the visible rows; the positions and
// result codes at the ends; record and sequence numbers; changing order; key ranges; key search.
#include <gtest/gtest.h>

#include <algorithm>

#include "CursorFixture.h"
#include "TdbText.h"

namespace tdb {
namespace {

using test::TCursorFixture;

constexpr int kRecords = 24;

// Record n (from 1) holds code C<(n - 1) * 5 mod 24>: every code once, shuffled.
int CodeNumber(int32_t recNo) { return (recNo - 1) * 5 % kRecords; }
// The number is padded to two digits, so 5 gives "C05" and 17 gives "C17"; string order of the
// codes then equals numeric order, which is what lets ModelRows sort an index order by CodeNumber.
std::u16string Code(int number) { return u"C" + std::u16string(number < 10 ? u"0" : u"") + IntToText(number); }

// One parameter case of CursorMoveTest; Mode is only used when Filter is non-empty, and RangeFrom
// and RangeTo are inclusive bounds.
struct TMoveCase {
  const char* Name;
  const char16_t* Index;  // empty: physical order
  bool Reverse;
  const char16_t* Filter;  // condition on KOD, empty for none
  int Mode;
  int RangeFrom;  // code numbers of the key range, -1 for none
  int RangeTo;
};

class CursorMoveTest : public TCursorFixture, public ::testing::WithParamInterface<TMoveCase> {
 protected:
  // Each case gets a fresh table of 24 records in record-number order.
  void SetUp() override {
    std::vector<std::u16string> codes;
    // Record 1 holds C00, record 2 C05, record 3 C10, record 5 C20, record 6 C01, and so on.
    for (int32_t recNo = 1; recNo <= kRecords; ++recNo) codes.push_back(Code(CodeNumber(recNo)));
    CreateClassification(codes);
    FRltnIdx = Open("Qel");
  }

  // The visible record numbers in the cursor's order. The filter keeps codes 4 to 19 but 7 and 12.
  static std::vector<int32_t> ModelRows(const TMoveCase& c) {
    std::vector<int32_t> rows;
    for (int32_t recNo = 1; recNo <= kRecords; ++recNo) rows.push_back(recNo);
    // Any named index is modelled as KOD order; every case that names one uses KOD. Without an
    // index the rows stay in record-number order.
    if (*c.Index) std::sort(rows.begin(), rows.end(), [](int32_t a, int32_t b) { return CodeNumber(a) < CodeNumber(b); });
    // Reversal is applied to the whole order before rows are removed, so the removed rows do not
    // affect where the others sit.
    if (c.Reverse) std::reverse(rows.begin(), rows.end());
    // With the filter, 14 codes remain (4 to 19 without 7 and 12). With range 6 to 15, 10 remain.
    // With both, 8 remain.
    std::erase_if(rows, [&](int32_t recNo) {
      const int number = CodeNumber(recNo);
      if (*c.Filter && (number < 4 || number > 19 || number == 7 || number == 12)) return true;
      return c.RangeFrom >= 0 && (number < c.RangeFrom || number > c.RangeTo);
    });
    return rows;
  }

  TTdbRltnIdx FRltnIdx = 0;
};

// A model position: -1 before the first row, rows.size() after the last.
struct TModel {
  std::vector<int32_t> Rows;
  // Starts before the first row, like a freshly opened cursor.
  int Position = -1;

  int Size() const { return static_cast<int>(Rows.size()); }
  // On an empty list the position becomes Size(), that is 0, the after-last place, and the result
  // is kNoRecord.
  int16_t First() {
    Position = Size() > 0 ? 0 : Size();
    return Size() > 0 ? 1 : cursorresult::kNoRecord;
  }
  int16_t Last() {
    Position = Size() > 0 ? Size() - 1 : Size();
    return Size() > 0 ? 1 : cursorresult::kNoRecord;
  }
  // Forward from before the first row lands on the first row, and forward from after the last
  // fails without moving. Backward from either end lands on the last row. Any other step moves one
  // place and fails when it goes past an end.
  bool Step(bool forward) {
    if (forward) {
      if (Position == -1) return First() == 1;
      if (Position == Size()) return false;
      return ++Position < Size();
    }
    if (Position == -1 || Position == Size()) return Last() == 1;
    return --Position >= 0;
  }
  // Stops at the first failed step, so the position stays at the end it reached. For example, from
  // the 2nd of 14 rows, MoveBy(20) fails after 13 steps at position 14, after the last row.
  // MoveBy(0) returns 0 without moving.
  int16_t MoveBy(int delta) {
    for (int step = 0; step < std::abs(delta); ++step)
      if (!Step(delta > 0)) return cursorresult::kNoRecord;
    return 0;
  }
  // Gives -1 before the first row, 0 after the last, and otherwise the record number, matching the
  // cursor's GetRecordNo at those places.
  int32_t RecordNo() const { return Position < 0 ? -1 : Position >= Size() ? 0 : Rows[static_cast<size_t>(Position)]; }
};

TEST_P(CursorMoveTest, MovesFollowTheModel) {
  const TMoveCase& c = GetParam();
  auto cursor = NewCursor(FRltnIdx);
  // An empty index name selects physical order.
  ASSERT_EQ(cursor->SetIndex(c.Index, c.Reverse), 0);
  if (*c.Filter) {
    ASSERT_EQ(cursor->SetUserSqlFilter(c.Filter, kSql, c.Mode, true), 0) << Session.LastError;
    ASSERT_EQ(cursor->ActivateFilter(), 0);
  }
  if (c.RangeFrom >= 0) {
    const auto lower = Values(*cursor, Code(c.RangeFrom));
    const auto upper = Values(*cursor, Code(c.RangeTo));
    ASSERT_EQ(cursor->SetUserRange(lower.data(), upper.data(), 1, 1), 0);
  }
  TModel model{ModelRows(c)};
  // Checked before any move, against the model's filtered and ranged list.
  EXPECT_EQ(cursor->RowCount(), model.Size());

  // Moves: 0 First, 1 Last, 2 MoveBy(delta), 3 SetRecordNo(-1).
  const std::vector<std::pair<int, int>> moves = {{0, 0}, {2, 1},  {2, 2},  {2, -1}, {2, 20}, {2, -1}, {2, -1},
                                                  {3, 0}, {2, -1}, {2, 1},  {1, 0},  {2, 1},  {2, 1},  {2, -3},
                                                  {3, 0}, {2, 1},  {2, -2}, {0, 0},  {2, 3},  {2, 0},  {2, -30}};
  // The sequence includes overshoots past both ends (20, -30), MoveBy(0), and steps out of both
  // end places, including after SetRecordNo(-1).
  for (size_t i = 0; i < moves.size(); ++i) {
    const auto [kind, delta] = moves[i];
    int16_t expected = 0;
    int16_t actual = 0;
    switch (kind) {
      case 0:
        expected = model.First();
        actual = cursor->First();
        break;
      case 1:
        expected = model.Last();
        actual = cursor->Last();
        break;
      case 2:
        expected = model.MoveBy(delta);
        actual = cursor->MoveBy(delta);
        break;
      default:
        // The model only moves before the first row; the cursor is expected to return 0 here,
        // which is the initial value of expected.
        model.Position = -1;
        actual = static_cast<int16_t>(cursor->SetRecordNo(-1));
        break;
    }
    EXPECT_EQ(actual, expected) << "move " << i;
    ASSERT_EQ(cursor->GetRecordNo(), model.RecordNo()) << "move " << i;
    // Kod and sequence number are compared only while the model stands on a row.
    if (model.RecordNo() > 0) {
      EXPECT_EQ(Kod(*cursor), Code(CodeNumber(model.RecordNo()))) << "move " << i;
      // Sequence numbers count the entries of the order; they are row positions without an
      // incremental filter.
      if (c.Mode != kIncrementalMode && c.RangeFrom < 0) {
        EXPECT_EQ(cursor->GetSequenceNo(), model.Position + 1) << "move " << i;
      }
    }
  }
}

constexpr const char16_t* kFilter = u"KOD >= 'C04' And KOD < 'C20' And KOD <> 'C07' And Not KOD = 'C12'";
constexpr int kStatic = TCursorFixture::kStaticMode;
constexpr int kIncremental = TCursorFixture::kIncrementalMode;

// The generator names each instance after Name, so every Name must be unique and a valid test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorMoveTest,
    ::testing::Values(TMoveCase{"Physical", u"", false, u"", 0, -1, -1},
                      TMoveCase{"Index", u"KOD", false, u"", 0, -1, -1},
                      TMoveCase{"Reversed", u"KOD", true, u"", 0, -1, -1},
                      TMoveCase{"IndexRange", u"KOD", false, u"", 0, 6, 15},
                      TMoveCase{"ReversedRange", u"KOD", true, u"", 0, 6, 15},
                      TMoveCase{"StaticPhysical", u"", false, kFilter, kStatic, -1, -1},
                      TMoveCase{"StaticIndex", u"KOD", false, kFilter, kStatic, -1, -1},
                      TMoveCase{"StaticReversed", u"KOD", true, kFilter, kStatic, -1, -1},
                      TMoveCase{"IncrementalPhysical", u"", false, kFilter, kIncremental, -1, -1},
                      TMoveCase{"IncrementalRange", u"KOD", false, kFilter, kIncremental, 6, 15},
                      TMoveCase{"IncrementalReversedRange", u"KOD", true, kFilter, kIncremental, 6, 15}),
    [](const ::testing::TestParamInfo<TMoveCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tdb

namespace tdb {
namespace {

using test::TCursorFixture;

class CursorTest : public TCursorFixture {
 protected:
  void SetUp() override {
    // Records 1, 2 and 3 hold B, AA and ABC, so the KOD order is record 2, then 3, then 1.
    CreateClassification({u"B", u"AA", u"ABC"});
    FRltnIdx = Open("Qel");
  }
  TTdbRltnIdx FRltnIdx = 0;
};

TEST_F(CursorTest, EmptyTableAndAFilterNoRowPassesHaveNoFirstRow) {
  // A second, empty table is made in its own file beside "Qel".
  CreateClassification({}, "Empty.tdbt");
  auto empty = NewCursor(Open("Empty"));
  EXPECT_EQ(empty->First(), cursorresult::kNoRecord);
  EXPECT_EQ(empty->Last(), cursorresult::kNoRecord);
  EXPECT_EQ(empty->RowCount(), 0);

  auto cursor = NewCursor(FRltnIdx);
  // Every row fails this incremental filter, so the list is empty and First has nothing to land
  // on.
  ASSERT_EQ(cursor->SetUserSqlFilter(u"KOD = 'none'", kSql, kIncrementalMode, true), 0);
  ASSERT_EQ(cursor->ActivateFilter(), 0);
  EXPECT_EQ(cursor->First(), cursorresult::kNoRecord);
  EXPECT_EQ(cursor->RowCount(), 0);
}

TEST_F(CursorTest, RecordNumbersAtTheEndsAndOutsideTheFilter) {
  auto cursor = NewCursor(FRltnIdx);
  ASSERT_EQ(cursor->SetIndex(u"KOD", false), 0);
  ASSERT_EQ(cursor->Last(), 1);
  EXPECT_EQ(Kod(*cursor), u"B");
  // Past the last row, the record number is 0, the after-last place.
  EXPECT_EQ(cursor->Next(), cursorresult::kNoRecord);
  EXPECT_EQ(cursor->GetRecordNo(), 0);
  // Backward from after the last row returns to the last row, B.
  EXPECT_EQ(cursor->MoveBy(-1), 0);
  EXPECT_EQ(Kod(*cursor), u"B");

  EXPECT_EQ(cursor->SetRecordNo(-1), 0);
  EXPECT_EQ(cursor->GetRecordNo(), -1);
  // Backwards from before the first row: the last row.
  EXPECT_EQ(cursor->MoveBy(-1), 0);
  EXPECT_EQ(Kod(*cursor), u"B");

  // Invalid record numbers (negative, beyond the 3 records, or 0 without an append) fail and leave
  // the cursor on record 1.
  EXPECT_EQ(cursor->SetRecordNo(-5), cursorresult::kNoRecord);
  EXPECT_EQ(cursor->SetRecordNo(4), cursorresult::kNoRecord);
  EXPECT_EQ(cursor->SetRecordNo(0), cursorresult::kNoRecord);
  EXPECT_EQ(cursor->GetRecordNo(), 1);

  ASSERT_EQ(cursor->SetUserSqlFilter(u"KOD <> 'AA'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor->ActivateFilter(), 0);
  // Record 2 is AA, which the filter hides; SetRecordNo fails and the cursor stays on record 1.
  EXPECT_EQ(cursor->SetRecordNo(2), cursorresult::kNoRecord);  // AA
  EXPECT_EQ(cursor->GetRecordNo(), 1);
  // On success, SetRecordNo returns the record number.
  EXPECT_EQ(cursor->SetRecordNo(3), 3);

  // After the last row is a place for a record being appended only.
  ASSERT_EQ(cursor->Append(), 0);
  // Record number 0 is accepted while appending. Cancelling the append goes back to record 3, the
  // one current before Append.
  EXPECT_EQ(cursor->SetRecordNo(0), 0);
  EXPECT_EQ(cursor->AppendCancel(), 0);
  EXPECT_EQ(cursor->GetRecordNo(), 3);
}

TEST_F(CursorTest, ChangingTheIndexKeepsTheRecordAndTheSameIndexDoesNothing) {
  auto cursor = NewCursor(FRltnIdx);
  // A second cursor on the same relation, with table handle 2.
  auto other = NewCursor(FRltnIdx, 2);
  ASSERT_EQ(cursor->SetIndex(u"KOD", false), 0);
  ASSERT_EQ(cursor->SetRecordNo(3), 3);
  EXPECT_EQ(Kod(*cursor), u"ABC");
  // The record is kept across the index change. In reversed INDMN order, AA follows ABC.
  ASSERT_EQ(cursor->SetIndex(u"INDMN", true), 0);
  EXPECT_EQ(cursor->GetRecordNo(), 3);
  EXPECT_EQ(cursor->Next(), 0);
  EXPECT_EQ(Kod(*cursor), u"AA");

  // An append elsewhere makes the cursor dirty; re-selecting its index does not attach.
  ASSERT_EQ(AppendCode(*other, u"C"), 0);
  ASSERT_TRUE(cursor->IsDirty());
  // The name differs only in case and the direction is the same, so it counts as the same index
  // and the cursor stays dirty.
  EXPECT_EQ(cursor->SetIndex(u"indmn", true), 0);
  EXPECT_TRUE(cursor->IsDirty());
  EXPECT_EQ(Kod(*cursor), u"AA");
  // The opposite direction is a real change of order; it re-attaches, which clears the dirty state
  // and keeps the record.
  EXPECT_EQ(cursor->SetIndex(u"INDMN", false), 0);
  EXPECT_FALSE(cursor->IsDirty());
  EXPECT_EQ(Kod(*cursor), u"AA");

  EXPECT_EQ(cursor->SetIndex(u"NOPE", false), cursorresult::kNoIndex);
  // An empty name goes back to record-number access.
  EXPECT_EQ(cursor->SetIndex(u"", false), 0);
  EXPECT_EQ(cursor->Accessor().AccessType(), TTdbAccessType::tatRecordNo);
  EXPECT_EQ(cursor->SetSortOrder(u"MEGNEV"), 0);
  EXPECT_EQ(cursor->Accessor().AccessType(), TTdbAccessType::tatIndex);
  // No index covers both columns, so the sort order fails.
  EXPECT_EQ(cursor->SetSortOrder(u"KOD;MEGNEV"), cursorresult::kNoSortIndex);
}

TEST_F(CursorTest, KeySearchNearestAndExact) {
  auto cursor = NewCursor(FRltnIdx);
  ASSERT_EQ(cursor->SetIndex(u"KOD", false), 0);
  ASSERT_EQ(cursor->First(), 1);
  bool exact = false;
  // Beyond every key: 0, and the cursor stays.
  EXPECT_EQ(cursor->LocateRec2(u"KOD", Values(*cursor, u"Z").data(), 1, exact), 0);
  EXPECT_EQ(Kod(*cursor), u"AA");
  // A prefix lands on the first key after it and is no exact match.
  EXPECT_EQ(cursor->LocateRec2(u"KOD", Values(*cursor, u"AB").data(), 1, exact), 3);
  EXPECT_FALSE(exact);
  EXPECT_EQ(Kod(*cursor), u"ABC");
  exact = true;
  // With exact true, the prefix AB is not found and the cursor does not move.
  EXPECT_EQ(cursor->LocateRec2(u"KOD", Values(*cursor, u"AB").data(), 1, exact), 0);
  EXPECT_EQ(cursor->LocateRec2(u"KOD", Values(*cursor, u"B").data(), 5, exact), 1);
  EXPECT_TRUE(exact);
  // An unknown index fails and leaves the cursor on B.
  EXPECT_EQ(cursor->LocateRec2(u"NOPE", Values(*cursor, u"B").data(), 1, exact), cursorresult::kNoIndex);
  EXPECT_EQ(Kod(*cursor), u"B");
}

TEST_F(CursorTest, KeyRangeNeedsIndexOrderAndMayBeEmpty) {
  auto cursor = NewCursor(FRltnIdx);
  const auto lower = Values(*cursor, u"AB");
  const auto upper = Values(*cursor, u"AZ");
  // A range needs index order; in physical order it is rejected.
  EXPECT_EQ(cursor->SetUserRange(lower.data(), upper.data(), 0, 0), cursorresult::kInvalidAccess);
  ASSERT_EQ(cursor->SetIndex(u"KOD", false), 0);
  // AB to AZ holds only ABC.
  ASSERT_EQ(cursor->SetUserRange(lower.data(), upper.data(), 0, 0), 0);
  EXPECT_EQ(Walk(*cursor), std::vector<std::u16string>{u"ABC"});
  // The range survives a filter change; another index drops it (below).
  ASSERT_EQ(cursor->SetUserSqlFilter(u"KOD <> 'B'", kSql, kIncrementalMode, true), 0);
  ASSERT_EQ(cursor->ActivateFilter(), 0);
  EXPECT_EQ(Walk(*cursor), std::vector<std::u16string>{u"ABC"});
  cursor->DeactivateFilter();
  // A static filter's list keeps to the range, and takes in the rows beyond it once the range
  // is cleared.
  ASSERT_EQ(cursor->SetUserSqlFilter(u"KOD <> 'B'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor->ActivateFilter(), 0);
  EXPECT_EQ(Walk(*cursor), std::vector<std::u16string>{u"ABC"});
  // Clearing the range while the static filter is active widens its list to every row the filter
  // passes; B stays out.
  cursor->ClearUserRange();
  EXPECT_EQ(Walk(*cursor), (std::vector<std::u16string>{u"AA", u"ABC"}));
  cursor->DeactivateFilter();
  ASSERT_EQ(cursor->SetUserRange(lower.data(), upper.data(), 0, 0), 0);

  const auto beyond = Values(*cursor, u"C");
  // Both bounds are beyond every key, so the range is empty.
  ASSERT_EQ(cursor->SetUserRange(beyond.data(), beyond.data(), 0, 0), 0);
  EXPECT_EQ(cursor->First(), cursorresult::kNoRecord);
  cursor->ClearUserRange();
  EXPECT_EQ(Walk(*cursor), (std::vector<std::u16string>{u"AA", u"ABC", u"B"}));
  ASSERT_EQ(cursor->SetUserRange(lower.data(), upper.data(), 0, 0), 0);
  // Changing to another index drops the range, so all 3 rows are counted.
  ASSERT_EQ(cursor->SetIndex(u"INDMN", false), 0);
  EXPECT_EQ(cursor->RowCount(), 3);
}

}  // namespace
}  // namespace tdb

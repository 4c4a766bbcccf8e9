// Table functions on marks as a whole (every row, a list, the doubles of an index, sorting,
// deleting the marked records), the comparison of two records in the cursor's order, and
// emptying a table through its cursor.
#include <gtest/gtest.h>

#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

class SelectionFunctionsTest : public test::TTetelTableTest {
 protected:
  std::vector<int32_t> Marks() {
    std::vector<int32_t> marks(10);
    const int32_t count = TdbTableGetMarks(FTable, marks.data(), 10);
    marks.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return marks;
  }
  void AppendCode(char code) {
    ASSERT_EQ(TdbTableAppend(FTable), 0);
    ASSERT_EQ(TdbTableGetRecord(FTable, FRecord.data(), Size()), 0);
    FRecord[FKod.InternalPosition] = 1;
    FRecord[FKod.InternalPosition + 1] = static_cast<uint8_t>(code);
    ASSERT_EQ(TdbTableSetRecord(FTable, FRecord.data(), Size()), 0);
    ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
  }
  int32_t Compare(const char* index, int32_t first, int32_t second) {
    return TdbTableCompareBookmarks(FTable, Arg(index).data(), first, second);
  }
};

// Records 1, 2, 3 hold the codes C, A, B.
TEST_F(SelectionFunctionsTest, BookmarksCompareInTheCursorsOrderOrUnderTheNamedIndex) {
  const struct {
    const char* Order;  // the cursor's index, "" for record order
    bool Reverse;
    const char* Index;  // the index asked for
    int32_t First, Second, Result;
  } cases[] = {
      {"", false, "", 1, 2, 0},   {"", false, "", 2, 2, 1},       {"", false, "", 3, 1, 2},
      {"KOD", false, "", 1, 2, 2}, {"KOD", true, "", 1, 2, 0},    {"KOD", false, "", 3, 3, 1},
      {"", false, "KOD", 2, 3, 0}, {"KOD", true, "KOD", 2, 3, 0}, {"", false, "NINCS", 1, 2, -16},
      {"", false, "", 1, 4, -11},  {"", false, "", 0, 1, -11},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(TdbTableSetIndex(FTable, Arg(c.Order).data(), c.Reverse ? 1 : 0), 0);
    ASSERT_EQ(TdbTableSetRecNo(FTable, 2), 2);
    EXPECT_EQ(Compare(c.Index, c.First, c.Second), c.Result)
        << c.Order << (c.Reverse ? " reversed, " : ", ") << c.Index << ": " << c.First << " " << c.Second;
    EXPECT_EQ(TdbTableGetRecNo(FTable), 2) << "the cursor does not move";
  }

  // Bookmark order: places in the list.
  const int32_t marks[] = {3, 1};
  ASSERT_EQ(TdbTableSetMarks(FTable, marks, 2), 0);
  ASSERT_EQ(TdbTableActivateFilter(FTable, 1), 0);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  const int32_t first = TdbTableGetRecNo(FTable);
  ASSERT_EQ(TdbTableMoveBy(FTable, 1), 0);
  const int32_t second = TdbTableGetRecNo(FTable);
  EXPECT_EQ(Compare("", first, second), 0);
  EXPECT_EQ(Compare("", second, first), 2);
  EXPECT_EQ(Compare("", 1, 2), -11) << "2 is not listed";
  EXPECT_EQ(TdbTableCompareBookmarks(0, nullptr, 1, 2), -101);
}

TEST_F(SelectionFunctionsTest, MarksAreSetAsAWholeSortedAndWalked) {
  // Every visible row: the range A..B shows two.
  SetCodeRange('A', 'B');
  ASSERT_EQ(TdbTableMark(FTable), 0);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{2, 3}));
  ASSERT_EQ(TdbTableClearRange(FTable), 0);

  const int32_t list[] = {1, 3, 0, 3};
  ASSERT_EQ(TdbTableSetMarks(FTable, list, 4), 0);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(TdbTableSortMarkedRecs(FTable, Arg("KOD").data()), 0);  // B before C
  EXPECT_EQ(Marks(), (std::vector<int32_t>{3, 1}));
  ASSERT_EQ(TdbTableSetIndex(FTable, nullptr, 0), 0);
  ASSERT_EQ(TdbTableSortMarkedRecs(FTable, nullptr), 0);  // record order
  EXPECT_EQ(Marks(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(TdbTableSortMarkedRecs(FTable, Arg("NINCS").data()), -16);
  EXPECT_EQ(TdbTableSetMarks(FTable, nullptr, 2), -103);
  ASSERT_EQ(TdbTableSetMarks(FTable, nullptr, 0), 0);
  EXPECT_EQ(TdbTableGetNumMarks(FTable), 0);
}

TEST_F(SelectionFunctionsTest, DoublesAreMarkedAndMarkedRecordsDeleted) {
  AppendCode('A');  // record 4
  AppendCode('A');  // record 5
  EXPECT_EQ(TdbTableMarkDoubles(FTable, Arg("KOD").data()), 2);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(TdbTableMarkDoubles(FTable, nullptr), -16) << "record order has no index";

  // Marks on records 1 (C) and 4, 5 (A): deleting them leaves A and B.
  ASSERT_EQ(TdbTableAddMark(FTable, 1), 0);
  EXPECT_EQ(TdbTableDeleteMarkedRecs(FTable), 3);
  EXPECT_EQ(TdbTableGetNumMarks(FTable), 0);
  EXPECT_EQ(TdbRltnRecordCount(FRltn), 2);
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'A');
  ASSERT_EQ(TdbTableMoveBy(FTable, 1), 0);
  EXPECT_EQ(Code(), 'B');
  EXPECT_EQ(TdbTableMoveBy(FTable, 1), -11);
}

TEST_F(SelectionFunctionsTest, EmptyingKeepsTheRecordIdCounter) {
  EXPECT_EQ(TdbTableEmpty(FTable), 3);
  EXPECT_EQ(TdbRltnRecordCount(FRltn), 0);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 0);
  EXPECT_EQ(TdbTableFirst(FTable), -11);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 4);
  ASSERT_EQ(TdbTableAppendCancel(FTable), 0);
  EXPECT_EQ(TdbTableEmpty(0), -101);
}

}  // namespace
}  // namespace tdb

// What the table functions answer the data-access components, which act on the exact result:
// a position that does not exist, a key search's match flag, a refresh that found changes.
#include <gtest/gtest.h>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

using TableResultsTest = test::TTetelTableTest;

// Records 1, 2, 3 hold the codes C, A, B; in KOD order A, B, C.
TEST_F(TableResultsTest, ASequenceNumberWithoutARowIsMinus11AndTheCursorStays) {
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(Code(), 'B');
  for (int32_t sequenceNo : {4, 1000, 0, -3}) {
    EXPECT_EQ(TdbTableSetSequenceNo(FTable, sequenceNo), -11) << sequenceNo;
    EXPECT_EQ(Code(), 'B') << sequenceNo;
  }
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 3), 3);
  EXPECT_EQ(Code(), 'C');

  // An incremental filter leaves the row count unknown: the walk finds the end.
  ASSERT_EQ(TdbTableSetSQLFilter(FTable, Arg("KOD <> 'B'").data(), 0x4F, 1), 0);
  ASSERT_EQ(TdbTableActivateFilter(FTable, 1), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(Code(), 'C');
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 1), 1);
  EXPECT_EQ(TdbTableSetSequenceNo(FTable, 3), -11);
  EXPECT_EQ(Code(), 'A');

  // Record order takes the number as the record number.
  ASSERT_EQ(TdbTableActivateFilter(FTable, 0), 0);
  ASSERT_EQ(TdbTableSetIndex(FTable, nullptr, 0), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(TdbTableSetSequenceNo(FTable, 4), -11);
  EXPECT_EQ(Code(), 'A');
}

// A table created without a collation name has the built-in one, and says so by its name.
TEST_F(TableResultsTest, ATableWithoutACollationNameReportsTheBuiltInOne) {
  TTdbTableInfo info{};
  ASSERT_EQ(TdbRltnGetTableInfo(FRltn, &info), 0);
  EXPECT_EQ(test::Text(info.Language), "ZorudIV");
}

}  // namespace
}  // namespace tdb

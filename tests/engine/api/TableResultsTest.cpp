// What the table functions answer the data-access components, which act on the exact result:
// a position that does not exist, a key search's match flag, a refresh that found changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

using TableResultsTest = test::TTetelTableTest;

// Records 1, 2, 3 hold the codes C, A, B; in KOD order A, B, C.
TEST_F(TableResultsTest, ASequenceNumberOutsideTheIndexOrderLandsOnItsFirstOrLastRow) {
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(Code(), 'B');
  const struct {
    int32_t SequenceNo;
    int32_t Result;
    char Code;
  } cases[] = {{4, 3, 'C'}, {1000, 3, 'C'}, {3, 3, 'C'}, {0, 1, 'A'}, {-3, 1, 'A'}, {2, 2, 'B'}};
  for (const auto& c : cases) {
    EXPECT_EQ(TdbTableSetSequenceNo(FTable, c.SequenceNo), c.Result) << c.SequenceNo;
    EXPECT_EQ(Code(), c.Code) << c.SequenceNo;
    EXPECT_EQ(TdbTableGetSequenceNo(FTable), c.Result) << c.SequenceNo;
  }

  // An incremental filter leaves the row count unknown: the walk finds the end.
  ASSERT_EQ(TdbTableSetSQLFilter(FTable, Arg("KOD <> 'C'").data(), 0x4F, 1), 0);
  ASSERT_EQ(TdbTableActivateFilter(FTable, 1), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(Code(), 'B');
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 1), 1);
  EXPECT_EQ(TdbTableSetSequenceNo(FTable, 5), 2);
  EXPECT_EQ(Code(), 'B');

  // Record order takes the number as the record number: a number without a record stays.
  ASSERT_EQ(TdbTableActivateFilter(FTable, 0), 0);
  ASSERT_EQ(TdbTableSetIndex(FTable, nullptr, 0), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(FTable, 2), 2);
  EXPECT_EQ(TdbTableSetSequenceNo(FTable, 4), -11);
  EXPECT_EQ(Code(), 'A');
}

// Records 1, 2, 3 hold the codes C, A, B.
TEST_F(TableResultsTest, AKeySearchHonoursTheExactMatchItIsAskedFor) {
  std::vector<uint8_t> key = KeyRecord('A');
  key[FKod.InternalPosition] = 2;  // "AB": between A and B
  key[FKod.InternalPosition + 2] = 'B';
  const struct {
    std::vector<uint8_t> Key;
    TTdbBool Exact;
    int32_t Result;
    TTdbBool Matched;
  } cases[] = {
      {KeyRecord('B'), 1, 3, 1}, {KeyRecord('B'), 0, 3, 1}, {key, 0, 3, 0}, {key, 1, 0, 0}, {KeyRecord('D'), 0, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
    TTdbBool exact = c.Exact;
    EXPECT_EQ(TdbTableLocateRec2(FTable, Arg("KOD").data(), c.Key.data(), 1, &exact), c.Result) << int{c.Exact};
    EXPECT_EQ(exact, c.Matched) << c.Result;
    EXPECT_EQ(TdbTableGetRecNo(FTable), c.Result > 0 ? c.Result : 1) << "a search that fails stays";
  }
}

// Records 1, 2, 3 hold the codes C, A, B; in KOD order A, B, C.
TEST_F(TableResultsTest, ADeletedRowLeavesTheCursorOnItsSuccessorOrTheNewLastRow) {
  const struct {
    const char* Index;
    int32_t Deleted;
    char After;
  } cases[] = {
      {"KOD", 3, 'C'},  // the highest record number, in the middle of the order
      {"KOD", 1, 'B'},  // the last in the order
      {"KOD", 2, 'B'},  // the first in the order
      {nullptr, 3, 'A'},  // the highest record number in record order: the new last record
      {nullptr, 2, 'B'},  // record 3 moved into the deleted one's number
  };
  for (const auto& c : cases) {
    ASSERT_EQ(TdbTableSetIndex(FTable, c.Index ? Arg(c.Index).data() : nullptr, 0), 0);
    while (TdbTableGetRowCount(FTable) > 0) {
      ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
      ASSERT_EQ(TdbTableDeleteRecord(FTable), 0);
    }
    for (char code : {'C', 'A', 'B'}) {
      ASSERT_EQ(TdbTableAppend(FTable), 0);
      ASSERT_EQ(TdbTableSetRecord(FTable, KeyRecord(code).data(), Size()), 0);
      ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
    }
    ASSERT_EQ(TdbTableSetRecNo(FTable, c.Deleted), c.Deleted);
    ASSERT_EQ(TdbTableDeleteRecord(FTable), 0);
    EXPECT_EQ(TdbTableMoveBy(FTable, 0), 0) << c.Deleted;
    EXPECT_EQ(Code(), c.After) << c.Deleted;
    EXPECT_EQ(TdbTableGetRowCount(FTable), 2);
  }
}

// Records 1, 2, 3 hold the codes C, A, B; in KOD order A, B, C.
TEST_F(TableResultsTest, APositionCountsFromTheStartOfTheRangeInForce) {
  SetCodeRange('B', 'C');
  ASSERT_EQ(TdbTableLast(FTable), 1);
  EXPECT_EQ(TdbTableGetSequenceNo(FTable), 2);
  ASSERT_EQ(TdbTableClearRange(FTable), 0);
  EXPECT_EQ(Code(), 'C');
  EXPECT_EQ(TdbTableGetSequenceNo(FTable), 3);
  ASSERT_EQ(TdbTableMoveBy(FTable, -1), 0);
  EXPECT_EQ(TdbTableGetSequenceNo(FTable), 2);
  SetCodeRange('B', 'C');
  ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
  EXPECT_EQ(TdbTableGetSequenceNo(FTable), 2) << "on C again, inside the range";
}

// Another directory may hold a table of the same name: a table is the file, whatever path names it.
TEST_F(TableResultsTest, ATableIsFoundByItsFileNotByItsName) {
  const test::TTempDir otherDir;
  const std::string other = otherDir.File("Tetel");
  const TTdbFieldSpec columns[] = {test::Column("KOD", ctString, 10)};
  ASSERT_EQ(TdbSessCreateTable(FSession, Arg(other).data(), 0, columns, 1, nullptr, nullptr, 0), 0);

  EXPECT_EQ(TdbSessOpenTable(FSession, Arg(FDir.File("Tetel")).data(), nullptr, 0x0F, 0, 0), FRltn);
  EXPECT_EQ(TdbSessOpenTable(FSession, Arg(FDir.Path() + "/./Tetel").data(), nullptr, 0x0F, 0, 0), FRltn);
  const auto lastError = [&] {
    int32_t code = 0;
    TTdbChar message[256];
    EXPECT_EQ(TdbSessGetLastError(FSession, &code, message, 255), 0);
    return code;
  };
  EXPECT_LT(TdbSessOpenTable(FSession, Arg(other).data(), nullptr, 0x0F, 0, 0), 0);
  EXPECT_EQ(lastError(), -35) << "a second table named Tetel";
  EXPECT_LT(TdbSessEmptyTable(FSession, Arg(other).data(), nullptr), 0);
  EXPECT_EQ(lastError(), -35);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 3) << "the open table of the same name is not the one emptied";
}

// Records 1, 2, 3 hold the codes C, A, B.
TEST_F(TableResultsTest, AStaticListSeesChangesMadeThroughAnotherCursorOfTheSession) {
  const auto other = static_cast<int16_t>(TdbTableCreate(FRltn, Arg("Masik").data()));
  ASSERT_GT(other, 0);
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  ASSERT_EQ(TdbTableSetSQLFilter(FTable, Arg("KOD <= 'B'").data(), 0x41, 0), 0);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  ASSERT_EQ(TdbTableGetRowCount(FTable), 2);

  const auto rewrite = [&](int32_t recordNo, char code) {
    ASSERT_EQ(TdbTableSetRecNo(other, recordNo), recordNo);
    ASSERT_EQ(TdbTableEdit(other), 0);
    ASSERT_EQ(TdbTableSetRecord(other, KeyRecord(code).data(), Size()), 0);
    ASSERT_EQ(TdbTableEditConfirm(other), 0);
  };
  rewrite(3, 'D');  // B leaves the list
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'A');
  EXPECT_EQ(TdbTableMoveBy(FTable, 1), -11);
  rewrite(1, 'A');  // C enters it
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 2);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 1);
  EXPECT_EQ(TdbTableMoveBy(FTable, 1), 0);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 2);
}

// The data-access components tell an inserted buffer from a stored one by this 0.
TEST_F(TableResultsTest, ARecordBeingAppendedHasRecordNumber0) {
  ASSERT_EQ(TdbTableSetRecNo(FTable, 2), 2);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 0);
  ASSERT_EQ(TdbTableAppendCancel(FTable), 0);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 2) << "a cancelled append goes back";
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  ASSERT_EQ(TdbTableSetRecord(FTable, KeyRecord('D').data(), Size()), 0);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 0);
  ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 4) << "a stored record answers its number";
}

TEST_F(TableResultsTest, ARefreshThatFoundChangesAnswers1) {
  const auto other = static_cast<int16_t>(TdbTableCreate(FRltn, Arg("Masik").data()));
  ASSERT_GT(other, 0);
  EXPECT_EQ(TdbTableRefresh(other, 1), 0);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  ASSERT_EQ(TdbTableSetRecord(FTable, KeyRecord('D').data(), Size()), 0);
  ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
  EXPECT_EQ(TdbTableRefresh(other, 1), 1);
  EXPECT_EQ(TdbTableRefresh(other, 1), 0) << "the change is seen once";
  EXPECT_EQ(TdbTableGetRowCount(other), 4);
  EXPECT_EQ(TdbTableDelete(other), 0);
  EXPECT_EQ(TdbTableRefresh(other, 1), -101);
}

TEST_F(TableResultsTest, AMemoThatCannotBeSetIsMinus100WithTheReasonAsTheLastError) {
  const std::string text = "megjegyzes";
  ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
  for (int16_t fieldNo : {int16_t{4}, int16_t{2}, int16_t{9}}) {
    EXPECT_EQ(TdbTableSetBlob(FTable, fieldNo, text.data(), static_cast<int32_t>(text.size())), -100) << fieldNo;
    int32_t code = 0;
    TTdbChar message[256];
    ASSERT_EQ(TdbSessGetLastError(FSession, &code, message, 255), 0);
    EXPECT_LT(code, 0) << fieldNo;
    EXPECT_NE(test::Text(message), "") << fieldNo;
  }
  EXPECT_EQ(TdbTableInitSetBlob(FTable, 4, 5), -100) << "not in edit mode";
  ASSERT_EQ(TdbTableEdit(FTable), 0);
  EXPECT_EQ(TdbTableSetBlob(FTable, 4, text.data(), static_cast<int32_t>(text.size())), 0);
  EXPECT_EQ(TdbTableSetBlobChunk(FTable, text.data(), 3), -100) << "no transfer runs";
  EXPECT_EQ(TdbTableEditCancel(FTable), 0);
}

// An error raised deep in the engine reaches the caller with its message whole: the unique
// index's name survives the base table, the accessor and the cursor.
TEST_F(TableResultsTest, ADuplicateKeyIsReportedWithTheIndexItViolates) {
  ASSERT_EQ(TdbRltnCreateIndex(FRltn, Arg("EGYEDI").data(), Arg("KOD").data(), 1, 0, nullptr), 0);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  const std::vector<uint8_t> duplicate = KeyRecord('A');
  ASSERT_EQ(TdbTableSetRecord(FTable, duplicate.data(), Size()), 0);
  EXPECT_LT(TdbTableAppendConfirm(FTable), 0);
  int32_t code = 0;
  TTdbChar message[256];
  ASSERT_EQ(TdbSessGetLastError(FSession, &code, message, 255), 0);
  EXPECT_EQ(test::Text(message), "Records must be unique with respect to \"KOD\"");
  EXPECT_EQ(TdbTableAppendCancel(FTable), 0);
}

// A table created without a collation name has the built-in one, and says so by its name.
TEST_F(TableResultsTest, ATableWithoutACollationNameReportsTheBuiltInOne) {
  TTdbTableInfo info{};
  ASSERT_EQ(TdbRltnGetTableInfo(FRltn, &info), 0);
  EXPECT_EQ(test::Text(info.Language), "ZorudIV");
}

}  // namespace
}  // namespace tdb

// Table functions that choose the order by its name, search a key from a text, and make a
// second cursor in the same order on the same record.
#include <gtest/gtest.h>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

using OrderFunctionsTest = test::TTetelTableTest;

// Records 1, 2, 3 hold the codes C, A, B.
TEST_F(OrderFunctionsTest, TheOrderIsSetByTheNameItIsGivenBy) {
  // 255 is the value read whenever the order is not served by an index; the same value appears
  // below after Nummer and after Markierung.
  EXPECT_EQ(TdbTableGetAccessIndex(FTable), 255);
  // Names match without regard to case: "kod" selects the index KOD, and "NUMMER" selects the
  // order reported as Nummer.
  ASSERT_EQ(TdbTableSetAccess(FTable, Arg("kod").data()), 0);
  EXPECT_EQ(Access(), "KOD");
  // An index order reports its index number, which is expected to lie in 0..49.
  const int32_t indexNo = TdbTableGetAccessIndex(FTable);
  EXPECT_GE(indexNo, 0);
  EXPECT_LT(indexNo, 50);
  // In KOD order the first row is record 2, which holds A.
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'A');
  ASSERT_EQ(TdbTableSetAccess(FTable, Arg("NUMMER").data()), 0);
  EXPECT_EQ(Access(), "Nummer");
  EXPECT_EQ(TdbTableGetAccessIndex(FTable), 255);
  // A name that is neither an index nor a named order gives -16 and leaves the order unchanged.
  EXPECT_EQ(TdbTableSetAccess(FTable, Arg("NINCS").data()), -16);

  // Bookmark order needs a list: none is -15; pending marks are activated.
  EXPECT_EQ(TdbTableSetAccess(FTable, Arg("Markierung").data()), -15);
  // With one mark on record 3, bookmark order becomes available and shows exactly that one row.
  ASSERT_EQ(TdbTableAddMark(FTable, 3), 0);
  ASSERT_EQ(TdbTableSetAccess(FTable, Arg("Markierung").data()), 0);
  EXPECT_EQ(Access(), "Markierung");
  EXPECT_EQ(TdbTableGetRowCount(FTable), 1);
  EXPECT_EQ(TdbTableSetAccess(FTable, Arg("Markierung").data()), 0) << "already in bookmark order";
  EXPECT_EQ(TdbTableGetAccessIndex(FTable), 255);
  EXPECT_EQ(TdbTableSetAccess(0, nullptr), -101);
}

// Each case starts on record 1 and passes the wanted exactness in the flag; the call rewrites the
// flag to say whether the key matched exactly. "AB" without exactness lands on the next key B
// (record 3) with the flag cleared, while "D" lies past the last key and gives 0.
TEST_F(OrderFunctionsTest, AKeyTextFindsTheNearestOrTheExactKey) {
  const struct {
    const char* Index;
    const char* Key;
    bool Exact;
    int32_t Result;
    bool Matched;
  } cases[] = {
      {"KOD", "B", false, 3, true},  {"KOD", "AB", false, 3, false}, {"KOD", "AB", true, 0, false},
      {"KOD", "D", false, 0, false}, {"NINCS", "A", false, -16, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
    TTdbBool exact = c.Exact ? 1 : 0;
    EXPECT_EQ(TdbTableLocateRec1(FTable, Arg(c.Index).data(), Arg(c.Key).data(), &exact), c.Result)
        << c.Index << " " << c.Key;
    EXPECT_EQ(exact != 0, c.Matched) << c.Index << " " << c.Key;
    // A result of 0 or below leaves the cursor on record 1.
    EXPECT_EQ(TdbTableGetRecNo(FTable), c.Result > 0 ? c.Result : 1) << "a search that fails stays";
  }
  // The empty name searches the current index; record order has none.
  EXPECT_EQ(TdbTableLocateRec1(FTable, nullptr, Arg("A").data(), nullptr), -16);
  // Once KOD is the current index, a null name searches it, and "A" is found at record 2.
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  EXPECT_EQ(TdbTableLocateRec1(FTable, nullptr, Arg("A").data(), nullptr), 2);
}

// The sort order is served by whichever index covers KOD. After KOD is replaced by the unique
// index KODU over the same column, KODU serves it; SZIN has no index and gives -18.
TEST_F(OrderFunctionsTest, ASortOrderIsServedByAUniqueIndexAsByAnyOther) {
  ASSERT_EQ(TdbTableSetSortOrder(FTable, Arg("KOD").data()), 0);
  EXPECT_EQ(Access(), "KOD");
  // The sort order is cleared before the index serving it is deleted.
  ASSERT_EQ(TdbTableSetSortOrder(FTable, nullptr), 0);
  ASSERT_EQ(TdbRltnDeleteIndex(FRltn, Arg("KOD").data()), 0);
  ASSERT_EQ(TdbRltnCreateIndex(FRltn, Arg("KODU").data(), Arg("KOD").data(), 1, 0, nullptr), 0);
  ASSERT_EQ(TdbTableSetSortOrder(FTable, Arg("KOD").data()), 0);
  EXPECT_EQ(Access(), "KODU");
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'A');
  EXPECT_EQ(TdbTableSetSortOrder(FTable, Arg("SZIN").data()), -18);
}

// The clone is created from a reversed KOD order standing on record 3 (B).
TEST_F(OrderFunctionsTest, AClonedCursorStartsInTheSameOrderOnTheSameRecord) {
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 1), 0);
  ASSERT_EQ(TdbTableSetRecNo(FTable, 3), 3);  // B
  const auto clone = static_cast<int16_t>(TdbTableClone(FTable, Arg("Masik").data()));
  ASSERT_GT(clone, 0);
  EXPECT_NE(clone, FTable);
  EXPECT_EQ(TdbTableGetRltnHdl(clone), FRltn);
  EXPECT_EQ(TdbTableGetRecNo(clone), 3);
  // In reversed order, one step forward from B reaches A at record 2.
  ASSERT_EQ(TdbTableMoveBy(clone, 1), 0);  // reversed: A after B
  EXPECT_EQ(TdbTableGetRecNo(clone), 2);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 3) << "each cursor moves on its own";
  EXPECT_EQ(TdbTableDelete(clone), 0);
  EXPECT_EQ(TdbTableClone(0, nullptr), -101);
}

}  // namespace
}  // namespace tdb

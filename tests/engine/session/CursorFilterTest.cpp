// Cursor filters (pending and active, static and incremental, the mode bits), selections and
// marks, condition search, editing with its result codes and the lists following written
// records, the change callback, and a second session's changes and edit locks.
#include <gtest/gtest.h>

#include <array>

#include "CursorFixture.h"
#include "PlatformTime.h"

namespace tdb {
namespace {

using test::TCursorFixture;
using test::TTestSession;
using TCodes = std::vector<std::u16string>;

class CursorFilterTest : public TCursorFixture {
 protected:
  void SetUp() override {
    CreateClassification({u"B", u"AA", u"ABC", u"C", u"AD"});
    FRltnIdx = Open("Qel");
    FCursor = NewCursor(FRltnIdx);
    ASSERT_EQ(FCursor->SetIndex(u"KOD", false), 0);
  }
  void TearDown() override { FCursor.reset(); }

  TTdbRltnIdx FRltnIdx = 0;
  std::unique_ptr<TTdbCursor> FCursor;
};

TEST_F(CursorFilterTest, PendingFilterTakesEffectWhenActivatedAndReturnsWhenDeactivated) {
  TTdbCursor& cursor = *FCursor;
  for (const int mode : {kStaticMode, kIncrementalMode}) {
    ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD >= 'AB' And KOD < 'C'", kSql, mode, true), 0);
    EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkNone);
    EXPECT_EQ(Walk(cursor).size(), 5u) << mode;
    ASSERT_EQ(cursor.ActivateFilter(), 0);
    EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkNone);
    EXPECT_EQ(Walk(cursor), (TCodes{u"ABC", u"AD", u"B"})) << mode;
    EXPECT_EQ(cursor.RowCount(), 3) << mode;
    cursor.DeactivateFilter();
    EXPECT_EQ(cursor.UserFilterKind(),
              mode == kStaticMode ? TTdbFilterKind::tfkStatic : TTdbFilterKind::tfkIncremental);
    EXPECT_EQ(Walk(cursor).size(), 5u) << mode;
    // Activated again, the pending filter is the one that was active.
    ASSERT_EQ(cursor.ActivateFilter(), 0);
    EXPECT_EQ(Walk(cursor), (TCodes{u"ABC", u"AD", u"B"})) << mode;
    cursor.DeactivateFilter();
  }
  // An empty text removes the pending filter.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"", kSql, kStaticMode, true), 0);
  EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkNone);
}

TEST_F(CursorFilterTest, ModeBitsAndImmediateFilters) {
  TTdbCursor& cursor = *FCursor;
  // Bit 5 (as the program sets it, 0x61): an equality with a literal ending in * matches by prefix.
  for (const auto& [mode, expected] :
       {std::pair{kStaticMode, TCodes{}}, std::pair{0x61, TCodes{u"AA", u"ABC", u"AD"}},
        std::pair{0x6F, TCodes{u"AA", u"ABC", u"AD"}}}) {
    ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD = 'A*'", kSql, mode, true), 0) << mode;
    ASSERT_EQ(cursor.ActivateFilter(), 0);
    EXPECT_EQ(Walk(cursor), expected) << mode;
    EXPECT_EQ(cursor.RowCount(), static_cast<int32_t>(expected.size())) << mode;
    cursor.DeactivateFilter();
  }
  // Without Background the filter is active at once, and replaces the active one.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD < 'AB'", kSql, 1, false), 0);
  EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkStatic);
  EXPECT_EQ(Walk(cursor), TCodes{u"AA"});
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD > 'B'", kSql, 15, false), 0);
  EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkIncremental);
  EXPECT_EQ(Walk(cursor), TCodes{u"C"});

  // A text that does not compile: -44, the reason in the last error, the filters unchanged.
  Session.LastError = 0;
  EXPECT_EQ(cursor.SetUserSqlFilter(u"KOD >", kSql, kStaticMode, true), cursorresult::kInvalidCondition);
  EXPECT_NE(Session.LastError, 0);
  EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkIncremental);
  EXPECT_EQ(cursor.SetUserSqlFilter(u"NOCOLUMN = 1", kSql, kStaticMode, true), cursorresult::kInvalidCondition);
}

TEST_F(CursorFilterTest, SelectionsMarksAndMovingBetweenMarks) {
  TTdbCursor& cursor = *FCursor;
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD < 'B'", kSql, 7, true), 0);  // AA ABC AD
  EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkBookmarks);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD <> 'AA'", kSql, 6, true), 0);  // ABC AD
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD = 'C' Or KOD = 'AD'", kSql, 7, true), 0);  // ABC AD C
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD = 'ABC'", kSql, 3, true), 0);  // AD C
  EXPECT_EQ(cursor.CountMarks(), 2);
  EXPECT_TRUE(cursor.IsMarked(5));   // AD
  EXPECT_TRUE(cursor.IsMarked(4));   // C
  EXPECT_FALSE(cursor.IsMarked(3));  // ABC
  cursor.ToggleMark(4);
  cursor.AddMark(1);  // B
  cursor.AddMark(1);
  EXPECT_EQ(cursor.CountMarks(), 2);

  // Marks in the cursor's order, from the first row or from where the cursor is.
  ASSERT_EQ(cursor.First(), 1);
  EXPECT_EQ(cursor.GotoMark(1, true), 1);
  EXPECT_EQ(Kod(cursor), u"AD");
  EXPECT_EQ(cursor.GotoMark(1, false), 1);
  EXPECT_EQ(Kod(cursor), u"B");
  EXPECT_EQ(cursor.GotoMark(1, false), cursorresult::kNoRecord);
  EXPECT_EQ(Kod(cursor), u"B");
  EXPECT_EQ(cursor.GotoMark(-1, true), 1);
  EXPECT_EQ(Kod(cursor), u"B");
  EXPECT_EQ(cursor.GotoMark(-1, false), 1);
  EXPECT_EQ(Kod(cursor), u"AD");

  ASSERT_EQ(cursor.SortMarks(), 0);
  EXPECT_EQ(cursor.GetMarks(), (std::vector<int32_t>{5, 1}));
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkBookmarks);
  EXPECT_EQ(Walk(cursor), (TCodes{u"AD", u"B"}));
  cursor.DeactivateFilter();
  cursor.ClearMarks();
  EXPECT_EQ(cursor.GotoMark(1, true), cursorresult::kNoRecord);

  // A pending incremental filter marks the rows it finds true.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD > 'AB'", kSql, kIncrementalMode, true), 0);
  EXPECT_EQ(cursor.GotoMark(-1, true), 1);
  EXPECT_EQ(Kod(cursor), u"C");
}

TEST_F(CursorFilterTest, ConditionSearchMovesOnlyWhenAsked) {
  TTdbCursor& cursor = *FCursor;
  ASSERT_EQ(cursor.First(), 1);
  EXPECT_EQ(cursor.Locate(u"KOD > 'AB'", kSql, 0), 1);
  EXPECT_EQ(Kod(cursor), u"AA");
  EXPECT_EQ(cursor.Locate(u"KOD > 'AB'", kSql, 5), 1);
  EXPECT_EQ(Kod(cursor), u"ABC");
  EXPECT_EQ(cursor.Locate(u"KOD = 'X'", kSql, 5), 0);
  EXPECT_EQ(Kod(cursor), u"ABC");
  EXPECT_EQ(cursor.Locate(u"KOD = ", kSql, 5), cursorresult::kInvalidCondition);
  // Only rows of the cursor are found.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD <> 'C'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  EXPECT_EQ(cursor.Locate(u"KOD = 'C'", kSql, 5), 0);
}

TEST_F(CursorFilterTest, EditingResultCodesAndStaticListsFollowWrittenRecords) {
  TTdbCursor& cursor = *FCursor;
  EXPECT_EQ(cursor.AppendConfirm(), cursorresult::kWrongEditState);
  EXPECT_EQ(cursor.EditConfirm(), cursorresult::kWrongEditState);
  EXPECT_EQ(cursor.AppendCancel(), cursorresult::kWrongEditState);
  EXPECT_EQ(cursor.EditCancel(), 0);

  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD < 'B'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  ASSERT_EQ(cursor.First(), 1);
  ASSERT_EQ(cursor.MoveBy(1), 0);
  ASSERT_EQ(Kod(cursor), u"ABC");
  // Edited out of the filter: the cursor goes on to the next row.
  ASSERT_EQ(cursor.Edit(), 0);
  cursor.Accessor().SetAsStringW(1, u"X");
  ASSERT_EQ(cursor.EditConfirm(), 0);
  EXPECT_EQ(Kod(cursor), u"AD");
  EXPECT_EQ(cursor.RowCount(), 2);
  // Appended into it: a row of the cursor, in its place in the order.
  ASSERT_EQ(AppendCode(cursor, u"AB"), 0);
  EXPECT_EQ(Kod(cursor), u"AB");
  EXPECT_EQ(Walk(cursor), (TCodes{u"AA", u"AB", u"AD"}));
  // Appended outside it: the cursor leaves the record.
  ASSERT_EQ(AppendCode(cursor, u"Y"), 0);
  EXPECT_NE(Kod(cursor), u"Y");
  EXPECT_EQ(cursor.RowCount(), 3);
  ASSERT_EQ(cursor.Last(), 1);
  ASSERT_EQ(cursor.DeleteRecord(), 0);
  EXPECT_EQ(Walk(cursor), (TCodes{u"AA", u"AB"}));

  CreateClassification({u"R"}, "ReadOnly.tdbt");
  auto reader = NewCursor(Open("ReadOnly", 0), 2);
  ASSERT_EQ(reader->First(), 1);
  EXPECT_FALSE(reader->CanModify());
  EXPECT_EQ(reader->Append(), cursorresult::kCannotWrite);
  EXPECT_EQ(reader->Edit(), cursorresult::kCannotLock);
  EXPECT_EQ(reader->DeleteRecord(), cursorresult::kCannotDelete);
}

TEST_F(CursorFilterTest, WrittenRecordsTakeTheirPlaceInAReversedStaticList) {
  TTdbCursor& cursor = *FCursor;
  ASSERT_EQ(cursor.SetIndex(u"KOD", true), 0);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD < 'B'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  ASSERT_EQ(Walk(cursor), (TCodes{u"AD", u"ABC", u"AA"}));
  ASSERT_EQ(cursor.First(), 1);
  // Moved to the end by its new key; stepped over without a refresh in between.
  ASSERT_EQ(cursor.Edit(), 0);
  cursor.Accessor().SetAsStringW(1, u"A0");
  ASSERT_EQ(cursor.EditConfirm(), 0);
  EXPECT_EQ(Kod(cursor), u"A0");
  EXPECT_EQ(cursor.MoveBy(-1), 0);
  EXPECT_EQ(Kod(cursor), u"AA");
  EXPECT_EQ(cursor.MoveBy(-1), 0);
  EXPECT_EQ(Kod(cursor), u"ABC");
  EXPECT_EQ(cursor.MoveBy(-1), cursorresult::kNoRecord);
  ASSERT_EQ(AppendCode(cursor, u"AB"), 0);
  EXPECT_EQ(cursor.MoveBy(-1), 0);
  EXPECT_EQ(Kod(cursor), u"ABC");
  EXPECT_EQ(cursor.MoveBy(2), 0);
  EXPECT_EQ(Kod(cursor), u"AA");
  EXPECT_EQ(Walk(cursor), (TCodes{u"ABC", u"AB", u"AA", u"A0"}));
}

TEST_F(CursorFilterTest, DeletionElsewhereCallsTheChangeCallbackAndRenamesMarks) {
  TTdbCursor& cursor = *FCursor;
  auto deleter = NewCursor(FRltnIdx, 7);
  std::vector<std::array<int32_t, 4>> calls;
  cursor.SetOnChangeProc([&](int16_t session, int16_t table, int32_t deleted, int32_t moved) {
    calls.push_back({session, table, deleted, moved});
  });
  cursor.AddMark(5);  // AD, the last record
  cursor.AddMark(2);  // AA
  ASSERT_EQ(deleter->SetRecordNo(2), 2);
  ASSERT_EQ(deleter->DeleteRecord(), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::array<int32_t, 4>{Session.Catalog->Handle(), 1, 2, 5}));
  EXPECT_EQ(cursor.GetMarks(), std::vector<int32_t>{2});
  ASSERT_EQ(cursor.SetRecordNo(2), 2);
  EXPECT_EQ(Kod(cursor), u"AD");
}

TEST_F(CursorFilterTest, AnotherSessionsChangesShowAtTheNextFirstAndItsEditLockTimesOut) {
  TTdbCursor& cursor = *FCursor;
  TTestSession other(FPageManager, FDir.Path(), 2);
  const int16_t theirs = other.Catalog->AddTable("Qel", u"", kAllRights, false);
  ASSERT_GT(theirs, 0);
  auto their = NewCursor(static_cast<TTdbRltnIdx>(theirs), other, 1);
  ASSERT_EQ(their->SetIndex(u"KOD", false), 0);

  ASSERT_EQ(cursor.SetUserSqlFilter(u"KOD < 'B'", kSql, kStaticMode, true), 0);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  ASSERT_EQ(Walk(cursor), (TCodes{u"AA", u"ABC", u"AD"}));
  ASSERT_EQ(AppendCode(*their, u"A0"), 0) << other.LastError;
  ASSERT_EQ(their->First(), 1);
  ASSERT_EQ(Kod(*their), u"A0");
  ASSERT_EQ(their->MoveBy(2), 0);
  ASSERT_EQ(Kod(*their), u"ABC");
  ASSERT_EQ(their->DeleteRecord(), 0) << other.LastError;
  EXPECT_EQ(Walk(cursor), (TCodes{u"A0", u"AA", u"AD"}));

  // A record in edit in the other session: Edit fails once the locking time-out has passed.
  ASSERT_EQ(their->First(), 1);
  ASSERT_EQ(their->Edit(), 0);
  ASSERT_EQ(cursor.First(), 1);
  ASSERT_EQ(Kod(cursor), u"A0");
  Session.Settings.LockingTimeout = 250;
  const uint64_t start = platform::TickCount();
  EXPECT_EQ(cursor.Edit(), cursorresult::kCannotLock);
  EXPECT_GE(platform::TickCount() - start, 250u);
  EXPECT_EQ(Session.LastError, 105);
  EXPECT_EQ(their->EditCancel(), 0);
  EXPECT_EQ(cursor.Edit(), 0);
  EXPECT_EQ(cursor.EditCancel(), 0);
}

}  // namespace
}  // namespace tdb

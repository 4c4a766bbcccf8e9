/*
 * Tests the handle registries with fake sessions and cursors, with no database involved. The
 * session list hands out handles 1..100 and the cursor table 1..255; a deleted or failed slot is
 * handed out again, and destroying either registry uninitialises or closes whatever is still
 * registered. The Classify functions turn a raw handle into a target only for an occupied slot. A
 * relation handle also needs an open database in its session and an entry in the relation list. A
 * child process treats its parent's entries as free slots and closes only what it registered
 * itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ChildProcess.h"
#include "FakeSession.h"
#include "TdbApiRegistries.h"
#include "TdbResultCodes.h"

namespace tdb {
namespace {

using test::TFakeSession;
using test::TSessionEvents;

// On Close it appends its own handle to the shared vector, so tests can check which cursors were
// closed and in what order; a null vector records nothing.
class TFakeCursor : public ITdbTableHandle {
 public:
  TFakeCursor(int16_t sessHdl, std::vector<int>* closed, int handle)
      : FSessHdl(sessHdl), FClosed(closed), FHandle(handle) {}
  int16_t SessionHdl() const override { return FSessHdl; }
  void Close() override {
    if (FClosed != nullptr) FClosed->push_back(FHandle);
  }

 private:
  int16_t FSessHdl;
  std::vector<int>* FClosed;
  int FHandle;
};

// Handles run from 1 to 100. The 101st registration gives kTdbCouldNotCreateSession and never
// initialises that session.
TEST(SessionListTest, HundredSessionsThenMinus53AndTheLowestFreeSlotIsReused) {
  std::array<TSessionEvents, 101> events{};
  TTdbSessionList list;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(list.Register(std::make_unique<TFakeSession>(events[i])), i + 1);
    EXPECT_EQ(events[i].Handle, i + 1) << "initialised with its handle";
  }
  EXPECT_EQ(list.Register(std::make_unique<TFakeSession>(events[100])), kTdbCouldNotCreateSession);
  EXPECT_EQ(events[100].Initialized, 0);

  // Deleting handle 3 uninitialises events[2]. A second delete of the same handle returns false,
  // and the next registration takes slot 3.
  EXPECT_TRUE(list.Delete(3));
  EXPECT_EQ(events[2].Uninitialized, 1);
  EXPECT_EQ(list.Find(3), nullptr);
  EXPECT_FALSE(list.Delete(3));
  TSessionEvents again;
  EXPECT_EQ(list.Register(std::make_unique<TFakeSession>(again)), 3);
}

// The failing session's result of -7 becomes the registration result, and its slot 2 stays free
// for the next session.
TEST(SessionListTest, AFailedInitialisationFreesTheSlotAndGivesItsResult) {
  TSessionEvents first, failing, next;
  TTdbSessionList list;
  ASSERT_EQ(list.Register(std::make_unique<TFakeSession>(first)), 1);
  EXPECT_EQ(list.Register(std::make_unique<TFakeSession>(failing, -7)), -7);
  EXPECT_EQ(list.Find(2), nullptr);
  EXPECT_EQ(list.Register(std::make_unique<TFakeSession>(next)), 2);
}

// Find returns a session whether or not its database is open; FindOpen returns only a session with
// an open database.
TEST(SessionListTest, FindOpenNeedsAnOpenDatabaseAndTheListUninitialisesWhatIsLeft) {
  TSessionEvents closedEvents, openEvents;
  {
    TTdbSessionList list;
    auto closed = std::make_unique<TFakeSession>(closedEvents);
    closed->FOpen = false;
    ASSERT_EQ(list.Register(std::move(closed)), 1);
    ASSERT_EQ(list.Register(std::make_unique<TFakeSession>(openEvents)), 2);
    EXPECT_NE(list.Find(1), nullptr);
    EXPECT_EQ(list.FindOpen(1), nullptr);
    EXPECT_NE(list.FindOpen(2), nullptr);
    for (int invalid : {0, -1, 3, 100, 101, 256}) EXPECT_EQ(list.Find(invalid), nullptr);
  }
  // Leaving the scope destroys the list, which uninitialises both sessions exactly once.
  EXPECT_EQ(closedEvents.Uninitialized, 1);
  EXPECT_EQ(openEvents.Uninitialized, 1);
}

// The factory gives even handles session 1 and odd handles session 2 (1 + handle % 2). When the
// table is full, the factory must not be called at all, so the ADD_FAILURE only fires if it is.
TEST(CursorTableTest, The256thHandleIsMinus2AndAClosedHandleIsReused) {
  std::vector<int> closed;
  TTdbCursorTable table;
  for (int i = 1; i <= 255; ++i) {
    ASSERT_EQ(table.Create([&](int handle) {
      return std::make_unique<TFakeCursor>(static_cast<int16_t>(1 + handle % 2), &closed, handle);
    }),
              i);
  }
  EXPECT_EQ(table.Create([](int) -> std::unique_ptr<ITdbTableHandle> {
    ADD_FAILURE() << "no slot is free";
    return nullptr;
  }),
            -2);

  EXPECT_TRUE(table.Delete(7));
  EXPECT_EQ(closed, std::vector<int>{7});
  EXPECT_EQ(table.Find(7), nullptr);
  EXPECT_EQ(
      table.Create([](int handle) { return std::make_unique<TFakeCursor>(1, nullptr, handle); }),
      7);

  // There are 128 odd handles in 1..255. Handle 7 now belongs to session 1, leaving 127, so the
  // list reads 1, 3, 5, 9, … 255.
  const std::vector<int> ofSession2 = table.HandlesOfSession(2);
  ASSERT_EQ(ofSession2.size(), 127u);  // the odd handles but 7, now of session 1
  EXPECT_EQ(ofSession2.front(), 1);
  EXPECT_EQ(ofSession2[3], 9);
  EXPECT_EQ(ofSession2.back(), 255);
}

// An exception from the factory passes through Create, and slot 1 stays empty, so the next cursor
// takes it.
TEST(CursorTableTest, ACursorThatFailsToOpenLeavesItsSlotEmpty) {
  TTdbCursorTable table;
  EXPECT_THROW(
      table.Create([](int) -> std::unique_ptr<ITdbTableHandle> { throw ETdbEngine(37, {"Qel"}); }),
      ETdbEngine);
  EXPECT_EQ(table.Find(1), nullptr);
  EXPECT_EQ(
      table.Create([](int handle) { return std::make_unique<TFakeCursor>(1, nullptr, handle); }),
      1);
}

// Cursor 2 is closed by its own Delete. Destroying the table then closes the cursors left, 1 and
// 3, in handle order.
TEST(CursorTableTest, CursorsLeftAtTheEndAreClosed) {
  std::vector<int> closed;
  {
    TTdbCursorTable table;
    for (int i = 0; i < 3; ++i) {
      table.Create([&](int handle) { return std::make_unique<TFakeCursor>(1, &closed, handle); });
    }
    table.Delete(2);
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

TEST(ClassifyTest, ARelationHandleNeedsAnOpenSessionAndAnEntryInTheRelationList) {
  TTdbApiRegistries registries;
  TSessionEvents events;
  auto owned = std::make_unique<TFakeSession>(events);
  TFakeSession* session = owned.get();
  ASSERT_EQ(registries.Sessions.Register(std::move(owned)), 1);
  // The list never dereferences a relation; any distinct address stands for one.
  alignas(8) static char relationStandIn;
  auto* relation = reinterpret_cast<TTdbRelation*>(&relationStandIn);

  // TdbRelationHandle(1, 4) builds the handle for slot 4 of session 1. An open session alone is
  // not enough until the handle is entered in the relation list.
  const int handle = TdbRelationHandle(1, 4);
  EXPECT_FALSE(ClassifyRelation(registries, handle));
  TRelationList::Instance().Enter(handle, relation);
  const TTdbRelationTarget target = ClassifyRelation(registries, handle);
  ASSERT_TRUE(target);
  EXPECT_EQ(target.Relation, relation);
  EXPECT_EQ(target.Session, session);

  // The same slot in another session, slots that name none, handles of no session.
  for (int invalid : {TdbRelationHandle(2, 4), handle - 4, handle + 251, -handle, 0, 32767}) {
    EXPECT_FALSE(ClassifyRelation(registries, invalid)) << invalid;
  }
  // Even with the entry present, a session without an open database classifies nothing.
  session->FOpen = false;
  EXPECT_FALSE(ClassifyRelation(registries, handle)) << "the session has no open database";
  session->FOpen = true;
  TRelationList::Instance().Remove(handle, relation);
  EXPECT_FALSE(ClassifyRelation(registries, handle));
}

// Only session 1 and cursor 1 exist. Statement handles share the same range rules, and none is
// registered, so every value fails for statements.
TEST(ClassifyTest, TableAndStatementHandlesOutsideOccupiedSlotsAreInvalid) {
  TTdbApiRegistries registries;
  TSessionEvents events;
  ASSERT_EQ(registries.Sessions.Register(std::make_unique<TFakeSession>(events)), 1);
  ASSERT_EQ(registries.Cursors.Create(
                [](int handle) { return std::make_unique<TFakeCursor>(1, nullptr, handle); }),
            1);
  ASSERT_TRUE(ClassifyCursor(registries, 1));
  EXPECT_EQ(ClassifyCursor(registries, 1).Session, registries.Sessions.Find(1));
  // 0, negative, an empty slot, and values of 256 and above (there are no remote sessions).
  for (int invalid : {0, -1, -255, 2, 255, 256, 257, 1 + 256, 32767}) {
    EXPECT_FALSE(ClassifyCursor(registries, invalid)) << invalid;
    EXPECT_FALSE(ClassifyStatement(registries, invalid)) << invalid;
  }
}

// A child neither sees nor closes what its parent registered; what it registers itself it
// uses and closes when the registries go.
TEST(RegistriesForkTest, AChildLetsGoOfItsParentsSessionsAndCursorsButClosesItsOwn) {
  TSessionEvents events;  // outlives the registries, which report to it when they go
  std::vector<int> closed;
  auto registries = std::make_unique<TTdbApiRegistries>();
  ASSERT_EQ(registries->Sessions.Register(std::make_unique<TFakeSession>(events)), 1);
  ASSERT_EQ(registries->Cursors.Create(
                [&](int handle) { return std::make_unique<TFakeCursor>(1, &closed, handle); }),
            1);

  // RunInChild runs the lambda in a child process and returns its answer. Each nonzero answer
  // (1..5) names the step that failed.
  const int childAnswer = test::RunInChild([&] {
    if (registries->Sessions.Find(1) != nullptr || registries->Cursors.Find(1) != nullptr) return 1;
    if (!registries->Cursors.HandlesOfSession(1).empty()) return 2;
    // The inherited slots count as free: the child's own session and cursor take handle 1.
    if (registries->Sessions.Register(std::make_unique<TFakeSession>(events)) != 1) return 3;
    std::vector<int> closedInChild;
    if (registries->Cursors.Create(
            [&](int handle) { return std::make_unique<TFakeCursor>(1, &closedInChild, handle); }) != 1)
      return 4;
    // In the child, destroying the registries uninitialises only the child's own session and
    // closes only its cursor 1; the parent's closed vector stays empty.
    registries.reset();
    return events.Uninitialized == 1 && closed.empty() && closedInChild == std::vector<int>{1} ? 0 : 5;
  });
  EXPECT_EQ(childAnswer, 0);

  // The parent's registries are untouched by the child, so here the parent's session and cursor 1
  // are released once each.
  registries.reset();
  EXPECT_EQ(events.Uninitialized, 1);
  EXPECT_EQ(closed, std::vector<int>{1});
}

}  // namespace
}  // namespace tdb

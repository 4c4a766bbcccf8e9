// Session functions through the process-wide registries, with sessions and cursors that stand
// in for the real ones.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeSession.h"
#include "TdbApiCall.h"
#include "TdbApiRegistries.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::TFakeSession;
using test::TSessionEvents;

class TRecordedCursor : public ITdbTableHandle {
 public:
  TRecordedCursor(int16_t sessHdl, std::vector<int>& closed, int handle, bool failsToClose)
      : FSessHdl(sessHdl), FClosed(closed), FHandle(handle), FFailsToClose(failsToClose) {}
  int16_t SessionHdl() const override { return FSessHdl; }
  void Close() override {
    FClosed.push_back(FHandle);
    if (FFailsToClose) throw ETdbEngine(10, {"Qel.tdbt"});
  }

 private:
  int16_t FSessHdl;
  // Refers to the fixture's FClosed, which stays alive through TearDown while the registries
  // delete these cursors.
  std::vector<int>& FClosed;
  int FHandle;
  bool FFailsToClose;
};

// Copies a fixed-size character field up to its first zero, or up to its whole capacity when it
// has no terminator. For example, a field holding "AUTO" followed by 0 yields u"AUTO".
template <size_t Capacity>
std::u16string Text(const TTdbChar (&field)[Capacity]) {
  std::u16string text;
  for (size_t i = 0; i < Capacity && field[i] != 0; ++i) text += static_cast<char16_t>(field[i]);
  return text;
}

class SessionFunctionsTest : public ::testing::Test {
 protected:
  // Sessions go first, and deleting a session closes its own cursors. The cursor loop then removes
  // any handle still registered, such as cursors of another session.
  void TearDown() override {
    for (int16_t handle : FHandles) ApiRegistries().Sessions.Delete(handle);
    for (int tableHdl : FTables) ApiRegistries().Cursors.Delete(tableHdl);
  }

  // The registry takes ownership and the test keeps only a raw pointer. A positive registry result
  // becomes the 16-bit session handle, which is recorded for TearDown.
  TFakeSession* Register(TSessionEvents& events, int16_t& handle) {
    auto owned = std::make_unique<TFakeSession>(events);
    TFakeSession* session = owned.get();
    const int32_t result = ApiRegistries().Sessions.Register(std::move(owned));
    EXPECT_GT(result, 0);
    handle = static_cast<int16_t>(result);
    FHandles.push_back(handle);
    return session;
  }

  // The registry passes the handle it chose to the factory, so each recorded cursor knows its own
  // number and reports it on Close.
  int CreateCursor(int16_t sessHdl, bool failsToClose = false) {
    const int handle = ApiRegistries().Cursors.Create([&](int tableHdl) {
      return std::make_unique<TRecordedCursor>(sessHdl, FClosed, tableHdl, failsToClose);
    });
    EXPECT_GT(handle, 0);
    FTables.push_back(handle);
    return handle;
  }

  // The 300 units are filled with 0xABAB, so the read can only stop at a terminator that
  // TdbSessGetLastError wrote. maxLen bounds the copied message: 5 gives u"Ungül" in the first
  // test.
  std::u16string LastMessage(int16_t handle, int32_t maxLen, int32_t* code) {
    std::vector<TTdbChar> buffer(300, 0xABAB);
    EXPECT_EQ(TdbSessGetLastError(handle, code, buffer.data(), maxLen), 0);
    std::u16string text;
    for (size_t i = 0; buffer[i] != 0; ++i) text += static_cast<char16_t>(buffer[i]);
    return text;
  }

  // Members, not locals of a test: TearDown's deletions still report to them.
  std::array<TSessionEvents, 2> FEvents{};
  // Session handles to delete in TearDown, in registration order.
  std::vector<int16_t> FHandles;
  std::vector<int> FTables;
  // Cursor handles in the order their Close ran, including any Close that threw.
  std::vector<int> FClosed;
};

// TdbSessionCall stores a thrown engine error on the session. Engine number 190 is then reported
// as code -190, and a later successful call leaves the stored error in place.
TEST_F(SessionFunctionsTest, TheLastErrorIsReportedNegatedAndCutToMaxLen) {
  int16_t handle = 0;
  TFakeSession* session = Register(FEvents[0], handle);
  int32_t code = 12345;
  EXPECT_EQ(LastMessage(handle, 255, &code), u"");
  EXPECT_EQ(code, 0) << "no error yet";

  TdbSessionCall(*session, []() -> int32_t { throw ETdbEngine(190); });
  EXPECT_EQ(LastMessage(handle, 255, &code), u"Ungültige Relationstabelle");
  EXPECT_EQ(code, -190);
  EXPECT_EQ(LastMessage(handle, 5, &code), u"Ungül");

  // A later success does not clear it.
  EXPECT_EQ(TdbSessionCall(*session, [] { return 1; }), 1);
  EXPECT_EQ(LastMessage(handle, 255, &code), u"Ungültige Relationstabelle");
  EXPECT_EQ(code, -190);
}

TEST_F(SessionFunctionsTest, TheErrorPositionComesWithTheLineInError) {
  int16_t handle = 0;
  TFakeSession* session = Register(FEvents[0], handle);
  // Sets the error with a position whose line is "KOD >" and whose last value is 6, which is what
  // TdbSessGetLastErrorPos answers.
  session->LastError().Set(ETdbEngine(25, {"KOD >"}), TTdbErrorPosition{"Filter", "KOD >", 1, 6});
  std::vector<TTdbChar> buffer(16, 0xABAB);
  // With maxLen 15 the whole five-unit line fits, so the terminator lands at index 5.
  EXPECT_EQ(TdbSessGetLastErrorPos(handle, buffer.data(), 15), 6);
  EXPECT_EQ(buffer[0], u'K');
  EXPECT_EQ(buffer[4], u'>');
  EXPECT_EQ(buffer[5], 0);
}

TEST_F(SessionFunctionsTest, InvalidSessionHandlesAreMinus105) {
  TTdbChar buffer[8];
  int32_t code = 0;
  // No session holds any of these values here, so all three functions answer -105.
  for (int16_t invalid : {0, -1, 100, 101, 256, 32767}) {
    EXPECT_EQ(TdbSessGetLastError(invalid, &code, buffer, 7), -105) << invalid;
    EXPECT_EQ(TdbSessGetLastErrorPos(invalid, buffer, 7), -105) << invalid;
    EXPECT_EQ(TdbSessDelete(invalid), -105) << invalid;
  }
}

// Of three cursors, a1 and a2 belong to session a. Deleting a closes exactly those, in creation
// order, uninitializes a once, and leaves b and its cursor b1 registered.
TEST_F(SessionFunctionsTest, DeletingASessionClosesItsTableHandlesOnly) {
  TSessionEvents& eventsA = FEvents[0];
  TSessionEvents& eventsB = FEvents[1];
  int16_t a = 0, b = 0;
  Register(eventsA, a);
  Register(eventsB, b);
  const int a1 = CreateCursor(a);
  const int b1 = CreateCursor(b);
  const int a2 = CreateCursor(a);

  EXPECT_EQ(TdbSessDelete(a), 0);
  EXPECT_EQ(FClosed, (std::vector<int>{a1, a2}));
  EXPECT_EQ(eventsA.Uninitialized, 1);
  EXPECT_EQ(ApiRegistries().Sessions.Find(a), nullptr);
  EXPECT_EQ(ApiRegistries().Cursors.Find(a1), nullptr);
  EXPECT_NE(ApiRegistries().Cursors.Find(b1), nullptr);
  EXPECT_EQ(eventsB.Uninitialized, 0);
}

// The cursor's Close throws error 10, yet the cursor is removed. The deletion answers -100, the
// session survives with -10 and the file message as its last error, and a second deletion succeeds
// because no cursor remains.
TEST_F(SessionFunctionsTest, ACursorThatFailsToCloseKeepsTheSessionWithTheReason) {
  TSessionEvents& events = FEvents[0];
  int16_t handle = 0;
  Register(events, handle);
  const int failing = CreateCursor(handle, true);

  EXPECT_EQ(TdbSessDelete(handle), -100);
  EXPECT_EQ(events.Uninitialized, 0);
  int32_t code = 0;
  EXPECT_EQ(LastMessage(handle, 255, &code), u"Error while closing file \"Qel.tdbt\"");
  EXPECT_EQ(code, -10);
  EXPECT_EQ(ApiRegistries().Cursors.Find(failing), nullptr);

  EXPECT_EQ(TdbSessDelete(handle), 0);
  EXPECT_EQ(events.Uninitialized, 1);
}

TEST_F(SessionFunctionsTest, DefaultNetworkParametersAndAFreshStationNumber) {
  int16_t handle = 0;
  Register(FEvents[0], handle);
  TTdbNetParams params;
  // Every byte is set to 0x5A first, so a field the call does not write would fail the text and
  // number checks below.
  std::memset(&params, 0x5A, sizeof params);
  ASSERT_EQ(TdbSessGetDefaultNetParams(handle, &params), 0);
  EXPECT_EQ(Text(params.NetDirs), u"AUTO");
  EXPECT_EQ(Text(params.PrivateDir), u"");
  EXPECT_EQ(Text(params.StationName), u"Undefined");
  EXPECT_EQ(Text(params.ReadOnlyDirs), u"");
  EXPECT_EQ(params.ServerTimeout, 20000);
  EXPECT_LE(params.StationNo, 2147483646u);

  // Station numbers are drawn anew each time.
  std::set<uint32_t> stations;
  // Twenty draws must give more than 15 distinct station numbers, so a few repeats are tolerated.
  for (int i = 0; i < 20; ++i) {
    TdbSessGetDefaultNetParams(handle, &params);
    stations.insert(params.StationNo);
  }
  EXPECT_GT(stations.size(), 15u);
  // Handle 0 names no session.
  EXPECT_EQ(TdbSessGetDefaultNetParams(0, &params), -105);
}

}  // namespace
}  // namespace tdb

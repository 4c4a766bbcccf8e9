// Registries used from several threads at once: handles are handed out under each registry's
// lock, so no two threads ever receive the same one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "FakeSession.h"
#include "TdbApiRegistries.h"

namespace tdb {
namespace {

class TIdleCursor : public ITdbTableHandle {
 public:
  int16_t SessionHdl() const override { return 1; }
  void Close() override {}
};

TEST(ConcurrencyTest, ThreadsCreatingHandlesTogetherNeverShareOne) {
  constexpr int kThreads = 4;
  // Before the registries: the sessions report to them when the registries go.
  std::vector<test::TSessionEvents> events(kThreads * 25);
  TTdbApiRegistries registries;
  std::vector<std::vector<int>> sessions(kThreads), cursors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        cursors[t].push_back(
            registries.Cursors.Create([](int) { return std::make_unique<TIdleCursor>(); }));
        if (i < 25) {
          sessions[t].push_back(registries.Sessions.Register(
              std::make_unique<test::TFakeSession>(events[t * 25 + i])));
        }
        // Look-ups and releases run between the creations of the other threads.
        if (i % 10 == 9) {
          EXPECT_TRUE(registries.Cursors.Delete(cursors[t].back()));
          cursors[t].pop_back();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<int> allCursors, allSessions;
  for (int t = 0; t < kThreads; ++t) {
    allCursors.insert(allCursors.end(), cursors[t].begin(), cursors[t].end());
    allSessions.insert(allSessions.end(), sessions[t].begin(), sessions[t].end());
  }
  std::sort(allCursors.begin(), allCursors.end());
  std::sort(allSessions.begin(), allSessions.end());
  ASSERT_EQ(allCursors.size(), 216u);
  EXPECT_EQ(std::adjacent_find(allCursors.begin(), allCursors.end()), allCursors.end());
  EXPECT_GE(allCursors.front(), 1);
  EXPECT_LE(allCursors.back(), 255);
  for (int handle : allCursors) EXPECT_NE(registries.Cursors.Find(handle), nullptr);
  ASSERT_EQ(allSessions.size(), 100u);
  EXPECT_EQ(allSessions.front(), 1);
  EXPECT_EQ(allSessions.back(), 100) << "all 100 slots, each once";
  EXPECT_EQ(std::adjacent_find(allSessions.begin(), allSessions.end()), allSessions.end());
}

}  // namespace
}  // namespace tdb

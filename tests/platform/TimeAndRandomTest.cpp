#include <gtest/gtest.h>

#include <set>

#include "ChildProcess.h"
#include "PlatformRandom.h"
#include "PlatformTime.h"

namespace tdb::platform {
namespace {

TEST(PlatformTime, TicksAdvanceAcrossASleep) {
  const uint64_t before = TickCount();
  SleepMs(20);
  const uint64_t after = TickCount();
  EXPECT_GE(after - before, 20u);
}

TEST(PlatformRandom, StaysInRangeAndSpreads) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t value = Random(100);
    ASSERT_LT(value, 100u);
    seen.insert(value);
  }
  EXPECT_GT(seen.size(), 90u);
  EXPECT_EQ(Random(0), 0u);
  EXPECT_EQ(Random(1), 0u);
}

TEST(PlatformRandom, ForkedChildDrawsItsOwnSequence) {
  Random(10);  // seed the parent before forking
  // The child reports whether its first draws equal what the parent draws next.
  const int childFirst = tdb::test::RunInChild([] { return static_cast<int>(Random(256)); });
  const int childSecond = tdb::test::RunInChild([] { return static_cast<int>(Random(256)); });
  const int childThird = tdb::test::RunInChild([] { return static_cast<int>(Random(256)); });
  // Three children made from the same parent state would answer the same number if the
  // generator were not reseeded per process; equal by chance with probability 1/65536.
  EXPECT_FALSE(childFirst == childSecond && childSecond == childThird);
}

}  // namespace
}  // namespace tdb::platform

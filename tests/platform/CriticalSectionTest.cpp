/*
 * Checks that TdwCriticalSection lets its owning thread enter again and shuts out other threads
 * until every Enter has its Leave, for read and write entries alike.
 */
#include "TdwCriticalSection.h"

#include <gtest/gtest.h>

#include <future>

namespace tdb {
namespace {

// TryEnter runs on a fresh thread, since the owner would always get back in; a successful entry is
// left again before the answer returns.
bool TryFromOtherThread(TdwCriticalSection& section) {
  return std::async(std::launch::async, [&section] {
           const bool entered = section.TryEnter(false);
           if (entered) section.Leave(false);
           return entered;
         }).get();
}

TEST(TdwCriticalSection, OwnerMayEnterAgainOthersMustWait) {
  TdwCriticalSection section;
  section.Enter(false);
  EXPECT_TRUE(section.TryEnter(true)) << "re-entrant for the owner, whatever ForWriting says";
  EXPECT_FALSE(TryFromOtherThread(section)) << "read entries are exclusive too";
  section.Leave(true);
  EXPECT_FALSE(TryFromOtherThread(section)) << "still held once";
  section.Leave(false);
  EXPECT_TRUE(TryFromOtherThread(section));
}

}  // namespace
}  // namespace tdb

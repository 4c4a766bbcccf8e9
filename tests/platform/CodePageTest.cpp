/*
 * Checks that UTF-16 to code-page conversion, and back again, stays correct while four threads
 * convert at once, each stepping through code pages 1250, 1252, 932 and 850.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PlatformCodePage.h"

namespace tdb::platform {
namespace {

// Threads converting at once, each switching code pages, get the same answers as one thread.
TEST(PlatformCodePage, ThreadsConvertSideBySide) {
  struct TCase {
    uint32_t CodePage;
    std::u16string Text;
    std::string Bytes;
  };
  const std::vector<TCase> cases = {{1250, u"\u0151r\u00FClt", "\xF5r\xFClt"},
                                    {1252, u"caf\u00E9", "caf\xE9"},
                                    {932, u"\u3042a", "\x82\xA0" "a"},
                                    {850, u"\u00E9t\u00E9", "\x82t\x82"}};
  // One counter per thread, so the threads never write the same element.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mismatches.size(); ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 2000; ++i) {
        // The offset t makes the threads use different code pages at the same moment.
        const TCase& c = cases[(i + t) % cases.size()];
        if (Utf16ToCodePage(c.Text, c.CodePage) != c.Bytes || CodePageToUtf16(c.Bytes, c.CodePage) != c.Text)
          ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tdb::platform

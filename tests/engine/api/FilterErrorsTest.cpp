// What TdbTableSetSQLFilter answers when a filter fails: a text that does not compile is -44
// with the compiler's message and the place of the error; a failure while the static filter's
// rows are gathered is the engine's own error (-100) with its reason, and no filter stays.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

class FilterErrorsTest : public test::TTetelTableTest {
 protected:
  // The session's last error: its number and message.
  std::pair<int32_t, std::string> LastError() const {
    int32_t code = 0;
    TTdbChar message[200];
    EXPECT_EQ(TdbSessGetLastError(FSession, &code, message, 199), 0);
    return {code, Text(message)};
  }
};

constexpr int32_t kStatic = 1;

TEST_F(FilterErrorsTest, ACompileErrorNamesItsColumnAndLine) {
  const struct {
    const char* Condition;
    const char* Message;
    const char* Line;
    int32_t Column;
  } cases[] = {
      {"KOD = 'A' ANDD KOD = 'B'", "\"<end of statement>\" expected but \"ANDD\" found", "KOD = 'A' ANDD KOD = 'B'", 11},
      {"KOD = 'A' Or\n  KOD '1'", "\"=\" expected but \"1\" found", "  KOD '1'", 7},
      {"KOD = ", "\"<identifier>\" expected but \"<end of statement>\" found", "KOD = ", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Condition);
    EXPECT_EQ(TdbTableSetSQLFilter(FTable, Arg(c.Condition).data(), kStatic, 1), -44);
    EXPECT_EQ(LastError(), std::make_pair(-25, std::string(c.Message)));
    TTdbChar line[200];
    EXPECT_EQ(TdbSessGetLastErrorPos(FSession, line, 199), c.Column);
    EXPECT_EQ(Text(line), c.Line);
  }
}

TEST_F(FilterErrorsTest, AFailureWhileTheRowsAreGatheredIsTheEnginesError) {
  const struct {
    const char* Condition;
    int32_t Code;
  } cases[] = {
      {"ID * 9223372036854775807 > 0", -43},
      {"ID DIV (ID - ID) = 1", -178},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Condition);
    EXPECT_EQ(TdbTableSetSQLFilter(FTable, Arg(c.Condition).data(), kStatic, 1), -100);
    EXPECT_EQ(LastError().first, c.Code) << LastError().second;
    ASSERT_EQ(TdbTableActivateFilter(FTable, 1), 0);
    EXPECT_EQ(TdbTableGetRowCount(FTable), 3) << "no filter stays";
    ASSERT_EQ(TdbTableActivateFilter(FTable, 0), 0);
  }
  ASSERT_EQ(TdbTableSetSQLFilter(FTable, Arg("KOD <> 'B'").data(), kStatic, 1), 0);
  ASSERT_EQ(TdbTableActivateFilter(FTable, 1), 0);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 2);
}

}  // namespace
}  // namespace tdb

// The table check through the interface: its findings come back as a temporary table of the
// session, which goes, files and all, with its last cursor; the progress callback can cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

class CheckFunctionsTest : public test::TTetelTableTest {
 protected:
  // Destroys the signature of the table's record-number index and opens the table again.
  void DamageRecordNumberIndex() {
    ASSERT_EQ(TdbSessCloseDb(FSession), 0);
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      if (entry.path().filename().string().find("sys_Inr") == std::string::npos) continue;
      std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      file.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    }
    ASSERT_EQ(TdbSessOpenDb(FSession, Arg(FDir.Path()).data(), nullptr, nullptr, 0, 0), 0);
    FRltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Tetel").data(), nullptr, 0x0F, 0, 1));
    ASSERT_GT(FRltn, 0);
  }

  // Opens a cursor on the findings table and counts its rows.
  int32_t FindingRows(int32_t findingsHdl, int16_t& cursor) {
    cursor = static_cast<int16_t>(TdbTableCreate(static_cast<int16_t>(findingsHdl), Arg("Leletek").data()));
    EXPECT_GT(cursor, 0);
    return TdbTableGetRowCount(cursor);
  }
};

TEST_F(CheckFunctionsTest, ASoundTableGivesAnEmptyFindingsTable) {
  for (const int16_t rltnHdl : {FRltn, int16_t{0}}) {
    const int32_t findings = TdbSessCheckTable(FSession, rltnHdl, nullptr);
    ASSERT_GT(findings, 0) << rltnHdl;
    EXPECT_NE(findings, FRltn);
    EXPECT_EQ(TdbRltnRecordCount(static_cast<int16_t>(findings)), 0);
  }
  EXPECT_EQ(TdbSessCheckTable(FSession, static_cast<int16_t>(FRltn + 50), nullptr), -17);
  EXPECT_EQ(TdbSessCheckTable(0, FRltn, nullptr), -105);
}

TEST_F(CheckFunctionsTest, AFindingIsARowAndTheTableGoesWithItsLastCursor) {
  DamageRecordNumberIndex();
  // Made inside a transaction, the findings outlive its rollback.
  ASSERT_EQ(TdbSessBeginTransaction(FSession), 0);
  const int32_t findings = TdbSessCheckTable(FSession, FRltn, nullptr);
  ASSERT_GT(findings, 0);
  ASSERT_EQ(TdbSessCancelTransaction(FSession), 0);
  TTdbChar name[81];
  ASSERT_EQ(TdbRltnGetName(static_cast<int16_t>(findings), name, 80), 0);
  TTdbTableInfo info{};
  ASSERT_EQ(TdbRltnGetTableInfo(static_cast<int16_t>(findings), &info), 0);
  const std::string file = Text(info.FileName);
  EXPECT_TRUE(std::filesystem::exists(file));

  int16_t cursor = 0;
  EXPECT_EQ(FindingRows(findings, cursor), 1);
  EXPECT_EQ(TdbTableLocateRec3(cursor, Arg("TableName = 'Tetel' And IndexName = 'sys_Inr' And "
                                           "Kind = 'IndexUnavailable' And Finding <> ''").data(), 5),
            1);
  ASSERT_EQ(TdbTableDelete(cursor), 0);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, name), 0);
  EXPECT_FALSE(std::filesystem::exists(file));

  // The repair mends it; the check then finds nothing.
  EXPECT_EQ(TdbSessRepairTable(FSession, Arg("Tetel").data(), nullptr, nullptr), 1);
  EXPECT_EQ(TdbRltnRecordCount(static_cast<int16_t>(TdbSessCheckTable(FSession, 0, nullptr))), 0);
}

int32_t gProgressCalls = 0;
int32_t CancelAtTheEnd(int16_t, int32_t done, int32_t total) {
  ++gProgressCalls;
  return done == total ? 1 : 0;
}

TEST_F(CheckFunctionsTest, TheProgressCallbackCancelsWithError114) {
  gProgressCalls = 0;
  EXPECT_EQ(TdbSessCheckTable(FSession, FRltn, CancelAtTheEnd), -100);
  EXPECT_EQ(gProgressCalls, 2);  // before the one table, and at the end
  int32_t code = 0;
  TTdbChar message[81];
  ASSERT_EQ(TdbSessGetLastError(FSession, &code, message, 80), 0);
  EXPECT_EQ(code, -114);
  EXPECT_EQ(Text(message), "Operation canceled");
}

}  // namespace
}  // namespace tdb

// Transactions through the interface: a table the transaction wrote stays open until the
// transaction ends, so its end reaches every table it touched.
#include <gtest/gtest.h>

#include <filesystem>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;

class TransactionFunctionsTest : public test::TTetelTableTest {};

TEST_F(TransactionFunctionsTest, ATableTheTransactionWroteCannotCloseBeforeItEnds) {
  ASSERT_EQ(TdbSessBeginTransaction(FSession), 0);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  const std::vector<uint8_t> record = KeyRecord('D');
  ASSERT_EQ(TdbTableSetRecord(FTable, record.data(), Size()), 0);
  ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
  ASSERT_EQ(TdbTableDelete(FTable), 0);
  EXPECT_EQ(TdbRltnClose(FRltn), -49);
  EXPECT_EQ(TdbSessCloseUnneededTables(FSession), 0);
  EXPECT_EQ(TdbRltnRecordCount(FRltn), 4) << "the table closed inside the transaction";
  ASSERT_EQ(TdbSessEndTransaction(FSession), 0);
  EXPECT_FALSE(std::filesystem::exists(FDir.File("Tetel.tdbr")));
  // Once the transaction ended, the table closes, and the committed record stays.
  EXPECT_EQ(TdbRltnClose(FRltn), 0);
  FRltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Tetel").data(), nullptr, 0x0F, 0, 0));
  ASSERT_GT(FRltn, 0);
  EXPECT_EQ(TdbRltnRecordCount(FRltn), 4);
}

}  // namespace
}  // namespace tdb

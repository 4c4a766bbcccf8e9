// info, dump, check and repair on a small table, sound and with a damaged index.
#include <filesystem>

#include "ToolFixture.h"

namespace tdb::test {
namespace {

class ToolMaintenanceTest : public ToolFixture {
 protected:
  void SetUp() override {
    CreateQel();
    FEmptyIndex = FDir.ReadFile("db/Qel!KOD.tdbi");
    ASSERT_EQ(Import("Qel", "KOD,MEGNEV,MEGYS\r\n2,Bab,kg\r\n1,Alma,kg\r\n3,Cékla,db\r\n").Status, 0);
  }

  bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

  std::string FEmptyIndex;  // the KOD index as it was before any record came
};

TEST_F(ToolMaintenanceTest, InfoDescribesTheTableItsColumnsAndIndexes) {
  const TToolResult info = Run({"info", FDb, "Qel"});
  ASSERT_EQ(info.Status, 0) << info.Err;
  for (const char* line : {"level\t6\n", "encryption\tNone\n", "collation\tHungarian\n", "record count\t3\n",
                           "column\tKOD\tString\t17\t\n", "column\tMEGYS\tString\t10\t\n",
                           "index\tKOD\tKOD\t\n", "index\tINDMN\tMEGNEV\t\n"})
    EXPECT_TRUE(Has(info.Out, line)) << line << " in\n" << info.Out;

  const TToolResult dump = Run({"dump", FDb, "Qel", "--header"});
  ASSERT_EQ(dump.Status, 0) << dump.Err;
  EXPECT_TRUE(Has(dump.Out, "offers no raw header bytes")) << dump.Out;
  EXPECT_TRUE(Has(dump.Out, "/db/Qel.tdbt\n")) << dump.Out;
  EXPECT_TRUE(Has(dump.Out, "column\t1\tKOD\t1\t17\t")) << dump.Out;
  EXPECT_EQ(Run({"dump", FDb, "Qel"}).Status, 2);
}

TEST_F(ToolMaintenanceTest, CheckReportsADamagedIndexAndRepairMendsIt) {
  const TToolResult sound = Run({"check", FDb, "Qel"});
  EXPECT_EQ(sound.Status, 0) << sound.Err;
  EXPECT_EQ(sound.Out, "Qel: no findings\n");

  FDir.WriteFile("db/Qel!KOD.tdbi", FEmptyIndex);
  const TToolResult damaged = Run({"check", FDb, "Qel"});
  EXPECT_EQ(damaged.Status, 1);
  EXPECT_TRUE(Has(damaged.Out, "KOD")) << damaged.Out;
  EXPECT_EQ(damaged.Err.rfind("tdbtool: table Qel has ", 0), 0u) << damaged.Err;

  const TToolResult repaired = Run({"repair", FDb, "Qel"});
  ASSERT_EQ(repaired.Status, 0) << repaired.Err;
  EXPECT_NE(repaired.Out, "findings mended: 0\n");
  EXPECT_EQ(Run({"check", FDb, "Qel"}).Status, 0);
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "KOD"}).Out,
            "KOD\tMEGNEV\tMEGYS\n1\tAlma\tkg\n2\tBab\tkg\n3\tCékla\tdb\n");
  EXPECT_EQ(Run({"repair", FDb, "Qel"}).Out, "findings mended: 0\n");
}

// A dead session's transaction log cut short locks the table out, naming the log, until the
// repair says so and lets the log go.
TEST(ToolRepairTest, ATornTransactionLogIsNamedAndTheRepairDiscardsIt) {
  TTempDir dir;
  const std::string db = dir.File("db");
  std::filesystem::copy(VILKORA_TORN_LOG_DB, db, std::filesystem::copy_options::recursive);
  const TToolResult refused = RunTool(dir.Path(), {"check", db, "T"});
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Err.find("T.tdbr"), std::string::npos) << refused.Err;

  const TToolResult repaired = RunTool(dir.Path(), {"repair", db, "T"});
  ASSERT_EQ(repaired.Status, 0) << repaired.Err;
  EXPECT_NE(repaired.Out.find("T.tdbr"), std::string::npos) << repaired.Out;
  EXPECT_EQ(repaired.Out.find("findings mended: 0"), std::string::npos) << repaired.Out;
  EXPECT_FALSE(std::filesystem::exists(db + "/T.tdbr"));
  const TToolResult checked = RunTool(dir.Path(), {"check", db, "T"});
  EXPECT_EQ(checked.Status, 0) << checked.Out << checked.Err;
}

// An index file whose first 16 bytes were zeroed no longer opens: the repair makes the index
// again from the definition the file still holds. One with no definition left fails the
// repair with exit status 1 naming the index, which stays listed.
TEST_F(ToolMaintenanceTest, RepairMakesALostIndexAgainOrFailsNamingIt) {
  const std::string kod = FDir.ReadFile("db/Qel!KOD.tdbi");
  FDir.WriteFile("db/Qel!KOD.tdbi", std::string(16, '\0') + kod.substr(16));
  const TToolResult repaired = Run({"repair", FDb, "Qel"});
  ASSERT_EQ(repaired.Status, 0) << repaired.Err;
  EXPECT_EQ(repaired.Out, "findings mended: 1\n");
  EXPECT_EQ(Run({"check", FDb, "Qel"}).Status, 0);
  EXPECT_EQ(Run({"list", FDb, "Qel", "--index", "KOD"}).Out,
            "KOD\tMEGNEV\tMEGYS\n1\tAlma\tkg\n2\tBab\tkg\n3\tCékla\tdb\n");

  FDir.WriteFile("db/Qel!KOD.tdbi", "damaged");
  const TToolResult failed = Run({"repair", FDb, "Qel"});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Out, "");
  EXPECT_NE(failed.Err.find("Index \"KOD\" is corrupt"), std::string::npos) << failed.Err;
  EXPECT_TRUE(Has(Run({"check", FDb, "Qel"}).Out, "Qel\tKOD\tIndexUnavailable\t")) << "KOD no longer listed";
}

}  // namespace
}  // namespace tdb::test

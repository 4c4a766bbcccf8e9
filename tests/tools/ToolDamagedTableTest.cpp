// Kept databases damaged in the field: the tool ends, says what is wrong and mends what it can.
#include <algorithm>
#include <cstdlib>

#include "ToolFixture.h"

namespace tdb::test {
namespace {

class ToolDamagedTableTest : public ToolFixture {
 protected:
  // Unpacks data/<name>.tar.xz (a directory <name>) and answers the database's path.
  std::string Unpack(const std::string& name) {
    const std::string command = "tar -xJf '" + std::string(VILKORA_TOOL_DATA) + "/" + name + ".tar.xz' -C '" +
                                FDir.Path() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return FDir.File(name);
  }
};

// About 500 bytes copied inside the root page of index IK of a 16,934-record table: the tree
// hands out an item whose record has another key, and its own search cannot find that item
// again. The walk in index order used to go back to the record's key and repeat keys 76..244
// for ever; it ends with error 91 naming the index, and the check finds the damage.
TEST_F(ToolDamagedTableTest, AWalkOverADamagedTreeEndsWithAnErrorNamingTheIndex) {
  const std::string db = Unpack("hang-index-db");
  // At most 20,000 rows, so that a walk that never ended still ends its test.
  const TToolResult listed = Run({"list", db, "T", "--index", "IK", "--count", "20000"}, 60);
  EXPECT_EQ(listed.Status, 1);
  EXPECT_NE(listed.Err.find("Error while reading from index \"IK\""), std::string::npos) << listed.Err;
  EXPECT_LT(std::count(listed.Out.begin(), listed.Out.end(), '\n'), 1 + 16934);

  const TToolResult checked = Run({"check", db, "T"}, 60);
  EXPECT_EQ(checked.Status, 1);
  EXPECT_NE(checked.Out.find("T\tIK\tIndexOrder\t"), std::string::npos) << checked.Out;
}

}  // namespace
}  // namespace tdb::test

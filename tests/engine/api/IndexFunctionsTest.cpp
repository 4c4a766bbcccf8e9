// General functions on index files and descriptions: an index file summarised from its own
// header and definition, and the grammar of index descriptions checked without a table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

using IndexFunctionsTest = test::TTetelTableTest;

// The index is made with the description "-KOD, SZIN", and its file is then read back by path with
// no table involved.
TEST_F(IndexFunctionsTest, AnIndexFileIsSummarisedFromItsOwnHeader) {
  ASSERT_EQ(TdbRltnCreateIndex(FRltn, Arg("FORDITVA").data(), Arg("-KOD, SZIN").data(), 1, 0, nullptr), 0);
  std::string file;
  // The file is found by scanning the directory for a name that contains FORDITVA, so the test
  // does not depend on how the engine builds index file names.
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    if (entry.path().filename().string().find("FORDITVA") != std::string::npos) file = entry.path().string();
  ASSERT_FALSE(file.empty());
  std::vector<TTdbChar> info(200, 0);
  // The return value is the length of the text written, so it must equal the size of the string
  // read back.
  const int32_t length = TdbIndexGetInfo(Arg(file).data(), info.data(), 199);
  const std::string text = Text(info.data());
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  // Items=3 matches the fixture's three records. In Columns, the descending KOD shows as -2
  // (column 2 with a minus sign) and SZIN as column 3.
  EXPECT_EQ(text.substr(0, 18), "Version=6;Items=3;") << text;
  EXPECT_NE(text.find(";Unique=1;Columns=-2,3"), std::string::npos) << text;

  // A missing file and a null name both give -16. An existing file of 8192 bytes that is not an
  // index gives -32.
  EXPECT_EQ(TdbIndexGetInfo(Arg(FDir.File("nincs.tdbi")).data(), info.data(), 199), -16);
  EXPECT_EQ(TdbIndexGetInfo(nullptr, info.data(), 199), -16);
  const std::string notAnIndex = FDir.WriteFile("szoveg.tdbi", std::string(8192, 'x'));
  EXPECT_EQ(TdbIndexGetInfo(Arg(notAnIndex).data(), info.data(), 199), -32);
}

// Only the first four texts are valid. The others fail for being blank, ending in a comma, having
// a non-numeric length after a colon, having unbalanced or empty parentheses, containing a
// semicolon, or naming a column that is too long.
TEST(IndexDescriptionTest, TheGrammarOfDescriptionsIsCheckedWithoutATable) {
  const struct {
    const char* Text;
    int32_t Result;
  } cases[] = {
      {"KOD", 0},          {"-KOD, MEGNEV:10", 0}, {"${Kod neve}, 3", 0}, {"(KOD + MEGNEV)", 0},
      {"", -18},           {"  ", -18},            {"KOD,", -18},         {"KOD:x", -18},
      {"(KOD", -18},       {"(KOD) + (A)", -18},   {"()", -18},           {"K;OD", -18},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", -18},
  };
  for (const auto& c : cases) EXPECT_EQ(TdbCheckIndexDescription(Arg(c.Text).data()), c.Result) << c.Text;
  EXPECT_EQ(TdbCheckIndexDescription(nullptr), -18);
}

}  // namespace
}  // namespace tdb

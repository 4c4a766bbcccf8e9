/*
 * Checks TTdbMemoFile::Check and CreateBlockList against one known layout whose block chains are
 * damaged on disk before reopening. SetUp builds the layout, and PatchNext rewrites one block's
 * Next field in the closed file. Each case reopens the file, expects a named finding and a list of
 * broken values, then rebuilds the free list from the values still sound and proves that the file
 * reads, writes and reopens cleanly. The last test shows that a looping free list makes a write
 * fail rather than hand out a block twice.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "BlockedFileFixture.h"

namespace tdb {
namespace {

constexpr int32_t kBlock = TTdbMemoFile::kMemoBlockSize;
const std::string kName = "Qel.tdbm";

// A memo file with the values A (blocks 1 to 3) and B (block 4) and the free list 5, 6.
class BlockedFileCheckTest : public BlockedFileTest {
 protected:
  // A block holds 252 text bytes, so the 601 bytes of A with its terminator take blocks 1 to 3. B
  // takes block 4, and C's 301 bytes take blocks 5 and 6. Writing an empty text at 5 frees C and
  // answers 0, which leaves 5 and 6 as the free list.
  void SetUp() override {
    auto memo = Create<TTdbMemoFile>(kName, nullptr);
    ASSERT_EQ(memo->WriteString(0, std::string(600, 'a')), 1);
    ASSERT_EQ(memo->WriteString(0, "b"), 4);
    ASSERT_EQ(memo->WriteString(0, std::string(300, 'c')), 5);
    ASSERT_EQ(memo->WriteString(5, ""), 0);
    FlushAndClose(memo);
  }
  // A block's Next is its first four bytes, at block times kBlock, and -1 there ends a chain.
  void PatchNext(int32_t block, int32_t next) { PatchInt32(kName, static_cast<size_t>(block) * kBlock, next); }

  static bool HasFinding(const TTdbBlockCheck& check, const std::string& part) {
    for (const std::string& finding : check.Findings)
      if (finding.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(BlockedFileCheckTest, ASoundFileHasNoFindings) {
  auto memo = Open<TTdbMemoFile>(kName, nullptr);
  // The 0 among the values names no value, so it adds no finding.
  const TTdbBlockCheck check = memo->Check({1, 0, 4});
  EXPECT_TRUE(check.Findings.empty());
  EXPECT_TRUE(check.BrokenValues.empty());
}

// Each damage is found and named; the repair frees every block no sound value uses, after which
// the check is clean, the sound values read as before and the file takes new values.
TEST_F(BlockedFileCheckTest, DamageIsFoundAndTheRepairMendsTheFreeList) {
  struct TCase {
    const char* What;
    int32_t Block;  // whose Next is patched (0: none)
    int32_t Next;
    std::vector<int32_t> Values;
    std::string Finding;
    std::vector<int32_t> Broken;
  };
  // For example, Next 7 on block 5 ends the free list at a block past the end, so block 6 is
  // reached by nothing. Free-list damage breaks no value, so Broken stays empty there.
  const std::vector<TCase> cases = {
      {"a value no record names", 0, 0, {1}, "Block 4 is neither free nor in a value", {}},
      {"a free block lost", 5, 7, {1, 4}, "Block 6 is neither free nor in a value", {}},
      {"two values share a block", 1, 4, {1, 4}, "Block 4 is in the value at block 1 and in the value at block 4", {1, 4}},
      {"a record named twice", 0, 0, {1, 4, 4}, "The value at block 4 is named twice", {4}},
      {"a chain that loops", 2, 1, {1, 4}, "The value at block 1 has a chain that loops", {1}},
      {"a chain leaving the file", 2, 77, {1, 4}, "The value at block 1 leads to block 77", {1}},
      {"a free list that loops", 6, 5, {1, 4}, "The free list meets block 5 twice", {}},
      {"a value on the free list", 6, 4, {1, 4}, "Block 4 is in the free list and in the value at block 4", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Rebuilds the unpatched file, so each case starts from the same layout whatever the case
    // before it left.
    SetUp();
    if (c.Block != 0) PatchNext(c.Block, c.Next);
    auto memo = Open<TTdbMemoFile>(kName, nullptr);
    const TTdbBlockCheck check = memo->Check(c.Values);
    // Shows the first finding on failure, because the expected text is matched only as a
    // substring.
    EXPECT_TRUE(HasFinding(check, c.Finding)) << (check.Findings.empty() ? "" : check.Findings.front());
    EXPECT_EQ(check.BrokenValues, c.Broken);

    std::vector<int32_t> sound;
    for (int32_t value : c.Values)
      if (std::find(c.Broken.begin(), c.Broken.end(), value) == c.Broken.end()) sound.push_back(value);
    ASSERT_EQ(memo->CreateBlockList(sound), 0);
    EXPECT_FALSE(memo->Damaged());
    EXPECT_TRUE(memo->Check(sound).Findings.empty());
    std::string text;
    for (int32_t value : sound) EXPECT_EQ(memo->ReadString(value, text), 0);
    // Each 400-character text needs two blocks, so three of them both reuse freed blocks and grow
    // the file before the reopened check.
    for (int i = 0; i < 3; ++i) sound.push_back(memo->WriteString(0, std::string(400, 'n')));
    FlushAndClose(memo);
    memo = Open<TTdbMemoFile>(kName, nullptr);
    EXPECT_TRUE(memo->Check(sound).Findings.empty());
    memo->Close();
  }
}

// The 1000-character text needs four blocks, more than the two on the free list, so taking them
// would walk 6 back to 5. The write answers -112 and marks the file damaged, while the value at
// block 4 still reads.
TEST_F(BlockedFileCheckTest, AFreeListThatLoopsRefusesWritesInsteadOfReusingABlock) {
  PatchNext(6, 5);
  auto memo = Open<TTdbMemoFile>(kName, nullptr);
  EXPECT_EQ(memo->WriteString(0, std::string(1000, 'x')), -112);
  EXPECT_TRUE(memo->Damaged());
  std::string text;
  EXPECT_EQ(memo->ReadString(4, text), 0);
  EXPECT_EQ(text, "b");
}

}  // namespace
}  // namespace tdb

/*
 * Checks the memo and blob columns of the Notes table. Values written through a record buffer read
 * back after reopening. Chains freed by replace and delete leave the check clean. A missing memo
 * file stops a normal open but not a forced one. A chain damaged on disk is found by the check and
 * cleared by the repair. Append builds values whose sizes grow with n, and Open reopens the closed
 * file with the secure rights.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TableFixture.h"

namespace tdb {
namespace {

using test::TTableFixture;

// "Notes" (TTableFixture::CreateNotes).
class TableValuesTest : public ::testing::Test {
 protected:
  std::unique_ptr<TTdbBaseTable> Create() { return Fixture.CreateNotes(); }

  // Opens the existing Notes.tdbt with the secure rights and passes force on to Open. Both Open
  // and Setup are expected to return 0.
  std::unique_ptr<TTdbBaseTable> Open(bool force = false) {
    auto table = Fixture.NewTable();
    EXPECT_EQ(table->Open(Fixture.Path("Notes.tdbt"), TTableFixture::kSecureRights, u"", force), 0);
    EXPECT_EQ(table->Setup(false), 0);
    return table;
  }

  // Appends a record whose values are made from `n`.
  void Append(TTdbBaseTable& table, int n) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    table.SetAsStringW(record.data(), 1, u"K" + IntToText(n));
    // For n = 2 the memo is 600 'm' bytes, then CR LF, then the five UTF-8 bytes of "vége", 607
    // bytes in all. The blob is the two bytes 07 00 followed by 1400 'b' bytes, 1402 bytes in all.
    ASSERT_EQ(table.WriteMemoString(record.data(), 2, std::string(300 * n, 'm') + "\r\nvége"), 0);
    ASSERT_EQ(table.WriteBlobData(record.data(), 3, std::string("\x07\x00", 2) + std::string(700 * n, 'b')), 0);
    ASSERT_EQ(table.WriteBlobDataWide(record.data(), 4, u"Árvíztűrő " + IntToText(n)), 0);
    ASSERT_GT(table.AppendRecord(record.data()), 0);
  }

  TTableFixture Fixture;
};

TEST_F(TableValuesTest, ValuesReadBackAfterReopening) {
  {
    auto table = Create();
    Append(*table, 1);
    Append(*table, 2);
    table->Close();
  }
  EXPECT_TRUE(Fixture.Exists("Notes.tdbm"));
  EXPECT_TRUE(Fixture.Exists("Notes.tdbb"));
  auto table = Open();
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(2, record.data()), 0);
  std::string memo;
  ASSERT_EQ(table->ReadMemoString(record.data(), 2, memo), 0);
  EXPECT_EQ(memo, std::string(600, 'm') + "\r\nvége");
  EXPECT_EQ(table->GetMemoLength(record.data(), 2), static_cast<int32_t>(memo.size()));
  std::string blob;
  ASSERT_EQ(table->ReadBlobData(record.data(), 3, blob), 0);
  EXPECT_EQ(blob.size(), 1402u);
  EXPECT_EQ(table->GetBlobLength(record.data(), 3), 1402);
  // The blob was written starting with the bytes 07 00, and its type reads back as 7.
  EXPECT_EQ(table->GetBlobType(record.data(), 3), 7);
  std::u16string wide;
  ASSERT_EQ(table->ReadBlobDataWide(record.data(), 4, wide), 0);
  EXPECT_EQ(wide, u"Árvíztűrő 2");
  // Column 3 holds a blob, so reading it as a memo is refused with a negative code.
  EXPECT_EQ(table->ReadMemoString(record.data(), 3, memo), -14);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

// Freed chains serve new values: otherwise the check would find blocks that no value uses.
TEST_F(TableValuesTest, ReplacedAndDeletedValuesAreFreed) {
  auto table = Create();
  for (int n = 1; n <= 3; ++n) Append(*table, n);
  std::vector<uint8_t> old(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(1, old.data()), 0);
  std::vector<uint8_t> changed = old;
  ASSERT_EQ(table->WriteMemoString(changed.data(), 2, "rövid"), 0);
  ASSERT_EQ(table->ReplaceRecord(changed.data(), old.data(), 1), 0);
  ASSERT_EQ(table->DeleteRecord(2), 0);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  // Deleting record 2 moved record 3 into its place, so record 2 now carries the third wide blob.
  ASSERT_EQ(table->ReadRecord(2, old.data()), 0);
  std::u16string wide;
  ASSERT_EQ(table->ReadBlobDataWide(old.data(), 4, wide), 0);
  EXPECT_EQ(wide, u"Árvíztűrő 3");
  // With two records left, ClearDat returns 2, and the check afterwards must still find nothing.
  EXPECT_EQ(table->ClearDat(), 2);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TableValuesTest, AMissingMemoFileIsError31UnlessForced) {
  Create()->Close();
  std::filesystem::remove(Fixture.Path("Notes.tdbm"));
  auto table = Fixture.NewTable();
  EXPECT_EQ(table->Open(Fixture.Path("Notes.tdbt"), TTableFixture::kExclusiveRights, u"", false), -31);
  ASSERT_EQ(table->Open(Fixture.Path("Notes.tdbt"), TTableFixture::kExclusiveRights, u"", true), 0);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  std::string memo;
  // After the forced open, the missing memo file shows up on the first memo read, with the same
  // code as the refused open.
  EXPECT_EQ(table->ReadMemoString(record.data(), 2, memo), -31);
  table->Close();
  std::filesystem::remove(Fixture.Path("Notes.tdbb"));
  // With the blob file removed as well, a forced open still succeeds.
  EXPECT_EQ(Fixture.NewTable()->Open(Fixture.Path("Notes.tdbt"), TTableFixture::kExclusiveRights, u"", true), 0);
}

TEST_F(TableValuesTest, ABrokenChainIsFoundAndItsValueClearedByTheRepair) {
  {
    auto table = Create();
    Append(*table, 1);
    Append(*table, 2);
    table->Close();
  }
  {
    // Block 1 (the first value's first block) points at a block far beyond the file.
    std::fstream file(Fixture.Path("Notes.tdbm"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(256);
    file.write("\x00\x00\x00\x07", 4);
  }
  auto table = Open();
  const std::vector<TTdbCheckFinding> findings = table->Check();
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].Kind, TTdbCheckFinding::TKind::cfMemoChains);
  table->Repair();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  // The repair keeps both records. Only record 1's memo, whose chain was damaged, becomes null,
  // while record 2 keeps its whole 607-byte memo.
  EXPECT_EQ(table->GetRecordCount(), 2);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  EXPECT_TRUE(table->IsNull(record.data(), 2));
  ASSERT_EQ(table->ReadRecord(2, record.data()), 0);
  std::string memo;
  ASSERT_EQ(table->ReadMemoString(record.data(), 2, memo), 0);
  EXPECT_EQ(memo.size(), 607u);
}

}  // namespace
}  // namespace tdb

/*
 * Exercises the memo file through the shared fixture. It covers how texts are stored across
 * blocks, how ReadMemo cuts and flattens a text, how freed blocks are reused, and how encrypted
 * blocks leave the header readable. Several tests flush and close a file, patch its bytes on disk,
 * then reopen it, so the damage meets a fresh open. Damaged chains or headers answer -112, report
 * the table through the fixture's error handler and leave a file that refuses writes.
 */
#include <string>

#include "BlockedFileFixture.h"

namespace tdb {
namespace {

constexpr int32_t kBlock = TTdbMemoFile::kMemoBlockSize;
const std::string kName = "Qel.tdbm";

using MemoFileTest = BlockedFileTest;

TEST_F(MemoFileTest, LineBreaksAreStoredAsOneCarriageReturn) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  // The four characters fit block 1, so the first block returned is 1.
  const int32_t first = memo->WriteString(0, "A\r\nB");
  ASSERT_EQ(first, 1);
  std::string text;
  EXPECT_EQ(memo->ReadString(first, text), 0);
  EXPECT_EQ(text, "A\r\nB");
  // The length counts the line break as two characters, as reading returns it, not as the one
  // stored byte.
  EXPECT_EQ(memo->CalcMemoLength(first), 4);
  // With Supress true the break reads as a single space. A MaxLen of -1 leaves the text whole
  // here.
  EXPECT_EQ(memo->ReadMemo(first, text, -1, true), 0);
  EXPECT_EQ(text, "A B");
  // A lone LF is a line break as well.
  const int32_t second = memo->WriteString(0, "x\ny");
  EXPECT_EQ(memo->ReadString(second, text), 0);
  EXPECT_EQ(text, "x\r\ny");
  FlushAndClose(memo);

  const std::string bytes = Bytes(kName);
  // The value fits one block, so block 1's Next is -1. The stored text follows at kBlock + 4 with
  // CR LF collapsed to CR and a 0 terminator.
  EXPECT_EQ(TdwMemory::ReadInt32(bytes.data(), kBlock), -1);
  EXPECT_EQ(bytes.substr(kBlock + 4, 4), std::string("A\rB\0", 4));
  // The header's third 32-bit field holds the block size.
  EXPECT_EQ(Int32At(kName, 8), kBlock);
}

TEST_F(MemoFileTest, StoredLineFeedsReadAsSpacesAndByte26EndsTheText) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  ASSERT_EQ(memo->WriteString(0, "abcdefgh"), 1);
  FlushAndClose(memo);
  std::string bytes = Bytes(kName);
  // Replaces the second and sixth stored characters. The LF then reads as a space, and the 26 ends
  // the text after five characters, which gives "a cde".
  bytes[kBlock + 4 + 1] = '\n';
  bytes[kBlock + 4 + 5] = 26;
  FDir.WriteFile(kName, bytes);
  memo = Open<TTdbMemoFile>(kName, nullptr);
  std::string text;
  EXPECT_EQ(memo->ReadString(1, text), 0);
  EXPECT_EQ(text, "a cde");
  EXPECT_EQ(memo->CalcMemoLength(1), 5);
}

// Reading stops at a 0 or 26, so the chain ends there too and holds no block reading never meets.
TEST_F(MemoFileTest, ATextIsStoredUpToATerminatorByte) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  for (char terminator : {'\0', '\x1A'}) {
    // Only "abc" and the terminator are stored, four bytes in one block, so the 600 characters
    // after it take no blocks.
    const int32_t first = memo->WriteString(0, std::string("abc") + terminator + std::string(600, 'x'));
    std::string text;
    EXPECT_EQ(memo->ReadString(first, text), 0);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(memo->Check({first}).Findings.empty());
    EXPECT_EQ(memo->WriteString(first, ""), 0);
  }
  // The first round's block was freed and reused by the second, so the file never grew past block
  // 1.
  EXPECT_EQ(memo->LastBlock(), 1);
}

TEST_F(MemoFileTest, TheTerminatorTakesABlockOfItsOwnAfterAFullBlock) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  struct TCase {
    size_t Length;
    int32_t Blocks;
  };
  // Each block holds 252 bytes and the terminator needs one of them. For example, 251 characters
  // plus the terminator fill exactly one block, 252 need two, and 504 plus one byte need three.
  for (const TCase& c : {TCase{251, 1}, TCase{252, 2}, TCase{253, 2}, TCase{504, 3}, TCase{1000, 4}}) {
    SCOPED_TRACE(c.Length);
    std::string value(c.Length, 'x');
    value.back() = 'y';
    const int32_t before = memo->LastBlock();
    const int32_t first = memo->WriteString(0, value);
    ASSERT_GT(first, 0);
    EXPECT_EQ(memo->LastBlock() - before, c.Blocks);
    std::string text;
    EXPECT_EQ(memo->ReadString(first, text), 0);
    EXPECT_EQ(text, value);
  }
}

TEST_F(MemoFileTest, MaxLenNeverCutsALineBreakInTwo) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  const int32_t first = memo->WriteString(0, "ab\r\ncd");
  struct TCase {
    int32_t MaxLen;
    bool Supress;
    std::string Expected;
  };
  // MaxLen 3 would end inside the CR LF pair, so the cut falls before it. With Supress the break
  // counts as one character, and the same 3 then keeps it as a space.
  for (const TCase& c : {TCase{0, false, ""}, TCase{2, false, "ab"}, TCase{3, false, "ab"},
                         TCase{4, false, "ab\r\n"}, TCase{5, false, "ab\r\nc"}, TCase{3, true, "ab "},
                         TCase{100, false, "ab\r\ncd"}}) {
    std::string text;
    EXPECT_EQ(memo->ReadMemo(first, text, c.MaxLen, c.Supress), 0);
    EXPECT_EQ(text, c.Expected) << c.MaxLen;
  }
}

TEST_F(MemoFileTest, RewritingAValueReusesItsBlocksAndSurvivesReopening) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  int32_t first = memo->WriteString(0, std::string(600, 'a'));
  const int32_t keep = memo->WriteString(0, "kept");
  const int32_t lastBlock = memo->LastBlock();
  // After the 600-character value takes blocks 1 to 3 and "kept" takes block 4, each rewrite of
  // 301 to 491 bytes needs two blocks and fits the blocks the previous version freed.
  for (int round = 0; round < 20; ++round) first = memo->WriteString(first, std::string(300 + round * 10, 'b'));
  EXPECT_EQ(memo->LastBlock(), lastBlock);
  EXPECT_EQ(memo->WriteString(first, ""), 0);  // an empty text frees the value
  FlushAndClose(memo);

  memo = Open<TTdbMemoFile>(kName, nullptr);
  std::string text;
  EXPECT_EQ(memo->ReadString(keep, text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(memo->Check({keep}).Findings.empty());
  // The freed blocks serve the next value before the file grows.
  EXPECT_GT(memo->WriteString(0, std::string(700, 'c')), 0);
  // The 701 bytes of the new text need three blocks, exactly the three freed, so LastBlock stays
  // at 4.
  EXPECT_EQ(memo->LastBlock(), lastBlock);
}

// Old writers used the top four bits of a pointer; reading and freeing ignore them.
TEST_F(MemoFileTest, PointersCountModulo2To28) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  const std::string value(400, 'p');
  ASSERT_EQ(memo->WriteString(0, value), 1);
  FlushAndClose(memo);
  // The 400-character value spans blocks 1 and 2. This Next keeps 2 in its low 28 bits with the
  // top four bits set.
  PatchInt32(kName, kBlock, 0x30000002);
  memo = Open<TTdbMemoFile>(kName, nullptr);
  std::string text;
  EXPECT_EQ(memo->ReadString(1, text), 0);
  EXPECT_EQ(text, value);
  EXPECT_EQ(memo->WriteString(1, ""), 0);
  EXPECT_EQ(memo->WriteString(0, value), 1);
  // Freeing followed the masked pointer to block 2, so rewriting reused blocks 1 and 2 without
  // growing the file.
  EXPECT_EQ(memo->LastBlock(), 2);
  EXPECT_TRUE(memo->Check({1}).Findings.empty());
}

// Damage in a chain is error 112 naming the table; the file then refuses writes.
TEST_F(MemoFileTest, BrokenChainsAreError112) {
  struct TCase {
    const char* What;
    int32_t Next;  // stored into block 1's Next
  };
  // The 600 characters span blocks 1 to 3, so 9 lies past the end. A Next of -1 ends the chain
  // before the terminator is found.
  for (const TCase& c : {TCase{"pointer beyond the last block", 9}, TCase{"pointer to the header", 0},
                         TCase{"chain back to itself", 1}, TCase{"end before the terminator", -1}}) {
    SCOPED_TRACE(c.What);
    auto memo = Create<TTdbMemoFile>(kName, nullptr);
    ASSERT_EQ(memo->WriteString(0, std::string(600, 'm')), 1);
    FlushAndClose(memo);
    PatchInt32(kName, kBlock, c.Next);
    memo = Open<TTdbMemoFile>(kName, nullptr);
    // The header is intact, so the damage shows only when the chain is read.
    EXPECT_FALSE(memo->Damaged());
    std::string text;
    EXPECT_EQ(memo->ReadString(1, text), -112);
    EXPECT_EQ(FLastError, "Memo storage of tables \"Qel\" is damaged. Try to repair the table");
    EXPECT_TRUE(memo->Damaged());
    EXPECT_EQ(memo->WriteString(0, "new"), -112);
    memo->Close();
  }
}

TEST_F(MemoFileTest, AHeaderThatOutrunsTheFileOpensDamaged) {
  auto memo = Create<TTdbMemoFile>(kName, nullptr);
  ASSERT_EQ(memo->WriteString(0, "text"), 1);
  FlushAndClose(memo);
  PatchInt32(kName, 4, 1000);  // LastBlock
  memo = Open<TTdbMemoFile>(kName, nullptr);
  EXPECT_TRUE(memo->Damaged());
  // Opening lowers LastBlock to fit the bytes actually in the file. Block 1 still reads, while
  // block 999 lies past that bound.
  EXPECT_LT(int64_t{memo->LastBlock()} * kBlock, static_cast<int64_t>(Bytes(kName).size()));
  std::string text;
  EXPECT_EQ(memo->ReadString(1, text), 0);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(memo->ReadString(999, text), -112);
  EXPECT_EQ(memo->WriteString(0, "x"), -112);
}

TEST_F(MemoFileTest, EncryptedBlocksKeepThePlainHeader) {
  TdwCryptor cryptor;
  cryptor.SetEncryptionMethod(TdwEncryptionMethod::emBlowfish);
  cryptor.SetKey(u"jelszo");
  ASSERT_TRUE(cryptor.Initialize());
  auto memo = Create<TTdbMemoFile>(kName, cryptor.Encryption());
  const std::string value = "Titkos sz\xF6veg\r\nm\xE1sodik sor";
  const int32_t first = memo->WriteString(0, value);
  FlushAndClose(memo);

  const std::string bytes = Bytes(kName);
  // The header stays plain: LastBlock 1 at offset 4 and the block size at offset 8.
  EXPECT_EQ(Int32At(kName, 0), 2);
  EXPECT_EQ(Int32At(kName, 4), 1);
  EXPECT_EQ(Int32At(kName, 8), kBlock);
  EXPECT_EQ(bytes.find("Titkos"), std::string::npos);

  memo = Open<TTdbMemoFile>(kName, cryptor.Encryption());
  std::string text;
  EXPECT_EQ(memo->ReadString(first, text), 0);
  EXPECT_EQ(text, value);
  memo->Close();
  // Without the cipher the block is no text.
  auto plain = Open<TTdbMemoFile>(kName, nullptr);
  // The return code is ignored, since without the cipher the read may fail or give other bytes.
  // Only the text is compared.
  plain->ReadString(first, text);
  EXPECT_NE(text, value);
}

}  // namespace
}  // namespace tdb

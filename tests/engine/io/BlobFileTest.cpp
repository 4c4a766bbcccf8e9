/*
 * Exercises the blob file through a fixture that creates, opens, flushes and patches files on a
 * file system that counts syncs and can be made to fail. A value's chain starts in a block whose
 * first eight bytes hold the next block number and the value's size. Each following block keeps
 * four bytes for the next block number, and -1 ends the chain. The header's int at offset 8 holds
 * the block size the file was created with. The tests patch header and block bytes directly to
 * reach damaged states, where -113 marks damaged storage, -156 a block number past the maximum and
 * -3 a failed flush.
 */
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "BlockedFileFixture.h"
#include "ChildProcess.h"

namespace tdb {
namespace {

const std::string kName = "Qel.tdbb";

using BlobFileTest = BlockedFileTest;

// Each 256-byte run is shifted by i / 256, so the pattern does not repeat at the block sizes used
// and a block read from the wrong place shows as a mismatch.
std::string Data(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + i / 256);
  return data;
}

TEST_F(BlobFileTest, AValueFillsTheFirstBlockAfterItsSizeThenWholeBlocks) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  const std::string value = Data(1000);
  // With 512-byte blocks, the first block takes 504 bytes after its next and size fields and the
  // second takes the remaining 496 of its 508, so 1000 bytes use blocks 1 and 2.
  const int32_t first = blob->WriteString(0, value);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(blob->LastBlock(), 2);
  EXPECT_EQ(blob->CalcBlobLength(first), 1000);
  FlushAndClose(blob);

  const std::string bytes = Bytes(kName);
  EXPECT_EQ(Int32At(kName, 8), 512);
  EXPECT_EQ(Int32At(kName, 512), 2);     // Next
  EXPECT_EQ(Int32At(kName, 516), 1000);  // Size
  EXPECT_EQ(bytes.substr(520, 504), value.substr(0, 504));
  EXPECT_EQ(Int32At(kName, 1024), -1);
  EXPECT_EQ(bytes.substr(1028, 496), value.substr(504));

  blob = Open<TTdbBlobFile>(kName, nullptr, 4096);
  EXPECT_EQ(blob->BlockSize(), 512);  // the file's own, not the session's
  std::string read;
  EXPECT_EQ(blob->ReadString(first, read), 0);
  EXPECT_EQ(read, value);
}

TEST_F(BlobFileTest, TypeWideMemoAndEmptyValues) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  // A one-byte value reports type 0, while one starting with the bytes 07 00 reports 7; an empty
  // value allocates nothing and answers block 0, whose length is 0.
  EXPECT_EQ(blob->ReadBlobType(blob->WriteString(0, "\x07")), 0);
  EXPECT_EQ(blob->ReadBlobType(blob->WriteString(0, std::string("\x07\x00PNGDATA", 9))), 7);
  EXPECT_EQ(blob->WriteString(0, ""), 0);
  EXPECT_EQ(blob->CalcBlobLength(0), 0);

  const std::u16string wide = u"\u0150r\u00FClt \u0171rhaj\u00F3 " + std::u16string(400, u'\u0151');
  const int32_t first = blob->WriteWideString(0, wide);
  EXPECT_EQ(blob->CalcBlobLength(first), static_cast<int32_t>(2 * wide.size()));
  std::u16string read;
  EXPECT_EQ(blob->ReadWideString(first, read), 0);
  EXPECT_EQ(read, wide);
  // A first block past the file's end fails with -113 and leaves the error text in the output
  // string.
  EXPECT_EQ(blob->ReadWideString(blob->LastBlock() + 5, read), -113);
  EXPECT_EQ(read, u"Error in Blob");
}

TEST_F(BlobFileTest, FreedBlocksAreReusedBeforeTheFileGrows) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  const int32_t a = blob->WriteString(0, Data(2000));
  int32_t b = blob->WriteString(0, Data(3000));
  const int32_t c = blob->WriteString(0, Data(100));
  const int32_t lastBlock = blob->LastBlock();
  // The rewrites of b grow from 1000 to 2800 bytes, never beyond the 3000 it first held, so blocks
  // freed by earlier writes suffice and LastBlock stays put.
  for (int round = 0; round < 10; ++round) b = blob->WriteString(b, Data(1000 + 200 * round));
  EXPECT_EQ(blob->LastBlock(), lastBlock);
  std::string read;
  EXPECT_EQ(blob->ReadString(a, read), 0);
  EXPECT_EQ(read, Data(2000));
  EXPECT_EQ(blob->ReadString(c, read), 0);
  EXPECT_EQ(read, Data(100));
  EXPECT_TRUE(blob->Check({a, b, c}).Findings.empty());
}

TEST_F(BlobFileTest, HeaderBlockSizesTheCacheCannotUseOpenDamaged) {
  struct TCase {
    int32_t Stored;
    bool Damaged;
    int32_t Used;
  };
  // A stored 0 opens with 4096, and 1024 is used as stored; each of the other four stored sizes
  // opens the file damaged.
  for (const TCase& c : {TCase{0, false, 4096}, TCase{1024, false, 1024}, TCase{65769, true, 0},
                         TCase{-512, true, 0}, TCase{8, true, 0}, TCase{1000, true, 0}}) {
    SCOPED_TRACE(c.Stored);
    auto blob = Create<TTdbBlobFile>(kName, nullptr, 4096);
    FlushAndClose(blob);
    PatchInt32(kName, 8, c.Stored);
    blob = Open<TTdbBlobFile>(kName, nullptr);
    EXPECT_EQ(blob->Damaged(), c.Damaged);
    if (c.Damaged) {
      EXPECT_EQ(blob->WriteString(0, "x"), -113);
      EXPECT_FALSE(blob->Check({}).Findings.empty());
      EXPECT_EQ(blob->CreateBlockList({}), -113);
      // Emptying gives a sound file with the block size new files get.
      EXPECT_EQ(blob->Empty(), 0);
      EXPECT_EQ(blob->BlockSize(), 512);
    } else {
      EXPECT_EQ(blob->BlockSize(), c.Used);
    }
    // Either way, the file then takes a 5000-byte value starting at block 1.
    EXPECT_EQ(blob->WriteString(0, Data(5000)), 1);
    blob->Close();
  }
}

TEST_F(BlobFileTest, SizesThatTheChainCannotHoldAreError113) {
  // A 1500-byte value in 512-byte blocks spans three blocks (504 + 508 + 488); the patched sizes
  // are negative, 2029 (which would need five blocks) and the largest int32.
  for (int32_t size : {-1, 504 + 508 * 3 + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(size);
    auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
    ASSERT_EQ(blob->WriteString(0, Data(1500)), 1);
    FlushAndClose(blob);
    // Offset 516 is the size field of block 1.
    PatchInt32(kName, 512 + 4, size);
    blob = Open<TTdbBlobFile>(kName, nullptr);
    std::string read;
    EXPECT_EQ(blob->ReadString(1, read), -113);
    EXPECT_TRUE(read.empty());
    // The table name in the message is the file name without its extension.
    EXPECT_EQ(FLastError, "Blob storage of table \"Qel\" is damaged. Try to repair the table");
    EXPECT_EQ(blob->CalcBlobLength(1), -113);
    EXPECT_EQ(blob->ReadBlobType(1), -113);
    EXPECT_TRUE(blob->Damaged());
    blob->Close();
  }
}

TEST_F(BlobFileTest, BlockNumbersBeyond28BitsAreError156) {
  // A sparse file whose 16-byte blocks reach the last block number.
  const int32_t lastBlock = TTdbBlockedBinaryFile::kMaxBlockNo;
  // The header claims kMaxBlockNo as the last block with 16-byte blocks, and truncate extends the
  // file sparsely to cover every block, so the file opens sound; the 64-bit product keeps the
  // length from overflowing.
  std::string header(16, '\0');
  TdwMemory::WriteInt32(header.data(), 0, lastBlock + 1);
  TdwMemory::WriteInt32(header.data(), 4, lastBlock);
  TdwMemory::WriteInt32(header.data(), 8, 16);
  const std::string path = FDir.WriteFile(kName, header);
  ASSERT_EQ(truncate(path.c_str(), (int64_t{lastBlock} + 1) * 16), 0);
  auto blob = Open<TTdbBlobFile>(kName, nullptr);
  ASSERT_FALSE(blob->Damaged());
  // A new block would need a number past the maximum, so the write fails with -156 without marking
  // the file damaged.
  EXPECT_EQ(blob->WriteString(0, "ab"), -156);
  EXPECT_EQ(FLastError, "Memo/blob storage of table \"Qel\" exceeds maximum size");
  EXPECT_FALSE(blob->Damaged());
}

TEST_F(BlobFileTest, EncryptedValuesReadBackAfterReopening) {
  for (auto method : {TdwEncryptionMethod::emFast, TdwEncryptionMethod::emRijndael}) {
    TdwCryptor cryptor;
    cryptor.SetEncryptionMethod(method);
    cryptor.SetKey(u"jelsz\u00F3");
    ASSERT_TRUE(cryptor.Initialize());
    auto blob = Create<TTdbBlobFile>(kName, cryptor.Encryption(), 1024);
    const std::string value = "SECRET" + Data(3000);
    const int32_t first = blob->WriteString(0, value);
    FlushAndClose(blob);
    EXPECT_EQ(Int32At(kName, 8), 1024);
    // The plain prefix must not survive in the file's bytes, while the block size at offset 8 is
    // still readable.
    EXPECT_EQ(Bytes(kName).find("SECRET"), std::string::npos);
    blob = Open<TTdbBlobFile>(kName, cryptor.Encryption());
    std::string read;
    EXPECT_EQ(blob->ReadString(first, read), 0);
    EXPECT_EQ(read, value);
    EXPECT_TRUE(blob->Check({first}).Findings.empty());
    blob->Close();
  }
}

TEST_F(BlobFileTest, EmptyingLeavesTheHeaderAlone) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  // A 20000-byte value takes forty 512-byte blocks (504 + 39 * 508 = 20316); after emptying, the
  // file is cut to at most 8192 bytes, and the next value starts at block 1 again.
  blob->WriteString(0, Data(20000));
  FlushAndClose(blob);
  blob = Open<TTdbBlobFile>(kName, nullptr);
  EXPECT_EQ(blob->Empty(), 0);
  FlushAndClose(blob);
  EXPECT_LE(Bytes(kName).size(), 8192u);
  EXPECT_EQ(Int32At(kName, 0), 1);
  EXPECT_EQ(Int32At(kName, 4), 0);
  blob = Open<TTdbBlobFile>(kName, nullptr);
  EXPECT_EQ(blob->WriteString(0, "z"), 1);
}

TEST_F(BlobFileTest, CopyingAValueBetweenFiles) {
  auto source = Create<TTdbBlobFile>(kName, nullptr, 512);
  auto target = Create<TTdbBlobFile>("Other.tdbb", nullptr, 1024);
  const int32_t first = source->WriteString(0, Data(1500));
  // The value moves from 512-byte blocks into the target's 1024-byte blocks, and the answer is its
  // first block there; block 99 lies past the source's three blocks, so copying it gives -113.
  const int32_t copy = target->CopyFrom(*source.File, first);
  std::string read;
  EXPECT_EQ(target->ReadString(copy, read), 0);
  EXPECT_EQ(read, Data(1500));
  EXPECT_EQ(target->CopyFrom(*source.File, 99), -113);
}

// Another process adds a value; after Update this session reads it and allocates past it, as
// the header now says.
TEST_F(BlobFileTest, UpdateTakesInAnotherProcesssValues) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  const int32_t mine = blob->WriteString(0, Data(700));
  FlushAndClose(blob);
  blob = Open<TTdbBlobFile>(kName, nullptr);

  // The child uses its own page manager and storage and answers 0 on any failure, so only a
  // successful flush yields a block number; Data(700) filled blocks 1 and 2, so the child's value
  // starts at 3.
  const int theirs = test::RunInChild([this] {
    test::TFaultFileSystem fs(FDir.Path());
    TTdbPageManager pageManager;
    pageManager.RegisterClient(7, 1024);
    TTdbClientStorage storage(pageManager, fs, 7);
    storage.SetName(kName);
    TTdbBlobFile other(storage, 6, nullptr);
    if (other.Open(false, false) != 0) return 0;
    const int32_t first = other.WriteString(0, Data(1200));
    return other.Flush() == 0 ? first : 0;
  });
  ASSERT_EQ(theirs, 3);

  // Update takes in the header the child wrote, so this session can read block 3 and allocates
  // past the child's blocks.
  blob->Update();
  std::string read;
  EXPECT_EQ(blob->ReadString(theirs, read), 0);
  EXPECT_EQ(read, Data(1200));
  const int32_t next = blob->WriteString(0, Data(300));
  EXPECT_GT(next, theirs);
  EXPECT_TRUE(blob->Check({mine, theirs, next}).Findings.empty());
}

// The secure mode's step after a flush: the page cache syncs the file.
TEST_F(BlobFileTest, UpdateDirSyncsTheFlushedFile) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 512);
  blob->WriteString(0, Data(3000));
  ASSERT_EQ(blob->Flush(), 0);
  const int syncs = FFs.FlushCount();
  blob->UpdateDir();
  EXPECT_GT(FFs.FlushCount(), syncs);
}

// A flush whose writes fail (an I/O error at each write in turn, or a disk that fills at each
// tile in turn) answers error 3 and never writes the header before the blocks it describes:
// reopened, the file holds what it held before - or, when the disk filled only after the
// header's bytes, all of the new values.
TEST_F(BlobFileTest, AFailedFlushLeavesTheFileAsItWas) {
  auto blob = Create<TTdbBlobFile>(kName, nullptr, 4096);
  const int32_t kept = blob->WriteString(0, Data(6000));
  FlushAndClose(blob);
  const std::string before = Bytes(kName);
  // The first fault fails the n-th write; the second fills the disk after (n - 1) * 8192 + 100
  // bytes, so n = 1 allows only 100 bytes.
  const std::vector<std::function<void(int)>> faults = {
      [this](int n) { FFs.FailWrite(n); },
      [this](int n) { FFs.SetDiskBudget(int64_t{n - 1} * 8192 + 100); },
  };
  for (const auto& fault : faults) {
    // n grows until the fault no longer hits the flush, and each round first restores the saved
    // bytes; the ASSERT_LT bound stops the loop at 20.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(n);
      FDir.WriteFile(kName, before);
      blob = Open<TTdbBlobFile>(kName, nullptr);
      std::vector<int32_t> values = {kept};
      for (int i = 0; i < 4; ++i) values.push_back(blob->WriteString(0, Data(9000 + i)));
      fault(n);
      const int16_t flushed = blob->Flush();
      FFs.Heal();
      // Undo drops the session's unflushed changes before closing.
      blob->Undo();
      blob->Close();
      if (flushed == 0) break;
      EXPECT_EQ(flushed, -3);
      blob = Open<TTdbBlobFile>(kName, nullptr);
      EXPECT_FALSE(blob->Damaged());
      // An unchanged header means the new values were never recorded, so only the kept value is
      // expected; a changed header means all four must read back.
      if (Bytes(kName).substr(0, 12) == before.substr(0, 12)) values.resize(1);
      std::string read;
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(blob->ReadString(values[i], read), 0);
        EXPECT_EQ(read, i == 0 ? Data(6000) : Data(9000 + i - 1));
      }
      EXPECT_TRUE(blob->Check(values).Findings.empty());
      blob->Close();
      ASSERT_LT(n, 20);
    }
  }
}

}  // namespace
}  // namespace tdb

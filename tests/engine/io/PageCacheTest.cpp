/*
 * Tests a shared page cache through which client storages read and write file pages that are cut
 * into 8192-byte tiles. Each test writes files into a temporary directory, opens client storages
 * against a page manager and a fault-injecting file system, moves page sites over pages, and then
 * checks cache read counts, the bytes on disk and the messages of thrown errors. A page may be
 * smaller than a tile, so several pages share one tile's memory, or larger, so one page spans
 * several tiles. A client must be named and opened (or given a new storage) before its pages are
 * read. Several tests build their own page manager with a small budget so that trimming happens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "FaultFileSystem.h"
#include "TdbPageMan.h"
#include "TempDir.h"

namespace tdb {
namespace {

// Tile size in bytes. Files are read and cached in units of this size, and page sizes in the tests
// are measured against it: for example, a 4096-byte page is half a tile.
constexpr int32_t kTile = 8192;

// The byte a test file holds at position pos.
uint8_t Pattern(int64_t pos) { return static_cast<uint8_t>((pos * 7 + pos / kTile) & 0xFF); }

class PageCacheTest : public ::testing::Test {
 protected:
  // Registers client handle 1 in the units the other tests use (there 1024 is one megabyte), so
  // 40960 is about 40 MB, far more than any file here.
  PageCacheTest() { FPageManager.RegisterClient(1, 40960); }

  // A file of `tiles` tiles filled with Pattern.
  void MakeFile(const std::string& name, int32_t tiles) {
    // A file of 2 tiles is 16384 bytes, and byte i holds Pattern(i), so tests can predict any byte
    // from its file offset.
    std::string content(static_cast<size_t>(tiles) * kTile, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(Pattern(i));
    FDir.WriteFile(name, content);
  }

  // Builds the client but does not open it. A pageSize of 0 keeps the default page size, and a
  // null cryptor means an unencrypted storage.
  std::unique_ptr<TTdbClientStorage> Client(const std::string& name, int32_t pageSize = 0,
                                            int32_t clientHdl = 1,
                                            const TdwCryptor* cryptor = nullptr) {
    auto client = std::make_unique<TTdbClientStorage>(FPageManager, FFs, clientHdl, cryptor);
    client->SetName(name);
    if (pageSize != 0) client->SetPageSize(pageSize);
    return client;
  }

  // Reads the file from disk and bypasses the cache, so it shows only what a flush has written.
  // at() throws when pos is past the file's end.
  uint8_t FileByte(const std::string& name, size_t pos) {
    return static_cast<uint8_t>(FDir.ReadFile(name).at(pos));
  }

  // Declaration order matters: FFs is built from FDir.Path(), so FDir must come first. The page
  // manager is destroyed first and the directory last.
  test::TTempDir FDir;
  test::TFaultFileSystem FFs{FDir.Path()};
  TTdbPageManager FPageManager;
};

TEST_F(PageCacheTest, TwoSessionsShareOneStorageAndItsPages) {
  MakeFile("Qel.tdbt", 2);
  auto first = Client("Qel.tdbt", 4096, 1);
  // Only "Qel.tdbt" exists, so the all-capitals name finds that same file.
  auto second = Client("QEL.TDBT", 0, 2);
  first->Open(false, false);
  second->Open(false, false);
  EXPECT_EQ(first->StorageHdl(), second->StorageHdl());
  EXPECT_EQ(FPageManager.Storage(first->StorageHdl()).FRefCounter, 2);
  // The second client left its page size at 0, and the storage already open at 4096 keeps that
  // size.
  EXPECT_EQ(second->PageSize(), 4096) << "the open storage's page size wins";
  // Two 8192-byte tiles with 4096-byte pages give 4 pages.
  EXPECT_EQ(first->PageCount(), 4);
  EXPECT_EQ(first->Size(), 2 * kTile);

  // Page 3 is the second half of tile 1. Loading it reads tile 1 once, and the read is counted on
  // the first client.
  auto page = first->ReadPage(3);
  EXPECT_EQ(first->ReadCount(), 1);
  EXPECT_EQ(page->ReadInt8(5), static_cast<int8_t>(Pattern(3 * 4096 + 5)));
  auto same = second->ReadPage(3);
  EXPECT_EQ(second->ReadCount(), 0) << "found in the cache";
  page->WriteInt32(8, 0x01020304);
  EXPECT_EQ(same->ReadInt32(8), 0x01020304) << "one buffer for both sessions";

  // The tile stays cached because the second client still holds the storage and the write to it is
  // not yet flushed.
  first->Close();
  EXPECT_EQ(page->PageNo(), -1) << "closing unloads the client's sites";
  EXPECT_EQ(same->ReadInt32(8), 0x01020304);
  second->Flush();
  second->Close();
  // WriteInt32 stores the low byte first, so 0x04 lands at offset 8 of page 3.
  EXPECT_EQ(FileByte("Qel.tdbt", 3 * 4096 + 8), 0x04);
}

TEST_F(PageCacheTest, NamesDifferingOnlyInCaseAreTwoFilesWithTwoStorages) {
  FDir.WriteFile("Qel.tdbt", std::string(kTile, 'Q'));
  FDir.WriteFile("qel.tdbt", std::string(kTile, 'q'));
  auto upper = Client("Qel.tdbt");
  auto lower = Client("qel.tdbt");
  // Each of the three clients opens on its own. The upper and lower names match files exactly,
  // while the folded name must be looked up.
  auto folded = Client("QEL.TDBT");  // no such name: found without regard to case
  upper->Open(false, false);
  lower->Open(false, false);
  folded->Open(false, false);
  EXPECT_NE(upper->StorageHdl(), lower->StorageHdl());
  EXPECT_EQ(upper->ReadPage(0)->ReadInt8(0), 'Q');
  EXPECT_EQ(lower->ReadPage(0)->ReadInt8(0), 'q');
  EXPECT_EQ(folded->StorageHdl(), upper->StorageHdl()) << "the file it finds is Qel.tdbt";
  lower->ReadPage(0)->WriteInt8(1, 'x');
  lower->Flush();
  EXPECT_EQ(FDir.ReadFile("qel.tdbt")[1], 'x');
  EXPECT_EQ(FDir.ReadFile("Qel.tdbt")[1], 'Q');
  for (auto* client : {upper.get(), lower.get(), folded.get()}) client->Close();
}

TEST_F(PageCacheTest, OpeningFailures) {
  MakeFile("t.dat", 1);
  auto holder = Client("t.dat");
  // Open's first argument asks for read-only access and its second for exclusive use, which is how
  // the tests in this file use them.
  holder->Open(false, true);
  auto other = Client("t.dat");
  try {
    other->Open(true, false);
    FAIL() << "shared an exclusive storage";
  } catch (const ETdbPageManager& e) {
    EXPECT_STREQ(e.what(), "Cannot open storage \"t.dat\": May not be opened twice if one is exclusive");
  }
  holder->Close();
  // Once the exclusive holder has closed, a shared open succeeds. That shared open then blocks the
  // other client's exclusive request.
  holder->Open(true, false);
  EXPECT_THROW(other->Open(false, true), ETdbPageManager) << "asked exclusive while open";
  holder->Close();

  try {
    Client("missing.dat")->Open(false, false);
    FAIL();
  } catch (const ETdbPMStorageNotFound& e) {
    EXPECT_STREQ(e.what(), "Storage \"missing.dat\" not found");
  }

  // The child process opens t.dat exclusively through a plain OS file system and keeps holding it.
  // A SetUpResult of 0 means the child's open worked.
  test::TChildHolding child([this] {
    static TdwOSFileSystem fs;
    fs.SetBaseDirectory(FDir.Path());
    return fs.OpenFile("t.dat", fmOpenRead | fmShareExclusive) >= 0 ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  try {
    other->Open(true, false);
    FAIL() << "opened a file another process holds exclusively";
  } catch (const ETdbPMStorageNotFound&) {
    FAIL() << "wrong class";
  } catch (const ETdbPageManager& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open storage \"t.dat\": " +
                                         FFs.GetErrorMessage(kErrorSharingViolation));
  }
}

TEST_F(PageCacheTest, PageGeometry) {
  MakeFile("i.tdbx", 4);
  auto client = Client("i.tdbx", 4096);
  client->Open(false, false);
  auto page0 = client->ReadPage(0);
  auto page1 = client->ReadPage(1);
  auto page2 = client->ReadPage(2);
  // Pages 0 and 1 are the two halves of tile 0, so their memory is contiguous.
  EXPECT_EQ(page1->Memory(), page0->Memory() + 4096) << "pages 0 and 1 share tile 0";
  // Tile 0 was read once for pages 0 and 1, and tile 1 was read for page 2.
  EXPECT_EQ(client->ReadCount(), 2) << "page 2 needed tile 1";
  EXPECT_EQ(static_cast<uint8_t>(page2->ReadInt8(1)), Pattern(2 * 4096 + 1));
  try {
    // Four tiles of 4096-byte pages hold pages 0 to 7, so page 8 is out of range.
    client->WorkPage().LoadPage(8);
    FAIL() << "loaded a page beyond the end";
  } catch (const ETdbPageManager& e) {
    EXPECT_STREQ(e.what(), "Loading page 8 of storage \"i.tdbx\": Page no is invalid");
  }
  EXPECT_THROW(client->WorkPage().LoadPage(-1), ETdbPageManager);

  // Changing the page size of an open client keeps each site's page number but not its memory
  // layout. Four tiles now hold only 2 pages of 16384 bytes.
  client->SetPageSize(16384);
  EXPECT_EQ(page1->PageNo(), 1);
  EXPECT_EQ(client->PageCount(), 2);
  page1->LoadPage(1);  // was stale: the tiles per page changed
  EXPECT_EQ(page1->PageSize(), 16384);
  // Offsets 8191 and 8192 straddle the boundary between tiles 2 and 3. Correct bytes on both sides
  // show that the page is one contiguous 16384-byte buffer.
  for (int32_t offset : {0, 8191, 8192, 16383})
    EXPECT_EQ(static_cast<uint8_t>(page1->ReadInt8(offset)), Pattern(16384 + offset)) << offset;
  EXPECT_THROW(client->SetPageSize(3000), ETdbPageManager);
  EXPECT_THROW(client->SetPageSize(20000), ETdbPageManager);
}

TEST_F(PageCacheTest, ASiteMovesWithinItsTileUntilTheTileGoesStale) {
  MakeFile("m.dat", 2);
  auto client = Client("m.dat", 2048);
  client->Open(false, false);
  TTdbStoragePageSite& site = client->WorkPage();
  site.LoadPage(1);
  // With 2048-byte pages a tile holds pages 0 to 3, and page 1 starts 2048 bytes into the tile, so
  // this recovers the tile's start.
  uint8_t* const tile = site.Memory() - 2048;
  for (int32_t page : {3, 0, 2}) {
    site.LoadPage(page);
    EXPECT_EQ(site.Memory(), tile + page * 2048) << page;
    EXPECT_EQ(static_cast<uint8_t>(site.ReadInt8(7)), Pattern(page * 2048 + 7)) << page;
  }
  // Pages 3, 0 and 2 all lie in tile 0, so the site only moved within it and nothing new was read.
  EXPECT_EQ(client->ReadCount(), 1);
  site.LoadPage(4);
  EXPECT_EQ(static_cast<uint8_t>(site.ReadInt8(7)), Pattern(4 * 2048 + 7)) << "the next tile";
  site.LoadPage(5);
  // Pages 4 and 5 share tile 1, which makes a second read in all.
  EXPECT_EQ(client->ReadCount(), 2);

  // A stale tile is read again, also for a move inside it.
  auto other = client->ReadPage(0);
  // Invalidate marks the cached tiles stale, so reloading page 0 reads tile 0 again, a third read.
  client->Invalidate();
  other->LoadPage(0);
  EXPECT_EQ(client->ReadCount(), 3);
  // Page 1 of 4096 bytes now starts at offset 4096 of tile 0. The tile is stale, so moving there
  // costs a fourth read.
  client->SetPageSize(4096);  // pinned tiles go stale: the offsets change
  other->LoadPage(1);
  EXPECT_EQ(static_cast<uint8_t>(other->ReadInt8(7)), Pattern(4096 + 7));
  EXPECT_EQ(client->ReadCount(), 4);
  client->Close();
}

// Uses its own page manager so that the fixture's large budget does not hold the whole file.
TEST_F(PageCacheTest, TrimmingKeepsMemoryNearTheLimit) {
  TTdbPageManager pageManager;
  pageManager.RegisterClient(1, 1024);  // 1 MB
  MakeFile("big.dat", 256);             // 2 MB
  TTdbClientStorage client(pageManager, FFs, 1);
  client.SetName("big.dat");
  client.Open(true, false);
  int64_t most = 0;
  TTdbStoragePageSite& site = client.WorkPage();
  // Each pass walks all 256 tiles in order. With a cache of about half the file, the tiles from
  // the start are gone before the second pass needs them, so 2 × 256 = 512 reads.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t page = 0; page < client.PageCount(); ++page) {
      site.LoadPage(page);
      ASSERT_EQ(static_cast<uint8_t>(site.ReadInt8(100)), Pattern(int64_t{page} * kTile + 100));
      most = std::max(most, pageManager.CacheSize());
    }
  }
  // The cache may overshoot the limit by at most one tile, for the tile just loaded.
  EXPECT_LE(most, 1024 * 1024 + kTile);
  EXPECT_GE(most, 1024 * 1024 * 7 / 10) << "the cache was used up to the limit";
  EXPECT_EQ(client.ReadCount(), 512) << "clean tiles were dropped and read again";
  pageManager.UnregisterClient(1, 1024);
  client.Close();
}

TEST_F(PageCacheTest, DirtyTilesAreNeverEvicted) {
  TTdbPageManager pageManager;
  // 64 KB of budget holds 8 tiles of 8192 bytes.
  pageManager.RegisterClient(1, 64);  // 8 tiles
  TTdbClientStorage client(pageManager, FFs, 1);
  client.SetName("new.dat");
  client.NewStorage();
  // Pages default to one tile here, so each of the 32 pages is a new dirty tile that trimming may
  // not drop.
  for (int32_t page = 0; page < 32; ++page) {
    client.WorkPage().InitPage(page);
    client.WorkPage().WriteInt32(0, page + 1000);
  }
  // At least 32 full tiles stay cached, four times the budget, because none of them can be written
  // out yet.
  EXPECT_GT(pageManager.CacheSize(), 32 * kTile - 1) << "a soft limit";
  client.Flush();
  // After the flush every tile is clean, so Trim can bring the cache under the budget. The reload
  // below then reads the values back from the file.
  pageManager.Trim();
  EXPECT_LE(pageManager.CacheSize(), 64 * 1024) << "clean again, so trimmed";
  for (int32_t page = 0; page < 32; ++page) {
    client.WorkPage().LoadPage(page);
    EXPECT_EQ(client.WorkPage().ReadInt32(0), page + 1000);
  }
  client.Close();
  EXPECT_EQ(FDir.ReadFile("new.dat").size(), 32u * kTile);
}

TEST_F(PageCacheTest, InvalidateReadsTilesAgain) {
  MakeFile("d.dat", 2);
  auto client = Client("d.dat");
  client->Open(false, false);
  auto site = client->ReadPage(0);
  auto other = client->ReadPage(1);
  // Unpinning page 1 means the only site left in tile 1 is gone. Tile 0 stays pinned by site.
  other->UnloadPage();
  // Another process changes the file.
  TdwOSFileSystem os;
  const int32_t h = os.OpenFile(FDir.File("d.dat"), fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(h, 0);
  ASSERT_EQ(os.FileWrite(h, 0, "NEW!", 4), 4);
  // A one-byte write at offset 3 × 8192 − 1 = 24575 makes the file 24576 bytes long, which is
  // three tiles.
  ASSERT_EQ(os.FileWrite(h, 3 * kTile - 1, "", 1), 1);  // the file grows by one tile
  os.CloseFile(h);

  site->LoadPage(0);
  EXPECT_EQ(site->ReadInt8(0), static_cast<int8_t>(Pattern(0))) << "the cache does not know yet";
  client->Invalidate();
  // Invalidate also picks up the new file length: 3 tiles, one page per tile.
  EXPECT_EQ(client->PageCount(), 3);
  site->LoadPage(0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(site->Memory()), 4), "NEW!");
  // Tiles 0 and 1 were read once each, then tile 0 was read again after the invalidation.
  EXPECT_EQ(client->ReadCount(), 3);
}

TEST_F(PageCacheTest, AnotherProcessFlushesAndThisOneInvalidates) {
  MakeFile("p.dat", 2);
  auto client = Client("p.dat");
  client->Open(false, false);
  auto site = client->ReadPage(1);
  // The child process writes page 1 and a new page 2 through its own cache, then flushes.
  EXPECT_EQ(test::RunInChild([this] {
              // A process of its own: its own file system and page manager.
              test::TFaultFileSystem fs(FDir.Path());
              TTdbPageManager pageManager;
              pageManager.RegisterClient(7, 1024);
              TTdbClientStorage other(pageManager, fs, 7);
              other.SetName("p.dat");
              other.Open(false, false);
              other.WorkPage().LoadPage(1);
              other.WorkPage().WriteInt32(16, 4711);
              other.NewPage(2)->WriteInt32(0, 815);
              other.Flush();
              other.Close();
              return 0;
            }),
            0);
  // The parent still holds its old copy of tile 1 until it invalidates.
  EXPECT_NE(site->ReadInt32(16), 4711);
  client->Invalidate();
  site->LoadPage(1);
  EXPECT_EQ(site->ReadInt32(16), 4711);
  // Page 2 is reachable only because Invalidate re-read the file length that the child grew.
  site->LoadPage(2);
  EXPECT_EQ(site->ReadInt32(0), 815);
  client->Close();
}

TEST_F(PageCacheTest, UnflushedChangesGoWithClosingOrUndo) {
  MakeFile("u.dat", 2);
  auto client = Client("u.dat");
  client->Open(false, false);
  auto site = client->ReadPage(0);
  site->WriteInt8(0, 42);
  // Close drops the unflushed write, so the reopened file still shows the pattern.
  client->Close();
  client->Open(false, false);
  site->LoadPage(0);
  EXPECT_EQ(static_cast<uint8_t>(site->ReadInt8(0)), Pattern(0)) << "closing without a flush";

  site->WriteInt8(0, 42);
  auto clean = client->ReadPage(1);
  const int32_t reads = client->ReadCount();
  // Undo discards the changes since the last flush. Only tile 0 was dirty, so clean tile 1 stays
  // cached and only tile 0 is read again.
  client->Undo();
  site->LoadPage(0);
  clean->LoadPage(1);
  EXPECT_EQ(static_cast<uint8_t>(site->ReadInt8(0)), Pattern(0));
  EXPECT_EQ(client->ReadCount(), reads + 1) << "only the dirty tile is read again";
  site->WriteInt8(0, 43);
  client->Flush();
  client->Close();
  EXPECT_EQ(FileByte("u.dat", 0), 43);
}

// Every road by which dirty tiles leave the cache, with unpinned dirty tiles (freed at once)
// between pinned ones on the dirty list: the list must never reach a freed tile, and it must
// still carry later changes to the file.
TEST_F(PageCacheTest, DirtyTilesLeavingTheCacheLeaveTheDirtyListSound) {
  // Each case names a way to discard dirty tiles, the file size expected after the final flush in
  // tiles, and whether the writes to tiles 1 and 2 survive.
  const struct {
    const char* name;
    std::function<void(TTdbClientStorage&)> discard;
    size_t fileTiles;         // after the final flush
    bool tilesOneAndTwoKept;  // their changes reach the file
  } cases[] = {
      {"page count", [](TTdbClientStorage& c) { c.SetPageCount(2); }, 2, true},
      {"undo", [](TTdbClientStorage& c) { c.Undo(); }, 4, false},
      {"invalidate", [](TTdbClientStorage& c) { c.Invalidate(); }, 4, false},
      {"page size", [](TTdbClientStorage& c) { c.SetPageSize(16384); }, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".dat";
    MakeFile(name, 4);
    auto client = Client(name);
    client->Open(false, false);
    auto pinnedFirst = client->ReadPage(0);
    pinnedFirst->WriteInt8(0, 100);
    // Pages 1 and 2 are written through temporary sites that are released at once, so their dirty
    // tiles are unpinned. Pinned tiles 0 and 3 lie on either side of them.
    for (int32_t page : {1, 2}) client->ReadPage(page)->WriteInt8(0, static_cast<int8_t>(100 + page));
    auto pinnedLast = client->ReadPage(3);
    pinnedLast->WriteInt8(0, 103);

    c.discard(*client);
    // After the discard, tile 0 is dirtied again. The flush must find it even though the dirty
    // list lost entries.
    pinnedFirst->LoadPage(0);
    pinnedFirst->WriteInt8(1, 55);
    // In the page-count case page 3 no longer exists, so the site is released without reloading
    // it.
    pinnedLast->UnloadPage();
    client->Flush();
    client->Close();

    const std::string bytes = FDir.ReadFile(name);
    ASSERT_EQ(bytes.size(), c.fileTiles * kTile);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 55) << "a change made after the discard";
    for (int32_t tile : {1, 2}) {
      // When the page count is cut to 2, tile 2 is gone from the file and is skipped.
      if (static_cast<size_t>(tile) >= c.fileTiles) continue;
      const size_t at = static_cast<size_t>(tile) * kTile;
      EXPECT_EQ(static_cast<uint8_t>(bytes[at]), c.tilesOneAndTwoKept ? 100 + tile : Pattern(at)) << tile;
    }
  }
}

TEST_F(PageCacheTest, PageCountFitsTheFile) {
  auto client = Client("g.dat", 4096);
  client->NewStorage();
  EXPECT_EQ(client->PageCount(), 0);
  // With 4096-byte pages, page 4 lies in tile 2. The page count covers whole tiles, so it becomes
  // 3 × 2 = 6.
  client->NewPage(4)->WriteInt8(0, 9);
  EXPECT_EQ(client->PageCount(), 6) << "whole tiles";
  EXPECT_EQ(client->FileLength(), 0) << "the new tiles are not in the file yet";
  client->Flush();
  // The flush writes all three tiles, tiles 0 and 1 included, so the file grows to 24576 bytes.
  EXPECT_EQ(FDir.ReadFile("g.dat").size(), 3u * kTile);
  EXPECT_EQ(client->FileLength(), 3 * kTile);
  auto site = client->ReadPage(5);
  // Two pages fill one tile, so page 5 is now out of range for the site that held it.
  client->SetPageCount(2);
  EXPECT_EQ(client->PageCount(), 2);
  EXPECT_THROW(site->LoadPage(5), ETdbPageManager);
  client->Flush();
  EXPECT_EQ(FDir.ReadFile("g.dat").size(), 1u * kTile) << "the flush cut the file";
  client->SetPageCount(6);
  site->LoadPage(4);
  // Growing the page count again does not restore the cut tile. Page 4 comes back as zeros, not 9.
  EXPECT_EQ(site->ReadInt8(0), 0) << "cut bytes do not come back";
  client->Close();

  FDir.WriteFile("odd.dat", std::string(100, 'x'));
  auto odd = Client("odd.dat", 4096);
  odd->Open(true, false);
  EXPECT_EQ(odd->FileLength(), 100);
  // A 100-byte file still counts as one whole tile in Size, while FileLength reports the real 100
  // bytes.
  EXPECT_EQ(odd->Size(), kTile);
  odd->Close();
}

TEST_F(PageCacheTest, DirectTransfersAgreeWithTheCache) {
  MakeFile("h.dat", 1);
  auto client = Client("h.dat");
  client->Open(false, false);
  auto site = client->ReadPage(0);
  // The direct write reaches both the file and the cached tile 0, as the next two checks show.
  client->WriteDirect(10, "hdr", 3);
  EXPECT_EQ(site->ReadInt8(10), 'h');
  EXPECT_EQ(FileByte("h.dat", 11), 'd');
  site->WriteInt8(20, 'x');
  auto grown = client->NewPage(1);
  grown->WriteInt8(0, 'y');
  char buffer[2] = {};
  // ReadDirect serves byte 20 from the dirty cached tile rather than from the older bytes on disk.
  client->ReadDirect(20, buffer, 1);
  EXPECT_EQ(buffer[0], 'x') << "the cached bytes are the newest";
  client->ReadDirect(kTile, buffer, 1);
  EXPECT_EQ(buffer[0], 'y') << "even behind the file's end";
  // Offset 2 × 8192 is past page 1, the last page, so it is rejected.
  EXPECT_THROW(client->ReadDirect(2 * kTile, buffer, 1), ETdbPageManager);
  client->Close();
}

TEST_F(PageCacheTest, AFailedFlushNeverLeavesTheHeaderAheadOfThePagesItCounts) {
  // Page 0 plays a header that counts the pages after it and is changed last, as a table's
  // record count is. Whichever write fails, the file's header counts only pages on disk, and
  // the next flush writes just what was left.
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    auto client = Client("f.dat");
    client->NewStorage();
    client->NewPage(0)->WriteInt32(0, 0);
    client->Flush();
    // Pages 2, 1 and 3 are new, and the header on page 0 is changed last. With one-tile pages that
    // makes four dirty tiles for the next flush.
    for (int32_t page : {2, 1, 3}) client->NewPage(page)->WriteInt32(0, 100 + page);
    client->ReadPage(0)->WriteInt32(0, 3);
    FFs.FailWrite(failing);
    try {
      client->Flush();
      FAIL() << "the failed write was not reported";
    } catch (const ETdbPageManager& e) {
      EXPECT_STREQ(e.what(), "Saving tile: Cannot write tile to storage");
    }
    const std::string file = FDir.ReadFile("f.dat");
    // The header count read from disk must not exceed the pages actually written. For example, a
    // count of 3 requires a file of at least 4 tiles.
    const int32_t counted = TdwMemory::ReadInt32(file.data(), 0);
    ASSERT_GE(file.size(), (counted + 1u) * kTile) << "the header counts pages beyond the end";
    for (int32_t page = 1; page <= counted; ++page)
      EXPECT_EQ(FileByte("f.dat", page * kTile), 100 + page) << "page " << page << " is counted";
    const int writes = FFs.WriteCount();
    client->Flush();
    // Writes that succeeded before the failure are not repeated. For example, if the third write
    // fails, two were done and two remain.
    EXPECT_EQ(FFs.WriteCount(), writes + 4 - (failing - 1)) << "only what was left is written";
    for (int32_t page = 1; page <= 3; ++page) EXPECT_EQ(FileByte("f.dat", page * kTile), 100 + page);
    EXPECT_EQ(FileByte("f.dat", 0), 3);
    client->Close();
  }
}

TEST_F(PageCacheTest, SecureFlushSyncsTheFileAndKeepsItsHandleAndLocks) {
  MakeFile("Qel.tdbt", 2);
  auto client = Client("Qel.tdbt");
  client->Open(false, false);
  const int32_t handle = FPageManager.Storage(client->StorageHdl()).FFileHdl;
  // LockFile returns 1 on success and 0 on refusal, as the assertions here use it.
  ASSERT_EQ(FFs.LockFile(handle, 0, 4, true), 1);
  client->ReadPage(1)->WriteInt8(0, 7);
  client->Flush();
  // Flush followed by UpdateDir makes exactly one sync through the file system, keeps the same
  // handle and does not reopen it.
  client->UpdateDir();
  EXPECT_EQ(FFs.FlushCount(), 1);
  EXPECT_EQ(FPageManager.Storage(client->StorageHdl()).FFileHdl, handle);
  const int32_t other = FFs.OpenFile("Qel.tdbt", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(other, 0);
  // A second handle cannot take the range locked above, so the original lock survived the sync.
  EXPECT_EQ(FFs.LockFile(other, 0, 4, true), 0) << "the storage's handle still holds its lock";
  FFs.CloseFile(other);
  EXPECT_EQ(test::RunInChild([this] {
              static TdwOSFileSystem fs;
              fs.SetBaseDirectory(FDir.Path());
              return fs.OpenFile("Qel.tdbt", fmOpenRead | fmShareExclusive) < 0 ? 0 : 1;
            }),
            0)
      << "another process still cannot take the file exclusively";
  EXPECT_EQ(client->ReadPage(0)->ReadInt8(1), static_cast<int8_t>(Pattern(1)));
  FFs.UnlockFile(handle, 0, 4, true);
  client->Close();
}

TEST_F(PageCacheTest, FaultyTransfers) {
  MakeFile("s.dat", 3);
  auto client = Client("s.dat");
  client->Open(false, false);
  // The next read fails, and the site stays unloaded (page −1) instead of pointing at a half-read
  // tile.
  FFs.FailRead(1);
  try {
    client->WorkPage().LoadPage(1);
    FAIL();
  } catch (const ETdbPageManager& e) {
    EXPECT_STREQ(e.what(), "Loading tile: Cannot read tile from storage");
  }
  EXPECT_EQ(client->WorkPage().PageNo(), -1);
  // Transfers are cut short, and offset 8000 holds the right byte only if the load kept reading
  // until the tile was full.
  FFs.SetShortTransfers(1000);
  client->WorkPage().LoadPage(1);
  EXPECT_EQ(static_cast<uint8_t>(client->WorkPage().ReadInt8(8000)), Pattern(kTile + 8000))
      << "short reads are continued";
  client->WorkPage().WriteInt8(8000, 1);
  client->Flush();
  EXPECT_EQ(FileByte("s.dat", kTile + 8000), 1);

  FFs.Heal();
  // The disk budget lets the write of new tile 5 fail, so the first flush throws and the second
  // one, after Heal, writes it.
  FFs.SetDiskBudget(100);
  client->NewPage(5)->WriteInt8(0, 5);
  EXPECT_THROW(client->Flush(), ETdbPageManager) << "disk full";
  FFs.Heal();
  client->Flush();
  EXPECT_EQ(FileByte("s.dat", 5 * kTile), 5);
  client->Close();
}

TEST_F(PageCacheTest, PagesLargerThanATileAreOneCipherBlockUnlessTheCipherForbidsIt) {
  struct TCase {
    TdwEncryptionMethod Method;
    bool PerTile;
  };
  // Blowfish and Rijndael encrypt a two-tile page as one 16384-byte block, while emFast encrypts
  // each tile on its own.
  for (const TCase& c : {TCase{TdwEncryptionMethod::emBlowfish, false},
                         TCase{TdwEncryptionMethod::emRijndael, false},
                         TCase{TdwEncryptionMethod::emFast, true}}) {
    SCOPED_TRACE(static_cast<int>(c.Method));
    TdwCryptor cryptor;
    cryptor.SetEncryptionMethod(c.Method);
    cryptor.SetKey(u"titkos jelszó");
    ASSERT_TRUE(cryptor.Initialize());
    // A page spans two tiles, so the file's two pages fill four tiles.
    constexpr int32_t kPage = 2 * kTile;
    std::string plain(2 * kPage, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(Pattern(static_cast<int64_t>(i)));
    auto client = Client("big.tdbx", kPage, 1, &cryptor);
    client->NewStorage();
    for (int32_t page = 0; page < 2; ++page)
      client->NewPage(page)->CopyFrom(plain.data() + page * kPage, 0, kPage);
    client->Flush();
    client->Close();

    std::string stored = FDir.ReadFile("big.tdbx");
    ASSERT_EQ(stored.size(), plain.size());
    for (int32_t page = 0; page < 2; ++page) {
      auto* bytes = reinterpret_cast<uint8_t*>(stored.data()) + page * kPage;
      if (c.PerTile) {
        // The stored bytes are decrypted in the same blocks they were written in, then compared
        // with the plain text.
        cryptor.Encryption()->DecryptBlock(bytes, kTile);
        cryptor.Encryption()->DecryptBlock(bytes + kTile, kTile);
      } else {
        cryptor.Encryption()->DecryptBlock(bytes, kPage);
      }
    }
    EXPECT_TRUE(stored == plain) << "the pages decrypt by the format's blocks";

    // The first read of an index file uses 4096-byte pages: its header decrypts either way.
    client->SetPageSize(4096);
    client->Open(true, false);
    // Page 1 of 4096 bytes covers file bytes 4096 to 8191 and lies inside tile 0.
    EXPECT_EQ(client->ReadPage(1)->ReadInt32(8), TdwMemory::ReadInt32(plain.data(), 4096 + 8));
    client->Close();
    client->SetPageSize(kPage);
    client->Open(true, false);
    // Offset 8192 + 8 of page 1 is file byte 16384 + 8192 + 8, which lies in the second tile of
    // the second page.
    EXPECT_EQ(client->ReadPage(1)->ReadInt32(kTile + 8),
              TdwMemory::ReadInt32(plain.data(), kPage + kTile + 8));
    client->Close();
    // The next cipher case reuses the same file name.
    std::remove(FDir.File("big.tdbx").c_str());
  }
}

TEST_F(PageCacheTest, EncryptedPagesAreStoredEncrypted) {
  TdwCryptor cryptor;
  cryptor.SetEncryptionMethod(TdwEncryptionMethod::emBlowfish);
  cryptor.SetKey(u"titkos jelszó");
  ASSERT_TRUE(cryptor.Initialize());
  auto client = Client("e.tdbx", 4096, 1, &cryptor);
  client->NewStorage();
  for (int32_t page = 0; page < 4; ++page) {
    auto site = client->NewPage(page);
    // Each int32 holds its own file offset. For example, page 1 at offset 12 holds 4108.
    for (int32_t offset = 0; offset < 4096; offset += 4) site->WriteInt32(offset, page * 4096 + offset);
  }
  client->Flush();
  // NewPage on page 0, which already exists, still shows the plain value after the flush.
  EXPECT_EQ(client->NewPage(0)->ReadInt32(4), 4) << "plain in memory after writing";
  client->Close();
  const std::string raw = FDir.ReadFile("e.tdbx");
  ASSERT_EQ(raw.size(), 2u * kTile);
  // Plain little-endian 4 would be these four bytes, so a difference shows the file is encrypted.
  EXPECT_NE(raw.substr(4, 4), std::string("\x04\0\0\0", 4));

  // Pages up to a tile share the tile's block, so any such page size reads the same bytes.
  for (int32_t pageSize : {4096, 1024}) {
    client->SetPageSize(pageSize);
    client->Open(true, false);
    // pos = 3 × 4096 + 12 = 12300. That is page 3 at offset 12 with 4096-byte pages, and page 12
    // at offset 12 with 1024-byte pages.
    const int32_t pos = 3 * 4096 + 12;
    auto site = client->ReadPage(pos / pageSize);
    EXPECT_EQ(site->ReadInt32(pos % pageSize), pos) << pageSize;
    client->Close();
  }

  TdwCryptor otherKey;
  otherKey.SetEncryptionMethod(TdwEncryptionMethod::emBlowfish);
  otherKey.SetKey(u"más");
  ASSERT_TRUE(otherKey.Initialize());
  client->SetPageSize(4096);
  client->Open(true, false);
  const TdwCryptor* otherKeyView = &otherKey;
  // Both a missing cryptor and a different key are refused while the storage is open with the
  // first key.
  for (const TdwCryptor* wrong : {static_cast<const TdwCryptor*>(nullptr), otherKeyView}) {
    auto intruder = Client("e.tdbx", 0, 2, wrong);
    try {
      intruder->Open(true, false);
      FAIL() << "shared with other encryption";
    } catch (const ETdbPageManager& e) {
      EXPECT_STREQ(e.what(), "Wrong encryption");
    }
  }
  // A second session with an equal cryptor shares the storage and survives the first.
  TdwCryptor sameKey;
  sameKey.SetEncryptionMethod(TdwEncryptionMethod::emBlowfish);
  sameKey.SetKey(u"titkos jelszó");
  ASSERT_TRUE(sameKey.Initialize());
  auto second = Client("e.tdbx", 0, 2, &sameKey);
  second->Open(true, false);
  client->Close();
  // Page 1 at offset 8 holds 4096 + 8, read through the second session after the first has closed.
  EXPECT_EQ(second->ReadPage(1)->ReadInt32(8), 4096 + 8);
  second->Close();
}

TEST_F(PageCacheTest, FileSystemRegistry) {
  auto fileSystem = std::make_shared<TdwOSFileSystem>();
  std::weak_ptr<TdwOSFileSystem> watch = fileSystem;
  EXPECT_TRUE(FPageManager.AddFileSystem("Data", fileSystem));
  EXPECT_FALSE(FPageManager.AddFileSystem("Data", std::make_shared<TdwOSFileSystem>()));
  // After reset the registry is the only owner, so watch expiring shows the registry let go of the
  // file system.
  fileSystem.reset();
  EXPECT_EQ(FPageManager.GetFileSystem("Data"), watch.lock().get());
  EXPECT_EQ(FPageManager.GetFileSystem("Other"), nullptr);
  FPageManager.ReleaseFileSystem(watch.lock().get());
  EXPECT_FALSE(watch.expired());
  FPageManager.ReleaseFileSystem(watch.lock().get());
  EXPECT_TRUE(watch.expired()) << "the last release removes it";
  EXPECT_EQ(FPageManager.GetFileSystem("Data"), nullptr);
}

TEST_F(PageCacheTest, SessionsOnSeveralThreadsShareTheCache) {
  TTdbPageManager pageManager;
  // 256 KB is 32 tiles, while the file has 128 tiles, so loads keep evicting tiles.
  pageManager.RegisterClient(1, 256);  // far less than the file: trimming all the time
  MakeFile("mt.dat", 128);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      TTdbClientStorage client(pageManager, FFs, t + 1);
      client.SetName("mt.dat");
      client.SetPageSize(4096);
      client.Open(true, false);
      auto site = client.CreatePageSite();
      uint32_t state = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < 5000; ++i) {
        // A linear congruential step that gives each thread its own repeatable sequence. Page
        // comes from bits 8 and up, offset from the low bits.
        state = state * 1103515245u + 12345u;
        // 128 tiles of 4096-byte pages give pages 0 to 255. For example, page 200 at offset 100
        // must hold Pattern(819300) = 32.
        const auto page = static_cast<int32_t>((state >> 8) % 256);
        site->LoadPage(page);
        const int32_t offset = static_cast<int32_t>(state % 4096);
        if (static_cast<uint8_t>(site->ReadInt8(offset)) != Pattern(int64_t{page} * 4096 + offset))
          ++wrong;
      }
      client.Close();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // The slack of four tiles allows one tile being loaded per thread.
  EXPECT_LE(pageManager.CacheSize(), 256 * 1024 + 4 * kTile);
}

TEST_F(PageCacheTest, AStoragesSizesReadWhileAnotherThreadOpensManyFiles) {
  // The storage list grows while the first thread asks its own storage for sizes: each read
  // must reach a record that stays put (under ThreadSanitizer this shows any unguarded read).
  MakeFile("own.dat", 3);
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) FDir.WriteFile("f" + std::to_string(i) + ".dat", "");
  auto own = Client("own.dat", 4096);
  own->Open(true, false);
  std::atomic<bool> opening{true};
  std::atomic<int> wrong{0};
  std::thread asker([&] {
    // 3 tiles with 4096-byte pages make 6 pages. Any other answer counts as a wrong read while the
    // storage list grows.
    while (opening.load())
      if (own->PageCount() != 6 || own->PageSize() != 4096 ||
          FPageManager.TileSize(own->StorageHdl()) != kTile)
        ++wrong;
  });
  std::vector<std::unique_ptr<TTdbClientStorage>> others;
  for (int i = 0; i < kFiles; ++i) {
    others.push_back(Client("f" + std::to_string(i) + ".dat", 0, 2));
    others.back()->Open(true, false);
  }
  opening = false;
  asker.join();
  EXPECT_EQ(wrong.load(), 0);
  for (auto& other : others) other->Close();
  own->Close();
}

TEST_F(PageCacheTest, AForkedChildNeitherServesNorWritesItsParentsStorages) {
  MakeFile("a.dat", 1);
  FDir.WriteFile("b.dat", std::string(kTile, 'b'));
  auto inherited = Client("a.dat");
  inherited->Open(false, false);
  auto site = inherited->ReadPage(0);
  // Return codes 1 to 4 name the check that failed in the child.
  const int answer = test::RunInChild([&] {
    // The child's first open may get the descriptor number the parent's storage had.
    auto other = Client("b.dat");
    other->Open(false, false);
    try {
      // Writing or flushing through a storage opened by the parent must throw in the child, or the
      // bytes could reach whatever file now has that descriptor.
      site->WriteInt8(0, 'X');
      inherited->Flush();
      return 1;
    } catch (const ETdbPageManager&) {
    }
    try {
      inherited->ReadPage(0);
      return 2;
    } catch (const ETdbPageManager&) {
    }
    auto own = Client("a.dat");
    own->Open(false, false);
    // The child's own open of a.dat must create a fresh storage and not reuse the parent's record.
    if (own->StorageHdl() == inherited->StorageHdl()) return 3;
    if (static_cast<uint8_t>(own->ReadPage(0)->ReadInt8(1)) != Pattern(1)) return 4;
    // The own storage holds its own tile, so the 'X' written through the inherited site stays out
    // of the file.
    own->ReadPage(0)->WriteInt8(2, 'c');
    own->Flush();
    own->Close();
    inherited->Close();
    other->Close();
    return 0;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(FDir.ReadFile("b.dat") == std::string(kTile, 'b')) << "a.dat's page landed in b.dat";
  EXPECT_EQ(FileByte("a.dat", 0), Pattern(0));
  EXPECT_EQ(FileByte("a.dat", 2), 'c') << "the child's own storage wrote";
  // The parent releases its site before closing, because the child's flush and close did not
  // affect the parent's copy.
  site.reset();
  inherited->Close();
}

TEST_F(PageCacheTest, AWriterJoiningReadersCanWrite) {
  MakeFile("w.dat", 1);
  auto reader = Client("w.dat");
  auto writer = Client("w.dat");
  reader->Open(true, false);
  // A read-write open joins a storage first opened read-only, and the writer must still be able to
  // write.
  writer->Open(false, false);
  EXPECT_FALSE(writer->ReadOnly());
  writer->ReadPage(0)->WriteInt8(0, 77);
  writer->Flush();
  EXPECT_EQ(FileByte("w.dat", 0), 77);
  writer->UpdateDir();
  // The reader shares the writer's cached tile, so it sees 77 without a read of its own.
  EXPECT_EQ(reader->ReadPage(0)->ReadInt8(0), 77);
  writer->Close();
  reader->Close();
}

}  // namespace
}  // namespace tdb

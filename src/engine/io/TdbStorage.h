// The page manager's records of one physical file (TTdbStorage) and of one cached tile
// (TTdbStoragePage). Both belong to the page manager and change only under its critical
// section; page sites read the two atomic fields without it on their fast path.
//
// Tiles: tile t covers file bytes t * T .. (t + 1) * T - 1, T the file system's page size.
// A cached buffer starts at tile FTileNo and covers FMemorySize / T tiles: one tile when the
// storage's page size P <= T (P must divide T; several pages share the tile), P / T tiles when
// P > T (T must divide P; the buffer starts at a multiple of P / T).
//
// Tile states (FClientHdl): 0 clean, > 0 dirty (the client handle that modified it), -1 stale.
// A stale tile has left the cache's lookup table: it lives on only while sites pin it, and a
// site that finds its tile stale loads the page again. Dirty tiles are listed from
// FFirstModifiedPage through FNextModified, and the list holds nothing else: a tile leaves it
// when it is written or goes stale, always before its record is freed. Trimming never drops
// dirty tiles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dwCrypt.h"
#include "dwFileSystem.h"
#include "dwMemory.h"

namespace tdb {

class TTdbPageManager;

constexpr int32_t kTileClean = 0;
constexpr int32_t kTileStale = -1;

// One cache line, so that a page change touches one line of the tile's record.
struct alignas(64) TTdbStoragePage {
  TTdbPageManager* FPageManager = nullptr;
  TdwMemory::TBlock FMemory;
  std::atomic<int32_t> FClientHdl{kTileClean};
  int32_t FStorageHdl = 0;
  int32_t FTileNo = 0;
  int32_t FMemorySize = 0;
  int32_t FLocks = 0;  // pins
  TTdbStoragePage* FNextModified = nullptr;

  bool IsDirty() const { return FClientHdl.load(std::memory_order_relaxed) > 0; }
  bool IsStale() const { return FClientHdl.load(std::memory_order_relaxed) == kTileStale; }
};
static_assert(sizeof(TTdbStoragePage) == 64);

struct TTdbStorage {
  std::string FName;      // as the client gave it
  TdwFileIdentity FIdentity;  // the physical file: opens of other names of it share this storage
  TdwFileSystem* FFileSystem = nullptr;
  bool FReadOnly = false;
  bool FExclusive = false;
  int32_t FFileHdl = -1;
  // Encryption: the cryptors of the open references (all equivalent when encrypting); the
  // first one's encryption object serves the storage, so it stays valid while any is open.
  bool FEncrypted = false;
  TdwEncryptionMethod FEncryptionMethod = TdwEncryptionMethod::emNone;
  std::u16string FEncryptionKey;
  std::vector<const TdwCryptor*> FCryptors;
  int32_t FTileSize = 0;  // the file system's page size, fixed for the storage's life
  int32_t FTileCount = 0;
  std::atomic<int32_t> FPageSize{0};
  std::atomic<int32_t> FPageCount{0};  // ceil(FTileCount * T / FPageSize)
  int32_t FRefCounter = 0;
  // Opened by the parent of this process (made by fork): its handle is not this process's, so
  // the storage serves nothing any more and only waits for its clients to close it.
  bool FOrphaned = false;
  // Cached tiles by the number of their first tile: a table indexed directly by tile number
  // (a hash without collisions; one slot per tile of the file), so a lookup is one load. The
  // slot repeats the tile's buffer address, so a page's bytes can be fetched from memory while
  // the tile's record is still on its way.
  struct TTileSlot {
    std::unique_ptr<TTdbStoragePage> Tile;
    uint8_t* Memory = nullptr;
  };
  std::vector<TTileSlot> FCachedPages;
  int32_t FCachedCount = 0;  // slots in use
  std::vector<std::unique_ptr<TTdbStoragePage>> FStaleTiles;                  // pinned, stale
  TTdbStoragePage* FFirstModifiedPage = nullptr;

  TTdbStoragePage* CachedTile(int32_t tileNo) const {
    return tileNo >= 0 && static_cast<size_t>(tileNo) < FCachedPages.size()
               ? FCachedPages[static_cast<size_t>(tileNo)].Tile.get()
               : nullptr;
  }
  TTdbEncryption* Encryption() const {
    return FEncrypted && !FCryptors.empty() ? FCryptors.front()->Encryption() : nullptr;
  }
};

}  // namespace tdb

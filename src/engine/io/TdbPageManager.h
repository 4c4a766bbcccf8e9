// The page cache: one page manager per process (Instance(), made on first use) opens every
// paged file once as a storage, caches its contents in tiles of the file system's page size,
// shares the tiles between all sessions of the process, keeps the dirty ones until their owner
// flushes, and holds the process's registry of file systems.
//
// Users see a file through client storages (TdbClientStorage.h) and pages through page sites
// (TdbStoragePageSite.h); the storage and tile operations below are their machinery.
//
// Memory: tile buffers are recycled through pools by size (with 8192-byte tiles, pool k holds
// the buffers of k tiles). Before a tile is read or made, and when a database unregisters, the cache
// is trimmed: at or above the limit, pooled buffers go first (the fullest pool loses the upper
// half of its buffers, until below 70 % of the limit); if that is not enough, every tile that
// is clean and unpinned goes to its pool at once and the pools are emptied the same way again.
// Dirty and pinned tiles are never dropped, so the limit is soft.
//
// Encryption: a storage opened with an encrypting cryptor keeps its tiles in plain in memory.
// A buffer is encrypted in place before it is written and decrypted again afterwards. A page
// is one block of the cipher: the tile when pages are no larger than a tile, the whole page
// when it spans several tiles. Blowfish and AES chain their cipher blocks forward only, so the
// first bytes of such a block decrypt on their own: an index file read with 4096-byte pages
// before it switches to its own page size sees its header right. The fast cipher runs a pass
// backward over the block, so a prefix cannot be decrypted alone; with it every tile of a
// larger page is a block of its own, which keeps that first read working. Tiles read only
// partly (the end of a file that is not a whole number of tiles) are left as read. Direct
// transfers (ReadDirect/WriteDirect) move bytes as stored, without encryption.
//
// Thread-safety: every operation takes the page manager's critical section; page sites on the
// right tile read it without (see TdbStoragePageSite.h).
//
// Fork: a child made by fork inherits the storages but not their handles (the open-file
// registry closes them in the child). At its first use in the child the page manager orphans
// every inherited storage: it is no longer found by name, and every operation on it but
// closing raises "Storage "%s" was opened by the parent process", so nothing is read from or
// written to a handle number that now names another file. A child opening the same file gets
// a storage and a descriptor of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TdbPageManErrors.h"
#include "TdbStorage.h"
#include "TdwCriticalSection.h"
#include "dwCrypt.h"
#include "dwFileSystem.h"

namespace tdb {

struct TTdbFileSystemEntry {
  std::string FName;
  std::shared_ptr<TdwFileSystem> FFileSystem;
  int32_t FReferenceCounter = 0;
};

using TTdbStorageHdl = int32_t;  // position in the storage list + 1

class TTdbPageManager {
 public:
  TTdbPageManager();
  ~TTdbPageManager();
  TTdbPageManager(const TTdbPageManager&) = delete;
  TTdbPageManager& operator=(const TTdbPageManager&) = delete;

  // The process's page manager.
  static TTdbPageManager& Instance();

  // Registry of file systems by name. Adding holds one reference (false when the name is
  // taken); Get adds one (null when unknown); at the last Release the file system is closed
  // and leaves the registry.
  bool AddFileSystem(const std::string& name, std::shared_ptr<TdwFileSystem> fileSystem);
  TdwFileSystem* GetFileSystem(const std::string& name);
  void ReleaseFileSystem(TdwFileSystem* fileSystem);

  // Each open database adds its cache size (kilobytes) to the limit while it is open.
  void RegisterClient(int32_t clientHdl, int32_t cacheSizeKB);
  void UnregisterClient(int32_t clientHdl, int32_t cacheSizeKB);
  int64_t CacheLimit();
  int64_t CacheSize();  // bytes of tile buffers allocated, cached or pooled

  // Storages (the machinery of TTdbClientStorage). pageSize 0: the tile size. The cryptor, if
  // any, must stay alive until the matching CloseStorage.
  TTdbStorageHdl OpenStorage(TdwFileSystem* fileSystem, const std::string& name, bool readOnly,
                             bool exclusive, const TdwCryptor* cryptor, int32_t pageSize);
  // replaceExisting false: a file that exists already is not touched (cause sfExists).
  TTdbStorageHdl CreateStorage(TdwFileSystem* fileSystem, const std::string& name,
                               const TdwCryptor* cryptor, int32_t pageSize, bool replaceExisting);
  // Drops one reference; the last returns every tile to the pools unwritten and closes the file.
  void CloseStorage(TTdbStorageHdl storageHdl, const TdwCryptor* cryptor);
  // The record of an open storage, looked up under the lock. Records never move, so the
  // reference stays valid until the storage closes; its fields other than the atomic ones
  // change only under the lock.
  TTdbStorage& Storage(TTdbStorageHdl storageHdl);
  int32_t TileSize(TTdbStorageHdl storageHdl);

  // The cached tile, else read from the file (tiles beyond the file's end read as zeros); not
  // pinned. wasRead tells whether the file was read.
  TTdbStoragePage* ReadStorageTile(int32_t clientHdl, TTdbStorageHdl storageHdl, int32_t tileNo,
                                   int32_t tileCount, bool* wasRead = nullptr);
  // As ReadStorageTile inside the file; beyond its end a zero tile, and the storage grows.
  TTdbStoragePage* NewStorageTile(int32_t clientHdl, TTdbStorageHdl storageHdl, int32_t tileNo,
                                  int32_t tileCount);
  void PinTile(TTdbStoragePage* tile);
  void UnpinTile(TTdbStoragePage* tile);

  // A page site's move to page pageNo, in one pass under the lock: checks the number (0 to
  // PageCount - 1; creating: any from 0, "Loading page %d of storage "%s"": "Page no is
  // invalid"), finds, reads or makes the tile holding the page and pins it, then unpins
  // `current` (the site's tile, or null) when that is another one. On failure `current` stays
  // pinned.
  struct TTdbPinnedPage {
    TTdbStoragePage* Tile = nullptr;
    TTdbStorage* Storage = nullptr;
    uint8_t* Memory = nullptr;  // the page's first byte
    int32_t Offset = 0;
    bool WasRead = false;
  };
  TTdbPinnedPage PinPage(TTdbStorageHdl storageHdl, int32_t clientHdl, TTdbStoragePage* current,
                         int32_t pageNo, bool creating);
  // Marks a clean tile dirty for clientHdl and lists it; dirty and stale tiles stay as they are.
  void ModifyTile(TTdbStoragePage* tile, int32_t clientHdl);

  // Writes every dirty tile, tile 0 (the header of every paged file) last, then cuts the file to
  // the tile count unless read-only. A failed write raises; the tiles written before stay
  // clean, the rest stay dirty, so a failed flush never leaves the header ahead of the pages.
  void FlushStorage(TTdbStorageHdl storageHdl);
  void InvalidateStorage(TTdbStorageHdl storageHdl);
  void UndoStorage(TTdbStorageHdl storageHdl);
  void SetStoragePageCount(TTdbStorageHdl storageHdl, int32_t pageCount);
  // Dirty tiles are written first; then tiles that no longer fit the page geometry leave.
  void SetStoragePageSize(TTdbStorageHdl storageHdl, int32_t pageSize);
  // The file's length in bytes as the file system reports it now: tiles made beyond the end
  // and not yet flushed are not counted. A failure raises ETdbPageManager.
  int64_t StorageFileLength(TTdbStorageHdl storageHdl);
  // Makes the flushed tiles durable: the file system syncs the file's data and size, and the
  // directories whose entries changed. The handle and its locks stay, so no other process can
  // slip in while the step runs. Several storages may be synced at the same time from several
  // threads (the cache's lock is not held while the disk is waited for).
  void UpdateStorageDir(TTdbStorageHdl storageHdl);
  // Bytes as stored in the file (no encryption); on unencrypted storages cached tiles are seen
  // and updated too, so both roads agree. Reading past the end raises.
  void ReadDirect(TTdbStorageHdl storageHdl, int64_t pos, void* buffer, int32_t size);
  void WriteDirect(TTdbStorageHdl storageHdl, int64_t pos, const void* buffer, int32_t size);

  void Trim();
  TdwCriticalSection& CriticalSection() { return FCriticalSection; }

 private:
  TdwMemory::TBlock TakeBuffer(int32_t size);
  void PoolBuffer(TdwMemory::TBlock buffer, int32_t size);
  void ReleasePooledBuffers();
  // Takes the tiles matching `leave` out of the cache (pinned ones stay alive as stale, the
  // others go to the pools) and unlists the dirty ones among them.
  void RemoveTiles(TTdbStorage& storage, const std::function<bool(TTdbStoragePage&)>& leave);
  void ReadTile(TTdbStorage& storage, TTdbStoragePage& tile);
  void WriteTile(TTdbStorage& storage, TTdbStoragePage& tile);
  void WriteDirtyTiles(TTdbStorage& storage);
  static int64_t FileLength(const TTdbStorage& storage);
  void RecountTiles(TTdbStorage& storage);
  static void UpdatePageCount(TTdbStorage& storage);
  // The record of a file just opened or created with `handle` (one reference, not yet listed).
  static std::unique_ptr<TTdbStorage> NewStorageRecord(TdwFileSystem* fileSystem,
                                                       const std::string& name,
                                                       const TdwFileIdentity& identity, int32_t handle,
                                                       const TdwCryptor* cryptor, int32_t pageSize);
  TTdbStorageHdl AddStorage(std::unique_ptr<TTdbStorage> storage);
  // REQUIRES the lock. Record: any open storage; Served: one this process may use (else raises).
  TTdbStorage& Record(TTdbStorageHdl storageHdl);
  TTdbStorage& Served(TTdbStorageHdl storageHdl);
  // Orphans the storages inherited through fork, once per fork. REQUIRES the lock.
  void AdoptFork();
  // The tile, found or read (creating: made beyond the end); REQUIRES the lock.
  TTdbStoragePage* FetchTile(TTdbStorageHdl storageHdl, int32_t tileNo, int32_t tileCount,
                             bool creating, bool* wasRead);
  void Unpin(TTdbStoragePage* tile);  // REQUIRES the lock
  TTdbStoragePage* InsertTile(TTdbStorageHdl storageHdl, int32_t tileNo, int32_t tileCount);
  // Calls `piece` for each cached, non-stale tile overlapping file bytes [pos, pos + size):
  // (tile bytes, offset in the caller's buffer, length).
  void ForEachCachedPiece(TTdbStorage& storage, int64_t pos, int32_t size,
                          const std::function<void(uint8_t*, int32_t, int32_t)>& piece);

  std::vector<TTdbFileSystemEntry> FFileSystems;
  // Slot i holds storage handle i + 1. The records are allocated one by one, so growing the
  // list under the lock never moves a record that a client or site points at.
  std::vector<std::unique_ptr<TTdbStorage>> FStorages;
  std::map<int32_t, std::vector<TdwMemory::TBlock>> FTileCaches;  // free buffers by byte size
  TdwCriticalSection FCriticalSection;
  int64_t FCacheLimit = 0;
  int64_t FCacheSize = 0;
  uint32_t FForkGeneration = 0;  // the fork generation the storages were opened under
};

}  // namespace tdb

/*
 * Keeps one process-wide cache of file tiles that all clients share. Each storage is a record
 * reached by a 1-based handle into FStorages; it holds a slot per tile, a dirty list threaded
 * through the tiles, and a list of stale tiles that left the table while still pinned. Public
 * entries take FCriticalSection and reach records through Record or Served, both of which first
 * mark storages inherited across a fork as orphaned. Tiles are read and decrypted on fetch, pinned
 * by sites through PinPage, marked dirty by ModifyTile, and written by FlushStorage with tile 0
 * last. Freed buffers wait in pools by size, and Trim trims them and clean tiles against the sum
 * of the registered clients' cache sizes.
 */
#include "TdbPageManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "PlatformFork.h"
#include "dwFileErrors.h"

namespace tdb {

namespace {

using TGuard = std::lock_guard<TdwCriticalSection>;

// No cryptor, no encryption object, emNone and emProtection all leave pages plain; only other
// methods make a storage encrypted.
bool IsEncrypting(const TdwCryptor* cryptor) {
  if (cryptor == nullptr || cryptor->Encryption() == nullptr) return false;
  const TdwEncryptionMethod method = cryptor->EncryptionMethod();
  return method != TdwEncryptionMethod::emNone && method != TdwEncryptionMethod::emProtection;
}

void CheckPageSize(int32_t pageSize, int32_t tileSize) {
  // A page must either divide a tile evenly or be a whole number of tiles. With 4096-byte tiles,
  // 1024 and 8192 pass, while 3000, 6000, 0 and any negative size fail.
  const bool fits = pageSize > 0 && (pageSize <= tileSize ? tileSize % pageSize == 0
                                                          : pageSize % tileSize == 0);
  if (!fits) throw ETdbPageManager("Invalid page size " + std::to_string(pageSize));
}

// File system error codes become causes, so that layers above pick their error by cause; any code
// not listed is sfInOut.
TTdbStorageFailure FailureOf(int errorCode) {
  switch (errorCode) {
    case kErrorFileNotFound:
      return TTdbStorageFailure::sfNotFound;
    case kErrorSharingViolation:
    case kErrorLockViolation:
      return TTdbStorageFailure::sfSharing;
    case kErrorAlreadyExists:
      return TTdbStorageFailure::sfExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return TTdbStorageFailure::sfAccess;
    default:
      return TTdbStorageFailure::sfInOut;
  }
}

// The failure to open the storage `quoted` after the file system refused it.
ETdbPageManager OpenFailure(TdwFileSystem& fileSystem, const std::string& quoted) {
  // The error is taken before any other file system call can replace it.
  const int error = fileSystem.GetLastError();
  return ETdbPageManager("Cannot open storage " + quoted + ": " + fileSystem.GetErrorMessage(error),
                         "", FailureOf(error));
}

int32_t TilesPerPage(int32_t pageSize, int32_t tileSize) {
  // A page that fits in a tile still occupies one tile; 16384-byte pages on 4096-byte tiles take
  // 4.
  return pageSize > tileSize ? pageSize / tileSize : 1;
}

// The fast cipher's backward pass makes a block readable only whole, so it encrypts every tile
// of a buffer as a block of its own; the chaining ciphers take the whole page as one block.
bool EncryptsPerTile(TdwEncryptionMethod method) {
  return method == TdwEncryptionMethod::emFast || method == TdwEncryptionMethod::emClassic1 ||
         method == TdwEncryptionMethod::emClassic5;
}

// Applies `cipher` to the blocks of the first `valid` bytes of a buffer: each whole tile, or,
// for the chaining ciphers, all whole tiles at once (a prefix of a chained block is the
// prefix of its plain text, so a page read only in part still decrypts).
template <class TCipher>
void ForEachBlock(const TTdbStorage& storage, uint8_t* data, int32_t valid, TCipher cipher) {
  const int32_t tileSize = storage.FTileSize;
  // A trailing partial tile is left untouched: 10000 valid bytes with 4096-byte tiles give 8192
  // whole bytes.
  const int32_t whole = valid - valid % tileSize;
  if (!EncryptsPerTile(storage.FEncryptionMethod)) {
    // A chaining cipher runs once over all whole tiles; if none is whole, nothing happens.
    if (whole > 0) cipher(data, static_cast<size_t>(whole));
    return;
  }
  for (int32_t offset = 0; offset < whole; offset += tileSize)
    cipher(data + offset, static_cast<size_t>(tileSize));
}

}  // namespace

// The current fork generation is recorded so that AdoptFork can tell when it runs in a child
// process.
TTdbPageManager::TTdbPageManager() : FForkGeneration(platform::ForkGeneration()) {}

TTdbPageManager::~TTdbPageManager() = default;

TTdbPageManager& TTdbPageManager::Instance() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TTdbPageManager& instance = *new TTdbPageManager;
  return instance;
}

// ---- File systems -------------------------------------------------------------------------

bool TTdbPageManager::AddFileSystem(const std::string& name,
                                    std::shared_ptr<TdwFileSystem> fileSystem) {
  TGuard guard(FCriticalSection);
  // Duplicate names are refused so that each name has one entry; a new entry starts with one
  // reference, held by its registration.
  for (const auto& entry : FFileSystems)
    if (entry.FName == name) return false;
  FFileSystems.push_back(TTdbFileSystemEntry{name, std::move(fileSystem), 1});
  return true;
}

TdwFileSystem* TTdbPageManager::GetFileSystem(const std::string& name) {
  TGuard guard(FCriticalSection);
  for (auto& entry : FFileSystems) {
    if (entry.FName == name) {
      // Each lookup takes a reference that ReleaseFileSystem must give back.
      ++entry.FReferenceCounter;
      return entry.FFileSystem.get();
    }
  }
  return nullptr;
}

void TTdbPageManager::ReleaseFileSystem(TdwFileSystem* fileSystem) {
  TGuard guard(FCriticalSection);
  for (auto entry = FFileSystems.begin(); entry != FFileSystems.end(); ++entry) {
    if (entry->FFileSystem.get() != fileSystem) continue;
    // At zero references the file system is closed and its entry dropped; a pointer that is not
    // listed is ignored.
    if (--entry->FReferenceCounter == 0) {
      entry->FFileSystem->Close();
      FFileSystems.erase(entry);
    }
    return;
  }
}

// ---- Cache size ---------------------------------------------------------------------------

void TTdbPageManager::RegisterClient(int32_t /*clientHdl*/, int32_t cacheSizeKB) {
  TGuard guard(FCriticalSection);
  // The limit is the sum of the registered cache sizes in bytes; clientHdl plays no part.
  FCacheLimit += int64_t{cacheSizeKB} * 1024;
}

void TTdbPageManager::UnregisterClient(int32_t /*clientHdl*/, int32_t cacheSizeKB) {
  TGuard guard(FCriticalSection);
  // The limit is clamped at zero, and Trim then runs because the smaller limit may now be
  // exceeded.
  FCacheLimit = std::max<int64_t>(0, FCacheLimit - int64_t{cacheSizeKB} * 1024);
  Trim();
}

int64_t TTdbPageManager::CacheLimit() {
  TGuard guard(FCriticalSection);
  return FCacheLimit;
}

int64_t TTdbPageManager::CacheSize() {
  TGuard guard(FCriticalSection);
  return FCacheSize;
}

TdwMemory::TBlock TTdbPageManager::TakeBuffer(int32_t size) {
  // Called with the lock held. Pooled buffers still count in FCacheSize, so reusing one leaves the
  // size unchanged; only a fresh allocation grows it.
  auto pool = FTileCaches.find(size);
  if (pool != FTileCaches.end() && !pool->second.empty()) {
    TdwMemory::TBlock buffer = std::move(pool->second.back());
    pool->second.pop_back();
    return buffer;
  }
  FCacheSize += size;
  return TdwMemory::AllocMemory(static_cast<size_t>(size), false);
}

void TTdbPageManager::PoolBuffer(TdwMemory::TBlock buffer, int32_t size) {
  // A null buffer, one already moved out, is not pooled.
  if (buffer) FTileCaches[size].push_back(std::move(buffer));
}

void TTdbPageManager::ReleasePooledBuffers() {
  // The loop runs while the cache is at 70% of the limit or more (FCacheSize * 10 >= FCacheLimit *
  // 7, e.g. 7 MB of a 10 MB limit). Each pass halves the pool with the most buffers, rounding the
  // kept half down, so a pool of 5 keeps 2.
  while (FCacheSize * 10 >= FCacheLimit * 7) {
    auto fullest = FTileCaches.end();
    for (auto pool = FTileCaches.begin(); pool != FTileCaches.end(); ++pool)
      if (!pool->second.empty() &&
          (fullest == FTileCaches.end() || pool->second.size() > fullest->second.size()))
        fullest = pool;
    // No pool has buffers left, so nothing more can be freed this way.
    if (fullest == FTileCaches.end()) return;
    auto& buffers = fullest->second;
    const size_t keep = buffers.size() / 2;
    FCacheSize -= static_cast<int64_t>(buffers.size() - keep) * fullest->first;
    buffers.resize(keep);
  }
}

void TTdbPageManager::Trim() {
  TGuard guard(FCriticalSection);
  // Below the limit nothing is done; pooled buffers are freed first because they hold no data.
  if (FCacheSize < FCacheLimit) return;
  ReleasePooledBuffers();
  if (FCacheSize < FCacheLimit) return;
  // Still over the limit: every clean, unpinned tile goes back to its pool, and FCacheSize is
  // recounted from what remains, namely kept tiles, stale tiles and pooled buffers.
  int64_t allocated = 0;
  for (auto& storage : FStorages) {
    if (!storage) continue;
    for (auto& slot : storage->FCachedPages) {
      // Once a storage has no cached tiles left, the rest of its slots are empty and the scan
      // moves on.
      if (storage->FCachedCount == 0) break;
      TTdbStoragePage* tile = slot.Tile.get();
      if (tile == nullptr) continue;
      // A pinned tile has FLocks above zero, and a dirty tile holds a client handle instead of
      // kTileClean; either keeps the tile in the table.
      if (tile->FLocks == 0 && tile->FClientHdl.load(std::memory_order_relaxed) == kTileClean) {
        PoolBuffer(std::move(tile->FMemory), tile->FMemorySize);
        slot = {};
        --storage->FCachedCount;
      } else {
        allocated += tile->FMemorySize;
      }
    }
    for (const auto& stale : storage->FStaleTiles) allocated += stale->FMemorySize;
  }
  for (const auto& [size, buffers] : FTileCaches)
    allocated += static_cast<int64_t>(buffers.size()) * size;
  FCacheSize = allocated;
  // Tiles just pooled are trimmed like any other pooled buffer.
  ReleasePooledBuffers();
  // Still over the limit: only dirty and pinned tiles are left, and they must stay.
}

// ---- Storages -----------------------------------------------------------------------------

TTdbStorage& TTdbPageManager::Storage(TTdbStorageHdl storageHdl) {
  TGuard guard(FCriticalSection);
  // Records sit behind unique_ptr, so the reference stays valid while the storage is open even
  // when FStorages grows.
  return Record(storageHdl);
}

TTdbStorage& TTdbPageManager::Record(TTdbStorageHdl storageHdl) {
  AdoptFork();
  // Handles are 1-based: handle 1 is FStorages[0], and 0 names no storage.
  return *FStorages[static_cast<size_t>(storageHdl - 1)];
}

TTdbStorage& TTdbPageManager::Served(TTdbStorageHdl storageHdl) {
  TTdbStorage& storage = Record(storageHdl);
  // Any served operation on a storage inherited from the parent fails.
  if (storage.FOrphaned)
    throw ETdbPageManager("Storage \"" + storage.FName + "\" was opened by the parent process");
  return storage;
}

void TTdbPageManager::AdoptFork() {
  const uint32_t generation = platform::ForkGeneration();
  // In a child after a fork the generation differs. Every inherited storage is then marked
  // orphaned and its handle set to -1, so new opens never share it and CloseStorage does not close
  // the parent's file.
  if (generation == FForkGeneration) return;
  FForkGeneration = generation;
  for (auto& storage : FStorages) {
    if (!storage) continue;
    storage->FOrphaned = true;
    storage->FFileHdl = -1;
  }
}

int32_t TTdbPageManager::TileSize(TTdbStorageHdl storageHdl) { return Storage(storageHdl).FTileSize; }

std::unique_ptr<TTdbStorage> TTdbPageManager::NewStorageRecord(
    TdwFileSystem* fileSystem, const std::string& name, const TdwFileIdentity& identity,
    int32_t handle, const TdwCryptor* cryptor, int32_t pageSize) {
  auto storage = std::make_unique<TTdbStorage>();
  storage->FName = name;
  storage->FIdentity = identity;
  storage->FFileSystem = fileSystem;
  // The tile size is the file system's page size.
  storage->FTileSize = fileSystem->GetPageSize();
  storage->FFileHdl = handle;
  storage->FPageSize = pageSize;
  // The opening client holds the first reference.
  storage->FRefCounter = 1;
  if (IsEncrypting(cryptor)) {
    storage->FEncrypted = true;
    storage->FEncryptionMethod = cryptor->EncryptionMethod();
    // Later opens compare their method and key with these.
    storage->FEncryptionKey = cryptor->Key();
  }
  // Every non-null cryptor is listed, encrypting or not, so that CloseStorage can remove its
  // client's cryptor.
  if (cryptor != nullptr) storage->FCryptors.push_back(cryptor);
  return storage;
}

TTdbStorageHdl TTdbPageManager::AddStorage(std::unique_ptr<TTdbStorage> storage) {
  AdoptFork();  // before the new storage is listed, so it is never taken for an inherited one
  // Free slots are searched from the end. Reusing a slot leaves other storages' handles unchanged,
  // since a handle is a slot index plus one.
  for (size_t slot = FStorages.size(); slot-- > 0;) {
    if (!FStorages[slot]) {
      FStorages[slot] = std::move(storage);
      return static_cast<TTdbStorageHdl>(slot + 1);
    }
  }
  FStorages.push_back(std::move(storage));
  return static_cast<TTdbStorageHdl>(FStorages.size());
}

void TTdbPageManager::UpdatePageCount(TTdbStorage& storage) {
  // The count rounds up: 3 tiles of 4096 bytes with 8192-byte pages make 12288 bytes, which is 2
  // pages.
  const int64_t bytes = int64_t{storage.FTileCount} * storage.FFileSystem->GetPageSize();
  const int32_t pageSize = storage.FPageSize.load(std::memory_order_relaxed);
  storage.FPageCount.store(static_cast<int32_t>((bytes + pageSize - 1) / pageSize),
                           std::memory_order_relaxed);
}

int64_t TTdbPageManager::FileLength(const TTdbStorage& storage) {
  try {
    // File system errors are rethrown with the storage's name as context.
    return storage.FFileSystem->GetFileSize(storage.FFileHdl);
  } catch (const EInOutError& e) {
    throw ETdbPageManager(e.what(), "Storage \"" + storage.FName + "\"");
  }
}

int64_t TTdbPageManager::StorageFileLength(TTdbStorageHdl storageHdl) {
  TGuard guard(FCriticalSection);
  return FileLength(Served(storageHdl));
}

void TTdbPageManager::RecountTiles(TTdbStorage& storage) {
  const int32_t tileSize = storage.FFileSystem->GetPageSize();
  const int64_t size = FileLength(storage);
  // The tile count rounds up: a 5000-byte file on 4096-byte tiles has 2 tiles.
  storage.FTileCount = static_cast<int32_t>((size + tileSize - 1) / tileSize);
  UpdatePageCount(storage);
}

TTdbStorageHdl TTdbPageManager::OpenStorage(TdwFileSystem* fileSystem, const std::string& name,
                                            bool readOnly, bool exclusive,
                                            const TdwCryptor* cryptor, int32_t pageSize) {
  TGuard guard(FCriticalSection);
  const std::string quoted = "\"" + name + "\"";
  // A missing file has no storage; its open below fails with the system's reason.
  TdwFileIdentity identity;
  // Storages are matched by file system and file identity, not by name.
  const bool exists = fileSystem->GetFileIdentity(name, identity);
  AdoptFork();
  // The loop runs only when the probe found the file.
  for (size_t slot = 0; exists && slot < FStorages.size(); ++slot) {
    TTdbStorage* storage = FStorages[slot].get();
    if (storage == nullptr || storage->FOrphaned || storage->FFileSystem != fileSystem ||
        storage->FIdentity != identity)
      continue;
    // Either side asking for exclusive access rules out sharing.
    if (storage->FExclusive || exclusive)
      throw ETdbPageManager(
          "Cannot open storage " + quoted + ": May not be opened twice if one is exclusive", "",
          TTdbStorageFailure::sfSharing);
    // Encryption must match exactly: both plain, or the same method and the same key.
    if (IsEncrypting(cryptor) != storage->FEncrypted ||
        (storage->FEncrypted && (cryptor->EncryptionMethod() != storage->FEncryptionMethod ||
                                 cryptor->Key() != storage->FEncryptionKey)))
      throw ETdbPageManager("Wrong encryption");
    if (!readOnly && storage->FReadOnly) {
      // A writer joins readers: the one handle of the process must allow writing from now on.
      const uint32_t mode = fmOpenReadWrite | fmShareDenyNone;
      const int32_t handle = fileSystem->OpenFile(name, mode);
      if (!TdwFileSystem::IsValidHandle(handle)) throw OpenFailure(*fileSystem, quoted);
      // The old handle is closed only after the new one has opened, so a failure leaves the
      // storage on its read-only handle.
      fileSystem->CloseFile(storage->FFileHdl);
      storage->FFileHdl = handle;
          storage->FReadOnly = false;
    }
    // A shared open ignores pageSize: the record keeps the first opener's settings.
    ++storage->FRefCounter;
    if (cryptor != nullptr) storage->FCryptors.push_back(cryptor);
    return static_cast<TTdbStorageHdl>(slot + 1);
  }

  const int32_t tileSize = fileSystem->GetPageSize();
  // Page size 0 means one tile per page.
  if (pageSize == 0) pageSize = tileSize;
  CheckPageSize(pageSize, tileSize);
  const uint32_t mode = (readOnly ? fmOpenRead : fmOpenReadWrite) |
                        (exclusive ? fmShareExclusive : fmShareDenyNone);
  const int32_t handle = fileSystem->OpenFile(name, mode);
  if (!TdwFileSystem::IsValidHandle(handle)) {
    // A missing file gets its own exception type, so callers can tell it from other failures.
    if (fileSystem->GetLastError() == kErrorFileNotFound)
      throw ETdbPMStorageNotFound("Storage " + quoted + " not found");
    throw OpenFailure(*fileSystem, quoted);
  }
  // The file may have come into being between the identity probe and the open.
  if (!exists && !fileSystem->GetFileIdentity(name, identity)) {
    const int error = fileSystem->GetLastError();
    fileSystem->CloseFile(handle);
    throw ETdbPageManager("Cannot open storage " + quoted + ": " +
                              fileSystem->GetErrorMessage(error), "", FailureOf(error));
  }
  auto storage = NewStorageRecord(fileSystem, name, identity, handle, cryptor, pageSize);
  storage->FReadOnly = readOnly;
  storage->FExclusive = exclusive;
  // No record owns the handle yet, so if counting tiles fails the handle is closed here.
  try {
    RecountTiles(*storage);
  } catch (...) {
    fileSystem->CloseFile(handle);
    throw;
  }
  // One empty slot is made per tile the file has now.
  storage->FCachedPages.resize(static_cast<size_t>(storage->FTileCount));
  return AddStorage(std::move(storage));
}

TTdbStorageHdl TTdbPageManager::CreateStorage(TdwFileSystem* fileSystem, const std::string& name,
                                              const TdwCryptor* cryptor, int32_t pageSize,
                                              bool replaceExisting) {
  TGuard guard(FCriticalSection);
  const int32_t tileSize = fileSystem->GetPageSize();
  if (pageSize == 0) pageSize = tileSize;
  CheckPageSize(pageSize, tileSize);
  // replaceExisting selects a create that empties an existing file; otherwise CreateNewFile is
  // used, which fails when the file exists.
  const int32_t handle =
      replaceExisting ? fileSystem->CreateFile(name) : fileSystem->CreateNewFile(name);
  if (!TdwFileSystem::IsValidHandle(handle)) {
    const int error = fileSystem->GetLastError();
    throw ETdbPageManager("Cannot create storage " + name + ". Error " + std::to_string(error),
                          "", FailureOf(error));
  }
  TdwFileIdentity identity;
  if (!fileSystem->GetFileIdentity(name, identity)) {
    const int error = fileSystem->GetLastError();
    fileSystem->CloseFile(handle);
    throw ETdbPageManager("Cannot create storage " + name + ". Error " + std::to_string(error),
                          "", FailureOf(error));
  }
  auto storage = NewStorageRecord(fileSystem, name, identity, handle, cryptor, pageSize);
  // Only the page count is derived; FCachedPages starts empty and grows in InsertTile.
  UpdatePageCount(*storage);
  return AddStorage(std::move(storage));
}

void TTdbPageManager::CloseStorage(TTdbStorageHdl storageHdl, const TdwCryptor* cryptor) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Record(storageHdl);
  // The closing client's cryptor leaves the list even when other references remain.
  if (cryptor != nullptr) {
    auto own = std::find(storage.FCryptors.begin(), storage.FCryptors.end(), cryptor);
    if (own != storage.FCryptors.end()) storage.FCryptors.erase(own);
  }
  // While other clients still hold the storage, its tiles and file stay as they are.
  if (--storage.FRefCounter > 0) return;
  // Owners flush before closing: whatever is still dirty is dropped.
  for (auto& slot : storage.FCachedPages)
    if (slot.Tile) PoolBuffer(std::move(slot.Tile->FMemory), slot.Tile->FMemorySize);
  for (auto& tile : storage.FStaleTiles) PoolBuffer(std::move(tile->FMemory), tile->FMemorySize);
  // An orphaned storage's handle is already -1 and belongs to the parent.
  if (!storage.FOrphaned) storage.FFileSystem->CloseFile(storage.FFileHdl);
  // The slot is freed, so AddStorage may give its handle to a later storage.
  FStorages[static_cast<size_t>(storageHdl - 1)].reset();
}

// ---- Tiles --------------------------------------------------------------------------------

TTdbStoragePage* TTdbPageManager::InsertTile(TTdbStorageHdl storageHdl, int32_t tileNo,
                                             int32_t tileCount) {
  TTdbStorage& storage = Served(storageHdl);
  auto tile = std::make_unique<TTdbStoragePage>();
  tile->FPageManager = this;
  tile->FStorageHdl = storageHdl;
  tile->FTileNo = tileNo;
  // A tile buffer spans tileCount tiles: one, or a whole page's worth when pages are larger than
  // tiles.
  tile->FMemorySize = tileCount * storage.FFileSystem->GetPageSize();
  tile->FMemory = TakeBuffer(tile->FMemorySize);
  TTdbStoragePage* result = tile.get();
  if (static_cast<size_t>(tileNo) >= storage.FCachedPages.size())
    storage.FCachedPages.resize(static_cast<size_t>(std::max(tileNo + tileCount, storage.FTileCount)));
  // The slot also keeps the memory pointer, so PinPage can read it without going through the tile.
  storage.FCachedPages[static_cast<size_t>(tileNo)] = {std::move(tile), result->FMemory.get()};
  ++storage.FCachedCount;
  return result;
}

TTdbStoragePage* TTdbPageManager::FetchTile(TTdbStorageHdl storageHdl, int32_t tileNo,
                                            int32_t tileCount, bool creating, bool* wasRead) {
  // Cached tiles always have the size of the current geometry: a page size change that
  // changes the tiles per page takes every tile out of the table.
  TTdbStorage& storage = Served(storageHdl);
  // A cached tile is returned at once, without trimming.
  if (TTdbStoragePage* cached = storage.CachedTile(tileNo)) return cached;
  Trim();
  TTdbStoragePage* tile = InsertTile(storageHdl, tileNo, tileCount);
  // A new tile at or past the file's end is zeroed instead of read and extends FTileCount:
  // creating tile 10 of count 1 in an 8-tile file makes the count 11.
  if (creating && tileNo >= storage.FTileCount) {
    std::memset(tile->FMemory.get(), 0, static_cast<size_t>(tile->FMemorySize));
    storage.FTileCount = tileNo + tileCount;
    UpdatePageCount(storage);
    return tile;
  }
  try {
    ReadTile(storage, *tile);
  } catch (...) {
    // If the read fails, the buffer is pooled and the slot emptied, so no half-read tile stays
    // cached.
    PoolBuffer(std::move(tile->FMemory), tile->FMemorySize);
    storage.FCachedPages[static_cast<size_t>(tileNo)] = {};
    --storage.FCachedCount;
    throw;
  }
  // wasRead is set only when the file was actually read.
  if (wasRead != nullptr) *wasRead = true;
  return tile;
}

TTdbStoragePage* TTdbPageManager::ReadStorageTile(int32_t /*clientHdl*/,
                                                  TTdbStorageHdl storageHdl, int32_t tileNo,
                                                  int32_t tileCount, bool* wasRead) {
  TGuard guard(FCriticalSection);
  // It starts false, so that a cache hit reports no read.
  if (wasRead != nullptr) *wasRead = false;
  return FetchTile(storageHdl, tileNo, tileCount, false, wasRead);
}

TTdbStoragePage* TTdbPageManager::NewStorageTile(int32_t /*clientHdl*/, TTdbStorageHdl storageHdl,
                                                 int32_t tileNo, int32_t tileCount) {
  TGuard guard(FCriticalSection);
  return FetchTile(storageHdl, tileNo, tileCount, true, nullptr);
}

TTdbPageManager::TTdbPinnedPage TTdbPageManager::PinPage(TTdbStorageHdl storageHdl,
                                                         int32_t /*clientHdl*/,
                                                         TTdbStoragePage* current, int32_t pageNo,
                                                         bool creating) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  // A creating pin may go past the page count; reading requires pageNo < FPageCount.
  if (pageNo < 0 || (!creating && pageNo >= storage.FPageCount.load()))
    throw ETdbPageManager("Page no is invalid", "Loading page " + std::to_string(pageNo) +
                                                    " of storage \"" + storage.FName + "\"");
  const int32_t tileSize = storage.FTileSize;
  const int32_t pageSize = storage.FPageSize.load();
  TTdbPinnedPage pinned;
  pinned.Storage = &storage;
  int32_t tileNo = 0;
  int32_t tileCount = 1;
  // With 1024-byte pages on 4096-byte tiles, page 5 starts at byte 5120, in tile 1 at offset 1024.
  // With 8192-byte pages, page 5 covers tiles 10 and 11 at offset 0.
  if (pageSize <= tileSize) {
    const int64_t byte = int64_t{pageNo} * pageSize;
    tileNo = static_cast<int32_t>(byte / tileSize);
    pinned.Offset = static_cast<int32_t>(byte % tileSize);
  } else {
    tileCount = static_cast<int32_t>(pageSize / tileSize);
    tileNo = pageNo * tileCount;
  }
  // The caller's current tile is reused when it is the same tile and not stale; it is already
  // pinned, so no extra lock is taken.
  if (current != nullptr && current->FStorageHdl == storageHdl && current->FTileNo == tileNo &&
      !current->IsStale()) {
    pinned.Tile = current;
    pinned.Memory = current->FMemory.get() + pinned.Offset;
    return pinned;
  }
  if (static_cast<size_t>(tileNo) < storage.FCachedPages.size() &&
      storage.FCachedPages[static_cast<size_t>(tileNo)].Tile) {
    // Warm tile: start fetching the page's first bytes while the tile's record is loaded.
    const TTdbStorage::TTileSlot& slot = storage.FCachedPages[static_cast<size_t>(tileNo)];
    // Four 64-byte lines, the page's first 256 bytes, are prefetched.
    for (int line = 0; line < 4; ++line) __builtin_prefetch(slot.Memory + pinned.Offset + 64 * line);
    pinned.Tile = slot.Tile.get();
    pinned.Memory = slot.Memory + pinned.Offset;
  } else {
    pinned.Tile = FetchTile(storageHdl, tileNo, tileCount, creating, &pinned.WasRead);
    pinned.Memory = pinned.Tile->FMemory.get() + pinned.Offset;
  }
  // The new tile is pinned before the previous one is released, so a stale previous tile is freed
  // only now.
  ++pinned.Tile->FLocks;
  if (current != nullptr) Unpin(current);
  return pinned;
}

void TTdbPageManager::PinTile(TTdbStoragePage* tile) {
  TGuard guard(FCriticalSection);
  ++tile->FLocks;
}

void TTdbPageManager::UnpinTile(TTdbStoragePage* tile) {
  TGuard guard(FCriticalSection);
  Unpin(tile);
}

void TTdbPageManager::Unpin(TTdbStoragePage* tile) {
  // Only the last unpin of a stale tile frees it; tiles still in the table stay cached.
  if (--tile->FLocks > 0 || !tile->IsStale()) return;
  auto& stale = Record(tile->FStorageHdl).FStaleTiles;
  auto own = std::find_if(stale.begin(), stale.end(),
                          [tile](const auto& candidate) { return candidate.get() == tile; });
  // The tile is not among the stale tiles, so it is left alone.
  if (own == stale.end()) return;
  PoolBuffer(std::move(tile->FMemory), tile->FMemorySize);
  stale.erase(own);
}

void TTdbPageManager::ModifyTile(TTdbStoragePage* tile, int32_t clientHdl) {
  TGuard guard(FCriticalSection);
  // An already dirty tile is on the list once and keeps the handle of the client that first
  // changed it.
  if (tile->FClientHdl.load(std::memory_order_relaxed) != kTileClean) return;
  TTdbStorage& storage = Served(tile->FStorageHdl);
  // Handles of 0 or below are recorded as 1; the tile then goes to the head of the dirty list.
  tile->FClientHdl.store(clientHdl > 0 ? clientHdl : 1, std::memory_order_relaxed);
  tile->FNextModified = storage.FFirstModifiedPage;
  storage.FFirstModifiedPage = tile;
}

void TTdbPageManager::RemoveTiles(TTdbStorage& storage,
                                  const std::function<bool(TTdbStoragePage&)>& leave) {
  // Three steps, so that no tile is freed while the dirty list may still reach it: mark the
  // leaving tiles stale, unlink every stale tile from the list, then free the unpinned ones.
  std::vector<std::unique_ptr<TTdbStoragePage>> gone;
  for (auto& slot : storage.FCachedPages) {
    if (!slot.Tile || !leave(*slot.Tile)) continue;
    slot.Tile->FClientHdl.store(kTileStale, std::memory_order_relaxed);
    gone.push_back(std::move(slot.Tile));
    slot = {};
    --storage.FCachedCount;
  }
  TTdbStoragePage** link = &storage.FFirstModifiedPage;
  // The walk keeps a pointer to the link to rewrite, so the head and middle entries are unlinked
  // alike, and each unlinked tile gets a null next.
  while (TTdbStoragePage* tile = *link) {
    if (tile->IsDirty()) {
      link = &tile->FNextModified;
    } else {
      *link = tile->FNextModified;
      tile->FNextModified = nullptr;
    }
  }
  for (auto& tile : gone) {
    // Pinned tiles move to FStaleTiles, and the last Unpin frees them; the others go back to the
    // pool now.
    if (tile->FLocks > 0) {
      storage.FStaleTiles.push_back(std::move(tile));
    } else {
      PoolBuffer(std::move(tile->FMemory), tile->FMemorySize);
    }
  }
}

// ---- Transfers ----------------------------------------------------------------------------

void TTdbPageManager::ReadTile(TTdbStorage& storage, TTdbStoragePage& tile) {
  TdwFileSystem& fs = *storage.FFileSystem;
  const int32_t tileSize = fs.GetPageSize();
  const int64_t pos = int64_t{tile.FTileNo} * tileSize;
  uint8_t* data = tile.FMemory.get();
  int32_t done = 0;
  // Short reads are continued. The end of the file stops the loop, and the rest is zeroed, so a
  // tile reaching past the end reads as zeros.
  while (done < tile.FMemorySize) {
    const int32_t n = fs.FileRead(storage.FFileHdl, pos + done, data + done, tile.FMemorySize - done);
    if (n < 0) throw ETdbPageManager("Cannot read tile from storage", "Loading tile");
    if (n == 0) break;  // the end of the file
    done += n;
  }
  std::memset(data + done, 0, static_cast<size_t>(tile.FMemorySize - done));
  // Only the whole tiles actually read are decrypted; the zeros from past the end stay as they
  // are.
  if (TTdbEncryption* encryption = storage.Encryption())
    ForEachBlock(storage, data, done,
                 [encryption](uint8_t* block, size_t size) { encryption->DecryptBlock(block, size); });
  // A freshly read tile matches the file, so it is clean.
  tile.FClientHdl.store(kTileClean, std::memory_order_relaxed);
}

void TTdbPageManager::WriteTile(TTdbStorage& storage, TTdbStoragePage& tile) {
  TdwFileSystem& fs = *storage.FFileSystem;
  const int32_t tileSize = fs.GetPageSize();
  const int64_t pos = int64_t{tile.FTileNo} * tileSize;
  uint8_t* data = tile.FMemory.get();
  TTdbEncryption* encryption = storage.Encryption();
  // The buffer is encrypted in place for writing and decrypted afterwards, even after a short
  // write, so the cached copy stays plain before any throw.
  if (encryption != nullptr)
    ForEachBlock(storage, data, tile.FMemorySize,
                 [encryption](uint8_t* block, size_t size) { encryption->EncryptBlock(block, size); });
  int32_t done = 0;
  while (done < tile.FMemorySize) {
    const int32_t n = fs.FileWrite(storage.FFileHdl, pos + done, data + done, tile.FMemorySize - done);
    // A write returning zero or less stops the loop; the shortfall is reported after decryption.
    if (n <= 0) break;
    done += n;
  }
  if (encryption != nullptr)
    ForEachBlock(storage, data, tile.FMemorySize,
                 [encryption](uint8_t* block, size_t size) { encryption->DecryptBlock(block, size); });
  if (done < tile.FMemorySize) throw ETdbPageManager("Cannot write tile to storage", "Saving tile");
}

void TTdbPageManager::WriteDirtyTiles(TTdbStorage& storage) {
  // Tile 0 holds the file's header (record counts, page counts, free lists), which describes
  // the other tiles: it is written last, the rest in ascending order, so a flush that fails
  // or is cut short leaves a header describing only what is in the file.
  std::vector<TTdbStoragePage*> dirty;
  // Only tiles still dirty are collected.
  for (TTdbStoragePage* tile = storage.FFirstModifiedPage; tile != nullptr; tile = tile->FNextModified)
    if (tile->IsDirty()) dirty.push_back(tile);
  std::sort(dirty.begin(), dirty.end(), [](const TTdbStoragePage* a, const TTdbStoragePage* b) {
    // Tile 0 sorts as INT32_MAX, so tiles 3, 0 and 1 are written as 1, 3, 0.
    return (a->FTileNo == 0 ? INT32_MAX : a->FTileNo) < (b->FTileNo == 0 ? INT32_MAX : b->FTileNo);
  });
  size_t written = 0;
  try {
    for (; written < dirty.size(); ++written) {
      WriteTile(storage, *dirty[written]);
      // Each tile is marked clean as soon as it is written, so a failure leaves only the later
      // tiles dirty.
      dirty[written]->FClientHdl.store(kTileClean, std::memory_order_relaxed);
    }
  } catch (...) {
    // The tiles not written stay listed, in the order they will be tried again.
    TTdbStoragePage** link = &storage.FFirstModifiedPage;
    for (size_t i = written; i < dirty.size(); ++i) {
      *link = dirty[i];
      link = &dirty[i]->FNextModified;
    }
    *link = nullptr;
    // Tiles already written are clean and off the list.
    for (size_t i = 0; i < written; ++i) dirty[i]->FNextModified = nullptr;
    throw;
  }
  // On success every collected tile leaves the list and the list is emptied.
  for (TTdbStoragePage* tile : dirty) tile->FNextModified = nullptr;
  storage.FFirstModifiedPage = nullptr;
}

void TTdbPageManager::FlushStorage(TTdbStorageHdl storageHdl) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  WriteDirtyTiles(storage);
  // Cut after the header is written: a file that keeps its old end for a while holds more than
  // the header counts, never less.
  if (!storage.FReadOnly) {
    try {
      storage.FFileSystem->SetFileSize(
          storage.FFileHdl, int64_t{storage.FTileCount} * storage.FFileSystem->GetPageSize());
    } catch (const EInOutError& e) {
      throw ETdbPageManager(e.what(), "Saving tile");
    }
  }
}

void TTdbPageManager::InvalidateStorage(TTdbStorageHdl storageHdl) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  // Invalidate drops every tile, dirty ones included, then recounts the tiles from the file.
  RemoveTiles(storage, [](TTdbStoragePage&) { return true; });
  RecountTiles(storage);
}

void TTdbPageManager::UndoStorage(TTdbStorageHdl storageHdl) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  // Undo drops only dirty tiles, since clean ones still match the file, then recounts from the
  // file.
  RemoveTiles(storage, [](TTdbStoragePage& tile) { return tile.IsDirty(); });
  RecountTiles(storage);
}

void TTdbPageManager::SetStoragePageCount(TTdbStorageHdl storageHdl, int32_t pageCount) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  const int64_t tileSize = storage.FFileSystem->GetPageSize();
  // A negative count is taken as 0. For example, 3 pages of 1024 bytes on 4096-byte tiles make
  // 3072 bytes, which is 1 tile.
  const int64_t bytes = int64_t{std::max(pageCount, 0)} * storage.FPageSize.load();
  const auto tileCount = static_cast<int32_t>((bytes + tileSize - 1) / tileSize);
  if (tileCount == storage.FTileCount) return;
  // Tiles at or past the new end are dropped, dirty or not.
  RemoveTiles(storage, [tileCount](TTdbStoragePage& tile) { return tile.FTileNo >= tileCount; });
  storage.FTileCount = tileCount;
  UpdatePageCount(storage);
}

void TTdbPageManager::SetStoragePageSize(TTdbStorageHdl storageHdl, int32_t pageSize) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  const int32_t tileSize = storage.FFileSystem->GetPageSize();
  CheckPageSize(pageSize, tileSize);
  const int32_t oldPageSize = storage.FPageSize.load();
  if (pageSize == oldPageSize) return;
  // Tiles may leave or go stale below; their changes must reach the file first.
  WriteDirtyTiles(storage);
  // Going from 1024 to 2048 on 4096-byte tiles keeps 1 tile per page, so only pinned tiles leave;
  // going from 4096 to 8192 changes 1 to 2, so every tile leaves.
  const bool tilesChange = TilesPerPage(pageSize, tileSize) != TilesPerPage(oldPageSize, tileSize);
  // Sites on pinned tiles hold offsets of the old geometry: they must load again.
  RemoveTiles(storage, [tilesChange](TTdbStoragePage& tile) { return tilesChange || tile.FLocks > 0; });
  // The page count is recomputed for the new size.
  storage.FPageSize = pageSize;
  UpdatePageCount(storage);
}

void TTdbPageManager::UpdateStorageDir(TTdbStorageHdl storageHdl) {
  TdwFileSystem* fs = nullptr;
  int32_t fileHdl = -1;
  std::string name;
  {
    // Only what the sync needs is copied while the lock is held.
    TGuard guard(FCriticalSection);
    TTdbStorage& storage = Served(storageHdl);
    fs = storage.FFileSystem;
    fileHdl = storage.FFileHdl;
    name = storage.FName;
  }
  // The sync waits for the disk without the cache's lock, so other storages (of this table,
  // synced at the same time, or of other sessions) go on meanwhile. Only the storage's owner
  // closes its file, and it is the one waiting here.
  if (!fs->FlushFile(fileHdl))
    throw ETdbPageManager(fs->GetErrorMessage(fs->GetLastError()), "Syncing storage \"" + name + "\"");
}

void TTdbPageManager::ForEachCachedPiece(
    TTdbStorage& storage, int64_t pos, int32_t size,
    const std::function<void(uint8_t*, int32_t, int32_t)>& piece) {
  const int64_t tileSize = storage.FFileSystem->GetPageSize();
  // Each cached buffer begins at the first tile of its page: with 2 tiles per page, tile 5 lives
  // in the buffer that starts at tile 4.
  const int32_t perPage = TilesPerPage(storage.FPageSize.load(), static_cast<int32_t>(tileSize));
  for (int64_t at = pos; at < pos + size;) {
    const auto tileNo = static_cast<int32_t>(at / tileSize);
    const int32_t first = tileNo - tileNo % perPage;
    const int64_t bufferStart = int64_t{first} * tileSize;
    TTdbStoragePage* found = storage.CachedTile(first);
    const int64_t bufferEnd =
        found != nullptr ? bufferStart + found->FMemorySize : (int64_t{tileNo} + 1) * tileSize;
    const int64_t end = std::min(pos + size, bufferEnd);
    // A piece passes the cached bytes, their offset in the caller's range, and their length.
    if (found != nullptr)
      piece(found->FMemory.get() + (at - bufferStart), static_cast<int32_t>(at - pos),
            static_cast<int32_t>(end - at));
    at = end;
  }
}

void TTdbPageManager::ReadDirect(TTdbStorageHdl storageHdl, int64_t pos, void* buffer,
                                 int32_t size) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < size) {
    const int32_t n = storage.FFileSystem->FileRead(storage.FFileHdl, pos + done, bytes + done, size - done);
    // The read stops at the end of the file or on an error, without throwing.
    if (n <= 0) break;
    done += n;
  }
  // For encrypted storages the file bytes are returned as they are, without merging cached plain
  // tiles, and only a full read counts.
  if (storage.FEncrypted) {
    if (done < size) throw ETdbPageManager("Cannot read from storage", "Reading \"" + storage.FName + "\"");
    return;
  }
  // Cached tiles are the newest bytes; behind the file's end they may be all there is.
  int32_t covered = done;
  ForEachCachedPiece(storage, pos, size, [&](uint8_t* tileBytes, int32_t offset, int32_t length) {
    std::memcpy(bytes + offset, tileBytes, static_cast<size_t>(length));
    // covered grows only when a piece starts inside the prefix already covered. For example, with
    // 100 of 300 bytes read, a piece at 100 to 200 makes covered 200, but a piece at 250 to 300
    // leaves 200, and the read throws.
    if (offset <= covered) covered = std::max(covered, offset + length);
  });
  if (covered < size)
    throw ETdbPageManager("Cannot read from storage", "Reading \"" + storage.FName + "\"");
}

void TTdbPageManager::WriteDirect(TTdbStorageHdl storageHdl, int64_t pos, const void* buffer,
                                  int32_t size) {
  TGuard guard(FCriticalSection);
  TTdbStorage& storage = Served(storageHdl);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < size) {
    const int32_t n = storage.FFileSystem->FileWrite(storage.FFileHdl, pos + done, bytes + done, size - done);
    // A direct write must complete; zero or a failure throws.
    if (n <= 0) throw ETdbPageManager("Cannot write to storage", "Writing \"" + storage.FName + "\"");
    done += n;
  }
  // For encrypted storages the caller's bytes go to the file as given, and cached plain tiles are
  // not touched.
  if (storage.FEncrypted) return;
  // Cached copies take the same bytes, so later page reads see the direct write.
  ForEachCachedPiece(storage, pos, size, [&](uint8_t* tileBytes, int32_t offset, int32_t length) {
    std::memcpy(tileBytes, bytes + offset, static_cast<size_t>(length));
  });
}

}  // namespace tdb

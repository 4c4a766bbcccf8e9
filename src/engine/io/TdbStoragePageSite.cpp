/*
 * Implements the page site: a cursor that keeps one tile of a client storage pinned and points
 * FMemory at one page inside that tile. The constructor registers the site with its client
 * storage, and the destructor unpins the tile and deregisters the site. Load first tries
 * MoveWithinTile, which only repositions inside the held tile. Otherwise it asks the page manager
 * to pin the tile that holds the page. Writes call Modify before touching bytes, and the string
 * helpers check their ranges against the page size before reading or writing.
 */
#include "TdbStoragePageSite.h"

#include <cstring>

#include "TdbClientStorage.h"
#include "dwMemory.h"

namespace tdb {

TTdbStoragePageSite::TTdbStoragePageSite(TTdbClientStorage& clientStorage)
    : FClientStorage(&clientStorage) {
  // Registration lets the client storage reach this site when it closes.
  clientStorage.Attach(this);
}

TTdbStoragePageSite::~TTdbStoragePageSite() {
  // The pin is dropped while the tile's page manager can still be reached through FStorageTile.
  // Detach is skipped once the client has cleared FClientStorage.
  UnloadPage();
  if (FClientStorage != nullptr) FClientStorage->Detach(this);
}

int32_t TTdbStoragePageSite::PageSize() const {
  // Requires a loaded page, since FStorage is null otherwise.
  return FStorage->FPageSize.load(std::memory_order_relaxed);
}

void TTdbStoragePageSite::UnloadPage() {
  // All pointers are cleared and FPageNo becomes -1. IsOnFreshPage then fails at its first
  // comparisons, before it would dereference the null tile.
  if (FStorageTile != nullptr) FStorageTile->FPageManager->UnpinTile(FStorageTile);
  FStorageTile = nullptr;
  FStorage = nullptr;
  FMemory = nullptr;
  FPageNo = -1;
}

bool TTdbStoragePageSite::MoveWithinTile(int32_t pageNo) {
  // Declines when no tile is held, when the held tile went stale, or when pageNo is outside the
  // storage's current page count. The caller then takes the locked path.
  if (FStorageTile == nullptr || FStorageTile->IsStale() || pageNo < 0 ||
      pageNo >= FStorage->FPageCount.load(std::memory_order_relaxed))
    return false;
  const int64_t pageSize = FStorage->FPageSize.load(std::memory_order_relaxed);
  // The tile covers storage bytes start up to start + FMemorySize. Example: with tile size 65536,
  // tile 2 and page size 4096, start is 131072. Page 33 is byte 135168, which is offset 4096
  // inside the tile, and it fits when FMemorySize is at least 8192.
  const int64_t start = int64_t{FStorageTile->FTileNo} * FStorage->FTileSize;
  const int64_t byte = pageNo * pageSize;
  // The whole page must lie inside the tile's buffer; a page that only starts inside it is
  // refused.
  if (byte < start || byte + pageSize > start + FStorageTile->FMemorySize) return false;
  FPageNo = pageNo;
  FTileOffset = static_cast<int32_t>(byte - start);
  FMemory = FStorageTile->FMemory.get() + FTileOffset;
  return true;
}

void TTdbStoragePageSite::Load(int32_t pageNo, bool creating) {
  // The lock-free path comes first. It also serves pages of the held tile other than the current
  // one.
  if (MoveWithinTile(pageNo)) return;
  // Reaching the page manager needs an open client. If the client is not open, ETdbPageManager is
  // raised and the site keeps its current page.
  if (FClientStorage == nullptr || !FClientStorage->IsOpen())
    throw ETdbPageManager("Storage is not open", "Loading page " + std::to_string(pageNo));
  TTdbClientStorage& client = *FClientStorage;
  // The held tile is passed along with the page number. If PinPage throws, none of the site's
  // fields below have changed yet.
  const TTdbPageManager::TTdbPinnedPage pinned = client.PageManager().PinPage(
      client.StorageHdl(), client.ClientHdl(), FStorageTile, pageNo, creating);
  // Only pins that report a read are counted in the client's FReadCount.
  if (pinned.WasRead) ++client.FReadCount;
  FStorageTile = pinned.Tile;
  FStorage = pinned.Storage;
  FPageNo = pageNo;
  FTileOffset = pinned.Offset;
  FMemory = pinned.Memory;
}

void TTdbStoragePageSite::ModifyTile() {
  // Modify calls this only while the tile is not dirty, so repeated writes to a dirty tile skip
  // the page manager.
  FStorageTile->FPageManager->ModifyTile(FStorageTile, FClientStorage->ClientHdl());
}

void TTdbStoragePageSite::CheckRange(int32_t offset, int64_t length, const char* what) const {
  // The sum is computed in 64 bits because length is int64_t. Example: on a 4096-byte page, offset
  // 4000 with a stored length of 100 needs 102 bytes; 4102 > 4096, so this raises.
  if (offset < 0 || length < 0 || offset + length > PageSize())
    throw ETdbPageManager(std::string(what) + " runs past the end of the page",
                          "Page " + std::to_string(FPageNo) + " of storage \"" +
                              (FClientStorage ? FClientStorage->Name() : std::string()) + "\"");
}

void TTdbStoragePageSite::Copy(int32_t sourceOffset, int32_t destOffset, int32_t count) {
  // Modify comes before every change so the tile is marked dirty before its bytes differ.
  Modify();
  // memmove is used because both ranges lie on one page and may overlap.
  std::memmove(FMemory + destOffset, FMemory + sourceOffset, static_cast<size_t>(count));
}

void TTdbStoragePageSite::CopyFrom(const void* source, int32_t offset, int32_t count) {
  Modify();
  std::memcpy(FMemory + offset, source, static_cast<size_t>(count));
}

void TTdbStoragePageSite::CopyFrom(const TTdbStoragePageSite& source) {
  Modify();
  // Only the shorter page size is copied, so sites over storages with different page sizes can be
  // copied in either direction.
  const int32_t count = std::min(PageSize(), source.PageSize());
  std::memmove(FMemory, source.FMemory, static_cast<size_t>(count));
}

void TTdbStoragePageSite::CopyTo(void* dest, int32_t offset, int32_t count) const {
  std::memcpy(dest, FMemory + offset, static_cast<size_t>(count));
}

int8_t TTdbStoragePageSite::ReadInt8(int32_t offset) const { return TdwMemory::ReadInt8(FMemory, offset); }

int16_t TTdbStoragePageSite::ReadInt16(int32_t offset) const {
  return TdwMemory::ReadInt16(FMemory, offset);
}

int32_t TTdbStoragePageSite::ReadInt32(int32_t offset) const {
  return TdwMemory::ReadInt32(FMemory, offset);
}

void TTdbStoragePageSite::WriteInt8(int32_t offset, int8_t value) {
  Modify();
  TdwMemory::WriteInt8(FMemory, offset, value);
}

void TTdbStoragePageSite::WriteInt16(int32_t offset, int16_t value) {
  Modify();
  TdwMemory::WriteInt16(FMemory, offset, value);
}

void TTdbStoragePageSite::WriteInt32(int32_t offset, int32_t value) {
  Modify();
  TdwMemory::WriteInt32(FMemory, offset, value);
}

std::string TTdbStoragePageSite::ReadWPAnsiString(int32_t offset) const {
  // The prefix itself is checked first, so reading it on the next line stays on the page. It is
  // read as unsigned, so a stored 0xFFFF means 65535 characters. Example: offset 100 with length
  // 10 needs 12 bytes.
  CheckRange(offset, 2, "A string length");
  CheckRange(offset, 2 + int64_t{static_cast<uint16_t>(ReadInt16(offset))}, "A string");
  return TdwMemory::ReadWPAnsiString(FMemory, offset);
}

std::u16string TTdbStoragePageSite::ReadWPWideString(int32_t offset) const {
  CheckRange(offset, 2, "A string length");
  // Wide characters take two bytes each: length 10 at offset 100 needs 22 bytes.
  CheckRange(offset, 2 + 2 * int64_t{static_cast<uint16_t>(ReadInt16(offset))}, "A string");
  return TdwMemory::ReadWPWideString(FMemory, offset);
}

void TTdbStoragePageSite::WriteWPAnsiString(int32_t offset, const std::string& value,
                                            int maxLen) {
  // A negative maxLen means the 16-bit limit of 65535. Example: a 300-character string with maxLen
  // 200 is checked as 202 bytes; the second min also caps a maxLen above 65535.
  const size_t length = std::min<size_t>(value.size(), maxLen < 0 ? 65535 : maxLen);
  CheckRange(offset, 2 + static_cast<int64_t>(std::min<size_t>(length, 65535)), "A string");
  // The check comes before Modify, so a string that does not fit raises without dirtying the tile.
  Modify();
  TdwMemory::WriteWPAnsiString(FMemory, offset, value, maxLen);
}

void TTdbStoragePageSite::WriteWPWideString(int32_t offset, const std::u16string& value,
                                            int maxLen) {
  const size_t length = std::min<size_t>(value.size(), maxLen < 0 ? 65535 : maxLen);
  // As for ANSI strings, but with two bytes per character: 300 characters with maxLen 200 are
  // checked as 402 bytes.
  CheckRange(offset, 2 + 2 * static_cast<int64_t>(std::min<size_t>(length, 65535)), "A string");
  Modify();
  TdwMemory::WriteWPWideString(FMemory, offset, value, maxLen);
}

}  // namespace tdb

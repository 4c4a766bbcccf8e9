// A position on one page of a client storage: it pins the tile that holds the page, so the
// page's bytes stay in memory while the site is on it. Sites are made by and for one client
// storage and used by one thread at a time; the client unloads them when it closes.
//
// Fast path: LoadPage of the page the site is already on, or of another page inside the tile it
// holds, while that tile is not stale and the page is still inside the storage, touches neither
// the page manager's lock nor its lookup table (the site's pin keeps the tile alive, and a page
// size change makes every pinned tile stale, so the tile's geometry holds); GetAddress is a
// pointer addition. Everything else runs under the page manager's lock.
//
// Modify must be called before the page's bytes change (the Write helpers call it).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "TdbStorage.h"

namespace tdb {

class TTdbClientStorage;

class TTdbStoragePageSite {
 public:
  explicit TTdbStoragePageSite(TTdbClientStorage& clientStorage);
  ~TTdbStoragePageSite();
  TTdbStoragePageSite(const TTdbStoragePageSite&) = delete;
  TTdbStoragePageSite& operator=(const TTdbStoragePageSite&) = delete;

  // Moves to page pageNo (0 .. PageCount - 1), loading it when needed; any other number raises
  // "Loading page %d of storage "%s"": "Page no is invalid".
  void LoadPage(int32_t pageNo) {
    if (!IsOnFreshPage(pageNo)) Load(pageNo, false);
  }
  // As LoadPage, but a page beyond the end is created (zero bytes) and the storage grows.
  void InitPage(int32_t pageNo) {
    if (!IsOnFreshPage(pageNo)) Load(pageNo, true);
  }
  void MovePage(int32_t pageNo) { LoadPage(pageNo); }
  void UnloadPage();

  // REQUIRES for the members below: a page is loaded.
  void Modify() {
    if (!FStorageTile->IsDirty()) ModifyTile();
  }
  uint8_t* GetAddress(int32_t offset) const { return FMemory + offset; }
  uint8_t* Memory() const { return FMemory; }
  int32_t PageNo() const { return FPageNo; }
  int32_t PageSize() const;

  void Copy(int32_t sourceOffset, int32_t destOffset, int32_t count);  // within the page
  void CopyFrom(const void* source, int32_t offset, int32_t count);
  void CopyFrom(const TTdbStoragePageSite& source);  // the whole page (the smaller size)
  void CopyTo(void* dest, int32_t offset, int32_t count) const;

  int8_t ReadInt8(int32_t offset) const;
  int16_t ReadInt16(int32_t offset) const;
  int32_t ReadInt32(int32_t offset) const;
  void WriteInt8(int32_t offset, int8_t value);
  void WriteInt16(int32_t offset, int16_t value);
  void WriteInt32(int32_t offset, int32_t value);
  // Length-prefixed strings; a stored length that runs past the page raises ETdbPageManager,
  // and so does writing a string that does not fit.
  std::string ReadWPAnsiString(int32_t offset) const;
  std::u16string ReadWPWideString(int32_t offset) const;
  void WriteWPAnsiString(int32_t offset, const std::string& value, int maxLen = -1);
  void WriteWPWideString(int32_t offset, const std::u16string& value, int maxLen = -1);

 private:
  friend class TTdbClientStorage;

  bool IsOnFreshPage(int32_t pageNo) const {
    return pageNo >= 0 && pageNo == FPageNo && !FStorageTile->IsStale() &&
           pageNo < FStorage->FPageCount.load(std::memory_order_relaxed);
  }
  void Load(int32_t pageNo, bool creating);
  // Moves to pageNo when it lies inside the held tile; false when the lock is needed.
  bool MoveWithinTile(int32_t pageNo);
  void ModifyTile();
  void CheckRange(int32_t offset, int64_t length, const char* what) const;

  TTdbClientStorage* FClientStorage;  // null once the client is gone
  int32_t FPageNo = -1;
  int32_t FTileOffset = 0;
  TTdbStoragePage* FStorageTile = nullptr;
  TTdbStorage* FStorage = nullptr;  // the storage of FStorageTile
  uint8_t* FMemory = nullptr;       // FStorageTile's buffer + FTileOffset
};

}  // namespace tdb

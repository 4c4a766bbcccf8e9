/*
 * Implements the client's view of one paged file, mostly by forwarding to the page manager with
 * this client's storage handle. Open and NewStorage first close any storage already held, then
 * keep both the handle and a pointer to the storage's record; that pointer lets the client read
 * the shared page size and count without taking the manager's lock. Close unloads every listed
 * site before releasing the handle, so no site keeps tiles of a closed storage. A zero handle
 * means closed.
 */
#include "TdbClientStorage.h"

#include <algorithm>
#include <mutex>

namespace tdb {

namespace {

using TGuard = std::lock_guard<TdwCriticalSection>;

}  // namespace

TTdbClientStorage::TTdbClientStorage(TTdbPageManager& pageManager, TdwFileSystem& fileSystem,
                                     int32_t clientHdl, const TdwCryptor* cryptor)
    : FPageManager(&pageManager),
      FFileSystem(&fileSystem),
      FCryptor(cryptor),
      FPageManClientHdl(clientHdl) {
  // The work page is an ordinary site built on this client; WorkPage() dereferences it unchecked,
  // so it exists from here until the destructor resets it.
  FWorkPage = std::make_unique<TTdbStoragePageSite>(*this);
}

std::unique_ptr<TTdbClientStorage> TTdbClientStorage::CreateSibling(
    const TTdbClientStorage& storage) {
  // The sibling gets the same manager, file system, client handle and cryptor, but no storage
  // handle, so it starts closed.
  auto sibling = std::make_unique<TTdbClientStorage>(*storage.FPageManager, *storage.FFileSystem,
                                                     storage.FPageManClientHdl, storage.FCryptor);
  sibling->FName = storage.FName;
  // PageSize() gives the open storage's shared page size, or the original's own setting when it is
  // closed.
  sibling->FPageSize = storage.PageSize();
  return sibling;
}

TTdbClientStorage::~TTdbClientStorage() {
  // Close runs first, so the listed sites are unloaded while the storage is still open.
  Close();
  FWorkPage.reset();
  // Sites still listed may outlive the client, so each loses its back pointer here.
  for (TTdbStoragePageSite* site : FSites) site->FClientStorage = nullptr;
}

void TTdbClientStorage::Detach(TTdbStoragePageSite* site) {
  // Erase-remove drops every entry equal to site; a site that was never listed leaves the list
  // unchanged.
  FSites.erase(std::remove(FSites.begin(), FSites.end(), site), FSites.end());
}

void TTdbClientStorage::UnloadSites() {
  for (TTdbStoragePageSite* site : FSites) site->UnloadPage();
}

void TTdbClientStorage::Open(bool readOnly, bool exclusive) {
  // Closing first releases any storage held, so reopening with other flags never keeps an extra
  // reference.
  Close();
  FStorageHdl =
      FPageManager->OpenStorage(FFileSystem, FName, readOnly, exclusive, FCryptor, FPageSize);
  FStorage = &FPageManager->Storage(FStorageHdl);
  // A storage shared with other clients keeps the page size it was first opened with, so the
  // client adopts the record's value, which may differ from the size it asked for.
  FPageSize = PageSize();
}

void TTdbClientStorage::NewStorage(bool replaceExisting) {
  Close();
  FStorageHdl =
      FPageManager->CreateStorage(FFileSystem, FName, FCryptor, FPageSize, replaceExisting);
  FStorage = &FPageManager->Storage(FStorageHdl);
  FPageSize = PageSize();
}

void TTdbClientStorage::Close() {
  if (!IsOpen()) return;
  UnloadSites();
  FPageManager->CloseStorage(FStorageHdl, FCryptor);
  FStorageHdl = 0;
  FStorage = nullptr;
}

void TTdbClientStorage::Flush() { FPageManager->FlushStorage(FStorageHdl); }

void TTdbClientStorage::Invalidate() { FPageManager->InvalidateStorage(FStorageHdl); }

void TTdbClientStorage::Undo() { FPageManager->UndoStorage(FStorageHdl); }

void TTdbClientStorage::UpdateDir() { FPageManager->UpdateStorageDir(FStorageHdl); }

void TTdbClientStorage::SetPageCount(int32_t pageCount) {
  const int32_t before = PageCount();
  FPageManager->SetStoragePageCount(FStorageHdl, pageCount);
  // The work page is unloaded only when the count really changes, since the page it holds may now
  // lie past the end.
  if (PageCount() != before) FWorkPage->UnloadPage();
}

void TTdbClientStorage::SetPageSize(int32_t pageSize) {
  // While open, the manager checks and applies the size to the shared record and throws before
  // FPageSize changes; while closed, only the local setting changes, and Open or NewStorage passes
  // it on.
  if (IsOpen()) FPageManager->SetStoragePageSize(FStorageHdl, pageSize);
  FPageSize = pageSize;
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::CreatePageSite() {
  return std::make_unique<TTdbStoragePageSite>(*this);
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::ReadPage(int32_t pageNo) {
  auto site = CreatePageSite();
  site->LoadPage(pageNo);
  return site;
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::NewPage(int32_t pageNo) {
  auto site = CreatePageSite();
  site->InitPage(pageNo);
  return site;
}

void TTdbClientStorage::ReadDirect(int64_t pos, void* buffer, int32_t size) {
  FPageManager->ReadDirect(FStorageHdl, pos, buffer, size);
}

void TTdbClientStorage::WriteDirect(int64_t pos, const void* buffer, int32_t size) {
  FPageManager->WriteDirect(FStorageHdl, pos, buffer, size);
}

bool TTdbClientStorage::ReadOnly() const {
  TGuard guard(FPageManager->CriticalSection());
  return FStorage->FReadOnly;
}

bool TTdbClientStorage::Exclusive() const {
  TGuard guard(FPageManager->CriticalSection());
  return FStorage->FExclusive;
}

int64_t TTdbClientStorage::Size() const {
  TGuard guard(FPageManager->CriticalSection());
  // Whole tiles are counted: 3 tiles of 4096 bytes give 12288, even when the file itself is
  // shorter.
  return int64_t{FStorage->FTileCount} * FStorage->FTileSize;
}

int32_t TTdbClientStorage::PageSize() const {
  // When closed, FStorage is null, so the local setting is returned instead.
  if (!IsOpen()) return FPageSize;
  return FStorage->FPageSize.load(std::memory_order_relaxed);
}

int32_t TTdbClientStorage::PageCount() const {
  // FStorage is read without a check, so this requires an open storage.
  return FStorage->FPageCount.load(std::memory_order_relaxed);
}

}  // namespace tdb

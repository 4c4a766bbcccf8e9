// A user's view of one paged file: its name, logical page size and session (client handle),
// on top of the process-wide storage of the page manager. Several clients of one process share
// one storage per file (and so its tiles); the page size of an open storage is shared too.
//
// The client owns a work page site and keeps track of every site made on it, so Close unloads
// them all and no site outlives its storage's tiles.
//
// Typical use:
//   TTdbClientStorage storage(TTdbPageManager::Instance(), fileSystem, sessionHdl, cryptor);
//   storage.SetName("Qel.tdbx");
//   storage.SetPageSize(4096);
//   storage.Open(/*readOnly=*/false, /*exclusive=*/false);
//   storage.WorkPage().LoadPage(0);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TdbPageManager.h"
#include "TdbStoragePageSite.h"

namespace tdb {

class TTdbClientStorage {
 public:
  // The cryptor, if any, encrypts the pages and must outlive the client.
  TTdbClientStorage(TTdbPageManager& pageManager, TdwFileSystem& fileSystem, int32_t clientHdl,
                    const TdwCryptor* cryptor = nullptr);
  // A second view of the same file, closed, with the same settings.
  static std::unique_ptr<TTdbClientStorage> CreateSibling(const TTdbClientStorage& storage);
  ~TTdbClientStorage();
  TTdbClientStorage(const TTdbClientStorage&) = delete;
  TTdbClientStorage& operator=(const TTdbClientStorage&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }

  // Opens or shares the storage of Name: ETdbPMStorageNotFound for a missing file,
  // ETdbPageManager when it cannot be opened, is held exclusively (or asked exclusively while
  // open), or was opened with other encryption; the exception's Cause() tells which.
  void Open(bool readOnly, bool exclusive);
  // Creates the file and opens its storage. An existing file is emptied when replaceExisting
  // is set; otherwise it is left alone and the creation fails (cause sfExists), decided
  // atomically by the file system.
  void NewStorage(bool replaceExisting = true);
  // Unloads the client's sites and drops its reference; unflushed changes of the last
  // reference are lost.
  void Close();
  bool IsOpen() const { return FStorageHdl != 0; }

  // REQUIRES for the rest: IsOpen() (SetPageSize also works before opening).
  void Flush();
  void Invalidate();
  void Undo();
  void UpdateDir();
  void SetPageCount(int32_t pageCount);
  void SetPageSize(int32_t pageSize);

  std::unique_ptr<TTdbStoragePageSite> ReadPage(int32_t pageNo);
  std::unique_ptr<TTdbStoragePageSite> NewPage(int32_t pageNo);
  std::unique_ptr<TTdbStoragePageSite> CreatePageSite();
  TTdbStoragePageSite& WorkPage() { return *FWorkPage; }

  void ReadDirect(int64_t pos, void* buffer, int32_t size);
  void WriteDirect(int64_t pos, const void* buffer, int32_t size);

  bool ReadOnly() const;
  bool Exclusive() const;
  int32_t ClientHdl() const { return FPageManClientHdl; }
  TTdbPageManager& PageManager() const { return *FPageManager; }
  TdwFileSystem& FileSystem() const { return *FFileSystem; }
  TTdbStorageHdl StorageHdl() const { return FStorageHdl; }
  int64_t Size() const;       // bytes, whole tiles
  // The exact length of the file in bytes, as stored: pages made beyond the end and not yet
  // flushed are not counted. ETdbPageManager when the file system cannot tell.
  int64_t FileLength() const { return FPageManager->StorageFileLength(FStorageHdl); }
  int32_t PageSize() const;   // the storage's when open
  int32_t PageCount() const;  // Size / PageSize, rounded up
  int32_t ReadCount() const { return FReadCount; }

 private:
  friend class TTdbStoragePageSite;
  void Attach(TTdbStoragePageSite* site) { FSites.push_back(site); }
  void Detach(TTdbStoragePageSite* site);
  void UnloadSites();

  TTdbPageManager* FPageManager;
  TdwFileSystem* FFileSystem;
  const TdwCryptor* FCryptor;
  int32_t FPageSize = 0;
  int32_t FPageManClientHdl;
  TTdbStorageHdl FStorageHdl = 0;
  // The storage's record, taken under the page manager's lock when opened: records never
  // move, so the atomic page size and count are read through it without the lock.
  TTdbStorage* FStorage = nullptr;
  std::string FName;
  std::vector<TTdbStoragePageSite*> FSites;
  std::unique_ptr<TTdbStoragePageSite> FWorkPage;
  int32_t FReadCount = 0;
};

}  // namespace tdb

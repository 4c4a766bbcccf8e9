// Shared set-up of the memo and blob file tests: a private page manager on a fault file
// system in a fresh directory, files made or opened with their storage, and raw access to the
// bytes of a flushed file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "TdbBlobFile.h"
#include "TdbMemoFile.h"
#include "TdbPageMan.h"
#include "TempDir.h"
#include "dwMemory.h"

namespace tdb {

// A memo or blob file with the storage it lives on (the storage outlives the file).
template <class TFile>
struct TOwnedFile {
  TOwnedFile() = default;
  TOwnedFile(TOwnedFile&&) noexcept = default;
  // The file goes before the storage it uses.
  TOwnedFile& operator=(TOwnedFile&& other) noexcept {
    File.reset();
    Storage = std::move(other.Storage);
    File = std::move(other.File);
    return *this;
  }
  TFile* operator->() const { return File.get(); }

  std::unique_ptr<TTdbClientStorage> Storage;
  std::unique_ptr<TFile> File;
};

class BlockedFileTest : public ::testing::Test {
 protected:
  BlockedFileTest() { FPageManager.RegisterClient(1, 40960); }

  template <class TFile, class... TArgs>
  TOwnedFile<TFile> Make(const std::string& name, TArgs&&... args) {
    TOwnedFile<TFile> owned;
    owned.Storage = std::make_unique<TTdbClientStorage>(FPageManager, FFs, 1);
    owned.Storage->SetName(name);
    owned.File = std::make_unique<TFile>(*owned.Storage, int16_t{6}, std::forward<TArgs>(args)...);
    owned.File->SetTableName("Qel");
    owned.File->SetOnError([this](const ETdbEngine& e) { FLastError = e.what(); });
    return owned;
  }
  // A new file, created and empty.
  template <class TFile, class... TArgs>
  TOwnedFile<TFile> Create(const std::string& name, TArgs&&... args) {
    auto owned = Make<TFile>(name, std::forward<TArgs>(args)...);
    EXPECT_EQ(owned->NewFile(), 0);
    return owned;
  }
  template <class TFile, class... TArgs>
  TOwnedFile<TFile> Open(const std::string& name, TArgs&&... args) {
    auto owned = Make<TFile>(name, std::forward<TArgs>(args)...);
    EXPECT_EQ(owned->Open(false, false), 0);
    return owned;
  }
  template <class TFile>
  static void FlushAndClose(TOwnedFile<TFile>& owned) {
    EXPECT_EQ(owned->Flush(), 0);
    owned->Close();
  }

  std::string Bytes(const std::string& name) { return FDir.ReadFile(name); }
  int32_t Int32At(const std::string& name, size_t pos) {
    return TdwMemory::ReadInt32(Bytes(name).data(), pos);
  }
  // Overwrites 32 bits of a closed file.
  void PatchInt32(const std::string& name, size_t pos, int32_t value) {
    std::string bytes = Bytes(name);
    TdwMemory::WriteInt32(bytes.data(), pos, value);
    FDir.WriteFile(name, bytes);
  }

  test::TTempDir FDir;
  test::TFaultFileSystem FFs{FDir.Path()};
  TTdbPageManager FPageManager;
  std::string FLastError;
};

}  // namespace tdb

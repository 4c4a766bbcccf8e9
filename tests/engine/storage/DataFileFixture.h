// Test fixture: heap data files in a fresh temporary directory, over the operating system's
// files or over a fault-injecting file system, and raw access to the bytes of those files.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "TdbByteStream.h"
#include "TdbClientStorage.h"
#include "TdbHeapDataFile.h"
#include "TdbPageManager.h"
#include "TempDir.h"

namespace tdb::test {

class TDataFileFixture {
 public:
  // FDir is declared before FFaults, so it is built first and FDir.Path() is valid here. The
  // pointer then picks the fault-injecting file system only when `faulty` is set; otherwise every
  // file this fixture makes goes through FOs, rooted in the same directory.
  explicit TDataFileFixture(bool faulty = false) : FFaults(FDir.Path()) {
    FOs.SetBaseDirectory(FDir.Path());
    FFileSystem = faulty ? static_cast<TdwFileSystem*>(&FFaults) : &FOs;
    // The static local registers client kClient with the page manager once per process, passing 64
    // * 1024 = 65536. Every later fixture, including a second one inside the same test, reuses
    // that registration rather than registering again.
    static const bool registered = [] {
      TTdbPageManager::Instance().RegisterClient(kClient, 64 * 1024);
      return true;
    }();
    (void)registered;
  }

  // A data file named `name` in the directory, neither created nor opened.
  std::unique_ptr<TTdbHeapDataFile> Make(const std::string& name) {
    // Each call builds fresh storage over whichever file system the constructor chose. The name
    // given to the storage is the full path of `name` inside the temporary directory.
    auto storage = std::make_unique<TTdbClientStorage>(TTdbPageManager::Instance(), *FFileSystem, kClient, nullptr);
    storage->SetName(FDir.File(name));
    return std::make_unique<TTdbHeapDataFile>(std::move(storage));
  }

  TFaultFileSystem& Faults() { return FFaults; }

  // These raw helpers work on the disk through std::filesystem and the directory object, never
  // through FFileSystem. Injected faults therefore never affect them.
  bool Exists(const std::string& name) const { return std::filesystem::exists(FDir.File(name)); }
  int64_t FileSize(const std::string& name) const {
    return static_cast<int64_t>(std::filesystem::file_size(FDir.File(name)));
  }
  void Truncate(const std::string& name, int64_t size) const { std::filesystem::resize_file(FDir.File(name), size); }
  std::string ReadAll(const std::string& name) const { return FDir.ReadFile(name); }
  void WriteAll(const std::string& name, const std::string& bytes) const { FDir.WriteFile(name, bytes); }

  // Reads the whole file and slices it, so pos + size must not exceed the file's length.
  std::vector<uint8_t> ReadBytes(const std::string& name, int64_t pos, size_t size) const {
    const std::string all = ReadAll(name);
    return std::vector<uint8_t>(all.begin() + pos, all.begin() + pos + static_cast<int64_t>(size));
  }
  int32_t ReadInt32(const std::string& name, int64_t pos) const {
    return TdwMemory::ReadInt32(ReadBytes(name, pos, 4).data(), 0);
  }
  // The file is opened for input and output, which requires it to exist. Four bytes are
  // overwritten in place without changing the file's length, in the byte order that ReadInt32
  // decodes.
  void WriteInt32(const std::string& name, int64_t pos, int32_t value) const {
    std::fstream file(FDir.File(name), std::ios::in | std::ios::out | std::ios::binary);
    uint8_t bytes[4];
    TdwMemory::WriteInt32(bytes, 0, static_cast<int32_t>(value));
    file.seekp(pos);
    file.write(reinterpret_cast<const char*>(bytes), 4);
  }

 private:
  static constexpr int32_t kClient = 1;

  TTempDir FDir;
  TdwOSFileSystem FOs;
  TFaultFileSystem FFaults;
  // Points at FOs or FFaults; both are owned by this fixture, which must outlive every file made
  // from it.
  TdwFileSystem* FFileSystem = nullptr;
};

}  // namespace tdb::test

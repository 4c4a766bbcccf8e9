// Shared set-up of the fuzz targets that open their input as a file of the engine: the input is
// written into one scratch directory per process (removed when the process ends), and the
// page manager knows the targets' single client.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TdbPageManager.h"

namespace vilkora::fuzz {

// Page-manager client handle of every fuzz target.
constexpr int kFuzzClient = 1;

// A failed expectation of a fuzz target: abort so that libFuzzer keeps the input.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Writes the input as `name` into the process's scratch directory and answers the file's path.
inline std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  class TScratchDirectory {
   public:
    TScratchDirectory() {
      std::string pattern = (std::filesystem::temp_directory_path() / "vilkora_fuzz_XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      FPath = pattern;
      tdb::TTdbPageManager::Instance().RegisterClient(kFuzzClient, 16384);
    }
    ~TScratchDirectory() {
      std::error_code ignored;
      std::filesystem::remove_all(FPath, ignored);
    }
    const std::string& Path() const { return FPath; }

   private:
    std::string FPath;
  };
  static const TScratchDirectory directory;
  const std::string path = directory.Path() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace vilkora::fuzz

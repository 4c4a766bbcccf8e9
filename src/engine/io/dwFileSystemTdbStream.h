// TTdbStream on a file of a file system. It remembers name and mode, so that after a failed
// transfer has closed the file (or before the first use) the next ReadNBytes, WriteNBytes,
// Size, Cut or Lock opens it again by itself.
#pragma once

#include "TdbStream.h"
#include "dwFileSystem.h"

namespace tdb {

class TdwFileSystemTdbStream : public TTdbStream {
 public:
  explicit TdwFileSystemTdbStream(TdwFileSystem& fileSystem) : FFileSystem(&fileSystem) {}
  ~TdwFileSystemTdbStream() override;
  TdwFileSystemTdbStream(const TdwFileSystemTdbStream&) = delete;
  TdwFileSystemTdbStream& operator=(const TdwFileSystemTdbStream&) = delete;

  int16_t Reset(const std::string& name, uint32_t access) override;
  // Creates or empties the file, then opens it with `access` (its sharing included); the
  // rights are not used.
  int16_t Rewrite(const std::string& name, uint32_t access, TTdbLowFileRights rights) override;
  int16_t Close() override;
  int16_t ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) override;
  int16_t WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) override;
  int16_t TestNBytes(int64_t ab, int32_t n, const void* v) override;
  int64_t Size() override;
  int16_t Cut(int64_t pos) override;
  int16_t Erase() override;
  // Nested lock of the first byte (a write lock unless the mode is read-only). The outermost
  // Lock makes up to 1000 tries, pausing 100 to 199 ms before each retry: 1 locked, -9 not
  // obtained, -6 a failure reported by the file system.
  int16_t Lock() override;
  int16_t Unlock() override;
  bool LockRange(int64_t startPos, int64_t length, bool forWrite) override;
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite) override;
  bool IsRangeLocked(int64_t startPos, int64_t length) override;

  int32_t Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  bool EnsureOpen();
  void CloseHandle();

  TdwFileSystem* FFileSystem;
  int32_t FHandle = -1;
  std::string FFileName;
  uint32_t FFileMode = 0;
  int32_t FLockCount = 0;
};

}  // namespace tdb

// A stream over one file of a file system (used for lock files): reads and writes at a current
// position that advances by what was transferred, and locks byte ranges. It owns its handle
// from creation to destruction. Creation failures raise the stream exceptions of
// dwFileErrors.h.
#pragma once

#include <cstdint>
#include <string>

#include "dwFileSystem.h"

namespace tdb {

enum TdwSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TdwFileSystemStream {
 public:
  // Mode fmCreate creates the file (CreateFile), any other opens it with that mode.
  TdwFileSystemStream(const std::string& fileName, uint32_t mode, TdwFileSystem& fileSystem);
  // Wraps a handle that is already open; the stream owns it from now on.
  static TdwFileSystemStream CreateFromHandle(int32_t handle, TdwFileSystem& fileSystem);
  ~TdwFileSystemStream();
  TdwFileSystemStream(TdwFileSystemStream&& other) noexcept;
  TdwFileSystemStream& operator=(TdwFileSystemStream&&) = delete;
  TdwFileSystemStream(const TdwFileSystemStream&) = delete;
  TdwFileSystemStream& operator=(const TdwFileSystemStream&) = delete;

  // The file system's answer (bytes transferred, 0 or -1); the position advances by it when
  // it is positive.
  int32_t Read(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  // Whole transfers or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  int64_t Seek(int64_t offset, TdwSeekOrigin origin);
  int64_t Position() const { return FPosition; }
  int64_t Size();

  // True when locked, false when someone else holds an overlapping range; any other answer of
  // the file system raises EStreamError "Cannot lock storage "%s"; error code = %d".
  bool LockRange(int64_t startPos, int64_t length, bool forWrite);
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite);
  // Tries a write lock: locked elsewhere, or held by this very handle, answers true.
  bool IsRangeLocked(int64_t startPos, int64_t length);

  int32_t Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  TdwFileSystemStream(int32_t handle, TdwFileSystem& fileSystem);

  std::string FFileName;
  int32_t FHandle = -1;
  int64_t FPosition = 0;
  TdwFileSystem* FFileSystem;
};

}  // namespace tdb

// The operating system's files as a TdwFileSystem.
//
// Paths use "/"; an absolute path starts with "/". Relative paths are resolved against the base
// directory (ExpandFileName). A name that does not exist as written is then looked up
// component by component without regard to case (Unicode case folding, dwPathNames.h), so
// files copied from a case-insensitive file system still open; creating such a name reuses
// the existing entry instead of making a twin.
//
// Handles are descriptors of the process's open-file registry (dwOpenFileRegistry.h), which
// enforces sharing modes within the process and between processes and keeps each handle's
// byte-range locks. Transfers are positioned (pread/pwrite), so they never share a file
// position. The last error is kept per thread, as the platform does.
//
// Enumeration attributes: 0x10 directory; 0x02 hidden (the name starts with "."); 0x04 system,
// given to every entry that is neither a regular file nor a directory (devices, pipes, sockets,
// dangling links); 0x01 read-only (the owner may not write). "." and ".." are never listed.
#pragma once

#include "dwFileSystem.h"

namespace tdb {

class TdwOSFileSystem : public TdwFileSystem {
 public:
  std::string GetBaseDirectory() override { return FBaseDirectory; }
  int32_t GetPageSize() override { return kPageSize; }
  void SetPageSize(int32_t /*pageSize*/) override {}
  void SetLastError(int errorCode) override;
  bool SupportsExclusiveFiles() override { return true; }
  int GetLastError() override;
  int32_t CreateFile(const std::string& filePath) override;
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool EndOfFile(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  // Answers only 1 or 0. Positions are used whole (64 bits); ranges must end at or below
  // 2^62, where the sharing sentinel lies.
  int LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(const std::string& dirPath) override;
  bool RemoveDir(const std::string& dirPath) override;
  bool FindFirstFile(const std::string& path, uint32_t attr, TdwFindFileRec& rec) override;
  bool FindNextFile(TdwFindFileRec& rec) override;
  void FindFileClose(TdwFindFileRec& rec) override;
  // Fails with 32 while the file is open in this process or held by another one.
  bool DeleteFile(const std::string& fileName) override;
  int Clear() override { return 0; }
  // Fails with 183 when newName exists, with 32 while the file is open.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  std::string ExpandFileName(const std::string& fileName) override;
  int32_t CreateNewFile(const std::string& filePath) override;
  // fdatasync of the handle's file, then fsync of every directory whose entries changed. Safe
  // to call for several files from several threads at once.
  bool FlushFile(int32_t handle) override;
  bool GetFileIdentity(const std::string& filePath, TdwFileIdentity& identity) override;

  void SetBaseDirectory(const std::string& value) { FBaseDirectory = value; }

  static constexpr int32_t kPageSize = 8192;

 private:
  // The resolved path with its components matched exactly or else case-insensitively.
  std::string Locate(const std::string& fileName);
  int32_t Create(const std::string& filePath, bool mustBeNew);

  std::string FBaseDirectory;
};

}  // namespace tdb

// A file system for fault tests: it forwards every operation to a TdwOSFileSystem (same base
// directory rules, same handles) and can be told to misbehave from now on:
//
//   TFaultFileSystem fs(dir.Path());
//   fs.FailWrite(2);          // the 2nd FileWrite from now answers -1 with error EIO
//   fs.SetShortTransfers(100);// every FileRead/FileWrite moves at most 100 bytes
//   fs.RefuseLocks(0);        // LockFile answers 0 (held elsewhere); -1 would be a failure
//   fs.SetDiskBudget(8192);   // writes beyond 8192 more bytes fail with ENOSPC
//   fs.FailSync(1);           // the next FlushFile answers false with error EIO
//   fs.EndProcessAfterWrite(3);  // the 3rd write from now is the process's last (_exit)
//   fs.Heal();                // back to forwarding faithfully
//
// Counters tell how many transfers went through, so a test can fail each one in turn; Struck
// tells whether a fault armed since the last Heal has happened.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "dwOSFileSystem.h"

namespace tdb::test {

class TFaultFileSystem : public TdwFileSystem {
 public:
  explicit TFaultFileSystem(const std::string& baseDirectory = "");

  // The n-th read / write from now (1: the next) fails once with `error`.
  void FailRead(int n, int error = EIO);
  void FailWrite(int n, int error = EIO);
  void FailSync(int n, int error = EIO);
  // The n-th write from now is made, then the process ends at once with `_exit(status)`, as a
  // process killed there would (for a forked child).
  void EndProcessAfterWrite(int n, int status) { FEndAfterWrite = TPlannedFault{n, status}; }
  bool Struck() const { return FStruck; }
  // At most `limit` bytes per FileRead/FileWrite; 0 lifts the limit.
  void SetShortTransfers(int32_t limit) { FShortLimit = limit; }
  // LockFile answers `answer` without locking (0: held elsewhere, other values: failures).
  void RefuseLocks(int answer) { FLockAnswer = answer; }
  // Writes may add `bytes` more bytes; a write that does not fit stores what fits and fails
  // with ENOSPC.
  void SetDiskBudget(int64_t bytes) { FDiskBudget = bytes; }
  void Heal();

  int ReadCount() const { return FReadCount; }
  int WriteCount() const { return FWriteCount; }
  int FlushCount() const { return FFlushCount; }
  TdwOSFileSystem& Inner() { return FInner; }

  std::string GetBaseDirectory() override { return FInner.GetBaseDirectory(); }
  int32_t GetPageSize() override { return FInner.GetPageSize(); }
  void SetPageSize(int32_t pageSize) override { FInner.SetPageSize(pageSize); }
  void SetLastError(int errorCode) override { FInner.SetLastError(errorCode); }
  bool SupportsExclusiveFiles() override { return FInner.SupportsExclusiveFiles(); }
  int GetLastError() override { return FInner.GetLastError(); }
  int32_t CreateFile(const std::string& filePath) override { return FInner.CreateFile(filePath); }
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override { return FInner.GetFileSize(handle); }
  void SetFileSize(int32_t handle, int64_t size) override { FInner.SetFileSize(handle, size); }
  bool EndOfFile(int32_t handle, int64_t pos) override { return FInner.EndOfFile(handle, pos); }
  void CloseFile(int32_t handle) override { FInner.CloseFile(handle); }
  int LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override {
    FInner.UnlockFile(handle, startPos, endPos, writeLock);
  }
  bool CreateDir(const std::string& dirPath) override { return FInner.CreateDir(dirPath); }
  bool RemoveDir(const std::string& dirPath) override { return FInner.RemoveDir(dirPath); }
  bool FindFirstFile(const std::string& path, uint32_t attr, TdwFindFileRec& rec) override {
    return FInner.FindFirstFile(path, attr, rec);
  }
  bool FindNextFile(TdwFindFileRec& rec) override { return FInner.FindNextFile(rec); }
  void FindFileClose(TdwFindFileRec& rec) override { FInner.FindFileClose(rec); }
  bool DeleteFile(const std::string& fileName) override { return FInner.DeleteFile(fileName); }
  int Clear() override { return FInner.Clear(); }
  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    return FInner.RenameFile(oldName, newName);
  }
  std::string ExpandFileName(const std::string& fileName) override {
    return FInner.ExpandFileName(fileName);
  }
  int32_t CreateNewFile(const std::string& filePath) override {
    return FInner.CreateNewFile(filePath);
  }
  bool GetFileIdentity(const std::string& filePath, TdwFileIdentity& identity) override {
    return FInner.GetFileIdentity(filePath, identity);
  }
  bool FlushFile(int32_t handle) override;

 private:
  struct TPlannedFault {
    int Remaining;
    int Error;
  };
  // Counts one transfer against the plan: the planned error when this transfer must fail.
  static std::optional<int> Due(std::optional<TPlannedFault>& fault);

  TdwOSFileSystem FInner;
  std::optional<TPlannedFault> FReadFault;
  std::optional<TPlannedFault> FWriteFault;
  std::optional<TPlannedFault> FSyncFault;  // under FSyncLock: syncs run on several threads
  std::mutex FSyncLock;
  std::optional<TPlannedFault> FEndAfterWrite;
  std::atomic<bool> FStruck{false};
  int32_t FShortLimit = 0;
  std::optional<int> FLockAnswer;
  std::optional<int64_t> FDiskBudget;
  int FReadCount = 0;
  int FWriteCount = 0;
  std::atomic<int> FFlushCount{0};  // syncs may run on several threads at once
};

}  // namespace tdb::test

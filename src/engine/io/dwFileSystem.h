// The file-system interface under every file of the engine. A file system names files by path
// (relative paths are resolved against its base directory), works on integer handles (valid
// when >= 0, -1 for none), transfers at explicit 64-bit positions, locks byte ranges without
// waiting and enumerates directories. Operations answer failure by value and leave the reason
// in GetLastError; only the size operations raise (EInOutError).
//
// The virtual operations keep the order of the interface's slots. Implementations must allow
// different handles to be used by different threads at once; one handle is used by one thread
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdb {

// Open-mode word: access in the low two bits, sharing in the next nibble, and the request to
// create a file (stream classes only).
constexpr uint32_t fmOpenRead = 0x00;
constexpr uint32_t fmOpenWrite = 0x01;
constexpr uint32_t fmOpenReadWrite = 0x02;
constexpr uint32_t fmShareCompat = 0x00;  // treated as exclusive
constexpr uint32_t fmShareExclusive = 0x10;
constexpr uint32_t fmShareDenyWrite = 0x20;
constexpr uint32_t fmShareDenyRead = 0x30;
constexpr uint32_t fmShareDenyNone = 0x40;
constexpr uint32_t fmCreate = 0xFF00;
constexpr uint32_t kAccessMask = 0x03;
constexpr uint32_t kShareMask = 0xF0;

// Error codes every file system reports through GetLastError. Other codes are errno values of
// the system, which pass through unchanged.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorSharingViolation = 32;  // an open conflicts with the sharing of another open
constexpr int kErrorLockViolation = 33;     // a byte range is held by another handle
constexpr int kErrorAlreadyExists = 183;
constexpr int kErrorNoLockingSupport = 1000;  // codes from 1000 belong to the file systems

// Attribute bits of enumerated entries and of the enumeration filter.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSystem = 0x04;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faAnyFile = 0x1FF;

// Which physical file a name stands for: two names of one file (other case, links, other
// relative paths) give one identity, two files never do. For the operating system's files the
// device and inode.
struct TdwFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const TdwFileIdentity&) const = default;
};

// State of one enumeration. The public part describes the current entry; the rest belongs to
// the file system that runs the enumeration.
struct TdwFindFileRec {
  uint32_t Time = 0;  // last modification, seconds since 1970-01-01 UTC (wraps in 2106)
  int64_t Size = 0;
  uint32_t Attr = 0;
  std::string Name;  // without directory

  struct TEntry {
    std::string Name;
    uint32_t Attr = 0;
    int64_t Size = 0;
    uint32_t Time = 0;
  };
  uint32_t ExcludeAttr = 0;
  std::vector<TEntry> FindData;  // matching entries not yet handed out, in name order
  size_t FindHandle = 0;         // index of the next entry of FindData
};

class TdwFileSystem {
 public:
  TdwFileSystem() = default;
  virtual ~TdwFileSystem() = default;
  TdwFileSystem(const TdwFileSystem&) = delete;
  TdwFileSystem& operator=(const TdwFileSystem&) = delete;

  virtual std::string GetBaseDirectory();  // base class: "/"
  virtual int32_t GetPageSize() = 0;
  virtual void SetPageSize(int32_t pageSize) = 0;
  virtual void SetLastError(int errorCode) = 0;
  virtual void Open() {}
  virtual void Close() {}
  virtual bool SupportsExclusiveFiles() = 0;
  virtual int GetLastError() = 0;
  // Creates the file (emptying an existing one) and opens it for reading and writing, not
  // shared.
  virtual int32_t CreateFile(const std::string& filePath) = 0;
  virtual int32_t OpenFile(const std::string& filePath, uint32_t mode) = 0;
  // Up to count bytes at pos: the number transferred, 0 when the position cannot be set, -1
  // when the transfer fails.
  virtual int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) = 0;
  virtual int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) = 0;
  virtual int64_t GetFileSize(int32_t handle) = 0;
  // Cuts a longer file to size; a shorter file stays as it is.
  virtual void SetFileSize(int32_t handle, int64_t size) = 0;
  virtual bool EndOfFile(int32_t handle, int64_t pos) = 0;
  virtual void CloseFile(int32_t handle) = 0;
  // Bytes startPos up to (not including) endPos, without waiting: 1 locked, 0 not available,
  // any other value a failure.
  virtual int LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual void UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual bool CreateDir(const std::string& dirPath) = 0;
  virtual bool RemoveDir(const std::string& dirPath) = 0;
  // attr selects hidden (0x02), system (0x04) and directory (0x10) entries besides ordinary
  // files. FindFileClose must follow, also after a failed FindFirstFile.
  virtual bool FindFirstFile(const std::string& path, uint32_t attr, TdwFindFileRec& rec) = 0;
  virtual bool FindNextFile(TdwFindFileRec& rec) = 0;
  virtual void FindFileClose(TdwFindFileRec& rec) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual int Clear() = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual std::string ExpandFileName(const std::string& fileName) = 0;
  virtual bool ForcePath(const std::string& /*dirPath*/) { return true; }
  // Creates a file that must not exist yet and opens it as CreateFile does; an existing file
  // (whatever its name looks like) is left alone and the answer is -1 with error 183. The test
  // and the creation are one step, so no other creator can slip in between.
  virtual int32_t CreateNewFile(const std::string& filePath) = 0;
  // Makes what was written through the handle durable (its data and size), and the entries of
  // files created, renamed or removed through this file system before; the handle and its
  // locks stay as they are. False with the reason in GetLastError when the system refuses.
  virtual bool FlushFile(int32_t handle) = 0;
  // The identity of the existing file at filePath, found as OpenFile would find it; false
  // (error 2) when there is none.
  virtual bool GetFileIdentity(const std::string& filePath, TdwFileIdentity& identity) = 0;

  static bool IsValidHandle(int32_t handle) { return handle >= 0; }
  bool PhysicallyExclusive() const { return FPhysicallyExclusive; }
  void SetPhysicallyExclusive(bool value) { FPhysicallyExclusive = value; }

  // Text for an error code: 1000 "No locking support", other codes from 1000 "Unknown
  // reason", lower codes the system's text.
  std::string GetErrorMessage(int errorCode);

  // Built on the enumeration, so they hold for every file system.
  bool FileExists(const std::string& fileName);
  bool DirectoryExists(const std::string& dirName);

 protected:
  bool FPhysicallyExclusive = false;
};

}  // namespace tdb

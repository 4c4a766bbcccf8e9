// The process's table of open files: every handle of TdwOSFileSystem is a descriptor listed
// here, and every physical file (device + inode) open in the process has one entry.
//
// Sharing modes. Linux does not enforce them, so the layer does:
// * Within the process, a new open is checked against every open of the same file with the
//   rules of sharing modes: the new access must be allowed by the sharing of each other open,
//   and the access of each other open by the new sharing (exclusive and compatibility allow
//   nothing, deny-write allows reading, deny-read writing, deny-none both).
// * Between processes, each file open in the process has one sentinel descriptor of its own
//   that holds an open-file-description lock on the byte kSentinelOffset, far beyond any data:
//   a read lock while every open of the file in the process shares it fully (deny none), a
//   write lock while any open denies something. So a process opening a file that another
//   process holds in any non-sharing mode fails, and so does an exclusive open of a file that
//   another process has open at all. Between processes every sharing mode other than deny-none
//   thus counts as exclusive (the engine uses only exclusive and deny-none).
// A conflicting open fails with kErrorSharingViolation (32).
//
// Access. A write lock needs a descriptor open for writing, while the engine locks byte ranges
// of files it opened read-only. So descriptors are opened read/write whenever the file permits
// it and the layer itself refuses writes through a handle opened for reading. A file that may
// not be written at all is opened read-only: byte-range locks on it then fail, and the sentinel
// of an exclusive open is a read lock taken after checking that no other process holds the
// file (a small window remains between check and lock).
//
// Byte-range locks of handles (LockFile) are write locks on the handle's own descriptor, so
// they conflict with every other handle of this or another process. The table remembers each
// handle's ranges: a range overlapping one the same handle holds is refused (as the platform
// does), and unlocking needs the exact bounds of a held range.
//
// Handles are not inherited: a child made by fork starts with an empty table (the descriptors
// it inherited are closed in it), so it competes with its parent like any other process.
//
// Thread-safe; one mutex guards the table, transfers run outside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dwFileSystem.h"

namespace tdb {

constexpr int64_t kSentinelOffset = int64_t{1} << 62;

class TdwOpenFileRegistry {
 public:
  static TdwOpenFileRegistry& Instance();

  enum class TCreation {
    crOpenExisting,
    crCreateOrEmpty,  // creates a missing file; an existing one is emptied after the sharing checks
    crCreateNew,      // creates the file; an existing one fails with 183 (O_EXCL)
  };
  // Opens or creates the file at the located path; answers the handle, or -1 with the error
  // code in `error`.
  int32_t Open(const std::string& path, uint32_t access, uint32_t share, TCreation creation,
               int& error);
  // False (error EBADF) when the handle is not open.
  bool Close(int32_t handle, int& error);

  struct THandleInfo {
    int Fd = -1;
    bool CanRead = false;
    bool CanWrite = false;
  };
  // False (error EBADF) when the handle is not open.
  bool Lookup(int32_t handle, THandleInfo& info, int& error);

  // 1 locked, 0 not (error tells why: 33 conflict, else the system's code).
  int Lock(int32_t handle, int64_t start, int64_t end, int& error);
  void Unlock(int32_t handle, int64_t start, int64_t end);

  // The identity by which the table knows the file at the located path (device and inode);
  // false with the error code when it does not exist or is no regular file.
  static bool IdentityOf(const std::string& path, TdwFileIdentity& identity, int& error);

  // True when the file is open in this process or held by another process; deleting or
  // renaming it then fails with a sharing violation, as the platform does.
  bool IsInUse(const std::string& path);

 private:
  using TFileKey = std::pair<dev_t, ino_t>;  // the parts of a TdwFileIdentity
  struct THandle {
    TFileKey Key;
    uint32_t Access = 0;
    uint32_t Share = 0;
    bool DescriptorWritable = false;
    std::vector<std::pair<int64_t, int64_t>> Ranges;  // [start, end) held by LockFile
  };
  struct TFile {
    int SentinelFd = -1;
    bool SentinelExclusive = false;
    int OpenCount = 0;
  };

  void ForgetAfterFork();
  bool SharingAllows(const TFileKey& key, uint32_t access, uint32_t share) const;
  bool AnyDenies(const TFileKey& key) const;
  // Takes or converts the sentinel lock; false when another process prevents it.
  static bool LockSentinel(TFile& file, bool exclusive, bool writable, int& error);

  std::mutex FMutex;
  std::unordered_map<int32_t, THandle> FHandles;
  std::map<TFileKey, TFile> FFiles;
};

}  // namespace tdb

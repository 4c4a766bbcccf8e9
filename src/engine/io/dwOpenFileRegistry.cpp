/*
 * Keeps the process's table of open files. Each handle is a descriptor recorded with its file key
 * (device and inode), access, sharing mode and locked ranges. Each open file has a count and a
 * separate sentinel descriptor. Sharing between handles of this process is checked against that
 * table in SharingAllows. Toward other processes, a lock on the sentinel byte advertises the
 * opens: a read lock while all opens share, a write lock once any of them denies. Close lowers the
 * count, drops the sentinel with the last handle, and turns a write lock back into a read lock
 * once no remaining open denies. All table changes happen under FMutex.
 */
#include "dwOpenFileRegistry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RangeLock.h"
#include "dwFileSystem.h"

namespace tdb {

namespace {

using platform::TRangeLockResult;

// The byte after the sentinel is read-locked by an exclusive open that could only get a
// read-only descriptor, so that deny-none opens of other processes see it.
constexpr int64_t kReadOnlyExclusiveMark = kSentinelOffset + 1;

// Accesses as bits: 1 read, 2 write.
unsigned AccessBits(uint32_t access) {
  // Read-write and any unexpected access value both count as read plus write.
  switch (access & kAccessMask) {
    case fmOpenRead:
      return 1;
    case fmOpenWrite:
      return 2;
    default:
      return 3;
  }
}

// The bits another open may use. For example, deny-write allows only reads, which is 1.
unsigned AllowedBits(uint32_t share) {
  switch (share & kShareMask) {
    case fmShareDenyWrite:
      return 1;
    case fmShareDenyRead:
      return 2;
    case fmShareDenyNone:
      return 3;
    default:
      return 0;  // exclusive, compatibility and unknown values share nothing
  }
}

bool Denies(uint32_t share) { return AllowedBits(share) != 3; }

}  // namespace

TdwOpenFileRegistry& TdwOpenFileRegistry::Instance() {
  // The outer static makes the lambda run once, so the fork handlers are registered only once.
  static TdwOpenFileRegistry& registry = *[] {
    // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
    static TdwOpenFileRegistry& instance = *new TdwOpenFileRegistry;
    // The prepare handler takes the mutex so no fork happens while the table is being changed. The
    // parent's handler releases it, and ForgetAfterFork releases it in the child.
    pthread_atfork([] { instance.FMutex.lock(); }, [] { instance.FMutex.unlock(); },
                   [] { instance.ForgetAfterFork(); });
    return &instance;
  }();
  return registry;
}

void TdwOpenFileRegistry::ForgetAfterFork() {
  // The child's descriptors share the parent's open file descriptions and so its locks; they
  // are the parent's handles, not the child's. Closing them here leaves the parent's locks
  // alone (they go only when the parent closes too).
  for (const auto& [handle, open] : FHandles) ::close(handle);
  // Without this, the child would keep the parent's descriptors open in its own table.
  for (const auto& [key, file] : FFiles) ::close(file.SentinelFd);
  FHandles.clear();
  FFiles.clear();
  // Releases the mutex taken by the prepare handler before the fork.
  FMutex.unlock();
}

bool TdwOpenFileRegistry::SharingAllows(const TFileKey& key, uint32_t access,
                                        uint32_t share) const {
  // The check runs both ways. For example, an existing read handle with deny-write (allows 1)
  // refuses a new write open, because 2 & ~1 is not 0. A new read open with deny-none passes both
  // tests.
  const unsigned wanted = AccessBits(access);
  const unsigned allowed = AllowedBits(share);
  for (const auto& [handle, open] : FHandles) {
    if (open.Key != key) continue;
    if ((wanted & ~AllowedBits(open.Share)) != 0) return false;
    if ((AccessBits(open.Access) & ~allowed) != 0) return false;
  }
  return true;
}

// A single open with any share other than deny-none makes the file's sentinel exclusive.
bool TdwOpenFileRegistry::AnyDenies(const TFileKey& key) const {
  for (const auto& [handle, open] : FHandles)
    if (open.Key == key && Denies(open.Share)) return true;
  return false;
}

bool TdwOpenFileRegistry::LockSentinel(TFile& file, bool exclusive, bool writable, int& error) {
  const int fd = file.SentinelFd;
  // A write lock needs a writable descriptor. The exclusive read-only case instead checks the
  // sentinel and the mark byte for other processes' locks, then read-locks both bytes.
  if (exclusive && !writable) {
    if (platform::IsRangeHeldElsewhere(fd, kSentinelOffset, 2, true)) {
      error = kErrorSharingViolation;
      return false;
    }
    if (platform::LockRange(fd, kSentinelOffset, 2, false) != TRangeLockResult::rlLocked) {
      error = kErrorSharingViolation;
      return false;
    }
    file.SentinelExclusive = true;
    return true;
  }
  // Shared opens take a read lock and denying opens a write lock. A busy byte means another
  // process's open conflicts.
  const TRangeLockResult result = platform::LockRange(fd, kSentinelOffset, 1, exclusive);
  if (result != TRangeLockResult::rlLocked) {
    error = result == TRangeLockResult::rlBusy ? kErrorSharingViolation : errno;
    return false;
  }
  // A shared open must also check the mark, because a read-only exclusive open elsewhere holds
  // only a read lock, which would not block this one.
  if (!exclusive && platform::IsRangeHeldElsewhere(fd, kReadOnlyExclusiveMark, 1, true)) {
    error = kErrorSharingViolation;
    return false;
  }
  file.SentinelExclusive = exclusive;
  return true;
}

int32_t TdwOpenFileRegistry::Open(const std::string& path, uint32_t access, uint32_t share,
                                  TCreation creation, int& error) {
  // Write is wanted for write and read-write access, and for any unrecognised access value.
  const bool wantsWrite = (AccessBits(access) & 2) != 0;
  const int createFlags = creation == TCreation::crCreateNew       ? O_CREAT | O_EXCL
                          : creation == TCreation::crCreateOrEmpty ? O_CREAT
                                                                   : 0;
  bool writable = true;
  // Read-write is tried even for read-only access, so the descriptor can later take write locks
  // through Lock and on the sentinel.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | createFlags, 0666);
  // Falls back to a read-only descriptor only for read requests refused for permission or a
  // read-only file system. Such a handle cannot take byte-range locks.
  if (fd < 0 && !wantsWrite && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    error = errno == ENOENT ? kErrorFileNotFound : errno == EEXIST ? kErrorAlreadyExists : errno;
    return -1;
  }
  struct stat st {};
  // Directories are rejected with EISDIR.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return -1;
  }
  // The key is the identity of the opened file, not its name, so two paths to one file share
  // sharing checks and the sentinel.
  const TFileKey key{st.st_dev, st.st_ino};

  std::lock_guard<std::mutex> guard(FMutex);
  // The check runs under the mutex, so two opens in this process cannot both pass before either is
  // recorded.
  if (!SharingAllows(key, access, share)) {
    ::close(fd);
    error = kErrorSharingViolation;
    return -1;
  }
  const bool exclusive = Denies(share) || AnyDenies(key);
  auto found = FFiles.find(key);
  const bool isNew = found == FFiles.end();
  if (isNew) {
    TFile file;
    // A description of its own for the sentinel, reopened through the descriptor so that it
    // is the same file even if the name changed meanwhile.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    file.SentinelFd = ::open(self.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (file.SentinelFd < 0 || !LockSentinel(file, exclusive, writable, error)) {
      if (file.SentinelFd < 0) error = errno;
      else ::close(file.SentinelFd);
      ::close(fd);
      return -1;
    }
    found = FFiles.emplace(key, file).first;
  } else if (exclusive && !found->second.SentinelExclusive) {
    if (!LockSentinel(found->second, true, writable, error)) {
      ::close(fd);
      return -1;
    }
  }
  // Truncation comes only after every sharing check has passed, so a refused open never empties
  // the file.
  if (creation == TCreation::crCreateOrEmpty && ftruncate(fd, 0) != 0) {
    error = errno;
    ::close(fd);
    // Only an entry made by this call is undone, because an existing entry still belongs to other
    // handles.
    if (isNew) {
      ::close(found->second.SentinelFd);
      FFiles.erase(found);
    }
    return -1;
  }
  ++found->second.OpenCount;
  // The descriptor itself is the handle. Access and share are stored masked, as SharingAllows
  // reads them.
  FHandles[fd] = THandle{key, access & kAccessMask, share & kShareMask, writable, {}};
  return fd;
}

bool TdwOpenFileRegistry::Close(int32_t handle, int& error) {
  std::lock_guard<std::mutex> guard(FMutex);
  auto open = FHandles.find(handle);
  if (open == FHandles.end()) {
    error = EBADF;
    return false;
  }
  const TFileKey key = open->second.Key;
  FHandles.erase(open);
  ::close(handle);  // drops the handle's range locks with its description
  auto file = FFiles.find(key);
  // The last handle closes the sentinel, which releases the file's lock toward other processes.
  if (--file->second.OpenCount == 0) {
    ::close(file->second.SentinelFd);
    FFiles.erase(file);
  } else if (file->second.SentinelExclusive && !AnyDenies(key)) {
    // Back to sharing with other processes; a read lock replaces the write lock atomically.
    platform::UnlockRange(file->second.SentinelFd, kReadOnlyExclusiveMark, 1);
    platform::LockRange(file->second.SentinelFd, kSentinelOffset, 1, false);
    file->second.SentinelExclusive = false;
  }
  return true;
}

bool TdwOpenFileRegistry::Lookup(int32_t handle, THandleInfo& info, int& error) {
  std::lock_guard<std::mutex> guard(FMutex);
  auto open = FHandles.find(handle);
  if (open == FHandles.end()) {
    error = EBADF;
    return false;
  }
  const unsigned bits = AccessBits(open->second.Access);
  info = THandleInfo{handle, (bits & 1) != 0, (bits & 2) != 0};
  return true;
}

int TdwOpenFileRegistry::Lock(int32_t handle, int64_t start, int64_t end, int& error) {
  // Ranges are half-open, [start, end). The end may not pass kSentinelOffset, so file locks never
  // reach the sentinel or the mark byte.
  if (start < 0 || end <= start || end > kSentinelOffset) {
    error = EINVAL;
    return 0;
  }
  std::lock_guard<std::mutex> guard(FMutex);
  auto open = FHandles.find(handle);
  if (open == FHandles.end()) {
    error = EBADF;
    return 0;
  }
  // Overlapping ranges of one handle are refused, because their locks would merge on the
  // descriptor and one Unlock would release both. For example, [0, 10) is held and [5, 15) is
  // asked for: 5 < 10 and 0 < 15, so this fails.
  for (const auto& [heldStart, heldEnd] : open->second.Ranges) {
    if (start < heldEnd && heldStart < end) {
      error = kErrorLockViolation;
      return 0;
    }
  }
  // Comes after the overlap test, so an overlap is reported as a lock violation even on a
  // read-only descriptor.
  if (!open->second.DescriptorWritable) {
    error = EBADF;  // the file may not be written, so no exclusive lock can be taken on it
    return 0;
  }
  switch (platform::LockRange(handle, start, end - start, true)) {
    case TRangeLockResult::rlLocked:
      open->second.Ranges.emplace_back(start, end);
      return 1;
    case TRangeLockResult::rlBusy:
      error = kErrorLockViolation;
      return 0;
    case TRangeLockResult::rlFailed:
      break;
  }
  // rlFailed leaves the platform's errno as the error.
  error = errno;
  return 0;
}

void TdwOpenFileRegistry::Unlock(int32_t handle, int64_t start, int64_t end) {
  std::lock_guard<std::mutex> guard(FMutex);
  auto open = FHandles.find(handle);
  if (open == FHandles.end()) return;
  auto& ranges = open->second.Ranges;
  // Only a range matching a held one exactly is released. Any other range is ignored without an
  // error.
  for (auto range = ranges.begin(); range != ranges.end(); ++range) {
    if (range->first == start && range->second == end) {
      platform::UnlockRange(handle, start, end - start);
      ranges.erase(range);
      return;
    }
  }
}

bool TdwOpenFileRegistry::IdentityOf(const std::string& path, TdwFileIdentity& identity,
                                     int& error) {
  struct stat st {};
  // stat follows links, so a link gives the identity of its target.
  if (stat(path.c_str(), &st) != 0) {
    error = errno == ENOENT ? kErrorFileNotFound : errno;
    return false;
  }
  // Devices, pipes and other non-regular entries report file-not-found, and directories report
  // EISDIR.
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : kErrorFileNotFound;
    return false;
  }
  identity = TdwFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool TdwOpenFileRegistry::IsInUse(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  {
    std::lock_guard<std::mutex> guard(FMutex);
    // Any open of the file in this process counts as use, whatever its sharing mode.
    if (FFiles.count(TFileKey{st.st_dev, st.st_ino}) != 0) return true;
  }
  // If the name cannot be opened for reading, the file is reported as not in use.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Another process's opens show up as its lock on the sentinel byte. This process's own locks
  // were excluded by the table check above.
  const bool held = platform::IsRangeHeldElsewhere(fd, kSentinelOffset, 1, true);
  ::close(fd);
  return held;
}

}  // namespace tdb

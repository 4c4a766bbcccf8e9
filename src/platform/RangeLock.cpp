/*
 * Builds flock records covering an absolute byte range (SEEK_SET) and passes them to the
 * open-file-description fcntl commands. LockRange and UnlockRange apply a record with F_OFD_SETLK,
 * which never waits. IsRangeHeldElsewhere asks with F_OFD_GETLK whether a lock held through
 * another description would conflict.
 */
#include "RangeLock.h"

#include <fcntl.h>

#include <cerrno>

namespace tdb::platform {

namespace {

struct flock MakeLock(short type, int64_t start, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by F_OFD_*
  return lock;
}

}  // namespace

TRangeLockResult LockRange(int fd, int64_t start, int64_t length, bool exclusive) {
  struct flock lock = MakeLock(exclusive ? F_WRLCK : F_RDLCK, start, length);
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return TRangeLockResult::rlLocked;
  // A conflicting lock is reported as EAGAIN or EACCES, and both mean busy; any other errno is a
  // real failure.
  if (errno == EAGAIN || errno == EACCES) return TRangeLockResult::rlBusy;
  return TRangeLockResult::rlFailed;
}

bool UnlockRange(int fd, int64_t start, int64_t length) {
  struct flock lock = MakeLock(F_UNLCK, start, length);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsRangeHeldElsewhere(int fd, int64_t start, int64_t length, bool exclusive) {
  struct flock lock = MakeLock(exclusive ? F_WRLCK : F_RDLCK, start, length);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  // When nothing conflicts, GETLK rewrites l_type to F_UNLCK; otherwise the record describes the
  // conflicting lock.
  return lock.l_type != F_UNLCK;
}

}  // namespace tdb::platform

// Byte-range locks on open file descriptions (fcntl F_OFD_SETLK / F_OFD_GETLK).
//
// Such a lock belongs to the open file description made by one open(), like a lock of a Windows
// file handle: it conflicts with the locks of every other description, of this process or
// another, and only closing that description (not any descriptor of the file, as with classic
// POSIX record locks) releases it. Locks never wait. Locks are advisory: reads and writes are
// not stopped by them.
//
// A write (exclusive) lock needs a descriptor open for writing; a read (shared) lock one open
// for reading.
#pragma once

#include <cstdint>

namespace tdb::platform {

enum class TRangeLockResult {
  rlLocked,  // the range is now held by this description
  rlBusy,    // another description holds an overlapping range in a conflicting mode
  rlFailed   // the system refused (errno tells why)
};

// Takes, converts (read <-> write) or, with length 0, extends to the end of any file size.
// REQUIRES: start >= 0, length >= 0.
TRangeLockResult LockRange(int fd, int64_t start, int64_t length, bool exclusive);

// Releases the range; answers false (errno set) when the system refused.
bool UnlockRange(int fd, int64_t start, int64_t length);

// True when some other description holds a lock that would conflict with `exclusive`.
// Answers false and sets errno when the query itself fails.
bool IsRangeHeldElsewhere(int fd, int64_t start, int64_t length, bool exclusive);

}  // namespace tdb::platform

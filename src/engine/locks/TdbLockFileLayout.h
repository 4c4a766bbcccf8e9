// The bytes of a lock file: a 30-byte header shared by all sessions of a table, then one
// 56-byte entry per session slot. All integers little-endian, fields packed without gaps.
//
// Header (TTdbTableLockData):
//   OFFSET SIZE FIELD          MEANING
//    0      4   Tag            0x834BCF55 (bytes 55 CF 4B 83)
//    4      2   Version        7
//    6      8   ChangeCount    releases of upgrade and write locks so far
//   14      2   IndexCount     indexes of the table, written when one is added
//   16      2   ReadLocks      sessions holding a read lock
//   18      2   UpgradeLocks   0 or 1
//   20      2   WriteLocks     0 or 1
//   22      2   LockWaiters    sessions waiting for any table lock
//   24      2   WriteWaiters   sessions waiting for a write lock
//   26      2   ItemCount      entry slots in the file, used and free
//   28      2   SessionCount   live sessions
//
// Entry i (TTdbSessionLockData) at 30 + 56 * i:
//    0      8   Id             the session's station number; 0 marks a free slot
//    8     41   Name           station name: a length byte, then up to 40 8-bit characters
//   49      1   TableLock      TTdbTableLockType held
//   50      1   DesiredLock    TTdbTableLockType waited for, 0 when not waiting
//   51      4   EditRecNo      record held for editing, 0 for none
//   55      1   VitalSign      255, written once when the entry is made
//
// Entries are read and rewritten 55 bytes at a time: byte 55 of an entry is the session's sign
// of life, a byte-range lock its owner holds from login to logout, and is never written again.
//
// The move file beside it is a sequence of 8-byte records: ToRecNo (the number a deletion
// freed), then FromRecNo (the number of the record moved into it), both signed 32-bit.
#pragma once

#include <cstdint>
#include <string>

#include "TdbLockTypes.h"

namespace tdb {

constexpr uint32_t kLockFileTag = 0x834BCF55;
constexpr int16_t kLockFileVersion = 7;
constexpr int64_t kLockHeaderSize = 30;
constexpr int64_t kLockEntrySize = 56;
constexpr int32_t kLockEntryRewriteSize = 55;
constexpr int64_t kLockVitalSignOffset = 55;
constexpr size_t kLockNameLength = 40;
constexpr int64_t kMoveRecordSize = 8;

struct TTdbTableLockData {
  uint32_t Tag = kLockFileTag;
  int16_t Version = kLockFileVersion;
  int64_t ChangeCount = 0;
  int16_t IndexCount = 0;
  int16_t ReadLocks = 0;
  int16_t UpgradeLocks = 0;
  int16_t WriteLocks = 0;
  int16_t LockWaiters = 0;
  int16_t WriteWaiters = 0;
  int16_t ItemCount = 0;
  int16_t SessionCount = 0;

  void Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
  bool IsOurs() const { return Tag == kLockFileTag && Version == kLockFileVersion; }
  // Whether the counters could describe live sessions: none negative, at most one upgrade and
  // one write lock, no more sessions, readers or waiters than slots.
  bool IsPlausible() const;
};

struct TTdbSessionLockData {
  int64_t Id = 0;
  std::string Name;  // at most kLockNameLength characters
  uint8_t TableLock = 0;
  uint8_t DesiredLock = 0;
  int32_t EditRecNo = 0;
  uint8_t VitalSign = 0;

  // Reads 56 bytes (callers leave byte 55 zero); a name length beyond 40 (damage) is cut to 40.
  void Read(const uint8_t* bytes);
  // Writes all 56 bytes; a rewrite stores only the first kLockEntryRewriteSize of them.
  void Write(uint8_t* bytes) const;
  bool InUse() const { return Id != 0; }
};

// Where entry `slot` and its sign-of-life byte lie.
constexpr int64_t LockEntryOffset(int64_t slot) { return kLockHeaderSize + kLockEntrySize * slot; }
constexpr int64_t LockVitalSignOffset(int64_t slot) {
  return LockEntryOffset(slot) + kLockVitalSignOffset;
}

// The lock and move file names of a table: base path without extension, its level, and whether
// it is the link table of a relation column.
struct TTdbLockFileNames {
  std::string LockFile;
  std::string MoveFile;
};
TTdbLockFileNames LockFileNamesOf(const std::string& baseFileName, int tableLevel, bool isRelTable);

}  // namespace tdb

// Kinds of table locks and the usage report of a shared table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdb {

// File-level table lock of a session, ordered from weakest to strongest. The values are the
// ones stored in a lock file entry.
enum TTdbTableLockType : uint8_t { tltNone = 0, tltRead = 1, tltUpgrade = 2, tltWrite = 3 };

// One entry slot of a lock file as TdbTableGetUsage reports it.
struct TTdbUserInfo {
  std::string Name;         // station name
  int32_t SessionId = 0;    // low 32 bits of the session id
  bool InUse = false;
  int32_t TableLock = 0;    // 0 none, 1 read, 2 upgrade, -1 write
  int32_t Reserved = 0;     // always 0
  int32_t EditRecNo = 0;
};

// Who uses a table: the lock file header's counters and its slots (at most kMaxUserInfo).
struct TTdbTableUsage {
  static constexpr size_t kMaxUserInfo = 1000;

  int32_t ItemCount = 0;
  int32_t UserCount = 0;
  int32_t ReadCount = 0;
  int32_t UpgradeCount = 0;
  int32_t WriteCount = 0;
  int32_t WaitCount = 0;
  int32_t WaitWriteCount = 0;
  int32_t UpdateCount = 0;  // low 32 bits of the change count
  std::vector<TTdbUserInfo> UserInfo;
};

}  // namespace tdb

/*
 * Copies a table's usage, as the lock file reports it, into the fixed record handed out to
 * callers. Counters are copied unchanged, and user entries are cut to the fixed array size.
 */
#include "TdbUsageRecord.h"

#include <algorithm>
#include <cstring>

namespace tdb {

static_assert(TTdbTableUsage::kMaxUserInfo == TDB_MAX_USER_INFO);

void TdbFillUsageRecord(const TTdbTableUsage& usage, ::TTdbTableUsage& record) {
  // Zeroing first is what makes every entry after the copied ones, and the unused tail of each
  // station name, read as zero.
  std::memset(&record, 0, sizeof record);
  record.ItemCount = usage.ItemCount;
  record.UserCount = usage.UserCount;
  record.ReadCount = usage.ReadCount;
  record.UpgradeCount = usage.UpgradeCount;
  record.WriteCount = usage.WriteCount;
  record.WaitCount = usage.WaitCount;
  record.WaitWriteCount = usage.WaitWriteCount;
  record.UpdateCount = usage.UpdateCount;
  const size_t count = std::min<size_t>(usage.UserInfo.size(), TDB_MAX_USER_INFO);
  for (size_t i = 0; i < count; ++i) {
    const TTdbUserInfo& info = usage.UserInfo[i];
    ::TTdbUserInfo& entry = record.UserInfo[i];
    // One byte of the field holds the length, so the text is capped at one less than the field's
    // size.
    const size_t nameLength = std::min<size_t>(info.Name.size(), sizeof entry.StationName - 1);
    // The name is length-prefixed: the first byte holds its length, and the bytes that follow hold
    // the text.
    entry.StationName[0] = static_cast<uint8_t>(nameLength);
    std::memcpy(entry.StationName + 1, info.Name.data(), nameLength);
    entry.SessionId = info.SessionId;
    entry.InUse = info.InUse ? 1 : 0;
    entry.TableLock = info.TableLock;
    entry.Reserved = info.Reserved;
    entry.EditRecNo = info.EditRecNo;
  }
}

}  // namespace tdb

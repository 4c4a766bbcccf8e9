// Table functions on the sharing of the cursor's table: whole-table read and write locks and
// the usage the lock file reports.
#include "TdbApiCursor.h"
#include "TdbBaseTable.h"
#include "TdbUsageRecord.h"
#include "tdbeng.h"

namespace {

constexpr int16_t kReadLock = 1;
constexpr int32_t kTableLocked = -47;

// The lock state of the cursor's table; relations without a lock file share nothing.
tdb::TTdbTableLocks* LocksOf(tdb::TTdbCursor& cursor) {
  auto* table = dynamic_cast<tdb::TTdbBaseTable*>(&cursor.Relation());
  return table != nullptr ? table->Locks() : nullptr;
}

}  // namespace

extern "C" {

// A non-zero TimeOut waits in the lock file's retry loop, 0 tries once.
TDBENG_API int32_t TdbTableLock(int16_t TableHdl, int16_t LockType, int32_t TimeOut) {
  return tdb::TdbTableRoute(
      TableHdl,
      [&](tdb::TTdbCursor& cursor) {
        if (tdb::TTdbTableLocks* locks = LocksOf(cursor)) {
          if (LockType == kReadLock) {
            locks->BeginRead(TimeOut != 0);
          } else {
            locks->BeginWrite(TimeOut != 0);
          }
        }
        return tdb::kTdbNoError;
      },
      [](const tdb::ETdbEngine&) { return kTableLocked; });
}

TDBENG_API int32_t TdbTableUnlock(int16_t TableHdl, int16_t LockType) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    if (tdb::TTdbTableLocks* locks = LocksOf(cursor)) {
      if (LockType == kReadLock && locks->CountReadLocks() > 0) locks->EndRead();
      if (LockType != kReadLock && locks->CountWriteLocks() > 0) locks->EndWrite();
    }
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableGetUsage(int16_t TableHdl, TTdbTableUsage* TableUsage) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) {
    tdb::TTdbTableUsage usage{};
    if (tdb::TTdbTableLocks* locks = LocksOf(cursor)) locks->GetUsage(usage);
    if (TableUsage != nullptr) tdb::TdbFillUsageRecord(usage, *TableUsage);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

// The usage of a table as the lock file reports it (tdb::TTdbTableUsage), turned into the fixed
// record TdbTableGetUsage hands out (::TTdbTableUsage of tdbeng.h).
#pragma once

#include "TdbLockTypes.h"
#include "tdbeng.h"

namespace tdb {

// Counters as they are; one entry per reported slot, at most TDB_MAX_USER_INFO, each station
// name as a length byte and at most 255 bytes; every entry after the reported ones is zero.
void TdbFillUsageRecord(const TTdbTableUsage& usage, ::TTdbTableUsage& record);

}  // namespace tdb

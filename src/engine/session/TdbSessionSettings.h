// TTdbSessionSettings: what a session sets before its catalogue opens and its accessors run:
// the database opening (location, flags, key, cache share, flush mode), the locking time-out
// of record edit locks and the evaluation stack. The session owns it and outlives its
// catalogue and every accessor.
#pragma once

#include <cstdint>
#include <string>

#include "TdbEvaluationStack.h"

namespace tdb {

struct TTdbSessionSettings {
  // The database directory; table names without a directory are looked up there.
  std::string Location;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool SharedReadOnly = false;
  // The database password, used for tables opened without a key of their own.
  std::u16string Key;
  // Kilobytes of page cache this session contributes.
  int32_t CacheSize = 1024;
  // Every flush syncs (flush mode secure).
  bool DeepFlush = false;
  // Milliseconds an Edit keeps asking for a record's edit lock; 0 asks once.
  int32_t LockingTimeout = 0;
  TTdbEvaluationStack Stack;
};

}  // namespace tdb

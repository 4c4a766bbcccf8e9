// What the flat interface's cursor table holds for one table handle. The cursor derives from
// it; the table owns it through this base and needs only the session it belongs to (to find
// where a failure's last error goes, and to close a session's handles with its database) and a
// way to close it before it is freed.
#pragma once

#include <cstdint>

namespace tdb {

class ITdbTableHandle {
 public:
  virtual ~ITdbTableHandle() = default;

  // The handle of the session whose catalogue holds the cursor's relation.
  virtual int16_t SessionHdl() const = 0;
  // Cancels any edit and lets go of filters; called once before the object is freed.
  virtual void Close() = 0;
};

}  // namespace tdb

// What every session is to the flat interface's session list. The local session derives from
// it (a remote one would too); the list owns sessions through this base, calls Initialize with
// the handle right after registering one and Uninitialize when the handle goes (TdbSessDelete
// or process end), and stores the failures of a session's operations in its LastError.
#pragma once

#include <cstdint>

#include "TdbLastError.h"

namespace tdb {

class TTdbSession {
 public:
  virtual ~TTdbSession() = default;

  // Whether a database is open in the session.
  virtual bool GetIsOpen() const = 0;
  // The session's own set-up once its handle is known; 0, or a negative result code.
  virtual int16_t Initialize(int16_t sessionHdl) = 0;
  // Closes the database and frees everything the session owns; the object stays destructible.
  virtual void Uninitialize() = 0;
  virtual TTdbLastError& LastError() = 0;

  int32_t FConnectionId = -1;
};

}  // namespace tdb

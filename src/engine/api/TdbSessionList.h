// The process-wide session list: at most 100 sessions, session handle h at slot h - 1, the
// lowest free slot taken first. It owns its sessions through the TTdbSession base: a session is
// initialised with its handle right after it is registered and uninitialised when it is
// deleted, or at process end when the list itself goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TdbRelationList.h"
#include "TdbSession.h"
#include "TdbSlotTable.h"

namespace tdb {

class TTdbSessionList {
 public:
  TTdbSessionList() = default;
  TTdbSessionList(const TTdbSessionList&) = delete;
  TTdbSessionList& operator=(const TTdbSessionList&) = delete;
  ~TTdbSessionList();

  // Registers the session and initialises it with its handle. Returns the handle; -53 when
  // all slots are taken; a negative initialisation result, after which the session is gone.
  int32_t Register(std::unique_ptr<TTdbSession> session);

  // The session of an occupied slot, else nullptr.
  TTdbSession* Find(int sessHdl) const { return FSessions.Find(sessHdl); }
  // The same, and only when its database is open.
  TTdbSession* FindOpen(int sessHdl) const;

  // Removes the session and uninitialises it; false when the slot was empty.
  bool Delete(int sessHdl);

 private:
  TTdbSlotTable<TTdbSession, kMaxSessions> FSessions;
};

}  // namespace tdb

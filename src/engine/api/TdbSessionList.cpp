/*
 * Keeps sessions in a handle table, pairing registration with Initialize and removal with
 * Uninitialize; FindOpen hides sessions that exist but are not open.
 */
#include "TdbSessionList.h"

#include <utility>

#include "TdbResultCodes.h"

namespace tdb {

TTdbSessionList::~TTdbSessionList() {
  FSessions.DisposeAll([](TTdbSession& session) { session.Uninitialize(); });
}

int32_t TTdbSessionList::Register(std::unique_ptr<TTdbSession> session) {
  TTdbSession* registered = session.get();
  // A handle of 0 means Add gave out no handle.
  const int handle = FSessions.Add([&](int) { return std::move(session); });
  if (handle == 0) return kTdbCouldNotCreateSession;
  int16_t result;
  try {
    result = registered->Initialize(static_cast<int16_t>(handle));
  } catch (...) {
    // Take removes the entry and the returned pointer is dropped, so a session whose Initialize
    // failed is destroyed without Uninitialize.
    FSessions.Take(handle);
    throw;
  }
  if (result < 0) {
    FSessions.Take(handle);
    return result;
  }
  return handle;
}

TTdbSession* TTdbSessionList::FindOpen(int sessHdl) const {
  TTdbSession* session = Find(sessHdl);
  return session != nullptr && session->GetIsOpen() ? session : nullptr;
}

bool TTdbSessionList::Delete(int sessHdl) {
  std::unique_ptr<TTdbSession> session = FSessions.Take(sessHdl);
  if (!session) return false;
  session->Uninitialize();
  return true;
}

}  // namespace tdb

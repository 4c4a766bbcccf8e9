// The one place where engine exceptions become result codes. Every exported function runs its
// local operation through TdbSessionCall (or TdbGuardedCall when no session is involved), so no
// exception ever crosses extern "C":
//   ETdbEngine        -> stored as the session's last error (9999 excepted), result -100 or the
//                        operation's own code for it
//   anything else     -> last error 123 "Exception: <message>", result -102
//   a negative result -> when the operation stored no last error, the older one is cleared:
//                        the caller reads it to explain this failure
//   a success         -> the last error stays as it was
// Storing the last error cannot throw past the wrapper either: if even that fails, the result
// code alone goes back.
#pragma once

#include <cstdint>
#include <exception>

#include "TdbError.h"
#include "TdbResultCodes.h"
#include "TdbSession.h"

namespace tdb {

// The result of an operation that failed with an engine error, by default -100.
struct TdbEngineErrorResult {
  int32_t operator()(const ETdbEngine&) const { return kTdbEngineError; }
};

void TdbStoreEngineError(TTdbSession& session, const ETdbEngine& error) noexcept;
void TdbStoreUnexpected(TTdbSession& session, const char* what) noexcept;
// The last error's version, 0 when it cannot be reached.
uint32_t TdbLastErrorVersion(TTdbSession& session) noexcept;
// Clears the last error unless it was stored after `version` was taken.
void TdbClearStaleError(TTdbSession& session, uint32_t version) noexcept;

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbSessionCall(TTdbSession& session, Operation&& operation,
                       OnEngineError onEngineError = {}) noexcept {
  try {
    const uint32_t version = TdbLastErrorVersion(session);
    const int32_t result = operation();
    if (result < 0) TdbClearStaleError(session, version);
    return result;
  } catch (const ETdbEngine& error) {
    TdbStoreEngineError(session, error);
    return onEngineError(error);
  } catch (const std::exception& error) {
    TdbStoreUnexpected(session, error.what());
  } catch (...) {
    TdbStoreUnexpected(session, "unknown exception");
  }
  return kTdbUnexpectedException;
}

// For functions without a session to hold a last error.
template <class Operation>
int32_t TdbGuardedCall(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return kTdbUnexpectedException;
  }
}

}  // namespace tdb

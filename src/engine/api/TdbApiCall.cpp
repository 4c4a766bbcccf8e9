/*
 * Implements the last-error helpers behind TdbSessionCall; each one swallows whatever its own work
 * throws, so a failure while recording an error leaves only the result code.
 */
#include "TdbApiCall.h"

namespace tdb {

namespace {

// The exception's message becomes the single argument of this error's text.
constexpr int kUnexpectedExceptionError = 123;  // "Exception: %s"

}  // namespace

void TdbStoreEngineError(TTdbSession& session, const ETdbEngine& error) noexcept {
  try {
    session.LastError().Set(error);
  } catch (...) {
  }
}

void TdbStoreUnexpected(TTdbSession& session, const char* what) noexcept {
  try {
    session.LastError().Set(kUnexpectedExceptionError, {std::string(what)});
  } catch (...) {
  }
}

uint32_t TdbLastErrorVersion(TTdbSession& session) noexcept {
  try {
    return session.LastError().Version();
  } catch (...) {
    return 0;
  }
}

// Runs only after a negative result; the version is taken before the operation runs.
void TdbClearStaleError(TTdbSession& session, uint32_t version) noexcept {
  try {
    TTdbLastError& lastError = session.LastError();
    // A changed version means the operation stored its own error, which must stay; an unchanged
    // one would wrongly explain this failure.
    if (lastError.Version() == version) lastError.Clear();
  } catch (...) {
  }
}

}  // namespace tdb

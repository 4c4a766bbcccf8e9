#include "TdbApiCall.h"

namespace tdb {

namespace {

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

}  // namespace tdb

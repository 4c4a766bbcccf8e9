/*
 * Stores a session's last engine error: each setting records code, message and position,
 * increments the version, and returns the negated code, logging every code except record not
 * found. The internal signal only returns its negated number and leaves the stored error alone.
 * Parser errors add their line text, with row and column clamped. Every caught error also passes
 * through TdbKeepError before it is stored.
 */
#include "TdbLastError.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "TdbSessionLog.h"
#include "TdbSqlScanner.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kRecordNotFound = 19;  // too frequent and too ordinary to be logged

// Clamps to 0..65535, so a row of 70000 becomes 65535 and a negative one 0.
uint16_t Clamped(int32_t value) { return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, UINT16_MAX)); }

}  // namespace

int16_t TTdbLastError::Store(int code, std::string message, TTdbErrorPosition position) {
  if (code == kTdbInternalSignal) return static_cast<int16_t>(-code);
  FCode = static_cast<uint16_t>(code);
  FMessage = std::move(message);
  FPosition = std::move(position);
  ++FVersion;
  if (code != kRecordNotFound) FLog.Write(2, "Error " + std::to_string(code), FMessage);
  return static_cast<int16_t>(-code);
}

int16_t TTdbLastError::Set(int code, std::initializer_list<TdbErrorArg> args) {
  if (code == kTdbInternalSignal) return static_cast<int16_t>(-code);
  return Store(code, TdbFormatError(code, args), {});
}

int16_t TTdbLastError::Set(const ETdbEngine& error) {
  if (const auto* compiler = dynamic_cast<const ESqlParser*>(&error)) {
    return Set(error, {"SQL command", Utf16ToUtf8(compiler->Line()), Clamped(compiler->Row()), Clamped(compiler->Column())});
  }
  TdbKeepError(error);
  return Store(error.Code(), error.what(), {});
}

int16_t TTdbLastError::Set(const ETdbEngine& error, const TTdbErrorPosition& position) {
  TdbKeepError(error);
  return Store(error.Code(), error.what(), position);
}

void TTdbLastError::Clear() {
  FCode = 0;
  FMessage.clear();
  FPosition = {};
  ++FVersion;
}

}  // namespace tdb

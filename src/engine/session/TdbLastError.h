// A session's last error: the engine error behind the latest failure, kept until the next one
// or until an operation clears it explicitly (a success does not; the interface clears it when
// a call fails without setting one, so that the failure is never explained by an older one). The flat interface reports
// it through TdbSessGetLastError and TdbSessGetLastErrorPos.
//
// Three ways of setting it: by number and message arguments (formatted from the engine's
// message table), from a caught ETdbEngine (number and message taken over; a compiler error,
// ESqlParser, adds where in which line it occurred), and the internal signal 9999, which changes nothing.
// Every setting except error 19 ("Record not found") is also logged at level 2 under
// "Error <number>".
//
// Owned by the session's services next to the log it writes to; used by the session's thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "TdbError.h"

namespace tdb {

class TTdbSessionLog;

// Where a compiler error occurred: the unit, the text of the line in error, its number and the
// character position of the error in it.
struct TTdbErrorPosition {
  std::string UnitName;
  std::string Line;
  uint16_t LineNo = 0;
  uint16_t Pos = 0;
};

class TTdbLastError {
 public:
  explicit TTdbLastError(TTdbSessionLog& log) : FLog(log) {}

  // Each returns the negated error number, which engine operations hand upwards.
  int16_t Set(int code, std::initializer_list<TdbErrorArg> args = {});
  int16_t Set(const ETdbEngine& error);
  int16_t Set(const ETdbEngine& error, const TTdbErrorPosition& position);

  // Forgets number, message, line and position.
  void Clear();
  // Grows with every setting and clearing: equal values mean nothing was stored in between.
  uint32_t Version() const { return FVersion; }

  uint16_t Code() const { return FCode; }  // positive engine error number, 0 = none
  const std::string& Message() const { return FMessage; }
  const std::string& UnitName() const { return FPosition.UnitName; }
  const std::string& Line() const { return FPosition.Line; }
  uint16_t LineNo() const { return FPosition.LineNo; }
  uint16_t Pos() const { return FPosition.Pos; }

 private:
  int16_t Store(int code, std::string message, TTdbErrorPosition position);

  TTdbSessionLog& FLog;
  uint16_t FCode = 0;
  std::string FMessage;
  TTdbErrorPosition FPosition;
  uint32_t FVersion = 0;
};

}  // namespace tdb

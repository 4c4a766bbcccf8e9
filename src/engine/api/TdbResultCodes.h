// The flat interface's result codes and their fixed English messages. 0 is success, -1..-64
// failures of a requested operation, -100 an engine error described by the session's last
// error, -101/-104/-105/-17 invalid handles, -102 an unexpected exception, -103 a caller buffer
// too small, -106..-108 remote connection failures, -201..-205 reading, versions, export and
// import. Code 1 "Unknown error" stands for every code not in the table.
#pragma once

#include <cstdint>
#include <string_view>

namespace tdb {

enum : int32_t {
  kTdbNoError = 0,
  kTdbCannotOpenTable = -1,
  kTdbOutOfMemory = -2,  // also: no free table or relation slot
  kTdbWrongPassword = -12,
  kTdbInvalidRltnHandle = -17,
  kTdbNotInThisContext = -19,
  kTdbCouldNotCreateSession = -53,
  kTdbDatabaseNotFound = -58,
  kTdbTransactionFailed = -63,
  kTdbEngineError = -100,
  kTdbInvalidTableHandle = -101,
  kTdbUnexpectedException = -102,
  kTdbBufferTooSmall = -103,
  kTdbInvalidStmtHandle = -104,
  kTdbInvalidSessionHandle = -105,
};

// The message of a result code; "Unknown error" (the message of code 1) for unlisted codes.
std::string_view TdbResultMessage(int32_t code);

}  // namespace tdb

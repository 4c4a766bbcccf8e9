// The components' engine errors and the one routine that raises them.
//
// Every failing engine call becomes an exception in RaiseEngineError: invalid handles and
// remote-connection failures raise the framework's plain EDatabaseError ("context: message");
// every other failure raises EZorudIVError carrying the interface result code (TdbError) and
// the engine error number of the session's last error (Reason), with the message
// "context: interface message. engine message" (or "context: message" when there is no engine
// error). Messages are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseError.h"

namespace tdb::da {

class EZorudIVError : public EDatabaseError {
 public:
  EZorudIVError(const std::string& message, int16_t tdbError, int16_t reason)
      : EDatabaseError(message), FTdbError(tdbError), FReason(reason) {}
  int16_t TdbError() const { return FTdbError; }
  int16_t Reason() const { return FReason; }

 private:
  int16_t FTdbError;
  int16_t FReason;
};

class EZorudIVExpressionError : public EZorudIVError {
 public:
  EZorudIVExpressionError(const std::string& message, int16_t tdbError, int16_t reason, std::string expression,
                          std::string errorLine, std::string errorReason)
      : EZorudIVError(message, tdbError, reason), FExpression(std::move(expression)),
        FErrorLine(std::move(errorLine)), FErrorReason(std::move(errorReason)) {}
  const std::string& Expression() const { return FExpression; }
  const std::string& ErrorLine() const { return FErrorLine; }
  const std::string& ErrorReason() const { return FErrorReason; }

 private:
  std::string FExpression;
  std::string FErrorLine;
  std::string FErrorReason;
};

// Raises the exception for result code `code` of an engine call made for session `sessionHdl`,
// with `context` (already formatted) naming the step.
[[noreturn]] void RaiseEngineError(int16_t sessionHdl, const std::string& context, int32_t code);

// Answers `code` when it is not negative; otherwise raises as above.
inline int32_t CheckEngine(int32_t code, int16_t sessionHdl, const std::string& context) {
  if (code < 0) RaiseEngineError(sessionHdl, context, code);
  return code;
}

}  // namespace tdb::da

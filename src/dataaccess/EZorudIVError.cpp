/*
 * Turns a failing result code into an exception: the listed codes raise a plain EDatabaseError
 * with the interface's text, and every other code raises EZorudIVError, whose Reason comes from
 * the session's last error.
 */
#include "EZorudIVError.h"

#include "Field.h"
#include "TdbText.h"
#include "tdbeng.h"

namespace tdb::da {

void RaiseEngineError(int16_t sessionHdl, const std::string& context, int32_t code) {
  std::string interfaceMessage;
  if (code != -100)
    interfaceMessage = ToUtf8(ReadEngineText(255, [&](TTdbChar* text, int32_t maxLen) {
      return TdbGetErrorMsg(code, text, maxLen);
    }));
  switch (code) {
    case -101: case -102: case -104: case -105: case -106: case -107: case -108: case -203:
      throw EDatabaseError(context + ": " + interfaceMessage);
    default:
      break;
  }
  int32_t reason = 0;
  const std::string engineMessage = ToUtf8(ReadEngineText(255, [&](TTdbChar* text, int32_t maxLen) {
    return TdbSessGetLastError(sessionHdl, &reason, text, maxLen);
  }));
  const auto tdbError = static_cast<int16_t>(code);
  if (reason != 0 && code != -100)
    throw EZorudIVError(context + ": " + interfaceMessage + ". " + engineMessage, tdbError, static_cast<int16_t>(reason));
  // A nonzero reason here means the code was -100, for which no interface text was read, so the
  // engine's message is used in its place.
  if (reason != 0) interfaceMessage = engineMessage;
  throw EZorudIVError(context + ": " + interfaceMessage, tdbError, static_cast<int16_t>(reason));
}

}  // namespace tdb::da

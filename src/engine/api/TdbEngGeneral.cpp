// General functions of the flat interface: they take no handle.
#include "TdbApiCall.h"
#include "TdbApiText.h"
#include "TdbResultCodes.h"
#include "tdbeng.h"

namespace {

constexpr int32_t kEngineVersion = 8102;
constexpr int32_t kDefaultTableLevel = 6;

}  // namespace

extern "C" {

TDBENG_API int32_t TdbGetVersion(void) {
  return kEngineVersion;
}

TDBENG_API int32_t TdbGetDefaultTableLevel(void) {
  return kDefaultTableLevel;
}

TDBENG_API int32_t TdbGetErrorMsg(int32_t TdbError, TTdbChar* ErrorMsg, int32_t MaxLen) {
  return tdb::TdbGuardedCall([&] {
    // The messages are ASCII, so each code unit is its byte.
    const std::string_view message = tdb::TdbResultMessage(TdbError);
    tdb::TdbCopyText(std::u16string(message.begin(), message.end()), ErrorMsg, MaxLen);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

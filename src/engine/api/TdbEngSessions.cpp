// Session functions that need nothing beyond the registries and the session's last error.
#include <cstring>

#include "PlatformRandom.h"
#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "tdbeng.h"

namespace {

constexpr uint32_t kStationNumberLimit = 2147483647;  // station numbers lie below it
constexpr int32_t kDefaultServerTimeout = 20000;      // milliseconds

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessGetDefaultNetParams(int16_t SessHdl, TTdbNetParams* NetParams) {
  return tdb::TdbSessionRoute(SessHdl, [&](tdb::TTdbSession&) {
    if (NetParams == nullptr) return tdb::kTdbNoError;
    std::memset(NetParams, 0, sizeof *NetParams);
    tdb::TdbCopyToField(u"AUTO", NetParams->NetDirs);
    tdb::TdbCopyToField(u"Undefined", NetParams->StationName);
    NetParams->StationNo = tdb::platform::Random(kStationNumberLimit);
    NetParams->ServerTimeout = kDefaultServerTimeout;
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessGetLastError(int16_t SessHdl, int32_t* ErrCode, TTdbChar* ErrMsg,
                                       int32_t MaxLen) {
  return tdb::TdbSessionRoute(SessHdl, [&](tdb::TTdbSession& session) {
    const tdb::TTdbLastError& lastError = session.LastError();
    if (ErrCode != nullptr) *ErrCode = -static_cast<int32_t>(lastError.Code());
    tdb::TdbCopyText(std::string_view(lastError.Message()), ErrMsg, MaxLen);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessGetLastErrorPos(int16_t SessHdl, TTdbChar* ErrMsg, int32_t MaxLen) {
  return tdb::TdbSessionRoute(SessHdl, [&](tdb::TTdbSession& session) {
    const tdb::TTdbLastError& lastError = session.LastError();
    tdb::TdbCopyText(std::string_view(lastError.Line()), ErrMsg, MaxLen);
    return static_cast<int32_t>(lastError.Pos());
  });
}

// Closes the session's table handles, then removes and uninitialises the session. When a cursor
// fails to close, the session stays (with the reason as its last error) and the call may be
// repeated: the failing cursor's handle is gone already.
TDBENG_API int32_t TdbSessDelete(int16_t SessHdl) {
  tdb::TTdbApiRegistries& registries = tdb::ApiRegistries();
  const int32_t closed = tdb::TdbSessionRoute(SessHdl, [&](tdb::TTdbSession&) {
    registries.Cursors.DeleteOfSession(SessHdl);
    return tdb::kTdbNoError;
  });
  if (closed < 0) return closed;
  return tdb::TdbGuardedCall([&] {
    registries.Sessions.Delete(SessHdl);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"

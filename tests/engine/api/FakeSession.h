// A session as the interface's registries see it, for tests of the registries and the call
// wrapper: it records its set-up and tear-down and holds a real last error and log.
#pragma once

#include <stdexcept>

#include "TdbLastError.h"
#include "TdbSession.h"
#include "TdbSessionLog.h"

namespace tdb::test {

struct TSessionEvents {
  int Initialized = 0;
  int Uninitialized = 0;
  int16_t Handle = 0;
};

class TFakeSession : public TTdbSession {
 public:
  explicit TFakeSession(TSessionEvents& events, int16_t initResult = 0)
      : FEvents(events), FInitResult(initResult) {}

  bool GetIsOpen() const override { return FOpen; }
  int16_t Initialize(int16_t sessionHdl) override {
    ++FEvents.Initialized;
    FEvents.Handle = sessionHdl;
    return FInitResult;
  }
  void Uninitialize() override { ++FEvents.Uninitialized; }
  TTdbLastError& LastError() override {
    if (FLastErrorBroken) throw std::runtime_error("last error unavailable");
    return FLastError;
  }

  bool FOpen = true;
  bool FLastErrorBroken = false;

 private:
  TSessionEvents& FEvents;
  int16_t FInitResult;
  TTdbSessionLog FLog;
  TTdbLastError FLastError{FLog};
};

}  // namespace tdb::test

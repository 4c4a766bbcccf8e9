// The engine error number an action raises, for tables of failing cases.
#pragma once

#include <functional>

#include "TdbError.h"

namespace tdb {

// The code of the ETdbEngine that `action` raises, or 0 when it succeeds.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETdbEngine& e) {
    return e.Code();
  }
  return 0;
}

}  // namespace tdb

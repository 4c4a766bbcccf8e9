// Ticks and sleeping: a steady millisecond clock (never goes back, unaffected by changes of the
// wall clock) and a sleep of the calling thread.
#pragma once

#include <cstdint>

namespace tdb::platform {

// Milliseconds since an arbitrary fixed point of this boot; only differences are meaningful.
uint64_t TickCount();

void SleepMs(uint32_t milliseconds);

}  // namespace tdb::platform

// The process's random source (lock retry pauses, random check texts). Seeded once per process
// from the system's entropy, the clock and the process id; a child made by fork seeds itself
// anew on its first use, so parent and child never draw the same sequence. Thread-safe.
// Not for cryptographic use.
#pragma once

#include <cstdint>

namespace tdb::platform {

// A uniformly distributed number in 0 .. range - 1; 0 when range is 0.
uint32_t Random(uint32_t range);

}  // namespace tdb::platform

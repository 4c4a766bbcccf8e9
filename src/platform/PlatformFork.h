// Telling a child made by fork from the process that made it: a number that every fork raises
// in the child. A cache that remembers the number it was filled under sees, at its next use,
// that it holds its parent's state (descriptors, locks) and not its own.
#pragma once

#include <cstdint>

namespace tdb::platform {

// The forks this process's line has gone through; the first call arms the counting, so call
// it before anything worth guarding exists.
uint32_t ForkGeneration();

}  // namespace tdb::platform

// Scrambling of stored passwords: reverse the characters and complement every one bit by bit.
// Its own inverse. The 8-bit form works on the password's bytes in the 8-bit code page and
// converts the result back (levels 2 to 5); the wide form works on UTF-16 units (level 6).
#pragma once

#include <string>

namespace tdb {

std::u16string ScrambleWide(const std::u16string& password);
std::u16string ScrambleAnsi(const std::u16string& password);
// The scrambling of a table level.
std::u16string ScramblePassword(const std::u16string& password, int level);

}  // namespace tdb

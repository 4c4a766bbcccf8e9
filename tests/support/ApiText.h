// Interface strings for the tests: arguments from ASCII or UTF-16 text, and returned buffers
// read back as ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tdbeng.h"

namespace tdb::test {

inline std::vector<TTdbChar> Arg(std::string_view ascii) {
  std::vector<TTdbChar> units(ascii.begin(), ascii.end());
  units.push_back(0);
  return units;
}

inline std::vector<TTdbChar> Arg(std::u16string_view text) {
  std::vector<TTdbChar> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

// The text up to the terminator, each unit taken as one character.
inline std::string Text(const TTdbChar* units) {
  std::string text;
  for (; *units != 0; ++units) text += static_cast<char>(*units);
  return text;
}

}  // namespace tdb::test

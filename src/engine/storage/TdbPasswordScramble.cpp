/*
 * Both transforms reverse the text and complement every unit; ScramblePassword picks the UTF-16
 * one from level 6 up and the 8-bit one below, which goes through the 8-bit code page and back.
 */
#include "TdbPasswordScramble.h"

#include <algorithm>

#include "TdbText.h"

namespace tdb {

std::u16string ScrambleWide(const std::u16string& password) {
  std::u16string result(password.rbegin(), password.rend());
  for (char16_t& unit : result) unit = static_cast<char16_t>(~unit);
  return result;
}

std::u16string ScrambleAnsi(const std::u16string& password) {
  std::string bytes = Narrow1252(password);
  std::reverse(bytes.begin(), bytes.end());
  // ~ on a char complements its bits, e.g. 0x41 becomes 0xBE.
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return Widen1252(bytes);
}

std::u16string ScramblePassword(const std::u16string& password, int level) {
  return level >= 6 ? ScrambleWide(password) : ScrambleAnsi(password);
}

}  // namespace tdb

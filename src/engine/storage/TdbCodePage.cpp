/*
 * Converts between UTF-16 and Windows-1252 bytes using a 32-entry table for the bytes from 0x80 to
 * 0x9F, and converts UTF-16 to UTF-8 through ICU.
 */
#include "TdbCodePage.h"

#include <unicode/ustring.h>

#include <array>
#include <cstdint>

namespace tdb {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest map to the unit of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char ToAnsiChar(char16_t unit) {
  // Units below 0x80 or from 0xA0 to 0xFF are the byte of the same value. Any other unit is looked
  // up in the table, and one that is not found becomes '?'.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == unit) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) bytes += ToAnsiChar(unit);
  return bytes;
}

std::u16string FromAnsi(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    text += (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  }
  return text;
}

std::string ToUtf8(std::u16string_view text) {
  // Each UTF-16 unit yields at most three UTF-8 bytes, so the buffer is large enough; a failed
  // conversion answers an empty string.
  std::string utf8(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  utf8.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return utf8;
}

}  // namespace tdb

/*
 * Converts between text and values: Windows-1252 bytes to and from UTF-16, and integers and floats
 * to and from UTF-16 text, plus concatenation and ASCII-only case-blind equality. The integer and
 * float parsers trim spaces and tabs, accept only ASCII, allow one leading '+' and reject trailing
 * characters. FloatToText writes at most 15 significant digits and switches to an exponent outside
 * a fixed range.
 */
#include "TdbText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tdb {

namespace {

// Unicode of the Windows-1252 bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::u16string AsciiToUtf16(std::string_view text) { return Widen1252(text); }

char16_t Widen1252(uint8_t byte) {
  // Bytes below 0x80 and from 0xA0 up map to the same code point; only 0x80 through 0x9F use the
  // table.
  return byte >= 0x80 && byte < 0xA0 ? k1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

std::u16string Widen1252(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = Widen1252(static_cast<uint8_t>(bytes[i]));
  return out;
}

// Inverts the byte mapping; a unit with no byte in the page gives nothing.
std::optional<uint8_t> Narrow1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<uint8_t>(unit);
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == unit) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

std::string Narrow1252(std::u16string_view text) {
  // Units without a byte in the page become '?', so the result has one byte per unit.
  std::string out(text.size(), '?');
  for (size_t i = 0; i < text.size(); ++i) {
    if (const auto b = Narrow1252(text[i])) out[i] = static_cast<char>(*b);
  }
  return out;
}

std::u16string IntToText(int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return AsciiToUtf16(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::optional<int64_t> TextToInt(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string ascii;
  for (size_t i = b; i < e; ++i) {
    // Any non-ASCII unit, such as a full-width digit, rejects the text.
    if (text[i] > 0x7F) return std::nullopt;
    ascii += static_cast<char>(text[i]);
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // std::from_chars takes no leading '+', so one is skipped here: " +7 " gives 7, while "+" and
  // "++7" give nothing.
  if (first != last && *first == '+') ++first;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return value;
}

std::u16string FloatToText(double value) {
  // Zero, including negative zero, gives "0"; NaN and the infinities give fixed words.
  if (value == 0) return u"0";
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  // 15 significant digits: mantissa d.dddddddddddddd and a decimal exponent.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  std::string text(buffer);
  const size_t ePos = text.find('e');
  const int exponent = std::atoi(text.c_str() + ePos + 1);
  const bool negative = text[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Example: 1234.5 prints as 1.23450000000000e+03, which gives digits 12345 and exponent 3, so
  // four integer digits and "1234.5"; 0.001 has exponent -3 and becomes "0.001"; 1e20 becomes
  // "1E20".
  if (exponent < -5 || exponent >= 15) {
    out.push_back(digits[0]);
    if (digits.size() > 1) out.append(".").append(digits, 1, std::string::npos);
    out.append("E").append(std::to_string(exponent));
  } else if (exponent < 0) {
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    const auto intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out.append(digits).append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits).append(".").append(digits, intDigits, std::string::npos);
    }
  }
  return AsciiToUtf16(out);
}

std::optional<double> TextToFloat(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string ascii;
  for (size_t i = b; i < e; ++i) {
    const char16_t c = text[i];
    // Only digits, '.', signs and 'e' or 'E' pass, which also shuts out "inf", "nan" and
    // hexadecimal.
    const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' ||
                         c == u'e' || c == u'E';
    if (!allowed) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (first != last && *first == '+') ++first;
  // Once one '+' is skipped, an empty rest or a second '+' gives nothing.
  if (first == last || *first == '+') return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::u16string Concat(std::initializer_list<std::u16string_view> parts) {
  size_t size = 0;
  // The total size is reserved first, so the parts are appended without reallocating.
  for (const auto part : parts) size += part.size();
  std::u16string out;
  out.reserve(size);
  for (const auto part : parts) out.append(part);
  return out;
}

// Only a to z are folded; other letters compare exactly, and texts of different lengths never
// match.
bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace tdb

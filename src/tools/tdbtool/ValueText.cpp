/*
 * Converts the engine's stored value forms to text and back: packed dates, millisecond-of-day
 * times, doubles, GUIDs and binary as hexadecimal. It also reads and writes little-endian integers
 * of 1 to 8 bytes. Each Parse function accepts only a text whose whole length has the expected
 * shape, and throws EValueError with the offending text otherwise. The Text functions raise no
 * EValueError and assume a well-formed stored value. The unnamed helpers (SmallNumber, Split,
 * HexValue) are shared by the parsers.
 */
#include "ValueText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tdbtool {

namespace {

// This is the Gregorian rule: 2000 is a leap year and 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // February gains a day only in leap years, so day 29 of month 2 is rejected for year 1900.
  return day <= kDays[static_cast<size_t>(month - 1)] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// A run of decimal digits that is all of `text`, at most 9999.
std::optional<int> SmallNumber(std::string_view text) {
  int value = 0;
  // The four-character limit keeps the parsed value within four digits, so the int cannot
  // overflow.
  if (text.empty() || text.size() > 4) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters, so "12a" gives nothing instead of 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty parts are kept: "1..2" gives {"1", "", "2"}, and an empty text gives one empty part,
  // which SmallNumber later rejects.
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Callers treat -1 as "not a hex digit" and test for it before using the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint64_t ReadLittleEndian(const uint8_t* bytes, int size) {
  uint64_t value = 0;
  // Builds the value from the last byte back to the first, so {0x34, 0x12} with size 2 gives
  // 0x1234; size is expected to be 1 to 8.
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

int64_t ReadSignedLittleEndian(const uint8_t* bytes, int size) {
  const uint64_t value = ReadLittleEndian(bytes, size);
  // Sign-extends by moving the top stored byte into bits 56..63 and shifting back arithmetically:
  // {0xFF, 0xFF} at size 2 becomes 0xFFFF << 48, then >> 48, giving -1.
  const int shift = 64 - 8 * size;
  return static_cast<int64_t>(value << shift) >> shift;
}

void WriteLittleEndian(uint8_t* bytes, int size, uint64_t value) {
  // Writes the lowest byte first and drops any bits above size * 8.
  for (int i = 0; i < size; ++i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// --- Dates and times ----------------------------------------------------------------------------

std::string DateText(int32_t packed) {
  char text[32];
  // The day is the low five bits, the month the next four, and the year everything from bit 9 up.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", packed & 31, (packed >> 5) & 15, packed >> 9);
  return text;
}

// Milliseconds since midnight in the form of `precision` (1 hours ... 4 milliseconds).
std::string TimeText(int64_t milliseconds, int32_t precision) {
  if (milliseconds < 0) return {};
  // Hours do not wrap, so 86400000 ms prints as "24" at precision 1.
  const auto hours = static_cast<int>(milliseconds / 3600000);
  const auto minutes = static_cast<int>(milliseconds / 60000 % 60);
  const auto seconds = static_cast<int>(milliseconds / 1000 % 60);
  const auto millis = static_cast<int>(milliseconds % 1000);
  char text[40];
  // A precision of 1 or less shows hours only; any precision above 3 adds milliseconds.
  if (precision <= 1)
    std::snprintf(text, sizeof text, "%02d", hours);
  else if (precision == 2)
    std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
  else if (precision == 3)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hours, minutes, seconds, millis);
  return text;
}

// "dd.mm.yyyy", "mm/dd/yyyy" or "yyyy-mm-dd"; a year of one or two digits is 1930..2029.
int32_t ParseDate(std::string_view text) {
  const auto invalid = [&] { return EValueError("\"" + std::string(text) + "\" is not a valid date"); };
  // The first separator found, in the order '.', '/', '-', decides the layout. Mixed separators
  // leave a part that fails the three-part count or SmallNumber.
  const char separator = text.find('.') != std::string_view::npos   ? '.'
                         : text.find('/') != std::string_view::npos ? '/'
                                                                    : '-';
  const std::vector<std::string_view> parts = Split(text, separator);
  if (parts.size() != 3) throw invalid();
  // The part order is day.month.year for '.', month/day/year for '/' and year-month-day for '-'.
  const size_t yearPart = separator == '-' ? 0 : 2;
  const size_t monthPart = separator == '/' ? 0 : 1;
  const size_t dayPart = separator == '.' ? 0 : separator == '/' ? 1 : 2;
  const std::optional<int> day = SmallNumber(parts[dayPart]);
  const std::optional<int> month = SmallNumber(parts[monthPart]);
  std::optional<int> year = SmallNumber(parts[yearPart]);
  if (!day || !month || !year) throw invalid();
  // The pivot goes by character count: "29" becomes 2029, "30" becomes 1930, while "0029" keeps
  // year 29.
  if (parts[yearPart].size() <= 2) *year += *year < 30 ? 2000 : 1900;
  if (!IsValidDate(*year, *month, *day)) throw invalid();
  // The month times 32 plus the day is at most 12 * 32 + 31 = 415, so it fits below the 512 that
  // separates the year.
  return *year * 512 + *month * 32 + *day;
}

// Milliseconds since midnight from "h[:m[:s[.f]]]" with an optional " AM" or " PM".
int32_t ParseTime(std::string_view text) {
  const auto invalid = [&] { return EValueError("\"" + std::string(text) + "\" is not a valid time"); };
  std::string_view clock = text;
  int halfDay = -1;  // -1 a 24-hour clock, 0 AM, 1 PM
  // Only a final space plus two letters is checked, in any case. Any other ending is left in place
  // for SmallNumber to reject.
  if (clock.size() > 3 && clock[clock.size() - 3] == ' ') {
    const std::string suffix{static_cast<char>(std::toupper(clock[clock.size() - 2])),
                             static_cast<char>(std::toupper(clock[clock.size() - 1]))};
    if (suffix == "AM" || suffix == "PM") {
      halfDay = suffix == "PM" ? 1 : 0;
      clock.remove_suffix(3);
    }
  }
  std::string_view fraction;
  // Splits at the first '.'; a text ending in "." leaves an empty fraction and is rejected.
  if (const size_t point = clock.find('.'); point != std::string_view::npos) {
    fraction = clock.substr(point + 1);
    clock = clock.substr(0, point);
    if (fraction.empty()) throw invalid();
  }
  const std::vector<std::string_view> parts = Split(clock, ':');
  // A fraction is accepted only after all three of hours, minutes and seconds.
  if (parts.size() > 3 || (!fraction.empty() && parts.size() != 3)) throw invalid();
  std::array<int, 4> fields{0, 0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::optional<int> value = SmallNumber(parts[i]);
    if (!value) throw invalid();
    fields[i] = *value;
  }
  if (!fraction.empty()) {
    // The fraction is read as a whole number of milliseconds, so ".5" gives 5 ms and ".1234" fails
    // the 999 check below.
    const std::optional<int> value = SmallNumber(fraction);
    if (!value) throw invalid();
    fields[3] = *value;
  }
  auto [hours, minutes, seconds, millis] = fields;
  if (halfDay >= 0) {
    if (hours < 1 || hours > 12) throw invalid();
    // Gives 12 AM as 0, 12 PM as 12 and 1 PM as 13.
    hours = hours % 12 + 12 * halfDay;
  }
  // 24:00 with all other fields zero, on the 24-hour clock only, is allowed as the end of the day
  // and gives 86400000.
  const bool midnightEnd = hours == 24 && minutes == 0 && seconds == 0 && millis == 0 && halfDay < 0;
  if (!midnightEnd && (hours > 23 || minutes > 59 || seconds > 59 || millis > 999)) throw invalid();
  // Example: 1:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
}

// --- Numbers ------------------------------------------------------------------------------------

// Fixed form up to 15 significant digits, exponent form ("E") beyond them and below 0.00001.
std::string FloatText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char scientific[40];
  // "%.14e" gives 15 significant digits: one before the point and fourteen after it.
  std::snprintf(scientific, sizeof scientific, "%.14e", value);
  std::string_view form(scientific);
  const size_t e = form.find('e');
  int exponent = 0;
  // Skips a '+' after the 'e' because from_chars does not take a leading plus; a minus is read as
  // part of the number.
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
  std::string digits;
  // Keeps only the mantissa's digits, dropping the sign and the point, then strips trailing zeros
  // but leaves at least one digit.
  for (const char c : form.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = value < 0 ? "-" : "";
  // Example: 1.5e20 gives the digits "15" and the text "1.5E20"; 0.000001 has exponent -6 and
  // gives "1E-6".
  if (exponent >= 15 || exponent < -5) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    return text + "E" + std::to_string(exponent);
  }
  // Example: 0.0123 has exponent -2 and digits "123", which gives "0." plus one zero plus "123".
  if (exponent < 0) return text + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<size_t>(exponent + 1);
  // Example: 1200 has exponent 3, so whole is 4 and the digits "12" are padded to "1200"; 12.5 has
  // whole 2 and digits "125", giving "12.5".
  if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0');
  return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

double ParseFloat(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no leading blanks or '+' and always uses '.' as the decimal point. An empty
  // text fails with an error code. "inf" and "nan" parse but fail the isfinite check.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    throw EValueError("Invalid double: \"" + std::string(text) + "\"");
  return value;
}

// --- GUIDs and binary -----------------------------------------------------------------------------

std::string GuidText(const uint8_t* bytes) {
  char text[40];
  // The first three groups are stored little-endian and printed as numbers; the last eight bytes
  // are printed in stored order.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(ReadLittleEndian(bytes, 4)), static_cast<unsigned>(ReadLittleEndian(bytes + 4, 2)),
                static_cast<unsigned>(ReadLittleEndian(bytes + 6, 2)), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                bytes[13], bytes[14], bytes[15]);
  return text;
}

void ParseGuid(std::string_view text, uint8_t* bytes) {
  constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  const auto mismatch = [] { return EValueError("Type mismatch: String->Guid"); };
  // The length check comes first so that kShape[i] stays in range in the loop.
  if (text.size() != kShape.size()) throw mismatch();
  std::string hex;
  for (size_t i = 0; i < text.size(); ++i) {
    // Braces and hyphens must match exactly; hex digits of either case are accepted, and the 32 of
    // them are collected in order.
    if (kShape[i] != 'X') {
      if (text[i] != kShape[i]) throw mismatch();
    } else if (HexValue(text[i]) < 0) {
      throw mismatch();
    } else {
      hex += text[i];
    }
  }
  const auto number = [&](size_t from, size_t digits) {
    uint64_t value = 0;
    for (size_t i = from; i < from + digits; ++i) value = value * 16 + static_cast<uint64_t>(HexValue(hex[i]));
    return value;
  };
  // Uses the same byte order as GuidText, so parsing a GuidText result restores the original 16
  // bytes.
  WriteLittleEndian(bytes, 4, number(0, 8));
  WriteLittleEndian(bytes + 4, 2, number(8, 4));
  WriteLittleEndian(bytes + 6, 2, number(12, 4));
  for (size_t i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(number(16 + 2 * i, 2));
}

std::string HexText(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    // High nibble first, in upper case; empty input gives empty text.
    text += kHexDigits[static_cast<uint8_t>(byte) >> 4];
    text += kHexDigits[static_cast<uint8_t>(byte) & 15];
  }
  return text;
}

std::string ParseHex(std::string_view text) {
  // Odd lengths are rejected before the loop, so text[i + 1] is always in range; an empty text
  // gives no bytes.
  if (text.size() % 2 != 0) throw EValueError("a Blob value needs an even number of hexadecimal digits");
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) throw EValueError("\"" + std::string(text) + "\" is not hexadecimal");
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace tdbtool

// The local formats of the running system that literals may use when a condition is prepared
// with tpoLocalFormats: the decimal separator, the order and separator of the short date, and
// the time separator. On Linux they come from the process locale (LC_NUMERIC and LC_TIME as
// set by setlocale); tests build them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "TdbTypeCodes.h"

namespace tdb {

enum class TTdbDateOrder : uint8_t { tdoDayMonthYear, tdoMonthDayYear, tdoYearMonthDay };

struct TTdbLocalFormats {
  char16_t DecimalSeparator = u'.';
  TTdbDateOrder DateOrder = TTdbDateOrder::tdoDayMonthYear;
  char16_t TimeSeparator = u':';

  static TTdbLocalFormats FromProcessLocale();

  // A decimal number written with the local separator.
  std::optional<double> ParseFloat(std::u16string_view text) const;
  // Three numbers in the local order, separated by any non-digits (a trailing one allowed); a
  // year of one or two digits is 2000..2029 or 1930..1999, a longer one is taken as written.
  std::optional<int32_t> ParseDate(std::u16string_view text) const;
  // Hours, minutes, seconds and milliseconds with the local separator, AM/PM allowed; ticks.
  std::optional<int64_t> ParseTime(std::u16string_view text) const;
  // A local date, a blank, then a local time (or the date alone).
  std::optional<TTdbTimeStamp> ParseTimeStamp(std::u16string_view text) const;
};

}  // namespace tdb

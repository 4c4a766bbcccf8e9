/*
 * Reads the process locale's decimal separator, short-date order and time separator through
 * nl_langinfo, and parses literal text written in those formats. ParseFloat and ParseTime rewrite
 * the text into the invariant form ('.' for decimals, ':' for time) and hand it to the invariant
 * conversions of TdbText.h. ParseDate splits the numbers itself and packs them with TdbDate.h.
 * ParseTimeStamp splits its text into a date part and a time part and reuses ParseDate and
 * ParseTime on them.
 */
#include "TdbLocalFormats.h"

#include <langinfo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TdbDate.h"
#include "TdbText.h"

namespace tdb {

namespace {

// The order of day, month and year in a strftime date format ("%d.%m.%Y", "%m/%d/%y", "%F").
TTdbDateOrder OrderOfFormat(std::string_view format) {
  // "%F" stands for year-month-day on its own, and it holds no separate %Y, %m or %d to compare,
  // so it is checked first.
  if (format.find("%F") != std::string_view::npos) return TTdbDateOrder::tdoYearMonthDay;
  // Gives the earliest position of any of the codes; a code that is missing gives npos, and
  // std::min keeps the smaller position.
  auto at = [&](std::initializer_list<const char*> codes) {
    size_t best = std::string_view::npos;
    for (const char* code : codes) best = std::min(best, format.find(code));
    return best;
  };
  const size_t day = at({"%d", "%e"});
  const size_t month = at({"%m", "%b", "%B"});
  const size_t year = at({"%y", "%Y"});
  // A missing code is npos and so counts as last. For example "%Y/%m/%d" gives year 0, month 3,
  // day 6, so the year comes first; "%m/%d/%y" gives month 0, day 3, year 6, so it is month-first.
  if (year < day && year < month) return TTdbDateOrder::tdoYearMonthDay;
  if (month < day) return TTdbDateOrder::tdoMonthDayYear;
  // Day-first is the fallback, also when none of the codes occurs.
  return TTdbDateOrder::tdoDayMonthYear;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TTdbLocalFormats TTdbLocalFormats::FromProcessLocale() {
  TTdbLocalFormats formats;
  // Only a one-byte radix character is taken; a longer one leaves '.' in place.
  const std::string radix = nl_langinfo(RADIXCHAR);
  if (radix.size() == 1) formats.DecimalSeparator = static_cast<char16_t>(static_cast<unsigned char>(radix[0]));
  formats.DateOrder = OrderOfFormat(nl_langinfo(D_FMT));
  const std::string_view timeFormat = nl_langinfo(T_FMT);
  // The separator is the character after the first hour letter: "%H:%M:%S" finds 'H' at 1 and
  // takes ':' at 2. A following '%' (as in "%H%M") or the end of the format leaves ':' in place.
  if (const size_t hour = timeFormat.find_first_of("HIkl"); hour != std::string_view::npos &&
                                                              hour + 1 < timeFormat.size() &&
                                                              timeFormat[hour + 1] != '%') {
    formats.TimeSeparator = static_cast<char16_t>(static_cast<unsigned char>(timeFormat[hour + 1]));
  }
  return formats;
}

std::optional<double> TTdbLocalFormats::ParseFloat(std::u16string_view text) const {
  std::u16string invariant(text);
  if (DecimalSeparator != u'.') {
    // Under a local separator other than '.', a '.' in the text is refused rather than read as
    // invariant. For example, with ',' the text "1,5" becomes "1.5", but "1.5" fails.
    if (invariant.find(u'.') != std::u16string::npos) return std::nullopt;
    std::replace(invariant.begin(), invariant.end(), DecimalSeparator, u'.');
  }
  return TextToFloat(invariant);
}

std::optional<int32_t> TTdbLocalFormats::ParseDate(std::u16string_view text) const {
  std::vector<int64_t> parts;
  std::vector<size_t> digits;
  size_t pos = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos;
  // A fourth group stops the loop, and the count check below then refuses the text instead of
  // ignoring the group.
  while (pos < text.size() && parts.size() < 4) {
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    // Each group must start with a digit and hold 1 to 4 digits; a leading sign or a five-digit
    // group fails.
    if (pos == start || pos - start > 4) return std::nullopt;
    parts.push_back(*TextToInt(text.substr(start, pos - start)));
    digits.push_back(pos - start);
    const size_t separator = pos;
    while (pos < text.size() && !IsDigit(text[pos])) ++pos;
    // At most two non-digits may follow a number, as in "1. 2. 2024"; three or more fail.
    if (pos - separator > 2) return std::nullopt;
  }
  if (parts.size() != 3) return std::nullopt;
  int64_t day = parts[0], month = parts[1], year = parts[2];
  size_t yearDigits = digits[2];
  // The numbers are read as day, month, year; month-first swaps the first two.
  if (DateOrder == TTdbDateOrder::tdoMonthDayYear) std::swap(day, month);
  if (DateOrder == TTdbDateOrder::tdoYearMonthDay) {
    year = parts[0];
    month = parts[1];
    day = parts[2];
    yearDigits = digits[0];
  }
  // The century window serves years written short; "0050" is the year 50.
  if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;
  // Out-of-range combinations such as 31.2.2024 are refused here.
  if (!IsValidDate(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)))
    return std::nullopt;
  return PackDate(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day));
}

std::optional<int64_t> TTdbLocalFormats::ParseTime(std::u16string_view text) const {
  std::u16string invariant(text);
  // For example, with '.' as time separator and ',' as decimal, "12.30.15,5" becomes "12:30:15.5".
  if (TimeSeparator != u':') std::replace(invariant.begin(), invariant.end(), TimeSeparator, u':');
  if (DecimalSeparator != u'.') std::replace(invariant.begin(), invariant.end(), DecimalSeparator, u'.');
  return TextToTime(invariant);
}

std::optional<TTdbTimeStamp> TTdbLocalFormats::ParseTimeStamp(std::u16string_view text) const {
  // The time is the last blank-separated word when it holds a time separator; the date is the rest.
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  const size_t blank = text.find_last_of(u' ');
  // For example, "1.2.2024 12:30" splits at the blank before "12:30". Text with no time separator
  // after its last blank, like "1. 2. 2024", is parsed whole as a date.
  if (blank != std::u16string_view::npos && text.find(TimeSeparator, blank) != std::u16string_view::npos) {
    const auto date = ParseDate(text.substr(0, blank));
    const auto time = ParseTime(text.substr(blank + 1));
    if (!date || !time) return std::nullopt;
    // Ticks are divided down to whole milliseconds, truncating any remainder.
    return TTdbTimeStamp{*date, static_cast<int32_t>(*time / kTicksPerMillisecond)};
  }
  const auto date = ParseDate(text);
  if (!date) return std::nullopt;
  return TTdbTimeStamp{*date, 0};
}

}  // namespace tdb

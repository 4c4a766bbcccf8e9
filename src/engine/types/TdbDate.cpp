/*
 * Converts between packed dates, day numbers and text, and between time-of-day ticks or
 * milliseconds and text. The parsers consume the front of a string view through TakeNumber and
 * TakeChar, reading left to right and rejecting leftovers. Time stamps pair a packed date with
 * milliseconds of the day; AddMilliseconds turns both into one millisecond count from day 0 and
 * back, which lets TextToTimeStamp carry 24:00 into the next day.
 */
#include "TdbDate.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbText.h"

namespace tdb {

namespace {

// Days before the first of each month in a common year, indexed by month 1..12 (March gives 59);
// callers add the leap day for months after February.
constexpr int32_t kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Days of all full years before `year` with Gregorian leap days: year 1 gives 0, and year 2000
// gives 365*1999 + 499 - 19 + 4 = 730119.
int64_t DaysBeforeYear(int64_t year) {
  const int64_t y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

std::u16string Digits(int64_t value, int width) {
  std::u16string text = IntToText(value);
  if (value >= 0 && static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width) - text.size(), u'0');
  }
  return text;
}

// Splits off a leading run of decimal digits; nullopt when there is none or it exceeds `limit`.
std::optional<int64_t> TakeNumber(std::u16string_view& text, int64_t limit, size_t* digitCount = nullptr) {
  size_t n = 0;
  int64_t value = 0;
  while (n < text.size() && text[n] >= u'0' && text[n] <= u'9') {
    value = value * 10 + (text[n] - u'0');
    // Checking after each digit stops the value long before int64 could overflow; the view is only
    // shortened on success, so a failed call consumes nothing.
    if (value > limit) return std::nullopt;
    ++n;
  }
  if (n == 0) return std::nullopt;
  if (digitCount) *digitCount = n;
  text.remove_prefix(n);
  return value;
}

bool TakeChar(std::u16string_view& text, char16_t c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// For example, 15 March 2024 packs to 2024*512 + 3*32 + 15 = 1036399, and 1 January of year 1
// packs to 545.
int32_t PackDate(int32_t year, int32_t month, int32_t day) { return year * 512 + month * 32 + day; }

TTdbCalendarDate UnpackDate(int32_t packed) {
  return {packed >> 9, (packed >> 5) & 15, packed & 31};
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int32_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int64_t DayNumber(int32_t packed) {
  const TTdbCalendarDate d = UnpackDate(packed);
  // Clamping keeps a corrupt month of 0 or 13..15 inside kDaysBeforeMonth. For example, 1 March
  // 2000 gives 730119 + 59 + 1 leap day + 1 = 730180.
  const int32_t month = std::clamp(d.Month, 1, 12);
  return DaysBeforeYear(d.Year) + kDaysBeforeMonth[month] + (month > 2 && IsLeapYear(d.Year) ? 1 : 0) +
         d.Day;
}

int32_t DateFromDayNumber(int64_t dayNumber) {
  dayNumber = std::clamp<int64_t>(dayNumber, 1, DaysBeforeYear(10000));
  // Estimates the year from the 146097-day 400-year cycle, and the two loops correct it by whole
  // years: 730180 estimates 2000, and since 730119 < 730180 <= 730485 the estimate stays.
  int64_t year = (dayNumber - 1) * 400 / 146097 + 1;
  while (DaysBeforeYear(year) >= dayNumber) --year;
  while (DaysBeforeYear(year + 1) < dayNumber) ++year;
  int64_t rest = dayNumber - DaysBeforeYear(year);  // 1-based day of the year
  // Walks down from December to the last month whose days-before are below `rest`; for 730180,
  // rest 61 stops at March (60 < 61) and leaves day 1.
  int32_t month = 12;
  while (month > 1 && kDaysBeforeMonth[month] + (month > 2 && IsLeapYear(year) ? 1 : 0) >= rest) --month;
  rest -= kDaysBeforeMonth[month] + (month > 2 && IsLeapYear(year) ? 1 : 0);
  return PackDate(static_cast<int32_t>(year), month, static_cast<int32_t>(rest));
}

std::u16string DateToText(int32_t packed) {
  if (packed == 0) return {};
  const TTdbCalendarDate d = UnpackDate(packed);
  std::u16string text = Digits(d.Day, 2);
  text.append(u".").append(Digits(d.Month, 2)).append(u".").append(Digits(d.Year, 4));
  return text;
}

std::optional<int32_t> TextToDate(std::u16string_view text) {
  // The first separator found picks the field order: '.' gives day.month.year, '/' gives
  // month/day/year, and otherwise '-' gives year-month-day; both separators must then be that same
  // character.
  char16_t separator = u'-';
  if (text.find(u'.') != std::u16string_view::npos) {
    separator = u'.';
  } else if (text.find(u'/') != std::u16string_view::npos) {
    separator = u'/';
  }
  int64_t parts[3];
  size_t digits[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !TakeChar(text, separator)) return std::nullopt;
    const auto value = TakeNumber(text, 9999, &digits[i]);
    if (!value) return std::nullopt;
    parts[i] = *value;
  }
  if (!text.empty()) return std::nullopt;
  const int yearIndex = separator == u'-' ? 0 : 2;
  const int monthIndex = separator == u'/' ? 0 : 1;
  const int dayIndex = separator == u'.' ? 0 : separator == u'/' ? 1 : 2;
  int64_t year = parts[yearIndex];
  // A year written with one or two digits is widened, so "1.2.29" is 2029 and "1.2.30" is 1930.
  if (digits[yearIndex] <= 2) year += year < 30 ? 2000 : 1900;
  const auto y = static_cast<int32_t>(year);
  const auto m = static_cast<int32_t>(parts[monthIndex]);
  const auto d = static_cast<int32_t>(parts[dayIndex]);
  if (!IsValidDate(y, m, d)) return std::nullopt;
  return PackDate(y, m, d);
}

std::u16string TimeToText(int64_t ticks, int16_t precision) {
  if (ticks < 0) return {};
  const int64_t ms = ticks / kTicksPerMillisecond;
  std::u16string text = Digits(ms / 3600000, 2);
  if (precision >= 2) text.append(u":").append(Digits(ms / 60000 % 60, 2));
  if (precision >= 3) text.append(u":").append(Digits(ms / 1000 % 60, 2));
  if (precision >= 4) text.append(u".").append(Digits(ms % 1000, 3));
  return text;
}

std::optional<int64_t> TextToTime(std::u16string_view text) {
  int halfDay = -1;  // -1: 24-hour reading, 0: AM, 1: PM
  // The suffix must be exactly a blank and two letters at the end; without it the text is read on
  // a 24-hour clock.
  if (text.size() >= 3 && text[text.size() - 3] == u' ') {
    const std::u16string_view suffix = text.substr(text.size() - 2);
    if (SameTextAscii(suffix, u"AM")) halfDay = 0;
    if (SameTextAscii(suffix, u"PM")) halfDay = 1;
    if (halfDay >= 0) text.remove_suffix(3);
  }
  const auto hours = TakeNumber(text, 99);
  if (!hours) return std::nullopt;
  int64_t minutes = 0, seconds = 0, fraction = 0;
  if (TakeChar(text, u':')) {
    const auto m = TakeNumber(text, 99);
    if (!m) return std::nullopt;
    minutes = *m;
    if (TakeChar(text, u':')) {
      const auto s = TakeNumber(text, 99);
      if (!s) return std::nullopt;
      seconds = *s;
      if (TakeChar(text, u'.')) {
        const auto f = TakeNumber(text, 999);
        if (!f) return std::nullopt;
        fraction = *f;
      }
    }
  }
  if (!text.empty() || minutes > 59 || seconds > 59) return std::nullopt;
  int64_t h = *hours;
  if (halfDay >= 0) {
    // 12 AM is midnight and 12 PM noon.
    if (h < 1 || h > 12) return std::nullopt;
    // For example, 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    h = h % 12 + 12 * halfDay;
  } else if (h > 24 || (h == 24 && (minutes | seconds | fraction) != 0)) {
    // Hour 24 is allowed only as 24:00 with zero minutes, seconds and fraction.
    return std::nullopt;
  }
  return ((h * 60 + minutes) * 60 + seconds) * 1000 * kTicksPerMillisecond + fraction * kTicksPerMillisecond;
}

std::u16string TimeStampToText(const TTdbTimeStamp& value) {
  const std::u16string time = TimeToText(int64_t{value.Time} * kTicksPerMillisecond, 4);
  if (value.Date == 0) return time;
  std::u16string text = DateToText(value.Date);
  text.append(u"_").append(time);
  return text;
}

std::optional<TTdbTimeStamp> TextToTimeStamp(std::u16string_view text) {
  size_t split = text.find(u'_');
  if (split == std::u16string_view::npos) split = text.find(u' ');
  if (split == 0) return std::nullopt;
  if (split == std::u16string_view::npos) {
    // Without a split, text containing ':' is a bare time on 1 January of year 1, and anything
    // else must be a date at midnight.
    if (text.find(u':') == std::u16string_view::npos) {
      const auto date = TextToDate(text);
      if (!date) return std::nullopt;
      return TTdbTimeStamp{*date, 0};
    }
    const auto time = TextToTime(text);
    // A bare time cannot be 24:00, because there is no next day to carry it into.
    if (!time || *time >= kTicksPerDay) return std::nullopt;
    return TTdbTimeStamp{kFirstPackedDate, static_cast<int32_t>(*time / kTicksPerMillisecond)};
  }
  const auto date = TextToDate(text.substr(0, split));
  const auto time = TextToTime(text.substr(split + 1));
  if (!date || !time) return std::nullopt;
  // 24:00 is the start of the next day.
  return AddMilliseconds({*date, 0}, *time / kTicksPerMillisecond);
}

int CompareTimeStamps(const TTdbTimeStamp& a, const TTdbTimeStamp& b) {
  // Both millisecond parts are checked before anything is compared; a date of 0 counts as day 0,
  // below every real date.
  if (a.Time < 0 || a.Time >= kMillisecondsPerDay || b.Time < 0 || b.Time >= kMillisecondsPerDay) {
    throw ETdbEngine(52, {std::string("Invalid time stamp in CompareTimeStamps")});
  }
  const int64_t da = a.Date == 0 ? 0 : DayNumber(a.Date);
  const int64_t db = b.Date == 0 ? 0 : DayNumber(b.Date);
  if (da != db) return da < db ? -1 : 1;
  if (a.Time != b.Time) return a.Time < b.Time ? -1 : 1;
  return 0;
}

int64_t TimeStampMilliseconds(const TTdbTimeStamp& value) {
  const int64_t days = value.Date == 0 ? 0 : DayNumber(value.Date);
  return days * kMillisecondsPerDay + value.Time;
}

TTdbTimeStamp AddMilliseconds(const TTdbTimeStamp& value, int64_t milliseconds) {
  const int64_t total = TimeStampMilliseconds(value) + milliseconds;
  // Division truncates toward zero, so a negative remainder is moved up by one day to floor the
  // result: -1 ms gives day -1 at 86399999.
  int64_t days = total / kMillisecondsPerDay;
  int64_t ms = total % kMillisecondsPerDay;
  if (ms < 0) {
    ms += kMillisecondsPerDay;
    --days;
  }
  // Results before day 1 clamp to midnight of 1 January of year 1; results past year 9999 are
  // clamped by DateFromDayNumber, while the time part is kept.
  if (days < 1) return {kFirstPackedDate, 0};
  return {DateFromDayNumber(days), static_cast<int32_t>(ms)};
}

}  // namespace tdb

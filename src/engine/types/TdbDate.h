// Calendar arithmetic and text forms of dates, times of day and time stamps.
//
// Packed date: year * 512 + month * 32 + day (bits 0..4 day, 5..8 month, 9 and up year), a
// signed 32-bit number; 0 is NULL and packed dates sort like the calendar. Day numbers count
// the days of the full years before, the leap days among them, the days of the months before
// and the day itself, so 1 January of year 1 is day 1. Functions here accept any stored bits
// (a corrupt file) without undefined behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TdbTypeCodes.h"

namespace tdb {

constexpr int32_t kFirstPackedDate = 545;       // 1 January of year 1
constexpr int32_t kLastPackedDate = 5119903;    // 31 December 9999

struct TTdbCalendarDate {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

int32_t PackDate(int32_t year, int32_t month, int32_t day);
TTdbCalendarDate UnpackDate(int32_t packed);
bool IsLeapYear(int64_t year);
bool IsValidDate(int32_t year, int32_t month, int32_t day);
int64_t DayNumber(int32_t packed);
// Inverse of DayNumber for day numbers of the years 1..9999 (others are clamped to that range).
int32_t DateFromDayNumber(int64_t dayNumber);

// "dd.mm.yyyy".
std::u16string DateToText(int32_t packed);
// day.month.year, month/day/year or year-month-day; two-digit years below 30 are 20xx.
std::optional<int32_t> TextToDate(std::u16string_view text);

// By precision: 1 "hh", 2 "hh:nn", 3 "hh:nn:ss", 4 and above "hh:nn:ss.zzz"; empty when negative.
std::u16string TimeToText(int64_t ticks, int16_t precision);
// hh[:nn[:ss[.fff]]] with an optional trailing " AM" / " PM"; answers ticks.
std::optional<int64_t> TextToTime(std::u16string_view text);

// date "_" time (precision 4); only the time when the date part is 0.
std::u16string TimeStampToText(const TTdbTimeStamp& value);
std::optional<TTdbTimeStamp> TextToTimeStamp(std::u16string_view text);

// -1, 0 or 1 by date and then milliseconds; raises an internal engine error for a
// milliseconds part outside 0..86399999.
int CompareTimeStamps(const TTdbTimeStamp& a, const TTdbTimeStamp& b);

// Adds a count of milliseconds with carry into the date (result clamped to years 1..9999).
TTdbTimeStamp AddMilliseconds(const TTdbTimeStamp& value, int64_t milliseconds);
// Milliseconds since the start of day 0.
int64_t TimeStampMilliseconds(const TTdbTimeStamp& value);

}  // namespace tdb

/*
 * Converts between calendar dates and the day numbers of the framework's date values. DateToDays
 * and DaysToDate both go through a March-based day count and shift it by kDayOne.
 */
#include "FieldValue.h"

namespace tdb::da {

namespace {

// Days from 0000-03-01 to the given civil date; the year begins in March so that the leap
// day ends it (the usual era arithmetic over 400-year cycles).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// The March-based count of 0001-01-01; subtracting it and adding 1 makes that date day 1.
const int64_t kDayOne = DaysFromCivil(1, 1, 1);

}  // namespace

bool IsValidDate(const TDateParts& date) {
  if (date.Year < 1 || date.Year > 9999 || date.Month < 1 || date.Month > 12 || date.Day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year and 1900 is not.
  const bool leap = (date.Year % 4 == 0 && date.Year % 100 != 0) || date.Year % 400 == 0;
  const int last = kDays[date.Month - 1] + (date.Month == 2 && leap ? 1 : 0);
  return date.Day <= last;
}

int64_t DateToDays(const TDateParts& date) {
  return DaysFromCivil(date.Year, date.Month, date.Day) - kDayOne + 1;
}

TDateParts DaysToDate(int64_t days) {
  // Undoes DateToDays' shift back into the March-based count before splitting it into 400-year
  // eras.
  const int64_t z = days - 1 + kDayOne;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

}  // namespace tdb::da

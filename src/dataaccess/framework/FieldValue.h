// The form in which field values travel between field objects and a dataset.
//
// A value is null (std::monostate), a boolean, a 64-bit integer, a double or UTF-16 text.
// Dates, times and time stamps use numbers of their own so that every calendar computation
// stays exact:
//   date       days since 0001-01-01 (day 1 is 0001-01-01), in the integer alternative
//   time       milliseconds since midnight, in the integer alternative
//   date-time  milliseconds since 0001-01-01 00:00 (day 1 at midnight is 86400000), as a double
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tdb::da {

using TFieldValue = std::variant<std::monostate, bool, int64_t, double, std::u16string>;

inline bool IsNull(const TFieldValue& value) { return std::holds_alternative<std::monostate>(value); }

constexpr int64_t kMillisecondsPerDay = 86400000;

struct TDateParts {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

// Day number of a proleptic Gregorian date (1 for 0001-01-01); callers check the parts.
int64_t DateToDays(const TDateParts& date);
TDateParts DaysToDate(int64_t days);
bool IsValidDate(const TDateParts& date);

}  // namespace tdb::da

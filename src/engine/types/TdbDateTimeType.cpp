/*
 * Implements the Date, Time and DateTime column types on top of the calendar functions of TdbDate.
 * Each instance has a fixed value size: 8 bytes for DateTime (packed date, then milliseconds of
 * the day), 4 for Date (packed date), and for Time either 2 bytes of minutes or 4 bytes of
 * milliseconds. Setters write through PrepareValue and readers read at ValuePos, and the kinds
 * delegate to each other: a date or time set into a DateTime builds a time stamp, while
 * SetTimeStamp on a Date or Time keeps only the matching part. In conversions and arithmetic a
 * number counts days for Date and DateTime and minutes for Time.
 */
#include "TdbDateTimeType.h"

#include <cmath>

#include "TdbDate.h"
#include "TdbError.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// A Time of precision 1 or 2 (hours or minutes) fits whole minutes in 2 bytes; higher precisions
// keep milliseconds in 4 bytes.
int32_t ValueSize(int16_t code, int16_t precision) {
  if (code == ctDateTime) return 8;
  if (code == ctTime && precision <= 2) return 2;
  return 4;
}

// Folds any tick count into one day, negatives included: -1 becomes kTicksPerDay - 1.
int64_t WrapTicks(int64_t ticks) {
  ticks %= kTicksPerDay;
  return ticks < 0 ? ticks + kTicksPerDay : ticks;
}

int64_t RoundToInt64(double value) {
  // The negated test also catches NaN; out-of-range values raise error 43 with the value's text
  // instead of reaching llround.
  if (!(value > -9.2e18 && value < 9.2e18)) throw ETdbEngine(43, {Utf16ToUtf8(FloatToText(value))});
  return std::llround(value);
}

// The time stamp of a Date or DateTime value (a Date counts as midnight).
TTdbTimeStamp StampOf(const TTdbDataType& type, const uint8_t* bytes) {
  if (type.ColumnType() == ctDate) return {type.DateAt(bytes), 0};
  return type.TimeStampAt(bytes);
}

}  // namespace

TTdbDateTimeType::TTdbDateTimeType(int16_t code, bool nullable, int16_t precision, bool hasNullByte, int16_t level)
    : TTdbDataType(code, nullable, level),
      FPrecision(precision),
      FHasNullByte(hasNullByte),
      FValueSize(ValueSize(code, precision)) {
  // A null byte is laid out only when the type is nullable and asks for one.
  SetLayout(nullable && hasNullByte, FValueSize, level >= 6);
}

std::string TTdbDateTimeType::SqlName() const {
  return ColumnType() == ctDate ? "Date" : ColumnType() == ctTime ? "Time" : "TimeStamp";
}

std::string TTdbDateTimeType::TplName() const {
  return ColumnType() == ctDate ? "Date" : ColumnType() == ctTime ? "Time" : "DateTime";
}


const TTdbDataType* TTdbDateTimeType::WithNullLevel(bool nullable, int16_t level) const {
  return GetDateTimeType(ColumnType(), nullable, FPrecision, FHasNullByte, level);
}

void TTdbDateTimeType::GetDefault(TTdbDataValue& cell) const {
  switch (ColumnType()) {
    case ctDate: return SetDate(cell, kFirstPackedDate);
    case ctTime: return SetTime(cell, 0);
    default: return SetTimeStamp(cell, {kFirstPackedDate, 0});
  }
}

void TTdbDateTimeType::GetMaximum(TTdbDataValue& cell) const {
  switch (ColumnType()) {
    case ctDate: return SetDate(cell, kLastPackedDate);
    case ctTime: return SetTime(cell, kTicksPerDay - 1);
    default: return SetTimeStamp(cell, {kLastPackedDate, kMillisecondsPerDay - 1});
  }
}

void TTdbDateTimeType::GetMinimum(TTdbDataValue& cell) const {
  // From level 4 on, a nullable type answers NULL as its minimum; otherwise it answers zero bytes,
  // which for Date and DateTime sort below every real date.
  if (Nullable() && Level() > 3) return SetNull(cell);
  switch (ColumnType()) {
    case ctDate: return SetDate(cell, 0);
    case ctTime: return SetTime(cell, 0);
    default: return SetTimeStamp(cell, {0, 0});
  }
}

void TTdbDateTimeType::SetTime(TTdbDataValue& cell, int64_t ticks) const {
  switch (ColumnType()) {
    case ctTime: {
      uint8_t* p = PrepareValue(cell);
      // Two-byte times truncate to whole minutes, so seconds and milliseconds are dropped.
      if (FValueSize == 2) {
        TdwMemory::WriteInt16(p, 0, static_cast<int16_t>(ticks / kTicksPerMinute));
      } else {
        TdwMemory::WriteInt32(p, 0, static_cast<int32_t>(ticks / kTicksPerMillisecond));
      }
      return;
    }
    case ctDateTime:
      // A time written into a DateTime is wrapped into one day and replaces the date with 1
      // January of year 1.
      return SetTimeStamp(cell, {kFirstPackedDate, static_cast<int32_t>(WrapTicks(ticks) / kTicksPerMillisecond)});
    default:
      RaiseMismatch("SetTime");
  }
}

int64_t TTdbDateTimeType::TimeAt(const uint8_t* bytes) const {
  // TimeAt, DateAt and TimeStampAt take record-layout bytes and add ValuePos, whereas IsNullValue
  // and StoreNullValue receive the value bytes directly.
  const uint8_t* p = bytes + ValuePos();
  switch (ColumnType()) {
    case ctTime:
      return FValueSize == 2 ? TdwMemory::ReadInt16(p, 0) * kTicksPerMinute
                             : TdwMemory::ReadInt32(p, 0) * kTicksPerMillisecond;
    case ctDateTime:
      return TdwMemory::ReadInt32(p + 4, 0) * kTicksPerMillisecond;
    default:
      RaiseMismatch("GetTime");
  }
}

void TTdbDateTimeType::SetDate(TTdbDataValue& cell, int32_t packedDate) const {
  switch (ColumnType()) {
    case ctDate:
      return TdwMemory::WriteInt32(PrepareValue(cell), 0, packedDate);
    case ctDateTime: return SetTimeStamp(cell, {packedDate, 0});
    default: RaiseMismatch("SetDate");
  }
}

int32_t TTdbDateTimeType::DateAt(const uint8_t* bytes) const {
  if (ColumnType() == ctTime) RaiseMismatch("GetDate");
  // For a DateTime this reads the date half, which is its first 4 bytes.
  return TdwMemory::ReadInt32(bytes + ValuePos(), 0);
}

void TTdbDateTimeType::SetTimeStamp(TTdbDataValue& cell, const TTdbTimeStamp& value) const {
  switch (ColumnType()) {
    case ctDateTime: {
      uint8_t* p = PrepareValue(cell);
      TdwMemory::WriteInt32(p, 0, value.Date);
      TdwMemory::WriteInt32(p + 4, 0, value.Time);
      return;
    }
    case ctDate: return SetDate(cell, value.Date);
    default: return SetTime(cell, int64_t{value.Time} * kTicksPerMillisecond);
  }
}

TTdbTimeStamp TTdbDateTimeType::TimeStampAt(const uint8_t* bytes) const {
  const uint8_t* p = bytes + ValuePos();
  switch (ColumnType()) {
    case ctDateTime:
      return {TdwMemory::ReadInt32(p, 0), TdwMemory::ReadInt32(p + 4, 0)};
    case ctDate:
      return {TdwMemory::ReadInt32(p, 0), 0};
    default: return {0, static_cast<int32_t>(TimeAt(bytes) / kTicksPerMillisecond)};
  }
}

bool TTdbDateTimeType::IsNullValue(const uint8_t* value) const {
  switch (ColumnType()) {
    case ctDate:
      // For Date, packed date 0 marks NULL; a DateTime is NULL only when both halves are zero.
      return TdwMemory::ReadInt32(value, 0) == 0;
    case ctDateTime:
      return TdwMemory::ReadInt32(value, 0) == 0 && TdwMemory::ReadInt32(value + 4, 0) == 0;
    // No Time value counts as NULL by its bytes.
    default: return false;
  }
}

void TTdbDateTimeType::StoreNullValue(uint8_t* value) const {
  if (ColumnType() == ctTime) return;
  for (int32_t i = 0; i < FValueSize; ++i) value[i] = 0;
}

bool TTdbDateTimeType::CanCompareTo(const TTdbDataType& other) const {
  // Time compares only with Time, while Date and DateTime compare with each other.
  if (ColumnType() == ctTime) return other.ColumnType() == ctTime;
  return other.ColumnType() == ctDate || other.ColumnType() == ctDateTime;
}

int TTdbDateTimeType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                    TStrCmpOptions) const {
  if (ColumnType() == ctTime) {
    const int64_t x = TimeAt(a);
    const int64_t y = bType.TimeAt(b);
    return x < y ? ccLess : x > y ? ccGreater : ccEqual;
  }
  if (ColumnType() == ctDate) {
    // On a DateTime, bType.DateAt answers its date half, so a Date compared with a DateTime
    // ignores the other's time of day.
    const int64_t x = DayNumber(DateAt(a));
    const int64_t y = DayNumber(bType.DateAt(b));
    return x < y ? ccLess : x > y ? ccGreater : ccEqual;
  }
  // Against a DateTime, a Date counts as midnight; the -1, 0 or 1 of CompareTimeStamps is shifted
  // up by 2, and CompareTimeStamps raises an error for a milliseconds part out of range.
  return CompareTimeStamps(StampOf(*this, a), StampOf(bType, b)) + 2;
}

bool TTdbDateTimeType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  if (TTdbDataType::CanConvertTo(other, explicitly)) return true;
  const int16_t to = other.ColumnType();
  // Narrowing a DateTime to its date or its time is allowed implicitly, but numeric targets need
  // an explicit conversion.
  if (ColumnType() == ctDateTime && (to == ctDate || to == ctTime)) return true;
  if (!explicitly) return false;
  if (to == ctFloat || to == ctBoolean || to == ctLongInt || to == ctInt64) return true;
  return ColumnType() == ctTime && to == ctInt16;
}

bool TTdbDateTimeType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  if (TTdbDataType::CanConvertFrom(other, explicitly)) return true;
  const int16_t from = other.ColumnType();
  switch (ColumnType()) {
    case ctTime: return explicitly && (from == ctInt16 || from == ctFloat || from == ctLongInt);
    case ctDate: return explicitly && (from == ctFloat || from == ctLongInt || from == ctInt64);
    default: return from == ctFloat || from == ctDate || from == ctTime;
  }
}

void TTdbDateTimeType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  const int16_t source = fromType.ColumnType();
  if (fromType.IsNull(from) || IsStringCode(source)) {
    TTdbDataType::ConvertFrom(to, from, fromType);
    return;
  }
  const bool number = IsNumericCode(source);
  const double x = number ? fromType.GetDouble(from) : 0;
  switch (ColumnType()) {
    case ctTime:
      // For a Time, a number counts minutes and is wrapped into one day: 90.5 gives 01:30:30, and
      // 1500 gives 01:00.
      if (number) return SetTime(to, WrapTicks(RoundToInt64(x * static_cast<double>(kTicksPerMinute))));
      if (source == ctTime || source == ctDateTime) return SetTime(to, fromType.GetTime(from));
      break;
    case ctDate:
      // For a Date, a number is a day number, floored and clamped to years 1..9999, so 1.9 gives 1
      // January of year 1.
      if (number) return SetDate(to, DateFromDayNumber(static_cast<int64_t>(std::floor(x))));
      if (source == ctDate || source == ctDateTime) return SetDate(to, fromType.GetDate(from));
      break;
    default:
      // For a DateTime, a number counts days since day 0: 1.5 gives 1 January of year 1 at 12:00,
      // and anything below 1 clamps to that date's midnight.
      if (number) return SetTimeStamp(to, AddMilliseconds({0, 0}, RoundToInt64(x * kMillisecondsPerDay)));
      // Through SetTime, a Time source becomes that time on 1 January of year 1.
      if (source == ctTime) return SetTime(to, fromType.GetTime(from));
      if (source == ctDate || source == ctDateTime) return SetTimeStamp(to, fromType.GetTimeStamp(from));
      break;
  }
  // Any other source, such as a Date converted into a Time, is a mismatch.
  RaiseMismatch(fromType);
}

std::u16string TTdbDateTimeType::ValueText(const uint8_t* bytes) const {
  switch (ColumnType()) {
    case ctDate: return DateToText(DateAt(bytes));
    case ctTime: return TimeToText(TimeAt(bytes), FPrecision);
    default: return TimeStampToText(TimeStampAt(bytes));
  }
}

void TTdbDateTimeType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  const std::string quoted = Utf16ToUtf8(text);
  switch (ColumnType()) {
    case ctDate: {
      const auto date = TextToDate(text);
      if (!date) throw ETdbEngine(137, {quoted});
      return SetDate(cell, *date);
    }
    case ctTime: {
      const auto time = TextToTime(text);
      if (!time) throw ETdbEngine(140, {quoted});
      return SetTime(cell, *time);
    }
    default: {
      const auto stamp = TextToTimeStamp(text);
      if (!stamp) throw ETdbEngine(158, {quoted});
      return SetTimeStamp(cell, *stamp);
    }
  }
}

const TTdbDataType* TTdbDateTimeType::GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                                            const TTdbDataType& type2) const {
  using Op = TTdbDataBinaryOperator;
  // Only plus and minus with this type as the left operand get a result type here; nullptr means
  // the pair is not handled.
  if (&type1 != this || (op != Op::dboPlus && op != Op::dboMinus)) return nullptr;
  const int16_t other = type2.ColumnType();
  const bool nullable = type1.Nullable() || type2.Nullable();
  const int16_t level = Level();
  switch (ColumnType()) {
    case ctDate:
      // A Date plus or minus an integer stays a Date, while a float adds fractional days and gives
      // a DateTime.
      if (IsIntegerCode(other)) return GetDateTimeType(ctDate, nullable, FPrecision, level);
      if (other == ctFloat) return GetDateTimeType(ctDateTime, nullable, 4, level);
      // Date minus Date is a whole count of days; the other differences are Float, in days for
      // dates and in minutes for Time.
      if (op == Op::dboMinus && other == ctDate) return GetDataType(ctLongInt, nullable, level);
      if (op == Op::dboMinus && other == ctDateTime) return GetFloatType(ctFloat, nullable, 2, level);
      return nullptr;
    case ctDateTime:
      if (IsNumericCode(other)) return GetDateTimeType(ctDateTime, nullable, FPrecision, level);
      if (op == Op::dboMinus && (other == ctDate || other == ctDateTime)) {
        return GetFloatType(ctFloat, nullable, 2, level);
      }
      return nullptr;
    default:
      if (IsNumericCode(other)) return GetDateTimeType(ctTime, nullable, FPrecision, level);
      if (op == Op::dboMinus && other == ctTime) return GetFloatType(ctFloat, nullable, 2, level);
      return nullptr;
  }
}

void TTdbDateTimeType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                     const TTdbDataValue& value2, TTdbDataValue& result, const TTdbDataType& type1,
                                     const TTdbDataType& type2, const TTdbDataType& resultType) const {
  const double sign = op == TTdbDataBinaryOperator::dboMinus ? -1 : 1;
  const int16_t other = type2.ColumnType();
  if (ColumnType() == ctTime) {
    if (other == ctTime) {
      // Time minus Time gives the difference in minutes as a float: ticks are turned into
      // milliseconds, then divided by 60000.
      const double ticks = static_cast<double>(TimeAt(value1.Data()) - type2.GetTime(value2));
      return resultType.SetDouble(result, ticks / kTicksPerMillisecond / 60000);
    }
    // A number added to a Time counts minutes and wraps, so 23:30 plus 45 gives 00:15.
    const int64_t delta = RoundToInt64(sign * type2.GetDouble(value2) * static_cast<double>(kTicksPerMinute));
    return resultType.SetTime(result, WrapTicks(TimeAt(value1.Data()) + WrapTicks(delta)));
  }
  if (other == ctDate || other == ctDateTime) {
    if (ColumnType() == ctDate && other == ctDate) {
      // Date minus Date subtracts day numbers; every other date-like difference is in fractional
      // days from millisecond counts, so 12 hours gives 0.5.
      return resultType.SetInteger(result, DayNumber(DateAt(value1.Data())) - DayNumber(type2.GetDate(value2)));
    }
    const int64_t ms = TimeStampMilliseconds(StampOf(type1, value1.Data())) -
                       TimeStampMilliseconds(StampOf(type2, value2.Data()));
    return resultType.SetDouble(result, static_cast<double>(ms) / kMillisecondsPerDay);
  }
  if (ColumnType() == ctDate && IsIntegerCode(other)) {
    // An integer moves a Date by whole days, clamped to years 1..9999 by DateFromDayNumber.
    const int64_t days = type2.GetInteger(value2);
    return resultType.SetDate(result, DateFromDayNumber(DayNumber(DateAt(value1.Data())) +
                                                         (sign < 0 ? -days : days)));
  }
  // The remaining numbers count days at millisecond precision: a DateTime plus 0.25 moves six
  // hours, with carry into the date.
  const int64_t ms = RoundToInt64(sign * type2.GetDouble(value2) * kMillisecondsPerDay);
  resultType.SetTimeStamp(result, AddMilliseconds(StampOf(type1, value1.Data()), ms));
}

}  // namespace tdb

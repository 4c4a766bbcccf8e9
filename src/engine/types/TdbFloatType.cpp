/*
 * Implements the 8-byte double type. Comparison comes in two forms. CompareValues works across
 * numeric types and counts values within a relative tolerance of 10^-15 as equal. OrderValues
 * orders exactly and puts NaN above every number, which is why NaN serves as the maximum.
 * Conversion and arithmetic read each operand as a double through its own type. DoubleOf turns
 * times into minutes and dates and time stamps into days, while strings and NULLs go to the base
 * conversion.
 */
#include "TdbFloatType.h"

#include <cmath>
#include <limits>

#include "TdbDate.h"
#include "TdbError.h"
#include "TdbIntegerType.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// 10^-15 computed in single precision, as the tolerance has always been.
const double kEpsilon = static_cast<double>(std::pow(10.0f, -15.0f));

// The double value of a number, date or time (times in minutes, dates in days).
double DoubleOf(const TTdbDataType& type, const TTdbDataValue& value) {
  // E.g. a time holding 90 minutes of ticks gives 90.0, and a time stamp gives its milliseconds as
  // a count of whole and fractional days.
  switch (type.ColumnType()) {
    case ctTime:
      return static_cast<double>(type.GetTime(value)) / static_cast<double>(kTicksPerMinute);
    case ctDate:
      return static_cast<double>(DayNumber(type.GetDate(value)));
    case ctDateTime:
      return static_cast<double>(TimeStampMilliseconds(type.GetTimeStamp(value))) / kMillisecondsPerDay;
    default:
      return type.GetDouble(value);
  }
}

}  // namespace

TTdbFloatType::TTdbFloatType(bool nullable, int16_t scale, int16_t level)
    : TTdbNumericType(ctFloat, nullable, level, scale) {
  SetLayout(nullable, 8, level >= 6);
}

const TTdbDataType* TTdbFloatType::WithNullLevel(bool nullable, int16_t level) const {
  return GetFloatType(ctFloat, nullable, Scale(), level);
}

void TTdbFloatType::GetMaximum(TTdbDataValue& cell) const {
  // NaN is the maximum because OrderDoubles ranks it above every number, infinity included.
  SetDouble(cell, std::numeric_limits<double>::quiet_NaN());
}

void TTdbFloatType::GetMinimum(TTdbDataValue& cell) const {
  // Above level 3, a nullable column takes NULL as its minimum; otherwise the minimum is negative
  // infinity.
  if (Nullable() && Level() > 3) {
    SetNull(cell);
  } else {
    SetDouble(cell, -std::numeric_limits<double>::infinity());
  }
}

void TTdbFloatType::SetDouble(TTdbDataValue& cell, double value) const {
  TdwMemory::WriteDouble(PrepareValue(cell), 0, value);
}

double TTdbFloatType::DoubleAt(const uint8_t* bytes) const {
  return TdwMemory::ReadDouble(bytes + ValuePos(), 0);
}

bool TTdbFloatType::CanCompareTo(const TTdbDataType& other) const {
  return other.ColumnType() == ctNone || IsNumericCode(other.ColumnType());
}

int TTdbFloatType::OrderDoubles(double a, double b) {
  const bool nanA = std::isnan(a);
  const bool nanB = std::isnan(b);
  // NaN equals NaN and ranks above any number, which gives a total order for sorting.
  if (nanA || nanB) return nanA == nanB ? 0 : nanA ? 1 : -1;
  return a < b ? -1 : a > b ? 1 : 0;
}

int TTdbFloatType::CompareDoubles(double a, double b) {
  // The relative tolerance means nothing for infinity and NaN: they take their exact places.
  if (!std::isfinite(a) || !std::isfinite(b)) return OrderDoubles(a, b);
  const double sum = std::fabs(a) + std::fabs(b);
  // Two values both within 10^-15 of zero count as equal, and this also keeps the division below
  // from dividing by zero.
  if (sum <= kEpsilon) return 0;
  // Halved, the difference and the sum of the largest doubles stay finite.
  if (std::fabs(a / 2 - b / 2) / (std::fabs(a) / 2 + std::fabs(b) / 2) <= kEpsilon) return 0;
  return a < b ? -1 : 1;
}

int TTdbFloatType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                 TStrCmpOptions) const {
  // Adds 2, so -1, 0 and 1 become 1, 2 and 3. The other side is read through its own type.
  return CompareDoubles(DoubleAt(a), bType.DoubleAt(b)) + 2;
}

int TTdbFloatType::OrderValues(const uint8_t* a, const uint8_t* b, TStrCmpOptions) const {
  // Exact ordering of two values of this type without the tolerance, so distinct nearby values
  // keep a fixed order.
  return OrderDoubles(DoubleAt(a), DoubleAt(b));
}

bool TTdbFloatType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  // Converting to another numeric type needs an explicit request.
  return TTdbDataType::CanConvertTo(other, explicitly) || (explicitly && IsNumericCode(other.ColumnType()));
}

bool TTdbFloatType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  // Any numeric source converts implicitly; dates and times convert only on an explicit request.
  return TTdbDataType::CanConvertFrom(other, explicitly) || IsNumericCode(other.ColumnType()) ||
         (explicitly && IsDateTimeCode(other.ColumnType()));
}

void TTdbFloatType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // The base conversion parses strings and stores NULLs.
  if (fromType.IsNull(from) || IsStringCode(fromType.ColumnType())) {
    TTdbDataType::ConvertFrom(to, from, fromType);
    return;
  }
  SetDouble(to, DoubleOf(fromType, from));
}

std::u16string TTdbFloatType::ValueText(const uint8_t* bytes) const { return FloatToText(DoubleAt(bytes)); }

void TTdbFloatType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  const auto value = TextToFloat(text);
  // Text that TextToFloat rejects raises error 46, quoting the text.
  if (!value) throw ETdbEngine::WithMessage(46, "Invalid double: \"" + Utf16ToUtf8(text) + "\"");
  SetDouble(cell, *value);
}

const TTdbDataType* TTdbFloatType::GetResultDataType(TTdbDataUnaryOperator op) const {
  // Only negation and increment apply; other unary operators have no result type.
  return op == TTdbDataUnaryOperator::duoMinus || op == TTdbDataUnaryOperator::duoInc ? this : nullptr;
}

const TTdbDataType* TTdbFloatType::GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                                         const TTdbDataType& type2) const {
  using Op = TTdbDataBinaryOperator;
  if (!IsNumericCode(type1.ColumnType()) || !IsNumericCode(type2.ColumnType())) return nullptr;
  if (op != Op::dboPlus && op != Op::dboMinus && op != Op::dboMultiply && op != Op::dboDivide) return nullptr;
  // The result is nullable when either operand is, and it takes this type's scale and level.
  return GetFloatType(ctFloat, type1.Nullable() || type2.Nullable(), Scale(), Level());
}

void TTdbFloatType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                  const TTdbDataValue& value2, TTdbDataValue& result, const TTdbDataType& type1,
                                  const TTdbDataType& type2, const TTdbDataType& resultType) const {
  const double a = type1.GetDouble(value1);
  const double b = type2.GetDouble(value2);
  using Op = TTdbDataBinaryOperator;
  switch (op) {
    case Op::dboPlus: return resultType.SetDouble(result, a + b);
    case Op::dboMinus: return resultType.SetDouble(result, a - b);
    case Op::dboMultiply: return resultType.SetDouble(result, a * b);
    case Op::dboDivide:
      // Both 0.0 and -0.0 compare equal to 0, so either divisor raises error 178 instead of giving
      // infinity or NaN.
      if (b == 0) throw ETdbEngine(178);
      return resultType.SetDouble(result, a / b);
    // Any operator other than the four arithmetic ones raises a mismatch that names the second
    // type.
    default: RaiseMismatch(type2);
  }
}

void TTdbFloatType::CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                                  const TTdbDataType& argumentType) const {
  if (!GetResultDataType(op)) RaiseMismatch("Calculate");
  // A NULL argument gives a NULL result before any arithmetic.
  if (argumentType.IsNull(argument)) return SetNull(result);
  const double v = argumentType.GetDouble(argument);
  // Any operator other than negation is increment here, since GetResultDataType admitted only
  // those two.
  SetDouble(result, op == TTdbDataUnaryOperator::duoMinus ? -v : v + 1);
}

}  // namespace tdb

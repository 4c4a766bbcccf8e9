/*
 * One class serves seven integer column codes; the code passed to the constructor fixes the stored
 * width, the range from Minimum and Maximum, and the SQL name. SetInteger checks the range and
 * then writes that width; IntegerAt reads it back, unsigned for one byte and signed otherwise.
 * CanConvertFrom decides which conversions are allowed, and ConvertFrom maps the values through
 * IntegerOf. For arithmetic, GetResultDataTypeWith picks a result type by Rank, and CalculateWith
 * computes in 64 bits; the result type's SetInteger then rejects values outside its own range.
 */
#include "TdbIntegerType.h"

#include <cmath>
#include <limits>

#include "TdbCollation.h"
#include "TdbDate.h"
#include "TdbError.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

int32_t ValueSize(int16_t code) {
  // Byte and Boolean take 1 byte, Int16 takes 2 and Int64 takes 8. LongInt, RecordId and Link fall
  // to the default of 4.
  switch (code) {
    case ctInt16: return 2;
    case ctByte: case ctBoolean: return 1;
    case ctInt64: return 8;
    default: return 4;
  }
}

// These two codes keep NULL as the stored value 0 instead of in an indicator.
bool HasNoIndicator(int16_t code) { return code == ctRecordId || code == ctLink; }

// Integer value of a number, date or time for explicit conversions: times count in minutes and
// dates in day numbers, as in date and time arithmetic.
int64_t IntegerOf(const TTdbDataType& type, const TTdbDataValue& value, const TTdbIntegerType& target) {
  double d = 0;
  switch (type.ColumnType()) {
    case ctFloat: d = type.GetDouble(value); break;
    // The integer division truncates toward zero, so a time just short of a full minute counts as
    // the lower minute.
    case ctTime: return type.GetTime(value) / kTicksPerMinute;
    case ctDate: return DayNumber(type.GetDate(value));
    case ctDateTime: return DayNumber(type.GetTimeStamp(value).Date);
    default: return type.GetInteger(value);
  }
  // Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
  // 4.
  const double rounded = std::nearbyint(d);
  // ±9.2e18 lies inside the int64 range, so the cast below is defined; the negated test also
  // rejects NaN. Values inside this bound but outside the target's range are rejected later by
  // SetInteger.
  if (!(rounded >= -9.2e18 && rounded <= 9.2e18)) {
    throw ETdbEngine(81, {Utf16ToUtf8(FloatToText(d)), target.SqlName(), std::to_string(target.Minimum()),
                          std::to_string(target.Maximum())});
  }
  return static_cast<int64_t>(rounded);
}

}  // namespace

TTdbIntegerType::TTdbIntegerType(int16_t code, bool nullable, int16_t level)
    : TTdbNumericType(code, nullable, level, 0), FValueSize(ValueSize(code)) {
  // RecordId and Link get no null indicator even when nullable, since 0 serves as their NULL.
  SetLayout(nullable && !HasNoIndicator(code), FValueSize, level >= 6);
}

int64_t TTdbIntegerType::Minimum() const {
  switch (ColumnType()) {
    case ctInt16: return -32768;
    // Boolean, RecordId and Link cannot go negative. Maximum has no case for RecordId or Link, so
    // they top out at 2147483647.
    case ctByte: case ctBoolean: case ctRecordId: case ctLink: return 0;
    case ctInt64: return std::numeric_limits<int64_t>::min();
    default: return -2147483648LL;
  }
}

int64_t TTdbIntegerType::Maximum() const {
  switch (ColumnType()) {
    case ctInt16: return 32767;
    case ctByte: return 255;
    case ctBoolean: return 1;
    case ctInt64: return std::numeric_limits<int64_t>::max();
    default: return 2147483647;
  }
}

// Non-integer codes rank 0. RecordId, Link and LongInt share rank 4, so between them the first
// operand decides.
int TTdbIntegerType::Rank(int16_t code) {
  switch (code) {
    case ctBoolean: return 1;
    case ctByte: return 2;
    case ctInt16: return 3;
    case ctRecordId: case ctLink: case ctLongInt: return 4;
    case ctInt64: return 5;
    default: return 0;
  }
}

std::string TTdbIntegerType::SqlName() const {
  switch (ColumnType()) {
    case ctInt16: return "SmallInt";
    case ctByte: return "Byte";
    case ctBoolean: return "Boolean";
    case ctRecordId: return "RecordId";
    case ctLink: return "Link";
    case ctInt64: return "BigInt";
    default: return "Integer";
  }
}

const TTdbDataType* TTdbIntegerType::WithNullLevel(bool nullable, int16_t level) const {
  return GetDataType(ColumnType(), nullable, level);
}

void TTdbIntegerType::GetMinimum(TTdbDataValue& cell) const {
  // At levels above 3, a nullable column's minimum key is NULL. Otherwise it is the code's lowest
  // number, for example -32768 for Int16.
  if (Nullable() && Level() > 3) {
    SetNull(cell);
  } else {
    SetInteger(cell, Minimum());
  }
}

void TTdbIntegerType::SetInteger(TTdbDataValue& cell, int64_t value) const {
  // The range is checked before PrepareValue. For example, 300 into a Byte throws error 81 with
  // "300", "Byte", "0" and "255".
  if (value < Minimum() || value > Maximum()) {
    throw ETdbEngine(81, {std::to_string(value), SqlName(), std::to_string(Minimum()), std::to_string(Maximum())});
  }
  uint8_t* p = PrepareValue(cell);
  switch (FValueSize) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2:
      TdwMemory::WriteInt16(p, 0, static_cast<int16_t>(value));
      break;
    case 4:
      TdwMemory::WriteInt32(p, 0, static_cast<int32_t>(value));
      break;
    default:
      TdwMemory::WriteInt64(p, 0, value);
      break;
  }
}

int64_t TTdbIntegerType::IntegerAt(const uint8_t* bytes) const {
  const uint8_t* p = bytes + ValuePos();
  switch (FValueSize) {
    // A one-byte value reads as 0..255; wider values are sign-extended.
    case 1: return p[0];
    case 2:
      return TdwMemory::ReadInt16(p, 0);
    case 4:
      return TdwMemory::ReadInt32(p, 0);
    default:
      return TdwMemory::ReadInt64(p, 0);
  }
}

bool TTdbIntegerType::IsNullValue(const uint8_t* value) const {
  // Only RecordId and Link read a stored 0 as NULL. A 4-byte read matches their width.
  return HasNoIndicator(ColumnType()) && TdwMemory::ReadInt32(value, 0) == 0;
}

void TTdbIntegerType::StoreNullValue(uint8_t* value) const {
  if (HasNoIndicator(ColumnType())) TdwMemory::WriteInt32(value, 0, 0);
}

// Any integer code can be compared. CompareValues reads each side through its own IntegerAt, so
// widths may differ.
bool TTdbIntegerType::CanCompareTo(const TTdbDataType& other) const { return IsIntegerCode(other.ColumnType()); }

int TTdbIntegerType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                   TStrCmpOptions) const {
  const int64_t x = IntegerAt(a);
  const int64_t y = bType.IntegerAt(b);
  return x < y ? ccLess : x > y ? ccGreater : ccEqual;
}

bool TTdbIntegerType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  // Conversion to Float is always allowed, implicitly too. Conversion between integer codes beyond
  // the base rules needs an explicit conversion.
  return TTdbDataType::CanConvertTo(other, explicitly) || other.ColumnType() == ctFloat ||
         (explicitly && IsIntegerCode(other.ColumnType()));
}

bool TTdbIntegerType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  if (TTdbDataType::CanConvertFrom(other, explicitly)) return true;
  const int16_t from = other.ColumnType();
  if (from == ctEnum) return true;
  if (IsIntegerCode(from)) {
    if (explicitly) return true;
    const int16_t to = ColumnType();
    // Implicit widening only: Int16 takes Byte and Boolean, Byte takes Boolean, Boolean takes
    // nothing, and Int64 takes every code. LongInt, RecordId and Link take all but Int64.
    switch (to) {
      case ctInt16: return from == ctByte || from == ctBoolean;
      case ctByte: return from == ctBoolean;
      case ctBoolean: return false;
      case ctInt64: return true;
      default: return from != ctInt64;
    }
  }
  if (!explicitly) return false;
  // Explicit conversions of numbers, dates and times into integers.
  switch (from) {
    // A Float is range-checked only when it is converted, in IntegerOf and SetInteger. Times go
    // only into Int16, Boolean, LongInt or Int64, and dates only into Boolean, LongInt or Int64.
    case ctFloat: return true;
    case ctTime: return ColumnType() == ctInt16 || ColumnType() == ctBoolean || ColumnType() == ctLongInt ||
                        ColumnType() == ctInt64;
    case ctDate: case ctDateTime:
      return ColumnType() == ctBoolean || ColumnType() == ctLongInt || ColumnType() == ctInt64;
    default: return false;
  }
}

void TTdbIntegerType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // NULL and string sources are left to the base conversion. Every other source becomes a 64-bit
  // value through IntegerOf.
  if (fromType.IsNull(from) || IsStringCode(fromType.ColumnType())) {
    TTdbDataType::ConvertFrom(to, from, fromType);
    return;
  }
  const int64_t value = IntegerOf(fromType, from, *this);
  // A date or time becomes a Boolean by being non-zero.
  const bool truth = ColumnType() == ctBoolean && IsDateTimeCode(fromType.ColumnType());
  // For example, any date whose day number is not 0 stores 1 in a Boolean. Other targets take the
  // value as is, subject to the range check.
  SetInteger(to, truth ? (value != 0 ? 1 : 0) : value);
}

std::u16string TTdbIntegerType::ValueText(const uint8_t* bytes) const {
  const int64_t v = IntegerAt(bytes);
  if (ColumnType() == ctBoolean) return v ? u"True" : u"False";
  return IntToText(v);
}

void TTdbIntegerType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  if (ColumnType() == ctBoolean) {
    // Only "True" and "False" are accepted, compared under the built-in collation. Any other text
    // throws error 81 with the range 0..1.
    if (Compare16(text, u"True", kBuiltinOptions, kBuiltinLocaleId) == 0) return SetInteger(cell, 1);
    if (Compare16(text, u"False", kBuiltinOptions, kBuiltinLocaleId) == 0) return SetInteger(cell, 0);
    throw ETdbEngine(81, {Utf16ToUtf8(text), SqlName(), std::string("0"), std::string("1")});
  }
  const auto value = TextToInt(text);
  // Error 46 is raised when the text is not an integer at all. A number that parses but is out of
  // range fails in SetInteger with error 81.
  if (!value) throw ETdbEngine(46, {Utf16ToUtf8(text)});
  SetInteger(cell, *value);
}

const TTdbDataType* TTdbIntegerType::GetResultDataType(TTdbDataUnaryOperator op) const {
  switch (op) {
    case TTdbDataUnaryOperator::duoMinus:
      // Byte and Boolean cannot hold a negative number, so negating them yields Int16. Other codes
      // keep their type, so negating -32768 as Int16 fails in SetInteger.
      if (ColumnType() == ctByte || ColumnType() == ctBoolean) return GetDataType(ctInt16, Nullable(), Level());
      return this;
    case TTdbDataUnaryOperator::duoNot:
    case TTdbDataUnaryOperator::duoInc:
      return this;
    default:
      return nullptr;
  }
}

const TTdbDataType* TTdbIntegerType::GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                                           const TTdbDataType& type2) const {
  // For example, Byte + Int16 gives LongInt, Int16 * Byte gives LongInt, LongInt + LongInt gives
  // Int64, and Boolean + Boolean gives nullptr. Division always yields Float with scale 2. Other
  // operators give LongInt for RecordId, Link and LongInt, and the larger code otherwise.
  if (!IsIntegerCode(type1.ColumnType()) || !IsIntegerCode(type2.ColumnType())) return nullptr;
  // On equal rank, type1 is taken.
  const TTdbDataType& larger = Rank(type2.ColumnType()) > Rank(type1.ColumnType()) ? type2 : type1;
  const bool nullable = type1.Nullable() || type2.Nullable();
  const int16_t code = larger.ColumnType();
  int result = ctNone;
  using Op = TTdbDataBinaryOperator;
  switch (op) {
    case Op::dboPlus: case Op::dboMinus:
      result = code == ctInt16 ? ctLongInt : code == ctByte ? ctInt16 : code == ctBoolean ? ctNone : ctInt64;
      break;
    case Op::dboMultiply:
      result = code == ctInt16 || code == ctByte ? ctLongInt : code == ctBoolean ? ctNone : ctInt64;
      break;
    case Op::dboDivide:
      return GetFloatType(ctFloat, nullable, 2, larger.Level());
    default:
      result = code == ctRecordId || code == ctLink || code == ctLongInt ? int{ctLongInt} : int{code};
      break;
  }
  return result == ctNone ? nullptr : GetDataType(static_cast<int16_t>(result), nullable, larger.Level());
}

void TTdbIntegerType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                    const TTdbDataValue& value2, TTdbDataValue& result, const TTdbDataType& type1,
                                    const TTdbDataType& type2, const TTdbDataType& resultType) const {
  const int64_t a = type1.GetInteger(value1);
  const int64_t b = type2.GetInteger(value2);
  int64_t r = 0;
  bool overflow = false;
  using Op = TTdbDataBinaryOperator;
  switch (op) {
    // The builtins report overflow of the 64-bit result. A narrower result type is range-checked
    // when it is stored.
    case Op::dboPlus: overflow = __builtin_add_overflow(a, b, &r); break;
    case Op::dboMinus: overflow = __builtin_sub_overflow(a, b, &r); break;
    case Op::dboMultiply: overflow = __builtin_mul_overflow(a, b, &r); break;
    case Op::dboDivide:
      if (b == 0) throw ETdbEngine(178);
      resultType.SetDouble(result, static_cast<double>(a) / static_cast<double>(b));
      return;
    case Op::dboDiv: case Op::dboMod:
      if (b == 0) throw ETdbEngine(178);
      // INT64_MIN div -1 has no 64-bit result. INT64_MIN mod -1 leaves r at 0, which is the true
      // remainder.
      if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        overflow = op == Op::dboDiv;
      } else {
        r = op == Op::dboDiv ? a / b : a % b;
      }
      break;
    case Op::dboAnd: r = a & b; break;
    case Op::dboOr: r = a | b; break;
  }
  // The operation left 64 bits: there is no value to name, so error 43 names the operands (an
  // expression's evaluation names its text instead).
  if (overflow) throw ETdbEngine(43, {std::to_string(a) + ", " + std::to_string(b)});
  // The result type's range applies here. For example, -32768 div -1 on Int16 operands gives
  // 32768, which Int16 rejects with error 81.
  resultType.SetInteger(result, r);
}

void TTdbIntegerType::CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                                    const TTdbDataType& argumentType) const {
  // The result type comes from the argument's type, not from this one. NULL propagates as a NULL
  // of that type.
  const TTdbDataType* resultType = argumentType.GetResultDataType(op);
  if (!resultType) RaiseMismatch("Calculate");
  if (argumentType.IsNull(argument)) return resultType->SetNull(result);
  const int64_t v = argumentType.GetInteger(argument);
  switch (op) {
    case TTdbDataUnaryOperator::duoMinus:
      // Only an Int64 argument can hold the lowest int64, and its negation has no 64-bit value.
      if (v == std::numeric_limits<int64_t>::min()) throw ETdbEngine(81, {std::to_string(v), SqlName(), std::to_string(Minimum()), std::to_string(Maximum())});
      return resultType->SetInteger(result, -v);
    case TTdbDataUnaryOperator::duoNot:
      // A Boolean flips between 0 and 1; other codes take the bitwise complement, so ~5 gives -6.
      return resultType->SetInteger(result, ColumnType() == ctBoolean ? (v ? 0 : 1) : ~v);
    default:
      // The remaining operator is increment, which cannot step past the highest int64.
      if (v == std::numeric_limits<int64_t>::max()) throw ETdbEngine(81, {std::to_string(v), SqlName(), std::to_string(Minimum()), std::to_string(Maximum())});
      return resultType->SetInteger(result, v + 1);
  }
}

}  // namespace tdb

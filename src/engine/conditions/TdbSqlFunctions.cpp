/*
 * Holds the fixed table of functions that conditions may call, each entry pairing a name and an
 * argument-count range with an optional result-type callback and an optional computation callback.
 * FindSqlFunction turns a name into a table index, and SqlFunction hands the entry back for that
 * index. The result-type callbacks check the argument types and return nullptr when they do not
 * fit. The computations then receive the type chosen that way as `r` and write into `out` through
 * its setters, so a computation such as Abs branches on the result type rather than on the
 * argument. Argument values are read through Text, Integer and Real, and real results pass through
 * SetReal.
 */
#include "TdbSqlFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "TdbConditionContext.h"
#include "TdbDate.h"
#include "TdbError.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

using TTypes = std::span<const TTdbDataType* const>;
using TArgs = std::span<const TTdbFunctionArgument>;
using TResultType = const TTdbDataType* (*)(TTypes);
using TCompute = void (*)(TArgs, const TTdbDataType&, const ITdbConditionContext&, TTdbDataValue&);

constexpr int16_t kLevel = 6;
// Raised by the helpers below when a value cannot be represented in the result.
constexpr int kOutOfRange = 43;

const TTdbDataType* IntegerType() { return TTdbDataType::GetDataType(ctInt64, true, kLevel); }
const TTdbDataType* FloatType() { return TTdbDataType::GetFloatType(ctFloat, true, 2, kLevel); }
const TTdbDataType* TimeType(int16_t code) { return TTdbDataType::GetDataType(code, true, kLevel); }

bool IsString(const TTdbDataType* type) { return IsStringCode(type->ColumnType()); }
bool IsNumber(const TTdbDataType* type) { return IsNumericCode(type->ColumnType()); }

// An unbounded string of the argument's width and collation.
const TTdbDataType* TextLike(const TTdbDataType* type) {
  // The cast assumes a string type; its only caller, OfText, reaches it after IsString has
  // accepted the type.
  const auto& s = static_cast<const TTdbStringType&>(*type);
  return TTdbDataType::GetStringType(IsWideStringCode(type->ColumnType()) ? ctWideString : ctString, true,
                                     kUnboundedLength, s.CollationName(), kLevel);
}

// Reads the argument as UTF-16 through its own type, so 8-bit strings are widened here.
std::u16string Text(const TTdbFunctionArgument& a) { return a.Type->GetWideString(*a.Value); }
// Floats are truncated toward zero, so 3.7 gives 3 and -3.7 gives -3. The bound of ±9.2e18 lies
// just inside the Int64 range, which keeps the cast defined. A NaN fails both comparisons and also
// raises error 43.
int64_t Integer(const TTdbFunctionArgument& a) {
  if (a.Type->ColumnType() == ctFloat) {
    const double d = std::trunc(a.Type->GetDouble(*a.Value));
    if (!(d >= -9.2e18 && d <= 9.2e18)) throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(FloatToText(d))});
    return static_cast<int64_t>(d);
  }
  return a.Type->GetInteger(*a.Value);
}
// Non-float arguments are read as integers and then converted to double.
double Real(const TTdbFunctionArgument& a) {
  return a.Type->ColumnType() == ctFloat ? a.Type->GetDouble(*a.Value) : static_cast<double>(a.Type->GetInteger(*a.Value));
}

// NaN comes from calls outside a function's domain, such as the square root of a negative number,
// and becomes NULL. An infinity, as from EXP(1000), raises error 43, so only finite values are
// stored.
void SetReal(const TTdbDataType& type, TTdbDataValue& result, double value) {
  if (std::isnan(value)) return type.SetNull(result);
  if (!std::isfinite(value)) throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(FloatToText(value))});
  type.SetDouble(result, value);
}

// Result types.
const TTdbDataType* OfText(TTypes t) { return IsString(t[0]) ? TextLike(t[0]) : nullptr; }
const TTdbDataType* IntegerOfText(TTypes t) { return IsString(t[0]) ? IntegerType() : nullptr; }
// The first argument must be a string and every later one numeric, as in SUBSTRING(s, 2, 3); the
// result is an unbounded string of the first argument's width and collation.
const TTdbDataType* TextAndNumbers(TTypes t) {
  for (size_t i = 1; i < t.size(); ++i)
    if (!IsNumber(t[i])) return nullptr;
  return OfText(t);
}
// Only the optional second argument, the characters to strip, is checked. TRIM's third argument,
// the integer mode the parser supplies, is not examined.
const TTdbDataType* TrimmedText(TTypes t) {
  if (t.size() >= 2 && !IsString(t[1])) return nullptr;
  return OfText(t);
}
// The result type follows the argument: a Float argument gives a Float result and any other
// numeric type gives Int64. Abs later branches on exactly this choice.
const TTdbDataType* OfNumber(TTypes t) {
  if (!IsNumber(t[0])) return nullptr;
  return t[0]->ColumnType() == ctFloat ? FloatType() : IntegerType();
}
// Every argument must be numeric and the result is always Float, so FLOOR(7) yields a Float.
const TTdbDataType* RealOfNumbers(TTypes t) {
  for (const TTdbDataType* type : t)
    if (!IsNumber(type)) return nullptr;
  return FloatType();
}
const TTdbDataType* IntegerOfNumber(TTypes t) { return IsNumber(t[0]) ? IntegerType() : nullptr; }
// A wide string of one character, so every code Chr accepts, up to 0xFFFF, fits.
const TTdbDataType* CharOfNumber(TTypes t) {
  return IsNumber(t[0]) ? TTdbDataType::GetStringType(ctWideString, true, 1, {}, kLevel) : nullptr;
}
const TTdbDataType* PositionOfText(TTypes t) { return IsString(t[0]) && IsString(t[1]) ? IntegerType() : nullptr; }
// Date and DateTime carry a date part; TimePart below accepts Time and DateTime for the same
// reason.
const TTdbDataType* DatePart(TTypes t) {
  const int16_t code = t[0]->ColumnType();
  return code == ctDate || code == ctDateTime ? IntegerType() : nullptr;
}
const TTdbDataType* TimePart(TTypes t) {
  const int16_t code = t[0]->ColumnType();
  return code == ctTime || code == ctDateTime ? IntegerType() : nullptr;
}
const TTdbDataType* CurrentDate(TTypes) { return TimeType(ctDate); }
const TTdbDataType* CurrentTime(TTypes) { return TimeType(ctTime); }
const TTdbDataType* CurrentTimeStamp(TTypes) { return TimeType(ctDateTime); }

// Computations (arguments are never NULL here).
// Case mapping keeps 8-bit text 8-bit: no widening and narrowing through the code page.
void MapCase(TArgs a, const TTdbDataType& r, TTdbDataValue& out, bool upper) {
  const auto& argument = static_cast<const TTdbStringType&>(*a[0].Type);
  const auto& result = static_cast<const TTdbStringType&>(r);
  if (argument.CharSize() == 1 && result.CharSize() == 1) {
    // Being thread_local, each thread has its own buffer.
    thread_local std::string mapped;  // keeps its capacity: no allocation per record
    mapped.assign(argument.AnsiView(a[0].Value->Data()));
    MapCase8(mapped, upper, result.LocaleId());
    return r.SetAnsiString(out, mapped);
  }
  const std::u16string text = Text(a[0]);
  r.SetWideString(out, upper ? UpperCase16(text, result.LocaleId()) : LowerCase16(text, result.LocaleId()));
}
void Upper(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) { MapCase(a, r, out, true); }
void Lower(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) { MapCase(a, r, out, false); }
// The length comes from the string type itself, without first converting the value to UTF-16.
void Length(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const auto& argument = static_cast<const TTdbStringType&>(*a[0].Type);
  r.SetInteger(out, argument.GetLength(*a[0].Value));
}

// Trailing characters go first. When every character is in the set, find_last_not_of returns npos,
// npos + 1 wraps to 0 and the whole text is erased. find_first_not_of's npos is clamped to the
// size for the same effect. Example: "  ab " with " " becomes "  ab" after the trailing step and
// "ab" after the leading one.
std::u16string TrimText(std::u16string text, std::u16string_view characters, bool leading, bool trailing) {
  if (trailing) text.erase(std::min(text.find_last_not_of(characters) + 1, text.size()));
  if (leading) text.erase(0, std::min(text.find_first_not_of(characters), text.size()));
  return text;
}
// An optional second argument gives the characters to strip; a single space is the default.
void LTrim(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  r.SetWideString(out, TrimText(Text(a[0]), a.size() > 1 ? Text(a[1]) : u" ", true, false));
}
void RTrim(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  r.SetWideString(out, TrimText(Text(a[0]), u" ", false, true));
}
// The mode arrives as a third argument only from the parser's FROM form, so TRIM(s) trims spaces
// on both sides. Leading characters are stripped unless the mode is trailing, and trailing ones
// unless it is leading.
void Trim(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const int64_t mode = a.size() > 2 ? Integer(a[2]) : kTrimBoth;
  r.SetWideString(out, TrimText(Text(a[0]), a.size() > 1 ? Text(a[1]) : u" ", mode != kTrimTrailing,
                                mode != kTrimLeading));
}
// Characters from..from+count-1 (1-based), clipped to the text.
std::u16string Slice(const std::u16string& text, int64_t from, int64_t count) {
  const auto size = static_cast<int64_t>(text.size());
  int64_t first = std::max<int64_t>(from, 1);
  int64_t last = count < 0 ? size : (from > std::numeric_limits<int64_t>::max() - count ? size : from + count - 1);
  last = std::min(last, size);
  if (first > last) return {};
  return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}
// Without a third argument the count is -1 and the slice runs to the end. An explicit negative
// length gives an empty string instead, so SUBSTRING('abc', 2) is "bc" and SUBSTRING('abc', 2, -1)
// is empty.
void Substring(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const int64_t count = a.size() > 2 ? Integer(a[2]) : -1;
  r.SetWideString(out, a.size() > 2 && count < 0 ? std::u16string() : Slice(Text(a[0]), Integer(a[1]), count));
}
// A negative count is raised to 0, which Slice turns into an empty string.
void LeftStr(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  r.SetWideString(out, Slice(Text(a[0]), 1, std::max<int64_t>(Integer(a[1]), 0)));
}
// The count is clamped to the text's length: RightStr('hello', 3) gives "llo", a count of 10 gives
// the whole text and a negative one gives nothing.
void RightStr(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const std::u16string text = Text(a[0]);
  const int64_t count = std::clamp<int64_t>(Integer(a[1]), 0, static_cast<int64_t>(text.size()));
  r.SetWideString(out, text.substr(text.size() - static_cast<size_t>(count)));
}
// The first argument is sought in the second. The result is 1-based and 0 when the part is absent,
// so Pos('l', 'hello') is 3. An empty first argument gives 0 without searching.
void Pos(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const std::u16string part = Text(a[0]);
  const size_t at = part.empty() ? std::u16string::npos : Text(a[1]).find(part);
  r.SetInteger(out, at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1);
}
// The result is the first UTF-16 code unit; an empty string has none and yields NULL.
void Ascii(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const std::u16string text = Text(a[0]);
  if (text.empty()) return r.SetNull(out);
  r.SetInteger(out, text[0]);
}
// Only codes that fit one UTF-16 unit are accepted; any other raises error 43.
void Chr(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const int64_t code = Integer(a[0]);
  if (code < 0 || code > 0xFFFF) throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(IntToText(code))});
  r.SetWideString(out, std::u16string(1, static_cast<char16_t>(code)));
}
// The Int64 minimum has no positive counterpart, so it raises error 43 instead of overflowing.
void Abs(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  if (r.ColumnType() == ctFloat) return SetReal(r, out, std::fabs(Real(a[0])));
  const int64_t value = Integer(a[0]);
  if (value == std::numeric_limits<int64_t>::min()) throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(IntToText(value))});
  r.SetInteger(out, value < 0 ? -value : value);
}
// The digit count is clamped to ±308 so the power of ten stays finite, and a negative count rounds
// left of the point. For example, ROUND(1234.5678, -2) scales to 12.345678, rounds to 12 and
// divides back to 1200. When scaling overflows, the value is returned unchanged.
void Round(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const int64_t digits = std::clamp<int64_t>(Integer(a[1]), -308, 308);
  const double scale = std::pow(10.0, static_cast<double>(digits));
  const double value = Real(a[0]);
  const double scaled = value * scale;
  SetReal(r, out, std::isfinite(scaled) ? std::round(scaled) / scale : value);
}
void Floor(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  SetReal(r, out, std::floor(Real(a[0])));
}
void Ceiling(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  SetReal(r, out, std::ceil(Real(a[0])));
}
void Sqrt(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  SetReal(r, out, std::sqrt(Real(a[0])));
}
void Exp(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  SetReal(r, out, std::exp(Real(a[0])));
}
// Non-positive input is caught here because log(0) is minus infinity, which SetReal would turn
// into error 43 rather than NULL.
void Log(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const double value = Real(a[0]);
  if (value <= 0) return r.SetNull(out);
  SetReal(r, out, std::log(value));
}
// Integer truncates Float arguments and raises error 43 for values beyond the Int64 range.
void Int(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  r.SetInteger(out, Integer(a[0]));
}
// The fraction keeps the sign of the value: -2.75 gives -0.75.
void Frac(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const double value = Real(a[0]);
  SetReal(r, out, value - std::trunc(value));
}
// Brings each date or time type to one timestamp. A Date gets time 0, a Time gets date 0 with its
// ticks converted to milliseconds, and a DateTime is read as is. The time fields below therefore
// count milliseconds.
TTdbTimeStamp StampOf(const TTdbFunctionArgument& a) {
  switch (a.Type->ColumnType()) {
    case ctDate: return {a.Type->GetDate(*a.Value), 0};
    case ctTime: return {0, static_cast<int32_t>(a.Type->GetTime(*a.Value) / kTicksPerMillisecond)};
    default: return a.Type->GetTimeStamp(*a.Value);
  }
}
// Part 0 yields the year, 1 the month and any other value the day.
template <int Part>
void DateField(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  const TTdbCalendarDate date = UnpackDate(StampOf(a[0]).Date);
  r.SetInteger(out, Part == 0 ? date.Year : Part == 1 ? date.Month : date.Day);
}
// For example, Hour on 12:34:56 (45,296,000 ms) divides by 3,600,000 to 12 and keeps 12 % 24 = 12.
// Minute divides the same value by 60,000 to 754 and keeps 754 % 60 = 34.
template <int Divisor, int Modulus>
void TimeField(TArgs a, const TTdbDataType& r, const ITdbConditionContext&, TTdbDataValue& out) {
  r.SetInteger(out, StampOf(a[0]).Time / Divisor % Modulus);
}
void Today(TArgs, const TTdbDataType& r, const ITdbConditionContext& c, TTdbDataValue& out) {
  r.SetDate(out, c.Now().Date);
}
void TimeNow(TArgs, const TTdbDataType& r, const ITdbConditionContext& c, TTdbDataValue& out) {
  // The milliseconds are widened to Int64 before the multiplication by the ticks per millisecond.
  r.SetTime(out, static_cast<int64_t>(c.Now().Time) * kTicksPerMillisecond);
}
void StampNow(TArgs, const TTdbDataType& r, const ITdbConditionContext& c, TTdbDataValue& out) {
  r.SetTimeStamp(out, c.Now());
}

using F = TSqlFunctionForm;

// Built entries carry both callbacks and no construct name. Known entries carry only the construct
// name that error 187 reports.
constexpr TTdbSqlFunction Built(std::u16string_view name, int8_t min, int8_t max, TResultType type, TCompute compute,
                                F form = F::sffList) {
  return {name, min, max, form, type, compute, nullptr};
}
constexpr TTdbSqlFunction Known(std::u16string_view name, int8_t min, int8_t max, const char* construct,
                                F form = F::sffList) {
  return {name, min, max, form, nullptr, nullptr, construct};
}

// The parser stores the index of the matched entry in each call node, so an entry's position is
// what a parsed call refers to. The entries without an argument list have a minimum of 0, so they
// may also be written with empty parentheses.
const std::array kFunctions{
    // Standard functions.
    Built(u"ABS", 1, 1, OfNumber, Abs),
    Known(u"AVG", 1, 1, "aggregate function AVG"),
    Built(u"CEILING", 1, 1, RealOfNumbers, Ceiling),
    Built(u"CHAR_LENGTH", 1, 1, IntegerOfText, Length),
    Built(u"CHR", 1, 1, CharOfNumber, Chr),
    Known(u"COUNT", 0, 1, "aggregate function COUNT"),
    Known(u"EXCHANGE", 3, 3, "function EXCHANGE"),
    Built(u"EXP", 1, 1, RealOfNumbers, Exp),
    Known(u"FILLSTR", 3, 3, "function FILLSTR"),
    Known(u"FIRST", 1, 1, "aggregate function FIRST"),
    Built(u"FLOOR", 1, 1, RealOfNumbers, Floor),
    Built(u"FRAC", 1, 1, RealOfNumbers, Frac),
    Built(u"INT", 1, 1, IntegerOfNumber, Int),
    Known(u"LAST", 1, 1, "aggregate function LAST"),
    Built(u"LEN", 1, 1, IntegerOfText, Length),
    Built(u"LENGTH", 1, 1, IntegerOfText, Length),
    Built(u"LOG", 1, 1, RealOfNumbers, Log),
    Built(u"LOWER", 1, 1, OfText, Lower),
    Built(u"LTRIM", 1, 2, TrimmedText, LTrim),
    Known(u"MAX", 1, 1, "aggregate function MAX"),
    Known(u"MIN", 1, 1, "aggregate function MIN"),
    Known(u"NTIMES", 2, 2, "function NTIMES"),
    Known(u"RANDOM", 1, 1, "function RANDOM"),
    Known(u"REALVAL", 1, 1, "function REALVAL"),
    Built(u"ROUND", 2, 2, RealOfNumbers, Round),
    Built(u"RTRIM", 1, 1, OfText, RTrim),
    Built(u"SQRT", 1, 1, RealOfNumbers, Sqrt),
    Known(u"STR", 1, 6, "function STR"),
    Known(u"SUM", 1, 1, "aggregate function SUM"),
    Built(u"UPPER", 1, 1, OfText, Upper),
    Built(u"CURRENT_DATE", 0, 0, CurrentDate, Today, F::sffNoList),
    Built(u"CURRENT_TIME", 0, 0, CurrentTime, TimeNow, F::sffNoList),
    Built(u"CURRENT_TIMESTAMP", 0, 0, CurrentTimeStamp, StampNow, F::sffNoList),
    Built(u"NOW", 0, 0, CurrentTime, TimeNow, F::sffNoList),
    Built(u"TODAY", 0, 0, CurrentDate, Today, F::sffNoList),
    Known(u"CAST", 1, 1, "CAST", F::sffSpecial),
    Known(u"CURRENTRECORDID", 0, 0, "CURRENTRECORDID", F::sffSpecial),
    Known(u"DIGITSTR", 1, 2, "DIGITSTR", F::sffSpecial),
    Known(u"EXTRACT", 1, 1, "EXTRACT", F::sffSpecial),
    Built(u"SUBSTRING", 2, 3, TextAndNumbers, Substring, F::sffSubstring),
    Built(u"TRIM", 1, 3, TrimmedText, Trim, F::sffTrim),
    // Data functions.
    Known(u"ArcTan", 1, 1, "function ArcTan"),
    Built(u"Ascii", 1, 1, IntegerOfText, Ascii),
    Known(u"CombineDateTime", 2, 2, "function CombineDateTime"),
    Known(u"Cos", 1, 1, "function Cos"),
    Known(u"DateStr", 1, 2, "function DateStr"),
    Known(u"DateTimeStr", 1, 2, "function DateTimeStr"),
    Built(u"Day", 1, 1, DatePart, DateField<2>),
    Known(u"DayOfWeek", 1, 1, "function DayOfWeek"),
    Known(u"HexStr", 1, 2, "function HexStr"),
    Built(u"Hour", 1, 1, TimePart, (TimeField<3600000, 24>)),
    Built(u"LeftStr", 2, 2, TextAndNumbers, LeftStr),
    Known(u"MakeDate", 3, 3, "function MakeDate"),
    Known(u"MakeDateTime", 6, 7, "function MakeDateTime"),
    Known(u"MakeTime", 3, 4, "function MakeTime"),
    Known(u"Millisecond", 1, 1, "function Millisecond"),
    Built(u"Minute", 1, 1, TimePart, (TimeField<60000, 60>)),
    Built(u"Month", 1, 1, DatePart, DateField<1>),
    Known(u"NewGuid", 0, 0, "function NewGuid"),
    Built(u"Pos", 2, 2, PositionOfText, Pos),
    Built(u"RightStr", 2, 2, TextAndNumbers, RightStr),
    Known(u"Scan", 2, 2, "function Scan"),
    Built(u"Second", 1, 1, TimePart, (TimeField<1000, 60>)),
    Known(u"Sin", 1, 1, "function Sin"),
    Known(u"TimeStr", 1, 2, "function TimeStr"),
    Known(u"Week", 1, 1, "function Week"),
    Known(u"WeekDayNo", 1, 1, "function WeekDayNo"),
    Built(u"Year", 1, 1, DatePart, DateField<0>),
};

}  // namespace

// A linear scan comparing names with ASCII case ignored; the first match wins, and -1 means none
// matched.
int16_t FindSqlFunction(std::u16string_view name) {
  for (size_t i = 0; i < kFunctions.size(); ++i)
    if (SameTextAscii(kFunctions[i].Name, name)) return static_cast<int16_t>(i);
  return -1;
}

// The index is not checked; it must come from FindSqlFunction.
const TTdbSqlFunction& SqlFunction(int16_t index) { return kFunctions[static_cast<size_t>(index)]; }

}  // namespace tdb

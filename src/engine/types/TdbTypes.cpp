/*
 * Implements the shared behaviour of TTdbDataType and the class functions that hand out type
 * objects. Each Get*Type function builds a registry key from the type's defining parameters and
 * passes FindOrCreateType a factory that runs only on a miss, so equal parameters always yield the
 * same object. Instance methods work on value bytes through the layout fixed by SetLayout: the
 * null indicator is checked or set first, then the per-class virtuals (IsNullValue, CompareValues,
 * ValueText, ParseText and the typed getters/setters) handle the value itself. The base versions
 * of those virtuals raise error 44, so a class answers only the operations it overrides.
 */
#include "TdbTypes.h"

#include "TdbAnsiStringType.h"
#include "TdbBinaryType.h"
#include "TdbCharType.h"
#include "TdbDateTimeType.h"
#include "TdbEnumType.h"
#include "TdbError.h"
#include "TdbFloatType.h"
#include "TdbGuidType.h"
#include "TdbIntegerType.h"
#include "TdbNullType.h"
#include "TdbRelationType.h"
#include "TdbText.h"
#include "TdbTypeRegistry.h"
#include "TdbWideStringType.h"

namespace tdb {

namespace {

// Indexed by column type code; codes 14 and 15 get empty names, and ctBinary (22) lies past the
// table, so ColumnTypeName's range check must stop at ctGuid.
const char* const kTypeNames[] = {"Char",     "String", "Int16",    "Float", "Byte",       "Boolean",
                                  "Date",     "Memo",   "Enum",     "RecordId", "Link",    "Blob",
                                  "Relation", "Time",   "",         "",      "LongInt",    "DateTime",
                                  "WideString", "WideMemo", "Int64", "Guid"};

// Registry key: each number followed by '|', then the UTF-8 text; bools become 0 or 1. Example:
// Key({ctChar, true, 6}) gives "0|1|6|". Parameters are in a fixed order per function, and the
// leading code keeps keys of different classes apart.
std::string Key(std::initializer_list<int64_t> parts, std::u16string_view text = {}) {
  std::string key;
  for (const int64_t p : parts) key += std::to_string(p) + '|';
  return key + Utf16ToUtf8(text);
}

}  // namespace

// Negative codes and codes above ctGuid give ""; obsolete 14 and 15 give "" from the table.
const char* ColumnTypeName(int16_t code) {
  if (code < 0 || code > ctGuid) return "";
  return kTypeNames[code];
}

// Boolean, RecordId and Link count as integer codes here, so they also pass IsNumericCode and
// reach TTdbIntegerType through GetDataType.
bool IsIntegerCode(int16_t code) {
  switch (code) {
    case ctInt16: case ctByte: case ctBoolean: case ctRecordId: case ctLink: case ctLongInt: case ctInt64:
      return true;
    default:
      return false;
  }
}
bool IsNumericCode(int16_t code) { return IsIntegerCode(code) || code == ctFloat; }
bool IsAnsiStringCode(int16_t code) { return code == ctString || code == ctMemo; }
bool IsWideStringCode(int16_t code) { return code == ctWideString || code == ctWideMemo; }
bool IsDateTimeCode(int16_t code) { return code == ctDate || code == ctTime || code == ctDateTime; }

// ---- Instance behaviour ---------------------------------------------------------------------

TTdbDataType::TTdbDataType(int16_t code, bool nullable, int16_t level)
    : FLevel(level), FColumnType(code), FNullable(nullable) {}

// Example with valueSize 4: null byte first gives DataSize 5, NullPos 0, ValuePos 1; null byte
// last gives NullPos 4, ValuePos 0; no null byte gives DataSize 4, NullPos -1, ValuePos 0.
void TTdbDataType::SetLayout(bool hasNullByte, int32_t valueSize, bool nullFirst) {
  FHasNullByte = hasNullByte;
  FDataSize = valueSize + (hasNullByte ? 1 : 0);
  FNullPos = hasNullByte ? (nullFirst ? 0 : valueSize) : -1;
  FValuePos = hasNullByte && nullFirst ? 1 : 0;
}

// An empty cell is read from a static block of zeros, so getters on it see all-zero bytes instead
// of a null pointer.
const uint8_t* TTdbDataType::Bytes(const TTdbDataValue& c) {
  static constexpr uint8_t kZeros[32] = {};
  return c.IsEmpty() ? kZeros : c.Data();
}

// Setting the indicator to 1 here is what makes a write through the returned pointer a non-NULL
// value; setters that skip PrepareValue would leave a previous NULL in place.
uint8_t* TTdbDataType::PrepareValue(TTdbDataValue& cell) const {
  uint8_t* p = cell.Prepare(FColumnType, CellSize());
  if (FHasNullByte) p[FNullPos] = 1;
  return p + FValuePos;
}

// Error 44 carries "this->other" built from the TplNames.
void TTdbDataType::RaiseMismatch(const TTdbDataType& other) const {
  throw ETdbEngine(44, {MismatchText(*this, other)});
}

void TTdbDataType::RaiseMismatch(const char* operation) const {
  throw ETdbEngine(44, {TplName() + "." + operation});
}

std::string TTdbDataType::MismatchText(const TTdbDataType& from, const TTdbDataType& to) {
  return from.TplName() + "->" + to.TplName();
}

void TTdbDataType::GetDefault(TTdbDataValue&) const { RaiseMismatch("GetDefault"); }
void TTdbDataType::GetMaximum(TTdbDataValue&) const { RaiseMismatch("GetMaximum"); }
// Nullable types at level 4 and above take NULL as their minimum; all others fall back to
// GetDefault, which the base rejects with error 44.
void TTdbDataType::GetMinimum(TTdbDataValue& cell) const {
  if (FNullable && FLevel > 3) {
    SetNull(cell);
  } else {
    GetDefault(cell);
  }
}
int32_t TTdbDataType::GetSize(const TTdbDataValue&) const { return FDataSize; }

// Assign allows explicit conversions, so a string value can be parsed into any type that accepts
// text.
void TTdbDataType::Assign(TTdbDataValue& cell, const TTdbDataValue& other, const TTdbDataType& otherType) const {
  if (!CanConvertFrom(otherType, true)) RaiseMismatch(otherType);
  ConvertFrom(cell, other, otherType);
}

// An indicator of 0 means NULL; with no indicator, or one saying present, the class may still
// recognise NULL inside the value via IsNullValue.
bool TTdbDataType::IsNullAt(const uint8_t* bytes) const {
  if (FHasNullByte && bytes[FNullPos] == 0) return true;
  return IsNullValue(bytes + FValuePos);
}

// Non-nullable types throw error 47 before the cell is touched. Types without an indicator write
// their in-value NULL form through StoreNullValue.
void TTdbDataType::SetNull(TTdbDataValue& cell) const {
  if (!FNullable) throw ETdbEngine(47, {SqlName()});
  uint8_t* p = cell.Prepare(FColumnType, CellSize());
  if (FHasNullByte) {
    p[FNullPos] = 0;
  } else {
    StoreNullValue(p + FValuePos);
  }
}

// Each base getter and setter raises error 44 naming the operation; RaiseMismatch is [[noreturn]],
// so the getters need no return statement.
void TTdbDataType::SetInteger(TTdbDataValue&, int64_t) const { RaiseMismatch("SetInteger"); }
int64_t TTdbDataType::IntegerAt(const uint8_t*) const { RaiseMismatch("GetInteger"); }
void TTdbDataType::SetDouble(TTdbDataValue&, double) const { RaiseMismatch("SetDouble"); }
double TTdbDataType::DoubleAt(const uint8_t*) const { RaiseMismatch("GetDouble"); }
void TTdbDataType::SetGuid(TTdbDataValue&, const TTdbGuid&) const { RaiseMismatch("SetGuid"); }
TTdbGuid TTdbDataType::GuidAt(const uint8_t*) const { RaiseMismatch("GetGuid"); }
void TTdbDataType::SetTime(TTdbDataValue&, int64_t) const { RaiseMismatch("SetTime"); }
int64_t TTdbDataType::TimeAt(const uint8_t*) const { RaiseMismatch("GetTime"); }
void TTdbDataType::SetDate(TTdbDataValue&, int32_t) const { RaiseMismatch("SetDate"); }
int32_t TTdbDataType::DateAt(const uint8_t*) const { RaiseMismatch("GetDate"); }
void TTdbDataType::SetTimeStamp(TTdbDataValue&, const TTdbTimeStamp&) const { RaiseMismatch("SetTimeStamp"); }
TTdbTimeStamp TTdbDataType::TimeStampAt(const uint8_t*) const { RaiseMismatch("GetTimeStamp"); }
void TTdbDataType::SetAnsiString(TTdbDataValue&, std::string_view) const { RaiseMismatch("SetAnsiString"); }
std::string TTdbDataType::AnsiStringAt(const uint8_t*) const { RaiseMismatch("GetAnsiString"); }
void TTdbDataType::SetWideString(TTdbDataValue&, std::u16string_view) const { RaiseMismatch("SetWideString"); }
std::u16string TTdbDataType::WideStringAt(const uint8_t*) const { RaiseMismatch("GetWideString"); }
void TTdbDataType::SetBytes(TTdbDataValue&, std::span<const uint8_t>, std::span<const uint8_t>) const {
  RaiseMismatch("SetBytes");
}
std::vector<uint8_t> TTdbDataType::BytesAt(const uint8_t*) const { RaiseMismatch("GetBytes"); }

// By default only types with the same column code compare; classes widen this by overriding.
bool TTdbDataType::CanCompareTo(const TTdbDataType& other) const { return other.FColumnType == FColumnType; }

int TTdbDataType::CompareTo(const TTdbDataValue& a, const TTdbDataValue& b, const TTdbDataType& bType,
                            TStrCmpOptions options) const {
  // NULL on either side short-circuits to ccNull before any class code runs, so CompareValues only
  // ever sees present values.
  if (IsNull(a) || bType.IsNull(b)) return ccNull;
  return CompareValues(a.Data(), b.Data(), bType, options);
}

int TTdbDataType::CompareAt(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                            TStrCmpOptions options) const {
  if (IsNullAt(a) || bType.IsNullAt(b)) return ccNull;
  return CompareValues(a, b, bType, options);
}

// Reached only when a class permits a comparison it does not implement; raises error 44 with both
// type names.
int TTdbDataType::CompareValues(const uint8_t*, const uint8_t*, const TTdbDataType& bType, TStrCmpOptions) const {
  RaiseMismatch(bType);
}

// Same column code, or, when explicit, any ANSI or wide string type as target.
bool TTdbDataType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  return other.FColumnType == FColumnType || (explicitly && IsStringCode(other.FColumnType));
}

bool TTdbDataType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  // The NULL type (code ctNone) converts only into nullable types, whether explicit or not.
  if (other.FColumnType == ctNone) return FNullable;
  return other.FColumnType == FColumnType || (explicitly && IsStringCode(other.FColumnType));
}

// NULL sources store NULL (error 47 if this type is not nullable); string sources are read as wide
// text and parsed by this class's ParseText; anything else is error 44.
void TTdbDataType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  if (fromType.IsNull(from)) {
    SetNull(to);
  } else if (IsStringCode(fromType.FColumnType)) {
    ParseText(to, fromType.GetWideString(from));
  } else {
    RaiseMismatch(fromType);
  }
}

// NULL and an empty cell both give the empty text, which is then indistinguishable from an empty
// string value.
std::u16string TTdbDataType::ConvertToString(const TTdbDataValue& cell) const {
  return IsNull(cell) ? std::u16string() : ValueText(cell.Data());
}

std::u16string TTdbDataType::TextAt(const uint8_t* bytes) const {
  return IsNullAt(bytes) ? std::u16string() : ValueText(bytes);
}

// A null pointer stores NULL; an empty text is parsed like any other text.
void TTdbDataType::ConvertFromString(TTdbDataValue& cell, const std::u16string* text) const {
  if (!text) {
    SetNull(cell);
  } else {
    ParseText(cell, *text);
  }
}

// Defaults for classes without a text form; both raise error 44.
std::u16string TTdbDataType::ValueText(const uint8_t*) const { RaiseMismatch("ConvertToString"); }
void TTdbDataType::ParseText(TTdbDataValue&, std::u16string_view) const { RaiseMismatch("ConvertFromString"); }

// When both sides convert implicitly into each other, this type wins; nullptr when neither does.
const TTdbDataType* TTdbDataType::GetSuperType(const TTdbDataType& other) const {
  if (CanConvertFrom(other, false)) return this;
  if (other.CanConvertFrom(*this, false)) return &other;
  return nullptr;
}

// nullptr means "this type cannot compute that"; the static GetResultDataType then asks the other
// operand.
const TTdbDataType* TTdbDataType::GetResultDataType(TTdbDataUnaryOperator) const { return nullptr; }
const TTdbDataType* TTdbDataType::GetResultDataTypeWith(TTdbDataBinaryOperator, const TTdbDataType&,
                                                        const TTdbDataType&) const {
  return nullptr;
}
void TTdbDataType::CalculateWith(TTdbDataBinaryOperator, const TTdbDataValue&, const TTdbDataValue&,
                                 TTdbDataValue&, const TTdbDataType&, const TTdbDataType& type2,
                                 const TTdbDataType&) const {
  RaiseMismatch(type2);
}
void TTdbDataType::CalculateWith(TTdbDataUnaryOperator, TTdbDataValue&, const TTdbDataValue&,
                                 const TTdbDataType&) const {
  RaiseMismatch("Calculate");
}

// ---- Class functions ------------------------------------------------------------------------

const TTdbDataType* TTdbDataType::GetDataType(int16_t code, bool nullable, int16_t level) {
  // Codes needing a length or item list give nullptr here; date/time types take precision 4 and
  // Float takes scale 2 as fixed defaults.
  switch (code) {
    case ctNone:
      return GetNullType(level);
    case ctString: case ctEnum: case ctWideString:
      return nullptr;
    case ctDate: case ctTime: case ctDateTime:
      return GetDateTimeType(code, nullable, 4, level);
    case ctMemo: case ctWideMemo:
      return GetStringType(code, nullable, kUnboundedLength, {}, level);
    case ctBlob: case ctBinary:
      return GetBinaryType(code, nullable, kUnboundedLength, level);
    case ctFloat:
      return GetFloatType(code, nullable, 2, level);
    case ctChar:
      // The factory lambdas capture by reference; this is sound because FindOrCreateType calls
      // them before returning.
      return FindOrCreateType(Key({code, nullable, level}),
                              [&] { return std::make_unique<TTdbCharType>(nullable, level); });
    case ctGuid:
      return FindOrCreateType(Key({code, nullable, level}),
                              [&] { return std::make_unique<TTdbGuidType>(nullable, level); });
    case ctRelation:
      return FindOrCreateType(Key({code, nullable, level}),
                              [&] { return std::make_unique<TTdbRelationType>(nullable, level); });
    default:
      // Every remaining code that is not an integer code gives nullptr.
      if (!IsIntegerCode(code)) return nullptr;
      return FindOrCreateType(Key({code, nullable, level}),
                              [&] { return std::make_unique<TTdbIntegerType>(code, nullable, level); });
  }
}

// Only String and WideString use size; all other codes ignore it and go to the three-argument
// overload.
const TTdbDataType* TTdbDataType::GetDataType(int16_t code, bool nullable, int32_t size, int16_t level,
                                              std::u16string_view collationName) {
  if (code != ctString && code != ctWideString) return GetDataType(code, nullable, level);
  // Size is the record size, so the null byte is removed first. Example: String, nullable, size 41
  // gives s 40, prefix 1, maxLength 39; WideString with the same size gives (40 - 2) / 2 = 19.
  const int32_t s = size - (nullable ? 1 : 0);
  const int32_t prefix = code == ctString && s <= 256 ? 1 : 2;
  const int32_t maxLength = code == ctString ? s - prefix : (s - 2) / 2;
  // Error 189 carries the derived length and the allowed range 1 to the class limit.
  if (maxLength < 1 || maxLength > (code == ctString ? kMaxAnsiStringLength : kMaxWideStringLength)) {
    throw ETdbEngine(189, {int64_t{maxLength}, int64_t{1},
                           int64_t{code == ctString ? kMaxAnsiStringLength : kMaxWideStringLength}});
  }
  if (code == ctWideString) return GetStringType(code, nullable, maxLength, collationName, level);
  // Prefix is part of the key: String with s 257 gives maxLength 255 with a 2-byte prefix, while
  // GetStringType gives 255 a 1-byte prefix, so the two are separate objects.
  return FindOrCreateType(Key({code, nullable, level, maxLength, prefix}, collationName), [&] {
    // The collation is resolved inside the factory, under the registry lock; an unknown name
    // throws error 138 before anything is registered, so a later call retries.
    const auto collation = ResolveCollation(collationName);
    if (!collation) throw ETdbEngine(138, {Utf16ToUtf8(collationName)});
    return std::make_unique<TTdbAnsiStringType>(code, nullable, maxLength, prefix, std::u16string(collationName),
                                                *collation, level);
  });
}

const TTdbDataType* TTdbDataType::GetStringType(int16_t code, bool nullable, int32_t maxLength,
                                                std::u16string_view collationName, int16_t level) {
  // Memo codes are always unbounded, whatever length the caller passes.
  if (code == ctMemo || code == ctWideMemo) maxLength = kUnboundedLength;
  const bool wide = IsWideStringCode(code);
  const int32_t limit = wide ? kMaxWideStringLength : kMaxAnsiStringLength;
  if (maxLength != kUnboundedLength && (maxLength < 1 || maxLength > limit)) {
    throw ETdbEngine(189, {int64_t{maxLength}, int64_t{1}, int64_t{limit}});
  }
  // Unbounded strings get a 4-byte prefix; bounded ANSI strings below 256 get 1 byte, and all
  // other bounded strings get 2.
  const int32_t prefix = maxLength == kUnboundedLength ? 4 : (!wide && maxLength < 256 ? 1 : 2);
  return FindOrCreateType(Key({code, nullable, level, maxLength, prefix}, collationName),
                          [&]() -> std::unique_ptr<TTdbDataType> {
    const auto collation = ResolveCollation(collationName);
    if (!collation) throw ETdbEngine(138, {Utf16ToUtf8(collationName)});
    if (wide) {
      return std::make_unique<TTdbWideStringType>(code, nullable, maxLength, std::u16string(collationName),
                                                  *collation, level);
    }
    return std::make_unique<TTdbAnsiStringType>(code, nullable, maxLength, prefix, std::u16string(collationName),
                                                 *collation, level);
  });
}

// Rounds the length up so nearby lengths share one type object. Examples: 7 gives 10, 37 gives 40,
// 250 gives 300, 4321 gives 5000; anything above 10000 gives the class limit (32764 ANSI, 16382
// wide).
const TTdbDataType* TTdbDataType::GetApproxStringType(int16_t code, bool nullable, int32_t maxLength,
                                                      std::u16string_view collationName, int16_t level) {
  const int32_t limit = IsWideStringCode(code) ? kMaxWideStringLength : kMaxAnsiStringLength;
  int32_t rounded = limit;
  if (maxLength <= 10) {
    rounded = 10;
  } else {
    for (const int32_t step : {10, 100, 1000}) {
      if (maxLength <= step * 10) {
        rounded = (maxLength + step - 1) / step * step;
        break;
      }
    }
  }
  return GetStringType(code, nullable, rounded, collationName, level);
}

const TTdbDataType* TTdbDataType::GetFloatType(int16_t code, bool nullable, int16_t scale, int16_t level) {
  if (code != ctFloat) return nullptr;
  return FindOrCreateType(Key({code, nullable, level, scale}),
                          [&] { return std::make_unique<TTdbFloatType>(nullable, scale, level); });
}

// Precision and null-byte presence are both in the key, so they define distinct types.
const TTdbDataType* TTdbDataType::GetDateTimeType(int16_t code, bool nullable, int16_t precision,
                                                  bool hasNullByte, int16_t level) {
  if (!IsDateTimeCode(code)) return nullptr;
  return FindOrCreateType(Key({code, nullable, level, precision, hasNullByte}), [&] {
    return std::make_unique<TTdbDateTimeType>(code, nullable, precision, hasNullByte, level);
  });
}

const TTdbDataType* TTdbDataType::GetDateTimeType(int16_t code, bool nullable, int16_t precision, int16_t level) {
  // Only a nullable Time gets a null indicator from this overload; other date/time codes get none.
  return GetDateTimeType(code, nullable, precision, nullable && code == ctTime, level);
}

const TTdbEnumType* TTdbDataType::GetEnumType(bool nullable, bool flags, const std::vector<TTdbEnumItem>& items,
                                              int16_t level) {
  std::u16string names;
  // Each item adds name, newline, value, newline to the key, so equal names with different values
  // or order make different enum types.
  for (const auto& item : items) names += item.Name + u'\n' + IntToText(item.Value) + u'\n';
  // The cast relies on keys that start with the Enum code being made only by this factory.
  return static_cast<const TTdbEnumType*>(FindOrCreateType(
      Key({ctEnum, nullable, level, flags}, names),
      [&] { return std::make_unique<TTdbEnumType>(nullable, flags, items, level); }));
}

// Parses a separated list of names; values are numbered from 1 in order of appearance.
const TTdbEnumType* TTdbDataType::GetEnumType(bool nullable, bool flags, std::u16string_view names,
                                              char16_t separator, char16_t quote, int16_t level) {
  std::vector<TTdbEnumItem> items;
  std::u16string name;
  bool quoted = false;
  auto flush = [&] {
    // Empty names are skipped, and numbering uses the current item count, so values stay
    // consecutive. Example: "a,'b,c',,d" with ',' and '\'' gives a=1, "b,c"=2, d=3.
    if (!name.empty()) items.push_back({name, static_cast<int32_t>(items.size() + 1)});
    name.clear();
  };
  for (const char16_t c : names) {
    // Quote characters toggle quoting and are dropped; a separator inside quotes stays part of the
    // name. A quote of 0 turns quoting off.
    if (quote != 0 && c == quote) {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      flush();
    } else {
      name += c;
    }
  }
  flush();
  return GetEnumType(nullable, flags, items, level);
}

const TTdbDataType* TTdbDataType::GetBinaryType(int16_t code, bool nullable, int32_t maxLength, int16_t level) {
  if (code != ctBlob && code != ctBinary) return nullptr;
  // Blob is always unbounded; Binary keeps the given length.
  if (code == ctBlob) maxLength = kUnboundedLength;
  return FindOrCreateType(Key({code, nullable, level, maxLength}),
                          [&] { return std::make_unique<TTdbBinaryType>(code, nullable, maxLength, level); });
}

const TTdbDataType* TTdbDataType::GetNullType(int16_t level) {
  return FindOrCreateType(Key({ctNone, level}), [&] { return std::make_unique<TTdbNullType>(level); });
}

// Maps a column code to a nullable level-6 type, except Enum, which maps to a non-nullable Byte.
// Both string kinds take length kMaxWideStringLength, and integer codes other than Boolean widen
// to Int64; unlisted codes give nullptr.
const TTdbDataType* TTdbDataType::GetZuzudEZDataType(int16_t code) {
  if (IsStringCode(code)) {
    return GetStringType(IsWideStringCode(code) ? ctWideString : ctString, true, kMaxWideStringLength, {}, 6);
  }
  if (code == ctEnum) return GetDataType(ctByte, false, 6);
  if (IsIntegerCode(code) && code != ctBoolean) return GetDataType(ctInt64, true, 6);
  switch (code) {
    case ctFloat: case ctBoolean: case ctDate: case ctBlob: case ctTime: case ctDateTime:
      return GetDataType(code, true, 6);
    default:
      return nullptr;
  }
}

const TTdbDataType* TTdbDataType::GetVariableType(const TTdbDataType& type) {
  // Only Memo and WideMemo change: they become unbounded String or WideString keeping nullability,
  // level and collation; every other type is returned as is.
  if (type.FColumnType != ctMemo && type.FColumnType != ctWideMemo) return &type;
  const auto& s = static_cast<const TTdbStringType&>(type);
  return GetStringType(type.FColumnType == ctMemo ? ctString : ctWideString, type.FNullable, kUnboundedLength,
                       s.CollationName(), type.FLevel);
}

bool TTdbDataType::CanCompare(const TTdbDataType& type1, const TTdbDataType& type2) {
  return type1.CanCompareTo(type2) || type2.CanCompareTo(type1);
}

int TTdbDataType::Compare(const TTdbDataValue& value1, const TTdbDataValue& value2, const TTdbDataType& type1,
                          const TTdbDataType& type2, TStrCmpOptions options) {
  // When only type2 can compare, the operands are swapped and the result mirrored: ccLess 1
  // becomes 3, ccEqual 2 stays 2, ccGreater 3 becomes 1, and ccNull 0 stays 0.
  if (type1.CanCompareTo(type2)) return type1.CompareTo(value1, value2, type2, options);
  if (!type2.CanCompareTo(type1)) throw ETdbEngine(44, {MismatchText(type1, type2)});
  const int r = type2.CompareTo(value2, value1, type1, options);
  return r >= 1 ? 4 - r : r;
}

bool TTdbDataType::CanConvert(const TTdbDataType& from, const TTdbDataType& to, bool explicitly) {
  return to.CanConvertFrom(from, explicitly) || from.CanConvertTo(to, explicitly);
}

void TTdbDataType::Convert(const TTdbDataValue& from, TTdbDataValue& to, const TTdbDataType& fromType,
                           const TTdbDataType& toType, bool explicitly) {
  // Either side may accept the conversion, but the target's ConvertFrom always does the work.
  if (!CanConvert(fromType, toType, explicitly)) throw ETdbEngine(44, {MismatchText(fromType, toType)});
  toType.ConvertFrom(to, from, fromType);
}

const TTdbDataType* TTdbDataType::GetSuperType(const TTdbDataType& type1, const TTdbDataType& type2) {
  return type1.GetSuperType(type2);
}

const TTdbDataType* TTdbDataType::GetResultDataType(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                                    const TTdbDataType& type2) {
  // The left operand's type is asked first, then the right one's.
  if (const TTdbDataType* r = type1.GetResultDataTypeWith(op, type1, type2)) return r;
  return type2.GetResultDataTypeWith(op, type1, type2);
}

void TTdbDataType::Calculate(TTdbDataBinaryOperator op, const TTdbDataValue& value1, const TTdbDataValue& value2,
                             TTdbDataValue& result, const TTdbDataType& type1, const TTdbDataType& type2,
                             const TTdbDataType& resultType) {
  // The calculating type follows the same order as GetResultDataType: type1 if it knows a result
  // type, else type2.
  const TTdbDataType& calculator = type1.GetResultDataTypeWith(op, type1, type2) ? type1 : type2;
  // A NULL operand gives NULL without reaching CalculateWith; SetNull throws error 47 if the
  // result type is not nullable.
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  calculator.CalculateWith(op, value1, value2, result, type1, type2, resultType);
}

// For non-nullable types this relies on the class overriding GetDefault; the base raises error 44.
void TTdbDataType::SetNullOrDefault(TTdbDataValue& cell, const TTdbDataType& type) {
  if (type.Nullable()) {
    type.SetNull(cell);
  } else {
    type.GetDefault(cell);
  }
}

}  // namespace tdb

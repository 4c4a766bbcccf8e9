/*
 * Implements the string types' stored form and operations: the length prefix, storing characters
 * into cells, 8-bit and UTF-16 conversion, comparison, LIKE matching and case mapping. Character
 * writes go through StoreChars, which sets the prefix through SetLength and, for bounded types,
 * zeroes the unused room. Reads go through GetLength, which holds the prefix to the maximum, and
 * AnsiView or WideUnits, which view the stored bytes without copying.
 */
#include "TdbStringType.h"

#include <algorithm>
#include <cstring>

#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// Unbounded cells keep room for at least this many characters and grow only for longer values.
constexpr int32_t kMinimumCapacity = 80;

std::u16string FromUnits(TLeUnits units) {
  std::u16string out(units.Count, u'\0');
  for (size_t i = 0; i < units.Count; ++i) out[i] = units[i];
  return out;
}

}  // namespace

TTdbStringType::TTdbStringType(int16_t code, bool nullable, int32_t maxLength, int32_t prefixWidth,
                               std::u16string collationName, const TTdbCollation& collation, int16_t level)
    : TTdbDataType(code, nullable, level),
      FMaxLength(maxLength),
      FCollationName(std::move(collationName)),
      FLocaleId(collation.LocaleId),
      FStrCmpOptions(collation.Options),
      FCharSize(IsWideStringCode(code) ? 2 : 1),
      FPrefixWidth(prefixWidth),
      FCodePage(LocaleCodePage(collation.LocaleId)) {
  // Memo cells have no null indicator even when nullable: an empty memo counts as NULL
  // (IsNullValue).
  const bool memo = code == ctMemo || code == ctWideMemo;
  if (IsUnbounded()) {
    SetLayout(nullable && !memo, 4, true);
  } else {
    // Bounded data is the prefix plus room for the maximum: a UTF-16 type of 20 characters with a
    // 2-byte prefix takes 2 + 20 * 2 = 42 bytes.
    SetLayout(nullable, prefixWidth + maxLength * FCharSize, level >= 6);
  }
}

size_t TTdbStringType::CellSize() const {
  if (!IsUnbounded()) return static_cast<size_t>(DataSize());
  // An unbounded cell starts with a 4-byte prefix and room for 80 characters.
  return static_cast<size_t>(ValuePos() + 4 + kMinimumCapacity * FCharSize);
}

bool TTdbStringType::IsNullValue(const uint8_t* value) const {
  // A memo text without indicator is NULL when it is empty.
  return !HasNullByte() && (ColumnType() == ctMemo || ColumnType() == ctWideMemo) &&
         TdwMemory::ReadUInt32(value, 0) == 0;
}

int64_t TTdbStringType::StoredLength(const uint8_t* bytes) const {
  const uint8_t* p = bytes + ValuePos();
  return FPrefixWidth == 1   ? p[0]
         : FPrefixWidth == 2 ? TdwMemory::ReadUInt16(p, 0)
                             : int64_t{TdwMemory::ReadUInt32(p, 0)};
}

int32_t TTdbStringType::GetLength(const uint8_t* bytes) const {
  // A prefix of 300 in a 255-character type reads as 255, so readers never run past the room.
  return static_cast<int32_t>(std::clamp<int64_t>(StoredLength(bytes), 0, FMaxLength));
}

void TTdbStringType::WritePrefix(uint8_t* prefix, int32_t length) const {
  if (FPrefixWidth == 1) {
    prefix[0] = static_cast<uint8_t>(length);
  } else if (FPrefixWidth == 2) {
    TdwMemory::WriteUInt16(prefix, 0, static_cast<uint16_t>(length));
  } else {
    TdwMemory::WriteUInt32(prefix, 0, static_cast<uint32_t>(length));
  }
}

bool TTdbStringType::CutAtNul(uint8_t* bytes, bool holdToMaximum) const {
  const int32_t length = GetLength(bytes);
  // A prefix beyond the maximum is either lowered (holdToMaximum) or reported by returning false
  // before anything is written.
  if (StoredLength(bytes) > length) {
    if (!holdToMaximum) return false;
    WritePrefix(bytes + ValuePos(), length);
  }
  uint8_t* chars = bytes + ValuePos() + FPrefixWidth;
  // A UTF-16 character counts as NUL only when both its bytes are zero; an 8-bit one when its
  // single byte is.
  int32_t end = 0;
  while (end < length && (chars[end * FCharSize] != 0 || (FCharSize == 2 && chars[end * 2 + 1] != 0))) ++end;
  if (end == length) return true;
  WritePrefix(bytes + ValuePos(), end);
  // Example: a String(10) holding "ab", NUL, "cd" with length 5 gets prefix 2 and bytes 2 through
  // 9 zeroed.
  std::memset(chars + end * FCharSize, 0, static_cast<size_t>((FMaxLength - end) * FCharSize));
  return true;
}

void TTdbStringType::SetLength(TTdbDataValue& cell, int32_t length) const {
  length = std::clamp(length, 0, FMaxLength);
  if (IsUnbounded()) {
    // Unbounded texts live in their cell's own growable buffer, never in referred bytes.
    if (cell.IsReference()) RaiseMismatch("SetReference");
    // The room is the needed length but never less than 80 characters: 100 UTF-16 characters need
    // ValuePos + 4 + 200 bytes.
    const size_t need = static_cast<size_t>(ValuePos() + 4 + std::max(length, kMinimumCapacity) * FCharSize);
    cell.Prepare(ColumnType(), std::max(need, CellSize()));
  }
  WritePrefix(PrepareValue(cell), length);
}

void TTdbStringType::StoreChars(TTdbDataValue& cell, const uint8_t* chars, int32_t length) const {
  length = std::clamp(length, 0, FMaxLength);
  // SetLength comes first because it may re-prepare an unbounded cell's buffer; the character
  // pointer is taken only afterwards.
  SetLength(cell, length);
  uint8_t* p = cell.Data() + ValuePos() + FPrefixWidth;
  const size_t used = static_cast<size_t>(length) * static_cast<size_t>(FCharSize);
  if (used > 0) std::memmove(p, chars, used);
  if (!IsUnbounded()) {
    const size_t room = static_cast<size_t>(FMaxLength) * static_cast<size_t>(FCharSize);
    // Bounded values zero their unused room: 3 characters stored in a String(10) leave 7 zero
    // bytes after them.
    std::memset(p + used, 0, room - used);
  }
}

int32_t TTdbStringType::GetSize(const TTdbDataValue& cell) const {
  return ValuePos() + FPrefixWidth + GetLength(cell) * FCharSize;
}

void TTdbStringType::GetMaximum(TTdbDataValue& cell) const {
  const uint8_t nul[2] = {0, 0};
  StoreChars(cell, nul, 1);
}

void TTdbStringType::GetMinimum(TTdbDataValue& cell) const {
  // Above level 3 a nullable type's minimum is NULL; otherwise it is the empty string.
  if (Nullable() && Level() > 3) {
    SetNull(cell);
  } else {
    GetDefault(cell);
  }
}

void TTdbStringType::GetMaximumFill(TTdbDataValue& cell) const {
  const int32_t length = GetLength(cell);
  if (length >= FMaxLength) return;
  SetLength(cell, length + 1);
  // The pointer is taken after SetLength, and the new last character is zeroed: "ab" in a
  // String(10) becomes "ab" plus NUL, with length 3.
  uint8_t* p = cell.Data() + ValuePos() + FPrefixWidth + length * FCharSize;
  std::memset(p, 0, static_cast<size_t>(FCharSize));
}

void TTdbStringType::SetAnsiString(TTdbDataValue& cell, std::string_view chars) const {
  if (FCharSize == 1) {
    // 8-bit types store the bytes as given, cut to the maximum length; UTF-16 types read them as
    // Windows-1252 whatever the collation's code page is.
    StoreChars(cell, reinterpret_cast<const uint8_t*>(chars.data()), static_cast<int32_t>(std::min<size_t>(chars.size(), FMaxLength)));
  } else {
    SetWideString(cell, Widen1252(chars));
  }
}

std::string TTdbStringType::AnsiStringAt(const uint8_t* bytes) const {
  if (FCharSize == 1) return std::string(AnsiView(bytes));
  // UTF-16 values are narrowed through Windows-1252, and units without a byte there become '?'.
  return Narrow1252(FromUnits(WideUnits(bytes)));
}

void TTdbStringType::SetWideString(TTdbDataValue& cell, std::u16string_view chars) const {
  if (FCharSize == 1) {
    // The text is cut to the maximum in characters before it is narrowed with the collation's code
    // page, and the narrowed bytes are then cut to the maximum again.
    const std::string narrow = NarrowText(chars.substr(0, std::min<size_t>(chars.size(), FMaxLength)), FCodePage);
    StoreChars(cell, reinterpret_cast<const uint8_t*>(narrow.data()), static_cast<int32_t>(std::min<size_t>(narrow.size(), FMaxLength)));
    return;
  }
  const size_t length = std::min<size_t>(chars.size(), static_cast<size_t>(FMaxLength));
  std::vector<uint8_t> units(length * 2);
  for (size_t i = 0; i < length; ++i) TdwMemory::WriteUInt16(&units[2 * i], 0, chars[i]);
  StoreChars(cell, units.data(), static_cast<int32_t>(length));
}

std::u16string TTdbStringType::WideStringAt(const uint8_t* bytes) const {
  if (FCharSize == 1) return WidenText(AnsiView(bytes), FCodePage);
  return FromUnits(WideUnits(bytes));
}

bool TTdbStringType::CanCompareTo(const TTdbDataType& other) const {
  const int16_t code = other.ColumnType();
  return FCharSize == 1 ? IsAnsiStringCode(code) : IsStringCode(code);
}

int TTdbStringType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                  TStrCmpOptions options) const {
  const auto& other = static_cast<const TTdbStringType&>(bType);
  // The options of this type and the caller's are combined, and this type's locale governs even
  // when the other side's differs.
  const TStrCmpOptions all = FStrCmpOptions | options;
  if (FCharSize == 1 && other.FCharSize == 1) {
    // Each path adds 2 to the comparer's result, so all three answer on one scale.
    return Compare8(AnsiView(a), other.AnsiView(b), all, FLocaleId) + 2;
  }
  if (FCharSize == 2 && other.FCharSize == 2) {
    return Compare16(WideUnits(a), other.WideUnits(b), all, FLocaleId) + 2;
  }
  // Mixed widths widen both sides to UTF-16 text, which allocates for each comparison.
  return Compare16(WideStringAt(a), other.WideStringAt(b), all, FLocaleId) + 2;
}

bool TTdbStringType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  return TTdbDataType::CanConvertTo(other, explicitly) || (other.ColumnType() == ctChar && FCharSize == 1);
}

bool TTdbStringType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  if (TTdbDataType::CanConvertFrom(other, explicitly)) return true;
  if (!IsStringCode(other.ColumnType())) return false;
  const auto& s = static_cast<const TTdbStringType&>(other);
  // UTF-16 into 8-bit needs an explicit conversion; other string pairs convert implicitly only
  // under the same locale.
  if (FCharSize == 1 && s.FCharSize != 1) return explicitly;
  return explicitly || s.FLocaleId == FLocaleId;
}

void TTdbStringType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  if (fromType.IsNull(from)) {
    SetNull(to);
    return;
  }
  if (IsStringCode(fromType.ColumnType())) {
    const auto& s = static_cast<const TTdbStringType&>(fromType);
    // 8-bit text in the same code page is copied byte for byte; every other string pair goes
    // through UTF-16.
    if (FCharSize == 1 && s.FCharSize == 1 && s.FCodePage == FCodePage) {
      const std::string_view chars = s.AnsiView(from.Data());
      StoreChars(to, reinterpret_cast<const uint8_t*>(chars.data()), static_cast<int32_t>(chars.size()));
    } else {
      SetWideString(to, s.WideStringAt(from.Data()));
    }
    return;
  }
  SetWideString(to, fromType.ConvertToString(from));
}

bool TTdbStringType::Matches(const TTdbDataValue& value, const TTdbDataValue& pattern,
                             const TTdbDataType& patternType, char16_t multi, char16_t single,
                             char16_t escape) const {
  // The pattern is prepared anew on each call; matching many values should use one
  // TTdbStringMatcher.
  return TTdbStringMatcher(*this, pattern, patternType, multi, single, escape).Matches(value);
}

TTdbStringMatcher::TTdbStringMatcher(const TTdbStringType& valueType, const TTdbDataValue& pattern,
                                     const TTdbDataType& patternType, char16_t multi, char16_t single,
                                     char16_t escape)
    : FType(valueType) {
  if (!IsStringCode(patternType.ColumnType())) valueType.RaiseMismatch(patternType);
  const auto& p = static_cast<const TTdbStringType&>(patternType);
  const TStrCmpOptions options = valueType.StrCmpOptions();
  // The 8-bit path needs both types to be 8-bit and all three jokers to be ASCII, so each fits in
  // one byte; otherwise pattern and values are matched as UTF-16.
  if (valueType.CharSize() == 1 && p.CharSize() == 1 && multi < 128 && single < 128 && escape < 128) {
    FNarrow.emplace(p.AnsiView(pattern.Data()), static_cast<char>(multi), static_cast<char>(single),
                    static_cast<char>(escape), options, valueType.LocaleId());
  } else {
    FWide.emplace(p.WideStringAt(pattern.Data()), multi, single, escape, options, valueType.LocaleId());
  }
}

bool TTdbStringMatcher::Matches(const TTdbDataValue& value) const {
  if (FNarrow) return FNarrow->Matches(FType.AnsiView(value.Data()));
  return FWide->Matches(FType.WideStringAt(value.Data()));
}

const TTdbDataType* TTdbStringType::GetResultDataType(TTdbDataUnaryOperator op) const {
  if (op == TTdbDataUnaryOperator::duoStringUpper || op == TTdbDataUnaryOperator::duoStringLower) return this;
  return nullptr;
}

void TTdbStringType::CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                                   const TTdbDataType& argumentType) const {
  // The argument must be this very type object, compared by address, not merely an equal type.
  if (!GetResultDataType(op) || &argumentType != this) RaiseMismatch("Calculate");
  if (IsNull(argument)) return SetNull(result);
  const bool upper = op == TTdbDataUnaryOperator::duoStringUpper;
  if (FCharSize == 1) {
    thread_local std::string mapped;  // keeps its capacity: no allocation per value
    mapped.assign(AnsiView(argument.Data()));
    MapCase8(mapped, upper, FLocaleId);
    StoreChars(result, reinterpret_cast<const uint8_t*>(mapped.data()), static_cast<int32_t>(mapped.size()));
    return;
  }
  const std::u16string text = WideStringAt(argument.Data());
  // UTF-16 text is copied, mapped under the locale and stored through SetWideString, which cuts it
  // to the maximum.
  SetWideString(result, upper ? UpperCase16(text, FLocaleId) : LowerCase16(text, FLocaleId));
}

}  // namespace tdb

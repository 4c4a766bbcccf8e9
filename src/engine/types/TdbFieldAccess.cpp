/*
 * Implements the positional readers and writers that the header declares. Each function finds its
 * bytes from the field place alone. ValueOffset and IndicatorOffset put the null indicator first
 * from level 6 and last below it, and ValueSize removes that byte from the column size. Readers go
 * through ReadNumber or HasValue, so an absent value gives a zeroed result and false. Writers mark
 * the indicator first and then write the value bytes whatever the null flag. RecordId fields, time
 * stamps and the by-type NULL helpers read NULL from stored zeros rather than from the indicator.
 */
#include "TdbFieldAccess.h"

#include <algorithm>
#include <cstring>

#include "PlatformCodePage.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// From level 6 the indicator leads the column; below level 6 it is the column's last byte.
bool IndicatorFirst(const TTdbFieldPlace& p) { return p.Level >= 6; }

int32_t ValueOffset(const TTdbFieldPlace& p) {
  // E.g. Position 10 with an indicator puts the value at 11 from level 6 and at 10 below it.
  return p.Position + (p.HasNullIndicator && IndicatorFirst(p) ? 1 : 0);
}

int32_t ValueSize(const TTdbFieldPlace& p) { return p.Size - (p.HasNullIndicator ? 1 : 0); }

// E.g. Position 10 and Size 5 put the indicator at 10 from level 6 and at 14 below it.
int32_t IndicatorOffset(const TTdbFieldPlace& p) { return IndicatorFirst(p) ? p.Position : p.Position + p.Size - 1; }

bool HasValue(const uint8_t* record, const TTdbFieldPlace& p) {
  // A column without an indicator always has a value here; the by-type zero tests live in
  // IsNullField.
  return !p.HasNullIndicator || record[IndicatorOffset(p)] != 0;
}

void MarkValue(uint8_t* record, const TTdbFieldPlace& p, bool isNull) {
  if (p.HasNullIndicator) record[IndicatorOffset(p)] = isNull ? 0 : 1;
}

template <class T, class Read>
bool ReadNumber(const uint8_t* record, const TTdbFieldPlace& p, T& value, Read read) {
  if (!HasValue(record, p)) {
    // An absent value is reset to T{}, so callers never see stale data.
    value = T{};
    return false;
  }
  value = read(record, static_cast<size_t>(ValueOffset(p)));
  return true;
}

// Width of the length prefix and capacity in characters of an 8-bit string column.
void AnsiShape(const TTdbFieldPlace& p, int32_t& prefix, int32_t& capacity) {
  const int32_t s = ValueSize(p);
  // E.g. 1 byte gives no prefix and one character; 21 bytes give a one-byte prefix and 20
  // characters; 300 bytes give a two-byte prefix and 298 characters. A one-byte prefix is enough
  // up to 256 bytes, because it then counts at most 255.
  prefix = s <= 1 ? 0 : s <= 256 ? 1 : 2;
  capacity = std::max(0, s - prefix);
}

}  // namespace

bool ReadByteField(const uint8_t* record, const TTdbFieldPlace& p, uint8_t& value, bool zeroIsNull) {
  const bool has = ReadNumber(record, p, value, TdwMemory::ReadUInt8);
  // The indicator is checked first. With zeroIsNull, a stored 0 also answers no value even when
  // the indicator says present.
  if (has && zeroIsNull && value == 0) return false;
  return has;
}
void WriteByteField(uint8_t* record, const TTdbFieldPlace& p, uint8_t value, bool isNull) {
  MarkValue(record, p, isNull);
  record[ValueOffset(p)] = value;
}

bool ReadInt16Field(const uint8_t* record, const TTdbFieldPlace& p, int16_t& value) {
  return ReadNumber(record, p, value, TdwMemory::ReadInt16);
}
void WriteInt16Field(uint8_t* record, const TTdbFieldPlace& p, int16_t value, bool isNull) {
  MarkValue(record, p, isNull);
  TdwMemory::WriteInt16(record + ValueOffset(p), 0, value);
}

bool ReadInt32Field(const uint8_t* record, const TTdbFieldPlace& p, int32_t& value) {
  return ReadNumber(record, p, value, TdwMemory::ReadInt32);
}
void WriteInt32Field(uint8_t* record, const TTdbFieldPlace& p, int32_t value, bool isNull) {
  MarkValue(record, p, isNull);
  TdwMemory::WriteInt32(record + ValueOffset(p), 0, value);
}

bool ReadInt64Field(const uint8_t* record, const TTdbFieldPlace& p, int64_t& value) {
  return ReadNumber(record, p, value, TdwMemory::ReadInt64);
}
void WriteInt64Field(uint8_t* record, const TTdbFieldPlace& p, int64_t value, bool isNull) {
  MarkValue(record, p, isNull);
  TdwMemory::WriteInt64(record + ValueOffset(p), 0, value);
}

bool ReadDoubleField(const uint8_t* record, const TTdbFieldPlace& p, double& value) {
  return ReadNumber(record, p, value, TdwMemory::ReadDouble);
}
void WriteDoubleField(uint8_t* record, const TTdbFieldPlace& p, double value, bool isNull) {
  MarkValue(record, p, isNull);
  TdwMemory::WriteDouble(record + ValueOffset(p), 0, value);
}

bool ReadGuidField(const uint8_t* record, const TTdbFieldPlace& p, TTdbGuid& value) {
  return ReadNumber(record, p, value, [](const uint8_t* v, size_t at) {
    TTdbGuid g{TdwMemory::ReadUInt32(v, at), TdwMemory::ReadUInt16(v, at + 4),
               TdwMemory::ReadUInt16(v, at + 6), {}};
    std::memcpy(g.D4.data(), v + at + 8, 8);
    return g;
  });
}
void WriteGuidField(uint8_t* record, const TTdbFieldPlace& p, const TTdbGuid& value, bool isNull) {
  MarkValue(record, p, isNull);
  uint8_t* v = record + ValueOffset(p);
  TdwMemory::WriteUInt32(v, 0, value.D1);
  TdwMemory::WriteUInt16(v + 4, 0, value.D2);
  TdwMemory::WriteUInt16(v + 6, 0, value.D3);
  std::memcpy(v + 8, value.D4.data(), 8);
}

bool ReadRecordIdField(const uint8_t* record, const TTdbFieldPlace& p, int32_t& value) {
  // Reads at Position itself rather than ValueOffset. These columns carry no indicator byte, and
  // HasNullIndicator only turns on the zero-as-NULL test.
  value = TdwMemory::ReadInt32(record + p.Position, 0);
  return !(p.HasNullIndicator && value == 0);
}
void WriteRecordIdField(uint8_t* record, const TTdbFieldPlace& p, int32_t value, bool isNull) {
  // NULL is written as 0, and no indicator byte is touched.
  TdwMemory::WriteInt32(record + p.Position, 0, isNull ? 0 : value);
}

bool ReadTimeField(const uint8_t* record, const TTdbFieldPlace& p, int64_t& ticks) {
  ticks = 0;
  // A value under 2 bytes holds no time: the reader answers no value, and the writer only marks
  // the indicator.
  if (ValueSize(p) < 2) return false;
  return ReadNumber(record, p, ticks, [&p](const uint8_t* v, size_t at) -> int64_t {
    const int32_t s = ValueSize(p);
    if (s >= 8) return TdwMemory::ReadInt64(v, at);
    // E.g. Size 5 with an indicator leaves 4 value bytes, so a stored 1500 becomes 1500
    // milliseconds expressed in ticks.
    if (s >= 4) return TdwMemory::ReadInt32(v, at) * kTicksPerMillisecond;
    return TdwMemory::ReadInt16(v, at) * kTicksPerMinute;
  });
}
void WriteTimeField(uint8_t* record, const TTdbFieldPlace& p, int64_t ticks, bool isNull) {
  MarkValue(record, p, isNull);
  if (ValueSize(p) < 2) return;
  uint8_t* v = record + ValueOffset(p);
  const int32_t s = ValueSize(p);
  if (s >= 8) {
    TdwMemory::WriteInt64(v, 0, ticks);
  } else if (s >= 4) {
    // Division truncates toward zero. A 4-byte column keeps only whole milliseconds and a 2-byte
    // column only whole minutes.
    TdwMemory::WriteInt32(v, 0, static_cast<int32_t>(ticks / kTicksPerMillisecond));
  } else {
    TdwMemory::WriteInt16(v, 0, static_cast<int16_t>(ticks / kTicksPerMinute));
  }
}

bool ReadTimeStampField(const uint8_t* record, const TTdbFieldPlace& p, TTdbTimeStamp& value) {
  const uint8_t* v = record + ValueOffset(p);
  // Both halves are read before the indicator check. A stored date of 0 with a time of 0 answers
  // no value even when the indicator says present.
  value = {TdwMemory::ReadInt32(v, 0), TdwMemory::ReadInt32(v + 4, 0)};
  if (HasValue(record, p) && (value.Date != 0 || value.Time != 0)) return true;
  value = {};
  return false;
}
void WriteTimeStampField(uint8_t* record, const TTdbFieldPlace& p, const TTdbTimeStamp& value, bool isNull) {
  MarkValue(record, p, isNull);
  uint8_t* v = record + ValueOffset(p);
  // Without an indicator, NULL can only be written as zeros. With one, the given value bytes are
  // kept and the indicator alone marks NULL.
  const TTdbTimeStamp stored = isNull && !p.HasNullIndicator ? TTdbTimeStamp{} : value;
  TdwMemory::WriteInt32(v, 0, stored.Date);
  TdwMemory::WriteInt32(v + 4, 0, stored.Time);
}

bool ReadAnsiStringField(const uint8_t* record, const TTdbFieldPlace& p, std::string& value) {
  value.clear();
  if (!HasValue(record, p)) return false;
  const uint8_t* v = record + ValueOffset(p);
  int32_t prefix = 0, capacity = 0;
  AnsiShape(p, prefix, capacity);
  if (prefix == 0) {
    // With no prefix, the single byte is the character, and 0 means empty text.
    if (capacity == 1 && v[0] != 0) value.assign(1, static_cast<char>(v[0]));
    return true;
  }
  const int32_t stored = prefix == 1 ? v[0] : TdwMemory::ReadUInt16(v, 0);
  // The stored length is cut to the capacity, so an oversized prefix cannot read past the column.
  value.assign(reinterpret_cast<const char*>(v + prefix), static_cast<size_t>(std::min(stored, capacity)));
  return true;
}
void WriteAnsiStringField(uint8_t* record, const TTdbFieldPlace& p, std::string_view value, bool isNull) {
  MarkValue(record, p, isNull);
  uint8_t* v = record + ValueOffset(p);
  int32_t prefix = 0, capacity = 0;
  AnsiShape(p, prefix, capacity);
  // Longer text is cut to the capacity without error.
  const auto length = static_cast<int32_t>(std::min<size_t>(value.size(), static_cast<size_t>(capacity)));
  // Zeroing the whole value first leaves no old bytes after the new text; a NULL write also leaves
  // an empty string.
  std::memset(v, 0, static_cast<size_t>(ValueSize(p)));
  if (prefix == 1) v[0] = static_cast<uint8_t>(length);
  if (prefix == 2) TdwMemory::WriteUInt16(v, 0, static_cast<uint16_t>(length));
  std::memcpy(v + prefix, value.data(), static_cast<size_t>(length));
}

bool ReadWideStringField(const uint8_t* record, const TTdbFieldPlace& p, std::u16string& value) {
  value.clear();
  if (!HasValue(record, p)) return false;
  if (ValueSize(p) < 2) return true;
  const uint8_t* v = record + ValueOffset(p);
  // Two length bytes come first, then two bytes per UTF-16 unit. E.g. 22 value bytes hold 10
  // units, and an odd byte count leaves the last byte unused.
  const int32_t capacity = std::max(0, (ValueSize(p) - 2) / 2);
  const int32_t length = std::min<int32_t>(TdwMemory::ReadUInt16(v, 0), capacity);
  value.resize(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i)
    value[static_cast<size_t>(i)] = static_cast<char16_t>(TdwMemory::ReadUInt16(v + 2 + 2 * i, 0));
  return true;
}
void WriteWideStringField(uint8_t* record, const TTdbFieldPlace& p, std::u16string_view value, bool isNull) {
  MarkValue(record, p, isNull);
  if (ValueSize(p) < 2) return;
  uint8_t* v = record + ValueOffset(p);
  const int32_t capacity = std::max(0, (ValueSize(p) - 2) / 2);
  // As with 8-bit strings, text past the capacity is dropped without error.
  const auto length = static_cast<int32_t>(std::min<size_t>(value.size(), static_cast<size_t>(capacity)));
  std::memset(v, 0, static_cast<size_t>(ValueSize(p)));
  TdwMemory::WriteUInt16(v, 0, static_cast<uint16_t>(length));
  for (int32_t i = 0; i < length; ++i)
    TdwMemory::WriteUInt16(v + 2 + 2 * i, 0, value[static_cast<size_t>(i)]);
}

bool ReadCharField(const uint8_t* record, const TTdbFieldPlace& p, char& value) {
  uint8_t byte = 0;
  const bool has = ReadByteField(record, p, byte);
  value = static_cast<char>(byte);
  // Only level-1 tables convert, and only bytes from 128 up, since both code pages agree with
  // ASCII below that. The byte maps from 850 through UTF-16 to 1252 with best fit, and any result
  // that is not one byte becomes '?'.
  if (has && p.Level == 1 && byte >= 128) {
    const std::string ansi =
        platform::Utf16ToCodePageBestFit(platform::CodePageToUtf16(std::string(1, static_cast<char>(byte)), 850), 1252);
    value = ansi.size() == 1 ? ansi[0] : '?';
  }
  return has;
}
void WriteCharField(uint8_t* record, const TTdbFieldPlace& p, char value, bool isNull) {
  uint8_t byte = static_cast<uint8_t>(value);
  if (p.Level == 1 && byte >= 128) {
    // The reverse mapping, 1252 to 850, runs before the byte is stored, with the same '?'
    // fallback.
    const std::string oem = platform::Utf16ToCodePageBestFit(platform::CodePageToUtf16(std::string(1, value), 1252), 850);
    byte = oem.size() == 1 ? static_cast<uint8_t>(oem[0]) : '?';
  }
  WriteByteField(record, p, byte, isNull);
}

bool IsNullField(const uint8_t* record, const TTdbFieldPlace& p, int16_t columnType) {
  // With an indicator, the type code is not consulted.
  if (p.HasNullIndicator) return record[IndicatorOffset(p)] == 0;
  // Position equals the value offset here because there is no indicator.
  const uint8_t* v = record + p.Position;
  switch (columnType) {
    case ctDate:
    case ctMemo:
    case ctLink:
    case ctBlob:
    case ctWideMemo:
      // These types store a 4-byte number in which 0 means NULL.
      return TdwMemory::ReadInt32(v, 0) == 0;
    case ctEnum: return v[0] == 0;
    case ctDateTime:
      return TdwMemory::ReadInt32(v, 0) == 0 && TdwMemory::ReadInt32(v + 4, 0) == 0;
    // Other types have no NULL form without an indicator and always read as present.
    default: return false;
  }
}

void SetNullField(uint8_t* record, const TTdbFieldPlace& p, int16_t columnType) {
  if (p.HasNullIndicator) {
    record[IndicatorOffset(p)] = 0;
    return;
  }
  uint8_t* v = record + p.Position;
  // Without an indicator, types not listed here are left untouched.
  switch (columnType) {
    case ctDate:
    case ctRecordId:
    case ctLink:
      TdwMemory::WriteInt32(v, 0, 0);
      break;
    case ctEnum: v[0] = 0; break;
    case ctDateTime:
      // Clears both the date half and the time half in one 8-byte write.
      TdwMemory::WriteUInt64(v, 0, 0);
      break;
    default: break;
  }
}

}  // namespace tdb

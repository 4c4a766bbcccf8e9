/*
 * Stores a GUID as 16 bytes in a record and converts it to and from braced hexadecimal text.
 * SetGuid writes D1, D2 and D3 through TdwMemory at offsets 0, 4 and 6, and copies the eight D4
 * bytes raw to offsets 8 to 15. GuidAt reads the same offsets back from ValuePos(). ValueText and
 * ParseText go through the static GuidToText and TextToGuid, which undo each other for well-formed
 * text. CompareValues orders the stored bytes directly, without building a TTdbGuid.
 */
#include "TdbGuidType.h"

#include "TdbError.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// The digits are upper case, so GuidToText always writes upper case, while ParseHex accepts either
// case.
constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Writes the lowest `digits` nibbles of value, most significant first, and drops higher bits: 0xAB
// with 2 digits gives "AB", and with 4 digits gives "00AB".
void AppendHex(std::u16string& out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 15];
}

// Any character that is not a hex digit gives nullopt. Every call in this file passes a slice of
// 8, 4 or 2 characters, so the value cannot overflow.
std::optional<uint64_t> ParseHex(std::u16string_view text) {
  uint64_t value = 0;
  for (const char16_t c : text) {
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return value;
}

}  // namespace

TTdbGuidType::TTdbGuidType(bool nullable, int16_t level) : TTdbDataType(ctGuid, nullable, level) {
  // The value takes 16 bytes, and the nullable flag goes to the layout unchanged.
  SetLayout(nullable, 16, level >= 6);
}

const TTdbDataType* TTdbGuidType::WithNullLevel(bool nullable, int16_t level) const {
  return GetDataType(ctGuid, nullable, level);
}

// For example, D1=1, D2=2, D3=3 and all-zero D4 give "{00000001-0002-0003-0000-000000000000}". The
// hyphen before D4[2] splits D4 into 2 and 6 bytes, so the text is 38 characters long.
std::u16string TTdbGuidType::GuidToText(const TTdbGuid& g) {
  std::u16string out = u"{";
  AppendHex(out, g.D1, 8);
  out += u'-';
  AppendHex(out, g.D2, 4);
  out += u'-';
  AppendHex(out, g.D3, 4);
  out += u'-';
  for (size_t i = 0; i < 8; ++i) {
    if (i == 2) out += u'-';
    AppendHex(out, g.D4[i], 2);
  }
  return out + u"}";
}

std::optional<TTdbGuid> TTdbGuidType::TextToGuid(std::u16string_view t) {
  // The fixed shape has braces at 0 and 37 and hyphens at 9, 14, 19 and 24, which leaves hex
  // groups at 1..8, 10..13, 15..18, 20..23 and 25..36.
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
      t[24] != u'-') {
    return std::nullopt;
  }
  const auto d1 = ParseHex(t.substr(1, 8));
  const auto d2 = ParseHex(t.substr(10, 4));
  const auto d3 = ParseHex(t.substr(15, 4));
  if (!d1 || !d2 || !d3) return std::nullopt;
  // The casts keep every bit, because 8 hex digits fit in 32 bits and 4 fit in 16.
  TTdbGuid g{static_cast<uint32_t>(*d1), static_cast<uint16_t>(*d2), static_cast<uint16_t>(*d3), {}};
  for (size_t i = 0; i < 8; ++i) {
    // Bytes 0 and 1 come from positions 20 and 22. Bytes 2 to 7 come from 25, 27, and so on up to
    // 35, which covers 35..36 just before the closing brace.
    const size_t at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
    const auto b = ParseHex(t.substr(at, 2));
    if (!b) return std::nullopt;
    g.D4[i] = static_cast<uint8_t>(*b);
  }
  return g;
}

void TTdbGuidType::GetMaximum(TTdbDataValue& cell) const {
  // All 16 bytes are 0xFF. CompareValues compares unsigned keys, so no stored GUID sorts after
  // this one, just as the all-zero minimum sorts before all of them.
  TTdbGuid g{0xFFFFFFFF, 0xFFFF, 0xFFFF, {}};
  g.D4.fill(0xFF);
  SetGuid(cell, g);
}

void TTdbGuidType::SetGuid(TTdbDataValue& cell, const TTdbGuid& value) const {
  uint8_t* p = PrepareValue(cell);
  TdwMemory::WriteUInt32(p, 0, value.D1);
  TdwMemory::WriteUInt16(p + 4, 0, value.D2);
  TdwMemory::WriteUInt16(p + 6, 0, value.D3);
  for (size_t i = 0; i < 8; ++i) p[8 + i] = value.D4[i];
}

TTdbGuid TTdbGuidType::GuidAt(const uint8_t* bytes) const {
  const uint8_t* p = bytes + ValuePos();
  TTdbGuid g{TdwMemory::ReadUInt32(p, 0),
             TdwMemory::ReadUInt16(p + 4, 0),
             TdwMemory::ReadUInt16(p + 6, 0),
             {}};
  for (size_t i = 0; i < 8; ++i) g.D4[i] = p[8 + i];
  return g;
}

// The string options play no part. The last six bytes are compared from byte 15 down, so the key
// order differs from the order of GuidToText's text: two values that differ in byte 10 and in byte
// 15 are decided by byte 15.
int TTdbGuidType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                TStrCmpOptions) const {
  const uint8_t* x = a + ValuePos();
  // The other operand is read at bType's own ValuePos, because its layout, nullable or not, can
  // differ from this one's.
  const uint8_t* y = b + bType.ValuePos();
  // D1, D2, D3, then bytes 8..9 as one little-endian number, then bytes 15 down to 10.
  const uint64_t keysX[] = {TdwMemory::ReadUInt32(x, 0), TdwMemory::ReadUInt16(x + 4, 0),
                            TdwMemory::ReadUInt16(x + 6, 0), TdwMemory::ReadUInt16(x + 8, 0)};
  const uint64_t keysY[] = {TdwMemory::ReadUInt32(y, 0), TdwMemory::ReadUInt16(y + 4, 0),
                            TdwMemory::ReadUInt16(y + 6, 0), TdwMemory::ReadUInt16(y + 8, 0)};
  for (size_t i = 0; i < 4; ++i) {
    if (keysX[i] != keysY[i]) return keysX[i] < keysY[i] ? ccLess : ccGreater;
  }
  for (int i = 15; i >= 10; --i) {
    if (x[i] != y[i]) return x[i] < y[i] ? ccLess : ccGreater;
  }
  return ccEqual;
}

void TTdbGuidType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // Only a non-null Guid source is copied directly. NULL and every other source type go to the
  // base conversion.
  if (!fromType.IsNull(from) && fromType.ColumnType() == ctGuid) {
    SetGuid(to, fromType.GetGuid(from));
    return;
  }
  TTdbDataType::ConvertFrom(to, from, fromType);
}

std::u16string TTdbGuidType::ValueText(const uint8_t* bytes) const { return GuidToText(GuidAt(bytes)); }

void TTdbGuidType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  const auto guid = TextToGuid(text);
  // Error 44 names the conversion whenever the text is not exactly the 38-character braced form.
  if (!guid) throw ETdbEngine(44, {"String->" + TplName()});
  SetGuid(cell, *guid);
}

}  // namespace tdb

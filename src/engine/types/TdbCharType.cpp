/*
 * Stores one byte per cell, with byte 0 standing for the empty string. Comparison uses the raw
 * byte value whatever the collation options. Conversion from 8-bit strings and from text keeps
 * only the first character.
 */
#include "TdbCharType.h"

#include "TdbText.h"

namespace tdb {

TTdbCharType::TTdbCharType(bool nullable, int16_t level) : TTdbDataType(ctChar, nullable, level) {
  // Unlike the binary type, nullability goes into the layout here, with one value byte.
  SetLayout(nullable, 1, level >= 6);
}

const TTdbDataType* TTdbCharType::WithNullLevel(bool nullable, int16_t level) const {
  return GetDataType(ctChar, nullable, level);
}

void TTdbCharType::GetMinimum(TTdbDataValue& cell) const {
  // The minimum is NULL when the type allows it; otherwise it is the default byte 0, the smallest
  // raw value.
  if (Nullable()) {
    SetNull(cell);
  } else {
    GetDefault(cell);
  }
}

void TTdbCharType::SetAnsiString(TTdbDataValue& cell, std::string_view chars) const {
  // Only the first char is kept: "abc" stores 'a', and "" stores 0.
  PrepareValue(cell)[0] = chars.empty() ? 0 : static_cast<uint8_t>(chars[0]);
}

std::string TTdbCharType::AnsiStringAt(const uint8_t* bytes) const {
  const uint8_t c = bytes[ValuePos()];
  // Byte 0 reads back as an empty string, so storing "" gives "" again.
  return c == 0 ? std::string() : std::string(1, static_cast<char>(c));
}

int TTdbCharType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                TStrCmpOptions) const {
  // Compares the raw unsigned bytes at each type's own ValuePos and ignores the options, so 'a'
  // (97) sorts above 'B' (66).
  const uint8_t x = a[ValuePos()];
  const uint8_t y = b[bType.ValuePos()];
  return x < y ? ccLess : x > y ? ccGreater : ccEqual;
}

bool TTdbCharType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  return TTdbDataType::CanConvertFrom(other, explicitly) || IsAnsiStringCode(other.ColumnType());
}

void TTdbCharType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // A NULL source, or any type other than an 8-bit string or Char, goes to the base conversion.
  if (!fromType.IsNull(from) && (IsAnsiStringCode(fromType.ColumnType()) || fromType.ColumnType() == ctChar)) {
    SetAnsiString(to, fromType.GetAnsiString(from));
    return;
  }
  TTdbDataType::ConvertFrom(to, from, fromType);
}

std::u16string TTdbCharType::ValueText(const uint8_t* bytes) const { return Widen1252(AnsiStringAt(bytes)); }

void TTdbCharType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  // Only the first UTF-16 unit is narrowed; empty text stores 0.
  SetAnsiString(cell, Narrow1252(text.substr(0, 1)));
}

}  // namespace tdb

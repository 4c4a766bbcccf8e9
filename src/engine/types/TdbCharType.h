// TTdbCharType ("Char"): one 8-bit character.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbCharType : public TTdbDataType {
 public:
  TTdbCharType(bool nullable, int16_t level);

  std::string SqlName() const override { return "CHAR(1)"; }
  // Shares its template name with the 8-bit string types.
  std::string TplName() const override { return "String"; }
  // The default is byte 0, which reads back as the empty string.
  void GetDefault(TTdbDataValue& cell) const override { SetAnsiString(cell, std::string_view()); }
  // Byte 255 is the highest raw value under CompareValues.
  void GetMaximum(TTdbDataValue& cell) const override { SetAnsiString(cell, "\xFF"); }
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetAnsiString(TTdbDataValue& cell, std::string_view chars) const override;
  std::string AnsiStringAt(const uint8_t* bytes) const override;
  // Only another Char compares directly; 8-bit strings are reached through CanConvertFrom instead.
  bool CanCompareTo(const TTdbDataType& other) const override { return other.ColumnType() == ctChar; }
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;
};

}  // namespace tdb

// TTdbGuidType ("Guid"): 16 bytes in the binary record form; text in the registry form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <optional>

#include "TdbTypes.h"

namespace tdb {

class TTdbGuidType : public TTdbDataType {
 public:
  TTdbGuidType(bool nullable, int16_t level);

  // Always returns 38 upper-case characters, braces included.
  static std::u16string GuidToText(const TTdbGuid& guid);
  // Returns nullopt unless the text is exactly 38 characters with braces and hyphens in their
  // fixed places; hex digits may be in either case.
  static std::optional<TTdbGuid> TextToGuid(std::u16string_view text);

  std::string SqlName() const override { return "Guid"; }
  std::string TplName() const override { return "Guid"; }
  // The default and the minimum are both the all-zero GUID. With GetMaximum's all-0xFF value they
  // bracket every key.
  void GetDefault(TTdbDataValue& cell) const override { SetGuid(cell, TTdbGuid{}); }
  void GetMaximum(TTdbDataValue& cell) const override;
  void GetMinimum(TTdbDataValue& cell) const override { SetGuid(cell, TTdbGuid{}); }
  void SetGuid(TTdbDataValue& cell, const TTdbGuid& value) const override;
  TTdbGuid GuidAt(const uint8_t* bytes) const override;
  // Only another Guid column can be compared; every other type is refused, strings included.
  bool CanCompareTo(const TTdbDataType& other) const override { return other.ColumnType() == ctGuid; }
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;
};

}  // namespace tdb

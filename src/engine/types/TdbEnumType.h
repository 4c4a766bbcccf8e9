// TTdbEnumType ("Enum"): one byte holding the Value of an item (items are numbered from 1);
// 0 is NULL. The text form of a value is its item's name.
#pragma once

#include <optional>
#include <vector>

#include "TdbTypes.h"

namespace tdb {

// One named value. The defaulted equality compares both name and value, and CanConvertFrom relies
// on it.
struct TTdbEnumItem {
  std::u16string Name;
  int32_t Value = 0;
  bool operator==(const TTdbEnumItem&) const = default;
};

class TTdbEnumType : public TTdbDataType {
 public:
  TTdbEnumType(bool nullable, bool flags, std::vector<TTdbEnumItem> items, int16_t level);

  bool Flags() const { return FFlags; }
  const std::vector<TTdbEnumItem>& EnumItems() const { return FEnumItems; }
  // Linear search that returns the value of the first item whose name equals the text exactly, or
  // nothing.
  std::optional<int32_t> FindEnumValue(std::u16string_view name) const;
  // Returns a pointer into this type's own item list, or null when no item has the value.
  const TTdbEnumItem* FindEnumItem(int64_t value) const;

  std::string SqlName() const override { return "<enumeration>"; }
  std::string TplName() const override { return "<enumeration>"; }
  void GetDefault(TTdbDataValue& cell) const override;
  void GetMaximum(TTdbDataValue& cell) const override;
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetNull(TTdbDataValue& cell) const override;
  void SetInteger(TTdbDataValue& cell, int64_t value) const override;
  int64_t IntegerAt(const uint8_t* bytes) const override;
  std::u16string WideStringAt(const uint8_t* bytes) const override;
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  bool CanConvertTo(const TTdbDataType& other, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  // No indicator byte exists, so the NULL test is a stored 0, and StoreNullValue writes that same
  // 0.
  bool IsNullValue(const uint8_t* value) const override { return value[0] == 0; }
  void StoreNullValue(uint8_t* value) const override { value[0] = 0; }
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;

 private:
  // Item names joined by commas at construction; used only in error text.
  std::u16string FName;
  // Passed back to GetEnumType when WithNullLevel rebuilds the type.
  bool FFlags;
  // Kept in the given order; GetDefault and GetMinimum read the first entry.
  std::vector<TTdbEnumItem> FEnumItems;
};

}  // namespace tdb

/*
 * Implements the one-byte enumeration type: a cell holds an item's Value, and 0 serves as NULL.
 * Text converts to and from item names. The item list given at construction drives the default,
 * the bounds, name lookup and which other enumerations may convert in. Integers and enumerations
 * convert by value through SetInteger, so any source outside 0 to 255 raises error 81. Comparison
 * reads both sides as integers, so an enumeration also compares with any integer type.
 */
#include "TdbEnumType.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbText.h"

namespace tdb {

TTdbEnumType::TTdbEnumType(bool nullable, bool flags, std::vector<TTdbEnumItem> items, int16_t level)
    : TTdbDataType(ctEnum, nullable, level), FFlags(flags), FEnumItems(std::move(items)) {
  // The value takes one byte and no separate indicator, since the byte 0 itself means NULL.
  SetLayout(false, 1, level >= 6);
  // Builds the item names joined by commas, e.g. items A and B give "A,B"; SetNull uses it to name
  // the type in its error.
  for (const auto& item : FEnumItems) FName += (FName.empty() ? u"" : u",") + item.Name;
}

const TTdbDataType* TTdbEnumType::WithNullLevel(bool nullable, int16_t level) const {
  // Rebuilds through the shared type lookup with the same flags and items, so only nullability and
  // level change.
  return GetEnumType(nullable, FFlags, FEnumItems, level);
}

std::optional<int32_t> TTdbEnumType::FindEnumValue(std::u16string_view name) const {
  for (const auto& item : FEnumItems) {
    if (item.Name == name) return item.Value;
  }
  return std::nullopt;
}

const TTdbEnumItem* TTdbEnumType::FindEnumItem(int64_t value) const {
  for (const auto& item : FEnumItems) {
    if (item.Value == value) return &item;
  }
  return nullptr;
}

void TTdbEnumType::GetDefault(TTdbDataValue& cell) const {
  const bool zeroIsItem = FindEnumItem(0) != nullptr;
  // When 0 is not an item, the default is the first listed item, e.g. items {1,2} give 1. When 0
  // is an item or the list is empty, the default is 0, which also reads as NULL.
  PrepareValue(cell)[0] = zeroIsItem || FEnumItems.empty() ? 0 : static_cast<uint8_t>(FEnumItems[0].Value);
}

void TTdbEnumType::GetMaximum(TTdbDataValue& cell) const {
  // Starts from 0, so an empty list or all-negative values give 0. The cast below keeps only the
  // low byte of a value above 255.
  int32_t largest = 0;
  for (const auto& item : FEnumItems) largest = std::max(largest, item.Value);
  PrepareValue(cell)[0] = static_cast<uint8_t>(largest);
}

void TTdbEnumType::GetMinimum(TTdbDataValue& cell) const {
  // Above level 3, a nullable enumeration takes NULL as its minimum instead of the smallest item.
  if (Nullable() && Level() > 3) return SetNull(cell);
  // Seeded from the first item rather than from 0, so items {3,5} give 3.
  int32_t smallest = FEnumItems.empty() ? 0 : FEnumItems[0].Value;
  for (const auto& item : FEnumItems) smallest = std::min(smallest, item.Value);
  PrepareValue(cell)[0] = static_cast<uint8_t>(smallest);
}

void TTdbEnumType::SetNull(TTdbDataValue& cell) const {
  // A non-nullable type refuses NULL with error 47, which names its item list; otherwise the byte
  // becomes 0.
  if (!Nullable()) throw ETdbEngine(47, {Utf16ToUtf8(FName)});
  PrepareValue(cell)[0] = 0;
}

void TTdbEnumType::SetInteger(TTdbDataValue& cell, int64_t value) const {
  // Only the range one byte can hold is checked; a value inside it that names no item is stored as
  // is.
  if (value < 0 || value > 255) {
    throw ETdbEngine(81, {std::to_string(value), SqlName(), std::string("0"), std::string("255")});
  }
  PrepareValue(cell)[0] = static_cast<uint8_t>(value);
}

int64_t TTdbEnumType::IntegerAt(const uint8_t* bytes) const { return bytes[ValuePos()]; }

std::u16string TTdbEnumType::WideStringAt(const uint8_t* bytes) const {
  const TTdbEnumItem* item = FindEnumItem(IntegerAt(bytes));
  // A value with no item, NULL included, reads as empty text.
  return item ? item->Name : std::u16string();
}

bool TTdbEnumType::CanCompareTo(const TTdbDataType& other) const {
  return other.ColumnType() == ctEnum || IsIntegerCode(other.ColumnType());
}

int TTdbEnumType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                TStrCmpOptions) const {
  const int64_t x = IntegerAt(a);
  // The other side is read through its own type, so an integer column compares by its number.
  const int64_t y = bType.IntegerAt(b);
  return x < y ? ccLess : x > y ? ccGreater : ccEqual;
}

bool TTdbEnumType::CanConvertTo(const TTdbDataType& other, bool explicitly) const {
  return TTdbDataType::CanConvertTo(other, explicitly) || IsIntegerCode(other.ColumnType());
}

bool TTdbEnumType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  if (TTdbDataType::CanConvertFrom(other, explicitly) || IsIntegerCode(other.ColumnType())) return true;
  if (other.ColumnType() != ctEnum) return false;
  // Another enumeration converts when all its items are ours.
  for (const auto& item : static_cast<const TTdbEnumType&>(other).FEnumItems) {
    // Each foreign item must match one of ours in both name and value; an enumeration with no
    // items always converts.
    if (std::find(FEnumItems.begin(), FEnumItems.end(), item) == FEnumItems.end()) return false;
  }
  return true;
}

void TTdbEnumType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // NULL and other source types fall to the base conversion. An integer or enumeration goes
  // through GetInteger and SetInteger, so it is range-checked but not checked against the item
  // list.
  if (!fromType.IsNull(from) && (IsIntegerCode(fromType.ColumnType()) || fromType.ColumnType() == ctEnum)) {
    SetInteger(to, fromType.GetInteger(from));
    return;
  }
  TTdbDataType::ConvertFrom(to, from, fromType);
}

std::u16string TTdbEnumType::ValueText(const uint8_t* bytes) const { return WideStringAt(bytes); }

void TTdbEnumType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  // Names match exactly, case included, and the first item with that name wins.
  const auto value = FindEnumValue(text);
  if (!value) {
    throw ETdbEngine::WithMessage(43, "\"" + Utf16ToUtf8(text) + "\" is not a valid enumeration value for " +
                                          SqlName() + ".");
  }
  SetInteger(cell, *value);
}

}  // namespace tdb

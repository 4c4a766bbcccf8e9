/*
 * Gives the 8-bit string type its SQL name and its variants by nullability and level. Construction
 * hands everything to TTdbStringType, and a 2-byte length prefix chosen for a short column is
 * carried into each variant.
 */
#include "TdbAnsiStringType.h"

#include "TdbText.h"

namespace tdb {

TTdbAnsiStringType::TTdbAnsiStringType(int16_t code, bool nullable, int32_t maxLength, int32_t prefixWidth,
                                       std::u16string collationName, const TTdbCollation& collation,
                                       int16_t level)
    : TTdbStringType(code, nullable, maxLength, prefixWidth, std::move(collationName), collation, level) {}

std::string TTdbAnsiStringType::SqlName() const {
  // A Memo has no length in its SQL name, and it returns before the collation is added, so no
  // COLLATE clause is shown for it.
  if (ColumnType() == ctMemo) return "LONGVARCHAR";
  std::string name = "VARCHAR(" + std::to_string(MaxLength()) + ")";
  if (!CollationName().empty()) name += " COLLATE " + Utf16ToUtf8(CollationName());
  return name;
}

const TTdbDataType* TTdbAnsiStringType::WithNullLevel(bool nullable, int16_t level) const {
  // Example: a nullable column with MaxLength 100 and a 2-byte prefix asks GetDataType for size 2
  // + 100 + 1 = 103.
  if (PrefixWidth() == 2 && MaxLength() < 256) {
    // A column whose size asked for a 2-byte prefix keeps it.
    return GetDataType(ColumnType(), nullable, 2 + MaxLength() + (nullable ? 1 : 0), level, CollationName());
  }
  return GetStringType(ColumnType(), nullable, MaxLength(), CollationName(), level);
}

}  // namespace tdb

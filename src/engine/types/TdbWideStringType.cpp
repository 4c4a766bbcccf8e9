/*
 * Wide string column types, whose SQL name and whose copy with other nullability and level both
 * come from the column type, length and collation name the base keeps.
 */
#include "TdbWideStringType.h"

namespace tdb {

TTdbWideStringType::TTdbWideStringType(int16_t code, bool nullable, int32_t maxLength, std::u16string collationName,
                                       const TTdbCollation& collation, int16_t level)
    : TTdbStringType(code, nullable, maxLength, maxLength == kUnboundedLength ? 4 : 2, std::move(collationName),
                     collation, level) {}

std::string TTdbWideStringType::SqlName() const {
  // A memo type gives no length, while a bounded type of length 50 gives "VARWCHAR(50)".
  if (ColumnType() == ctWideMemo) return "LONGVARWCHAR";
  return "VARWCHAR(" + std::to_string(MaxLength()) + ")";
}

const TTdbDataType* TTdbWideStringType::WithNullLevel(bool nullable, int16_t level) const {
  // Only nullability and level change; column type, length and collation name are passed on
  // unchanged.
  return GetStringType(ColumnType(), nullable, MaxLength(), CollationName(), level);
}

}  // namespace tdb

/*
 * Defines the NULL literal's type: no indicator and no stored bytes, with one shared type for each
 * level.
 */
#include "TdbNullType.h"

namespace tdb {

TTdbNullType::TTdbNullType(int16_t level) : TTdbDataType(ctNone, true, level) { SetLayout(false, 0, level >= 6); }

void TTdbNullType::SetNull(TTdbDataValue& cell) const { cell.Prepare(ColumnType(), CellSize()); }

const TTdbDataType* TTdbNullType::WithNullLevel(bool, int16_t level) const { return GetNullType(level); }

}  // namespace tdb

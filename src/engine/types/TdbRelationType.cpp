/*
 * Relation column type: no record bytes; WithNullLevel fetches the shared relation type for the
 * requested nullability and level.
 */
#include "TdbRelationType.h"

namespace tdb {

TTdbRelationType::TTdbRelationType(bool nullable, int16_t level) : TTdbDataType(ctRelation, nullable, level) {
  SetLayout(false, 0, level >= 6);
}

const TTdbDataType* TTdbRelationType::WithNullLevel(bool nullable, int16_t level) const {
  return GetDataType(ctRelation, nullable, level);
}

}  // namespace tdb

// TTdbRelationType ("Relation"): a column kept in a separate relation table; it occupies no
// bytes in the record and holds no value of its own.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbRelationType : public TTdbDataType {
 public:
  TTdbRelationType(bool nullable, int16_t level);

  std::string SqlName() const override { return "Relation"; }
  std::string TplName() const override { return "Relation"; }
  void GetDefault(TTdbDataValue& cell) const override { cell.Prepare(ColumnType(), 1); }
  bool CanCompareTo(const TTdbDataType& other) const override { return other.ColumnType() == ctRelation; }
  int CompareValues(const uint8_t*, const uint8_t*, const TTdbDataType&, TStrCmpOptions) const override {
    return ccEqual;
  }

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  size_t CellSize() const override { return 1; }
};

}  // namespace tdb

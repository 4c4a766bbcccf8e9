// TTdbNullType (code -1): the type of the NULL literal; its value is always NULL and occupies
// no bytes.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbNullType : public TTdbDataType {
 public:
  explicit TTdbNullType(int16_t level);
  std::string SqlName() const override { return "<null type>"; }
  std::string TplName() const override { return "<null type>"; }
  bool IsNullAt(const uint8_t*) const override { return true; }
  void SetNull(TTdbDataValue& cell) const override;
  void GetDefault(TTdbDataValue& cell) const override { SetNull(cell); }
  void GetMaximum(TTdbDataValue& cell) const override { SetNull(cell); }
  void GetMinimum(TTdbDataValue& cell) const override { SetNull(cell); }
  bool CanCompareTo(const TTdbDataType&) const override { return true; }
  bool CanConvertTo(const TTdbDataType& other, bool) const override { return other.Nullable(); }

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  size_t CellSize() const override { return 1; }
};

}  // namespace tdb

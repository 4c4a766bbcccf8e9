// TTdbNumericType: the parent of the integer and float types, with precision (always 15
// significant digits) and scale.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbNumericType : public TTdbDataType {
 public:
  int16_t Precision() const { return FPrecision; }
  int16_t Scale() const { return FScale; }

 protected:
  TTdbNumericType(int16_t code, bool nullable, int16_t level, int16_t scale)
      : TTdbDataType(code, nullable, level), FScale(scale) {}

 private:
  int16_t FPrecision = 15;
  int16_t FScale;
};

}  // namespace tdb

// TTdbWideStringType: "WideString" (bounded, 1..16382 code units) and "WideMemo" (unbounded)
// holding UTF-16LE text.
#pragma once

#include "TdbStringType.h"

namespace tdb {

class TTdbWideStringType : public TTdbStringType {
 public:
  TTdbWideStringType(int16_t code, bool nullable, int32_t maxLength, std::u16string collationName,
                     const TTdbCollation& collation, int16_t level);

  std::string SqlName() const override;
  std::string TplName() const override { return "String"; }

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
};

}  // namespace tdb

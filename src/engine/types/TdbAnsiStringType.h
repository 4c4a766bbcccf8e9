// TTdbAnsiStringType: "String" (bounded, 1..32764 characters) and "Memo" (unbounded) holding
// 8-bit characters in the code page of the collation.
#pragma once

#include "TdbStringType.h"

namespace tdb {

class TTdbAnsiStringType : public TTdbStringType {
 public:
  TTdbAnsiStringType(int16_t code, bool nullable, int32_t maxLength, int32_t prefixWidth,
                     std::u16string collationName, const TTdbCollation& collation, int16_t level);

  std::string SqlName() const override;
  std::string TplName() const override { return "String"; }

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
};

}  // namespace tdb

// TTdbFloatType ("Float"): an 8-byte IEEE-754 double. In conditions two finite values are
// equal when they agree to 15 significant digits; index keys are ordered exactly (OrderValues),
// because a tolerance is no order: 1, 1 + 1e-15 and 1 + 2e-15 would be equal in pairs only.
#pragma once

#include "TdbNumericType.h"

namespace tdb {

class TTdbFloatType : public TTdbNumericType {
 public:
  TTdbFloatType(bool nullable, int16_t scale, int16_t level);

  std::string SqlName() const override { return "DOUBLE"; }
  std::string TplName() const override { return "Real"; }
  void GetDefault(TTdbDataValue& cell) const override { SetDouble(cell, 0); }
  // The ends of the key order, so that they bracket every key: NaN (after +infinity) and
  // -infinity, or NULL where the type's minimum is NULL.
  void GetMaximum(TTdbDataValue& cell) const override;
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetInteger(TTdbDataValue& cell, int64_t value) const override {
    SetDouble(cell, static_cast<double>(value));
  }
  void SetDouble(TTdbDataValue& cell, double value) const override;
  double DoubleAt(const uint8_t* bytes) const override;
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  int OrderValues(const uint8_t* a, const uint8_t* b, TStrCmpOptions options) const override;
  bool CanConvertTo(const TTdbDataType& other, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;
  const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const override;
  const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                            const TTdbDataType& type2) const override;
  void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1, const TTdbDataValue& value2,
                     TTdbDataValue& result, const TTdbDataType& type1, const TTdbDataType& type2,
                     const TTdbDataType& resultType) const override;
  void CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                     const TTdbDataType& argumentType) const override;

  // -1, 0 or 1 with the 15-digit tolerance between finite values. Infinities equal themselves;
  // NaN equals NaN and sorts after every number, +infinity included.
  static int CompareDoubles(double a, double b);
  // -1, 0 or 1 exactly, with NaN placed as above: a total order of all doubles in which -0.0
  // equals 0.0 and all NaNs are one value.
  static int OrderDoubles(double a, double b);

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;
};

}  // namespace tdb

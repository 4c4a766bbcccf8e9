// TTdbIntegerType: "Int16", "Byte", "Boolean", "RecordId", "Link", "LongInt" and "Int64".
// "RecordId" and "Link" have no null indicator: the value 0 is their NULL.
#pragma once

#include "TdbNumericType.h"

namespace tdb {

class TTdbIntegerType : public TTdbNumericType {
 public:
  TTdbIntegerType(int16_t code, bool nullable, int16_t level);

  // RecordId and Link run from 0 to 2147483647, and Boolean from 0 to 1.
  int64_t Minimum() const;
  int64_t Maximum() const;
  // Rank among the integer types for arithmetic (Int64 highest, Boolean lowest).
  static int Rank(int16_t code);

  std::string SqlName() const override;
  // All seven codes share this name, while SqlName tells them apart.
  std::string TplName() const override { return "Integer"; }
  void GetDefault(TTdbDataValue& cell) const override { SetInteger(cell, 0); }
  // Unlike GetMinimum, the maximum is always a number and never NULL.
  void GetMaximum(TTdbDataValue& cell) const override { SetInteger(cell, Maximum()); }
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetInteger(TTdbDataValue& cell, int64_t value) const override;
  int64_t IntegerAt(const uint8_t* bytes) const override;
  // The conversion is exact for magnitudes up to 2^53; larger Int64 values are rounded.
  double DoubleAt(const uint8_t* bytes) const override { return static_cast<double>(IntegerAt(bytes)); }
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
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

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  // Only RecordId and Link return true, for a stored 0.
  bool IsNullValue(const uint8_t* value) const override;
  // Writes 0 for RecordId and Link, and nothing for the other codes.
  void StoreNullValue(uint8_t* value) const override;
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;

 private:
  // The stored width in bytes (1, 2, 4 or 8), fixed by the code in the constructor. SetInteger and
  // IntegerAt switch on it.
  int32_t FValueSize;
};

}  // namespace tdb

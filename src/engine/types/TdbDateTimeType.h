// TTdbDateTimeType: "Date" (packed date, 0 is NULL), "Time" (minutes in 2 bytes with precision
// 1 or 2, else milliseconds in 4 bytes; in memory 100-ns ticks) and "DateTime" (packed date,
// then milliseconds; NULL when both are 0). A null indicator exists only when the type was made
// with the has-null-byte option.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbDateTimeType : public TTdbDataType {
 public:
  TTdbDateTimeType(int16_t code, bool nullable, int16_t precision, bool hasNullByte, int16_t level);

  // 1 hours, 2 minutes, 3 seconds, 4 milliseconds.
  int16_t Precision() const { return FPrecision; }

  std::string SqlName() const override;
  std::string TplName() const override;
  void GetDefault(TTdbDataValue& cell) const override;
  void GetMaximum(TTdbDataValue& cell) const override;
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetTime(TTdbDataValue& cell, int64_t ticks) const override;
  int64_t TimeAt(const uint8_t* bytes) const override;
  void SetDate(TTdbDataValue& cell, int32_t packedDate) const override;
  int32_t DateAt(const uint8_t* bytes) const override;
  void SetTimeStamp(TTdbDataValue& cell, const TTdbTimeStamp& value) const override;
  TTdbTimeStamp TimeStampAt(const uint8_t* bytes) const override;
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  bool CanConvertTo(const TTdbDataType& other, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;
  const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                            const TTdbDataType& type2) const override;
  void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1, const TTdbDataValue& value2,
                     TTdbDataValue& result, const TTdbDataType& type1, const TTdbDataType& type2,
                     const TTdbDataType& resultType) const override;

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  bool IsNullValue(const uint8_t* value) const override;
  void StoreNullValue(uint8_t* value) const override;
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;

 private:
  int16_t FPrecision;
  bool FHasNullByte;
  int32_t FValueSize;
};

}  // namespace tdb

// TTdbDataType: the shared, immutable type objects through which every value is laid out,
// read, written, compared, converted and computed. One object exists per distinct set of
// defining parameters; all of them live in a process-wide registry (find-or-create under one
// lock) until the process ends, so type identity can be tested by pointer and type objects may
// be used from any thread.
//
// Value bytes follow the record layout of the type: when the type has a null indicator
// (1 = value present, 0 = NULL) it precedes the value at table level 6 and above (and always for
// unbounded strings) and follows it at level 5 and below. Getters read value bytes (a cell's
// Data() or a column inside a record buffer); setters write into a cell, which is either its own
// storage or, for a reference cell, the referred bytes in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TdbDataValue.h"
#include "TdbTypeCodes.h"

namespace tdb {

class TTdbEnumType;
struct TTdbEnumItem;

class TTdbDataType {
 public:
  TTdbDataType(const TTdbDataType&) = delete;
  TTdbDataType& operator=(const TTdbDataType&) = delete;
  virtual ~TTdbDataType() = default;

  int16_t Level() const { return FLevel; }
  int16_t ColumnType() const { return FColumnType; }
  bool Nullable() const { return FNullable; }

  bool IsOwnValue(const TTdbDataValue& cell) const { return !cell.IsEmpty() && cell.Code() == FColumnType; }
  // Bytes the value occupies in a record, null indicator included.
  int32_t DataSize() const { return FDataSize; }
  bool HasNullByte() const { return FHasNullByte; }
  // Offsets of the null indicator (-1 when there is none) and of the value inside the bytes.
  int32_t NullPos() const { return FNullPos; }
  int32_t ValuePos() const { return FValuePos; }
  virtual std::string SqlName() const = 0;
  virtual std::string TplName() const = 0;

  const TTdbDataType* GetNullableType(bool nullable) const { return WithNullLevel(nullable, FLevel); }
  const TTdbDataType* GetLevelType(int16_t level) const { return WithNullLevel(FNullable, level); }

  virtual void GetDefault(TTdbDataValue& cell) const;
  virtual void GetMaximum(TTdbDataValue& cell) const;
  virtual void GetMinimum(TTdbDataValue& cell) const;
  // Size of this value's bytes.
  virtual int32_t GetSize(const TTdbDataValue& cell) const;
  void CopyTo(const TTdbDataValue& from, TTdbDataValue& to) const { to = from; }
  void SetReference(TTdbDataValue& cell, uint8_t* bytes) const { cell.Refer(FColumnType, bytes); }
  void SetReference(TTdbDataValue& cell, TTdbDataValue& other, const TTdbDataType& otherType) const {
    cell.Refer(otherType.FColumnType, other.Data());
  }
  void DoneValue(TTdbDataValue& cell) const { cell.DoneValue(); }
  // Stores the other value; error 44 when the other type is of an incompatible class.
  virtual void Assign(TTdbDataValue& cell, const TTdbDataValue& other, const TTdbDataType& otherType) const;

  bool IsNull(const TTdbDataValue& cell) const { return cell.IsEmpty() || IsNullAt(cell.Data()); }
  virtual bool IsNullAt(const uint8_t* bytes) const;
  // Stores NULL; error 47 when the type is not nullable.
  virtual void SetNull(TTdbDataValue& cell) const;

  // Typed access. The base raises the type-mismatch error; each class overrides what it holds.
  virtual void SetInteger(TTdbDataValue& cell, int64_t value) const;
  virtual int64_t IntegerAt(const uint8_t* bytes) const;
  virtual void SetDouble(TTdbDataValue& cell, double value) const;
  virtual double DoubleAt(const uint8_t* bytes) const;
  virtual void SetGuid(TTdbDataValue& cell, const TTdbGuid& value) const;
  virtual TTdbGuid GuidAt(const uint8_t* bytes) const;
  virtual void SetTime(TTdbDataValue& cell, int64_t ticks) const;
  virtual int64_t TimeAt(const uint8_t* bytes) const;
  virtual void SetDate(TTdbDataValue& cell, int32_t packedDate) const;
  virtual int32_t DateAt(const uint8_t* bytes) const;
  virtual void SetTimeStamp(TTdbDataValue& cell, const TTdbTimeStamp& value) const;
  virtual TTdbTimeStamp TimeStampAt(const uint8_t* bytes) const;
  virtual void SetAnsiString(TTdbDataValue& cell, std::string_view chars) const;
  virtual std::string AnsiStringAt(const uint8_t* bytes) const;
  virtual void SetWideString(TTdbDataValue& cell, std::u16string_view chars) const;
  virtual std::u16string WideStringAt(const uint8_t* bytes) const;
  virtual void SetBytes(TTdbDataValue& cell, std::span<const uint8_t> part1,
                        std::span<const uint8_t> part2 = {}) const;
  virtual std::vector<uint8_t> BytesAt(const uint8_t* bytes) const;

  int64_t GetInteger(const TTdbDataValue& c) const { return IntegerAt(Bytes(c)); }
  double GetDouble(const TTdbDataValue& c) const { return DoubleAt(Bytes(c)); }
  TTdbGuid GetGuid(const TTdbDataValue& c) const { return GuidAt(Bytes(c)); }
  int64_t GetTime(const TTdbDataValue& c) const { return TimeAt(Bytes(c)); }
  int32_t GetDate(const TTdbDataValue& c) const { return DateAt(Bytes(c)); }
  TTdbTimeStamp GetTimeStamp(const TTdbDataValue& c) const { return TimeStampAt(Bytes(c)); }
  std::string GetAnsiString(const TTdbDataValue& c) const { return AnsiStringAt(Bytes(c)); }
  std::u16string GetWideString(const TTdbDataValue& c) const { return WideStringAt(Bytes(c)); }
  std::vector<uint8_t> GetBytes(const TTdbDataValue& c) const { return BytesAt(Bytes(c)); }

  // Comparison. CompareTo answers a comparison code (ccNull when either value is NULL);
  // CompareValues compares two non-NULL values given by their bytes (index keys use it).
  virtual bool CanCompareTo(const TTdbDataType& other) const;
  int CompareTo(const TTdbDataValue& a, const TTdbDataValue& b, const TTdbDataType& bType,
                TStrCmpOptions options) const;
  int CompareAt(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType, TStrCmpOptions options) const;
  virtual int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                            TStrCmpOptions options) const;
  // The order of index keys: -1, 0 or 1 for two non-NULL values of this type, a strict weak
  // order over every value the bytes can hold. Types whose value comparison has a tolerance
  // order exactly here; tolerances belong to conditions, never to keys.
  virtual int OrderValues(const uint8_t* a, const uint8_t* b, TStrCmpOptions options) const {
    return CompareValues(a, b, *this, options) - 2;
  }

  // Conversion between types.
  virtual bool CanConvertTo(const TTdbDataType& other, bool explicitly) const;
  virtual bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const;
  void ConvertTo(const TTdbDataValue& from, TTdbDataValue& to, const TTdbDataType& toType) const {
    toType.ConvertFrom(to, from, *this);
  }
  virtual void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const;

  // Text form; NULL gives the empty text, a nil text stores NULL.
  std::u16string ConvertToString(const TTdbDataValue& cell) const;
  std::u16string TextAt(const uint8_t* bytes) const;
  void ConvertFromString(TTdbDataValue& cell, const std::u16string* text) const;
  void ConvertFromString(TTdbDataValue& cell, std::u16string_view text) const { ParseText(cell, text); }

  // Arithmetic.
  const TTdbDataType* GetSuperType(const TTdbDataType& other) const;
  virtual const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const;
  virtual const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                                    const TTdbDataType& type2) const;
  virtual void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                             const TTdbDataValue& value2, TTdbDataValue& result, const TTdbDataType& type1,
                             const TTdbDataType& type2, const TTdbDataType& resultType) const;
  virtual void CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                             const TTdbDataType& argumentType) const;

  // ---- Class functions -------------------------------------------------------------------
  // nil for the codes that need more parameters (String, Enum, WideString) and unknown codes.
  static const TTdbDataType* GetDataType(int16_t code, bool nullable, int16_t level);
  // A column type from its record size (strings derive their maximum length from it).
  static const TTdbDataType* GetDataType(int16_t code, bool nullable, int32_t size, int16_t level,
                                         std::u16string_view collationName = {});
  static const TTdbDataType* GetStringType(int16_t code, bool nullable, int32_t maxLength,
                                           std::u16string_view collationName, int16_t level);
  static const TTdbDataType* GetApproxStringType(int16_t code, bool nullable, int32_t maxLength,
                                                 std::u16string_view collationName, int16_t level);
  static const TTdbDataType* GetFloatType(int16_t code, bool nullable, int16_t scale, int16_t level);
  static const TTdbDataType* GetDateTimeType(int16_t code, bool nullable, int16_t precision, bool hasNullByte,
                                             int16_t level);
  static const TTdbDataType* GetDateTimeType(int16_t code, bool nullable, int16_t precision, int16_t level);
  static const TTdbEnumType* GetEnumType(bool nullable, bool flags, const std::vector<TTdbEnumItem>& items,
                                         int16_t level);
  static const TTdbEnumType* GetEnumType(bool nullable, bool flags, std::u16string_view names,
                                         char16_t separator, char16_t quote, int16_t level);
  static const TTdbDataType* GetBinaryType(int16_t code, bool nullable, int32_t maxLength, int16_t level);
  static const TTdbDataType* GetNullType(int16_t level);
  static const TTdbDataType* GetZuzudEZDataType(int16_t code);
  static const TTdbDataType* GetVariableType(const TTdbDataType& type);

  static bool CanCompare(const TTdbDataType& type1, const TTdbDataType& type2);
  static int Compare(const TTdbDataValue& value1, const TTdbDataValue& value2, const TTdbDataType& type1,
                     const TTdbDataType& type2, TStrCmpOptions options);
  static bool CanConvert(const TTdbDataType& from, const TTdbDataType& to, bool explicitly);
  static void Convert(const TTdbDataValue& from, TTdbDataValue& to, const TTdbDataType& fromType,
                      const TTdbDataType& toType, bool explicitly);
  static const TTdbDataType* GetSuperType(const TTdbDataType& type1, const TTdbDataType& type2);
  static const TTdbDataType* GetResultDataType(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                               const TTdbDataType& type2);
  static void Calculate(TTdbDataBinaryOperator op, const TTdbDataValue& value1, const TTdbDataValue& value2,
                        TTdbDataValue& result, const TTdbDataType& type1, const TTdbDataType& type2,
                        const TTdbDataType& resultType);
  static void InitValue(TTdbDataValue& cell) { cell.InitValue(); }
  static bool IsEmpty(const TTdbDataValue& cell) { return cell.IsEmpty(); }
  // NULL when the type is nullable, else its default.
  static void SetNullOrDefault(TTdbDataValue& cell, const TTdbDataType& type);

  // "A->B" from the TplNames, the argument of error 44.
  static std::string MismatchText(const TTdbDataType& from, const TTdbDataType& to);

 protected:
  TTdbDataType(int16_t code, bool nullable, int16_t level);
  // Called by each constructor once the value size is known.
  void SetLayout(bool hasNullByte, int32_t valueSize, bool nullFirst);

  // The same type with another nullability or level (from the registry).
  virtual const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const = 0;
  // Bytes a cell of this type owns for a value.
  virtual size_t CellSize() const { return static_cast<size_t>(FDataSize); }
  // Own or referred writable bytes of the cell for a non-NULL value; marks the value present.
  uint8_t* PrepareValue(TTdbDataValue& cell) const;
  // A type without a null indicator that represents NULL inside its value overrides this.
  virtual bool IsNullValue(const uint8_t* /*value*/) const { return false; }
  virtual void StoreNullValue(uint8_t* /*value*/) const {}

  // Text form of a non-NULL value, and parsing of a text into a cell.
  virtual std::u16string ValueText(const uint8_t* bytes) const;
  virtual void ParseText(TTdbDataValue& cell, std::u16string_view text) const;

  [[noreturn]] void RaiseMismatch(const TTdbDataType& other) const;
  [[noreturn]] void RaiseMismatch(const char* operation) const;
  static const uint8_t* Bytes(const TTdbDataValue& c);

 private:
  int16_t FLevel;
  int16_t FColumnType;
  bool FNullable;
  bool FHasNullByte = false;
  int32_t FDataSize = 0;
  int32_t FNullPos = -1;
  int32_t FValuePos = 0;
};

bool IsIntegerCode(int16_t code);
bool IsNumericCode(int16_t code);  // integer codes and Float
bool IsAnsiStringCode(int16_t code);
bool IsWideStringCode(int16_t code);
inline bool IsStringCode(int16_t code) { return IsAnsiStringCode(code) || IsWideStringCode(code); }
bool IsDateTimeCode(int16_t code);

}  // namespace tdb

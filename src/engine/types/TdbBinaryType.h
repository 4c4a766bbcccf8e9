// TTdbBinaryType: "Blob" (a 4-byte blob reference in a record) and the in-memory binary type 22.
// A cell holds a 4-byte length and the bytes; length 0 is NULL.
#pragma once

#include "TdbTypes.h"

namespace tdb {

class TTdbBinaryType : public TTdbDataType {
 public:
  TTdbBinaryType(int16_t code, bool nullable, int32_t maxLength, int16_t level);

  // Upper bound on the stored bytes, as given to the constructor.
  int32_t MaxLength() const { return FMaxLength; }
  std::string SqlName() const override { return "LONGVARBINARY"; }
  std::string TplName() const override { return "Blob"; }
  int32_t GetSize(const TTdbDataValue& cell) const override;
  // Default, minimum and NULL are the same cell, a length of 0 with no bytes, because an empty
  // value is NULL.
  void GetDefault(TTdbDataValue& cell) const override { SetBytes(cell, {}); }
  void GetMinimum(TTdbDataValue& cell) const override { SetBytes(cell, {}); }
  void SetNull(TTdbDataValue& cell) const override { SetBytes(cell, {}); }
  void SetAnsiString(TTdbDataValue& cell, std::string_view chars) const override;
  std::string AnsiStringAt(const uint8_t* bytes) const override;
  // The stored value is part1 followed by part2, cut at MaxLength. Callers with a single run leave
  // part2 empty.
  void SetBytes(TTdbDataValue& cell, std::span<const uint8_t> part1,
                std::span<const uint8_t> part2 = {}) const override;
  std::vector<uint8_t> BytesAt(const uint8_t* bytes) const override;
  // True only for ctBlob and ctBinary, which are also the types ConvertFrom copies bytes from
  // directly.
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;

 protected:
  const TTdbDataType* WithNullLevel(bool nullable, int16_t level) const override;
  bool IsNullValue(const uint8_t* value) const override;
  // The cell itself is only the length word.
  size_t CellSize() const override { return 4; }
  std::u16string ValueText(const uint8_t* bytes) const override;
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override;

 private:
  // GetSize, BytesAt and SetBytes all clamp to this.
  int32_t FMaxLength;
};

}  // namespace tdb

// TTdbStringType: the parent of the 8-bit ("String", "Memo") and UTF-16 ("WideString",
// "WideMemo") string types, with maximum length and collation.
//
// Value layout: [null indicator] length prefix, then the characters; characters beyond the
// stored length are not significant. The prefix is 1 byte for an 8-bit string of at most 256
// bytes without indicator, else 2 bytes; 4 bytes for an unbounded string (maximum length
// kUnboundedLength: memo texts and expression results), whose indicator always comes first and
// whose cell buffer grows as needed. A stored length beyond the maximum (a damaged file) is
// read as the maximum. Memo columns keep a 4-byte memo reference in the record; their cells hold
// the text in the unbounded layout without indicator (length 0 is NULL).
#pragma once

#include <optional>

#include "TdbCollation.h"
#include "TdbLikePattern.h"
#include "TdbTypes.h"

namespace tdb {

class TTdbStringMatcher;

class TTdbStringType : public TTdbDataType {
 public:
  int32_t MaxLength() const { return FMaxLength; }
  bool IsUnbounded() const { return FMaxLength == kUnboundedLength; }
  const std::u16string& CollationName() const { return FCollationName; }
  uint32_t LocaleId() const { return FLocaleId; }
  TStrCmpOptions StrCmpOptions() const { return FStrCmpOptions; }
  // Bytes of one character: 1 or 2.
  int32_t CharSize() const { return FCharSize; }
  int32_t PrefixWidth() const { return FPrefixWidth; }
  // The 8-bit code page of the collation.
  uint32_t CodePage() const { return FCodePage; }

  // Writes the length prefix (cut to the maximum length).
  void SetLength(TTdbDataValue& cell, int32_t length) const;
  int32_t GetLength(const TTdbDataValue& cell) const { return GetLength(cell.Data()); }
  // Stored length of the value at `bytes` (null indicator included), at most the maximum.
  int32_t GetLength(const uint8_t* bytes) const;
  // The stored characters of the value at `bytes`.
  const uint8_t* CharsAt(const uint8_t* bytes) const { return bytes + ValuePos() + FPrefixWidth; }
  // The stored 8-bit characters (an 8-bit type) or UTF-16 code units (a UTF-16 type), no copy.
  std::string_view AnsiView(const uint8_t* bytes) const {
    return {reinterpret_cast<const char*>(CharsAt(bytes)), static_cast<size_t>(GetLength(bytes))};
  }
  TLeUnits WideUnits(const uint8_t* bytes) const { return {CharsAt(bytes), static_cast<size_t>(GetLength(bytes))}; }
  // Makes a stored value of a bounded string (a record's bytes at `bytes`) end at its first NUL
  // character: its prefix is lowered and the rest of its room zeroed. (Values in cells may hold
  // NUL: a search bound ends in one, GetMaximumFill.) A stored length beyond the maximum is lowered to it with `holdToMaximum` (as
  // the reader takes it); without, it is answered false, changing nothing.
  bool CutAtNul(uint8_t* bytes, bool holdToMaximum) const;
  // Appends one NUL character when the value is shorter than the maximum length, making it the
  // upper bound of all strings that begin with it.
  void GetMaximumFill(TTdbDataValue& cell) const;
  // LIKE matching of the value against a pattern of a string type (TTdbStringMatcher matches
  // many values against one pattern).
  bool Matches(const TTdbDataValue& value, const TTdbDataValue& pattern, const TTdbDataType& patternType,
               char16_t multi, char16_t single, char16_t escape) const;

  int32_t GetSize(const TTdbDataValue& cell) const override;
  void GetDefault(TTdbDataValue& cell) const override { SetWideString(cell, std::u16string_view()); }
  void GetMaximum(TTdbDataValue& cell) const override;
  void GetMinimum(TTdbDataValue& cell) const override;
  void SetAnsiString(TTdbDataValue& cell, std::string_view chars) const override;
  std::string AnsiStringAt(const uint8_t* bytes) const override;
  void SetWideString(TTdbDataValue& cell, std::u16string_view chars) const override;
  std::u16string WideStringAt(const uint8_t* bytes) const override;
  bool CanCompareTo(const TTdbDataType& other) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                    TStrCmpOptions options) const override;
  bool CanConvertTo(const TTdbDataType& other, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& other, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const override;
  const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const override;
  void CalculateWith(TTdbDataUnaryOperator op, TTdbDataValue& result, const TTdbDataValue& argument,
                     const TTdbDataType& argumentType) const override;
  using TTdbDataType::CalculateWith;

 protected:
  TTdbStringType(int16_t code, bool nullable, int32_t maxLength, int32_t prefixWidth,
                 std::u16string collationName, const TTdbCollation& collation, int16_t level);
  size_t CellSize() const override;
  bool IsNullValue(const uint8_t* value) const override;
  std::u16string ValueText(const uint8_t* bytes) const override { return WideStringAt(bytes); }
  void ParseText(TTdbDataValue& cell, std::u16string_view text) const override { SetWideString(cell, text); }
  // Stores `length` characters given as raw bytes of this type's width.
  void StoreChars(TTdbDataValue& cell, const uint8_t* chars, int32_t length) const;
  // The length prefix as stored, before it is held to the maximum.
  int64_t StoredLength(const uint8_t* bytes) const;
  void WritePrefix(uint8_t* prefix, int32_t length) const;

 private:
  friend class TTdbStringMatcher;  // raises this type's mismatch for a pattern of another type

  int32_t FMaxLength;
  std::u16string FCollationName;
  uint32_t FLocaleId;
  TStrCmpOptions FStrCmpOptions;
  int32_t FCharSize;
  int32_t FPrefixWidth;
  uint32_t FCodePage;
};

// A LIKE pattern of a string type prepared once for matching values of one string type: the 8-bit
// path compares the stored bytes in place and allocates nothing per value.
class TTdbStringMatcher {
 public:
  TTdbStringMatcher(const TTdbStringType& valueType, const TTdbDataValue& pattern, const TTdbDataType& patternType,
                    char16_t multi, char16_t single, char16_t escape);
  bool Matches(const TTdbDataValue& value) const;

 private:
  const TTdbStringType& FType;
  std::optional<TTdbLikePattern<char>> FNarrow;
  std::optional<TTdbLikePattern<char16_t>> FWide;
};

}  // namespace tdb

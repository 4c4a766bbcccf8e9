// The built-in collation "ZorudIV" (locale id 512): a fixed byte-table comparison that needs no
// operating-system support and allocates nothing.
//
// Each character is folded before it is compared: the caret (94) counts as a blank; 127 is the
// largest character; bytes 128..255 go through the accent folding of the Windows-1252 letters
// (whatever code page the data is in) and count as accented; 223 is read as "ss" unless the
// comparison is ligature-sensitive; unless case-sensitive, a..z become A..Z. UTF-16 code units
// above 255 are compared unchanged. When both strings agree after folding and the comparison
// is accent-sensitive, the string whose first unmatched accent comes earlier is greater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TdbTypeCodes.h"
#include "dwMemory.h"

namespace tdb {

// A run of UTF-16 code units stored little-endian (inside a record buffer or an index key).
struct TLeUnits {
  const uint8_t* Bytes = nullptr;
  size_t Count = 0;
  size_t size() const { return Count; }
  char16_t operator[](size_t i) const {
    return static_cast<char16_t>(TdwMemory::ReadUInt16(Bytes, 2 * i));
  }
};

// -1, 0 or 1.
int BuiltinCompare8(std::string_view a, std::string_view b, TStrCmpOptions options);
int BuiltinCompare16(std::u16string_view a, std::u16string_view b, TStrCmpOptions options);
int BuiltinCompare16(TLeUnits a, TLeUnits b, TStrCmpOptions options);

// The unit a character (a byte, or a UTF-16 code unit when `wide`) folds to in a comparison
// that is ligature-sensitive and blind to accents, as LIKE compares: two characters compare
// equal there exactly when their folded units are equal.
uint32_t BuiltinLikeUnit(uint32_t unit, bool caseSensitive, bool wide);

// The text with every accented unit below 256 replaced by the letter it folds to: the lowest, in
// this collation's order, of the texts a LIKE takes as equal to it (an accent only ever raises a
// text among those that fold alike).
std::u16string BuiltinUnaccented(std::u16string_view text);

// Case mapping of the built-in collation (in place: one character stays one character).
void BuiltinMapCase(std::string& text, bool upper);
std::string BuiltinUpperCase(std::string_view text);
std::string BuiltinLowerCase(std::string_view text);
std::u16string BuiltinUpperCase(std::u16string_view text);
std::u16string BuiltinLowerCase(std::u16string_view text);

}  // namespace tdb

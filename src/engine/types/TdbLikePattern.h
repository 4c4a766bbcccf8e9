// LIKE patterns: `multi` matches any run of characters, `single` exactly one, `escape` makes the
// next pattern character literal; literal characters compare under the column's collation.
//
// A pattern is cut into its pieces once and then matched against any number of values without
// allocating: a condition compiles its literal pattern once for a whole table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TdbTypeCodes.h"

namespace tdb {

// Char is char (8-bit text in the collation's code page) or char16_t (UTF-16).
template <class Char>
class TTdbLikePattern {
 public:
  using View = std::basic_string_view<Char>;

  TTdbLikePattern(View pattern, Char multi, Char single, Char escape, TStrCmpOptions options, uint32_t localeId);
  bool Matches(View value) const;

  // The literal characters every matching value begins with (under the collation): the pattern
  // up to its first joker with its escapes resolved, read exactly as a match reads it.
  static std::basic_string<Char> LiteralPrefix(View pattern, Char multi, Char single, Char escape);

 private:
  // A single joker (Length 0) or a literal segment of the pattern (offsets, so that copies stay valid).
  struct TToken {
    bool Single = false;
    size_t Begin = 0;
    size_t Length = 0;
  };
  struct TPiece {
    std::vector<TToken> Tokens;
    size_t Length = 0;  // pattern characters: what the piece takes of a long enough value
  };

  static std::vector<TPiece> Split(View pattern, Char multi, Char single, Char escape);
  std::optional<size_t> MatchAt(View value, const TPiece& piece, size_t v) const;
  std::optional<size_t> FindPiece(View value, const TPiece& piece, size_t v) const;
  uint32_t LikeUnit(Char c) const;
  View Literal(const TToken& token) const { return View(FPattern).substr(token.Begin, token.Length); }

  std::basic_string<Char> FPattern;
  // Under the built-in collation two characters are alike in a LIKE exactly when their folded
  // units are: the pattern's units, folded once, are compared unit by unit.
  std::vector<uint32_t> FUnits;
  // 8-bit text under the built-in collation: the folded unit of every byte, looked up once.
  std::vector<uint32_t> FByteUnits;
  TStrCmpOptions FOptions;
  uint32_t FLocaleId;
  bool FBuiltin;
  std::vector<TPiece> FPieces;
};

// The text that bounds a key range holding every value of a string column that a LIKE with this
// literal prefix matches: at the lower end as it is, at the upper end followed by NUL (the prefix
// rule). A LIKE under the built-in collation is blind to accents while keys order by them, so the
// lower end is the prefix's lowest accent variant; and a LIKE reads 223 as one "s" where the
// prefix rule reads it as "ss", so the prefix stops before its first "s".
std::u16string LikeRangePrefix(std::u16string_view prefix, uint32_t localeId);

extern template class TTdbLikePattern<char>;
extern template class TTdbLikePattern<char16_t>;

}  // namespace tdb

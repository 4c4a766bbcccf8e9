#include "TdbLikePattern.h"

#include <algorithm>
#include <type_traits>

#include "TdbBuiltinCollation.h"
#include "TdbCollation.h"

namespace tdb {

namespace {

// Literal segments of a LIKE compare exactly as many characters as they have. Under the built-in
// collation a LIKE folds accents: the accent tie-break, which orders whole strings, does not
// take part.
TStrCmpOptions LikeOptions(TStrCmpOptions options, uint32_t localeId) {
  options |= scoLigatureSensitive;
  return localeId == kBuiltinLocaleId ? static_cast<TStrCmpOptions>(options & ~scoAccentSensitive) : options;
}

TTdbPrefixResult PrefixCompare(std::string_view value, std::string_view prefix, TStrCmpOptions options,
                               uint32_t localeId) {
  return PrefixCompare8(value, prefix, options, localeId);
}

TTdbPrefixResult PrefixCompare(std::u16string_view value, std::u16string_view prefix, TStrCmpOptions options,
                               uint32_t localeId) {
  return PrefixCompare16(value, prefix, options, localeId);
}

}  // namespace

// Matching by pieces. The multi jokers cut the pattern into pieces of literal segments and
// single jokers. A piece takes as many value characters as it has pattern characters, fewer only
// where a segment meets the value's end. So the piece before the first multi joker must match at
// the start; each middle piece is matched at the first place where it fits, because the earliest
// end leaves the most room for the rest; and the piece after the last multi joker must end at the
// value's end, which leaves it at most its own length + 1 places to try. Every place tried costs
// one pass over a piece: the work is bounded by value length x pattern length, whatever the
// pattern, and needs no table.
template <class Char>
TTdbLikePattern<Char>::TTdbLikePattern(View pattern, Char multi, Char single, Char escape, TStrCmpOptions options,
                                       uint32_t localeId)
    : FPattern(pattern), FOptions(LikeOptions(options, localeId)), FLocaleId(localeId),
      FBuiltin(localeId == kBuiltinLocaleId), FPieces(Split(FPattern, multi, single, escape)) {
  if (!FBuiltin) return;
  if constexpr (sizeof(Char) == 1) {
    for (uint32_t b = 0; b < 256; ++b)
      FByteUnits.push_back(BuiltinLikeUnit(b, (FOptions & scoCaseSensitive) != 0, false));
  }
  for (const Char c : FPattern) FUnits.push_back(LikeUnit(c));
}

template <class Char>
uint32_t TTdbLikePattern<Char>::LikeUnit(Char c) const {
  if constexpr (sizeof(Char) == 1) {
    return FByteUnits[static_cast<uint8_t>(c)];
  } else {
    return BuiltinLikeUnit(c, (FOptions & scoCaseSensitive) != 0, true);
  }
}

template <class Char>
bool TTdbLikePattern<Char>::Matches(View value) const {
  const size_t n = value.size();
  if (FPieces.size() == 1) return MatchAt(value, FPieces.front(), 0) == n;
  const std::optional<size_t> first = MatchAt(value, FPieces.front(), 0);
  if (!first) return false;
  size_t v = *first;
  for (size_t i = 1; i + 1 < FPieces.size(); ++i) {
    const std::optional<size_t> end = FindPiece(value, FPieces[i], v);
    if (!end) return false;
    v = *end;
  }
  const TPiece& last = FPieces.back();
  for (size_t start = std::max(v, n - std::min(n, last.Length)); start <= n; ++start) {
    if (MatchAt(value, last, start) == n) return true;
  }
  return false;
}

// Jokers are recognised before the escape character, so an escape that is also a joker acts as
// the joker. A literal segment runs up to the next joker or escape; an escape makes the character
// after it literal, and a lone escape at the very end ends the pattern.
template <class Char>
std::vector<typename TTdbLikePattern<Char>::TPiece> TTdbLikePattern<Char>::Split(View pattern, Char multi,
                                                                                 Char single, Char escape) {
  std::vector<TPiece> pieces(1);
  size_t p = 0;
  while (p < pattern.size()) {
    const Char c = pattern[p];
    if (c == single) {
      pieces.back().Tokens.push_back({true, 0, 0});
      ++pieces.back().Length;
      ++p;
      continue;
    }
    if (c == multi) {
      pieces.emplace_back();
      ++p;
      continue;
    }
    const size_t begin = c == escape ? p + 1 : p;
    size_t end = c == escape ? std::min(begin + 1, pattern.size()) : p;
    while (end < pattern.size() && pattern[end] != multi && pattern[end] != single && pattern[end] != escape) {
      ++end;
    }
    if (begin == end) break;
    pieces.back().Tokens.push_back({false, begin, end - begin});
    pieces.back().Length += end - begin;
    p = end;
  }
  return pieces;
}

template <class Char>
std::basic_string<Char> TTdbLikePattern<Char>::LiteralPrefix(View pattern, Char multi, Char single, Char escape) {
  std::basic_string<Char> prefix;
  const std::vector<TPiece> pieces = Split(pattern, multi, single, escape);
  for (const TToken& token : pieces.front().Tokens) {
    if (token.Single) break;
    prefix += pattern.substr(token.Begin, token.Length);
  }
  return prefix;
}

// Where the piece ends when it matches the value from v on.
template <class Char>
std::optional<size_t> TTdbLikePattern<Char>::MatchAt(View value, const TPiece& piece, size_t v) const {
  for (const TToken& token : piece.Tokens) {
    if (token.Single) {
      if (v == value.size()) return std::nullopt;
      ++v;
      continue;
    }
    if (FBuiltin) {
      if (token.Length > value.size() - v) return std::nullopt;
      for (size_t i = 0; i < token.Length; ++i)
        if (LikeUnit(value[v + i]) != FUnits[token.Begin + i]) return std::nullopt;
      v += token.Length;
      continue;
    }
    const TTdbPrefixResult r = PrefixCompare(value.substr(v), Literal(token), FOptions, FLocaleId);
    if (r.Result != 0) return std::nullopt;
    v += r.Consumed;
  }
  return v;
}

// The end of the piece at the first place from v on where it matches. Under the built-in
// collation, places where the piece's first literal character cannot stand are passed over
// without a comparison.
template <class Char>
std::optional<size_t> TTdbLikePattern<Char>::FindPiece(View value, const TPiece& piece, size_t v) const {
  const bool filter = FBuiltin && !piece.Tokens.empty() && !piece.Tokens.front().Single;
  const uint32_t first = filter ? FUnits[piece.Tokens.front().Begin] : 0;
  for (size_t start = v; start <= value.size(); ++start) {
    if (filter && start < value.size() && LikeUnit(value[start]) != first) continue;
    if (const std::optional<size_t> end = MatchAt(value, piece, start)) return end;
  }
  return std::nullopt;
}

std::u16string LikeRangePrefix(std::u16string_view prefix, uint32_t localeId) {
  if (localeId != kBuiltinLocaleId) return std::u16string(prefix);
  return BuiltinUnaccented(prefix.substr(0, prefix.find_first_of(u"sS\u00DF")));
}

template class TTdbLikePattern<char>;
template class TTdbLikePattern<char16_t>;

}  // namespace tdb

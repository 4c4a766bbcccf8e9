/*
 * Implements the built-in collation's comparison, LIKE folding, unaccenting and case mapping from
 * byte tables computed at compile time. MakeFoldTables derives two fold tables, case-blind and
 * case-sensitive, from the accent folding. TWalker reads one string unit by unit through a fold
 * table, expanding 223 and noting the first accent. Compare steps two walkers together, and the
 * one template serves bytes, UTF-16 strings and little-endian units through TByteUnits and
 * TLeUnits indexing. Case mapping uses a table for 8-bit text and MapUnitCase directly for UTF-16.
 */
#include "TdbBuiltinCollation.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace tdb {

namespace {

// Accent folding of the bytes 128..255 (every byte not listed stays itself).
constexpr std::array<uint8_t, 256> MakeAccentFolding() {
  // The table starts as the identity, so every byte not named below, ASCII included, folds to
  // itself.
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  auto range = [&t](int from, int to, uint8_t value) {
    for (int i = from; i <= to; ++i) t[static_cast<size_t>(i)] = value;
  };
  range(138, 138, 'S');
  range(140, 140, 'O');
  range(154, 154, 's');
  range(156, 156, 'o');
  range(159, 159, 'Y');
  range(192, 198, 'A');
  range(199, 199, 'C');
  range(200, 203, 'E');
  range(204, 207, 'I');
  range(208, 208, 'D');
  range(209, 209, 'N');
  range(210, 214, 'O');
  range(216, 216, 'O');
  range(217, 220, 'U');
  range(221, 221, 'Y');
  range(223, 223, 's');
  range(224, 230, 'a');
  range(231, 231, 'c');
  range(232, 235, 'e');
  range(236, 239, 'i');
  range(240, 240, 'd');
  range(241, 241, 'n');
  range(242, 246, 'o');
  range(248, 248, 'o');
  range(249, 252, 'u');
  range(253, 253, 'y');
  range(255, 255, 'y');
  return t;
}

// Folded value of every unit below 256, case-sensitive [1] or not [0]; 94 is a blank.
// 127 and 223 (when read as "ss") are handled by the caller.
constexpr std::array<std::array<uint8_t, 256>, 2> MakeFoldTables() {
  const auto accent = MakeAccentFolding();
  std::array<std::array<uint8_t, 256>, 2> t{};
  for (int cs = 0; cs < 2; ++cs) {
    for (int x = 0; x < 256; ++x) {
      int f = accent[static_cast<size_t>(x)];
      if (x == 94) f = 32;
      // The case step runs on the accent-folded value, so in the case-blind table an accented
      // small letter lands on the plain capital: 224 becomes 'a', then 'A'.
      if (cs == 0 && f >= 'a' && f <= 'z') f -= 32;
      t[static_cast<size_t>(cs)][static_cast<size_t>(x)] = static_cast<uint8_t>(f);
    }
  }
  return t;
}

constexpr auto kFold = MakeFoldTables();
constexpr size_t kNone = static_cast<size_t>(-1);

struct TByteUnits {
  std::string_view Text;
  size_t size() const { return Text.size(); }
  // The cast to uint8_t makes bytes 128..255 index the fold tables instead of reading as negative
  // chars.
  uint8_t operator[](size_t i) const { return static_cast<uint8_t>(Text[i]); }
};

// One string being walked: its position, a pending second "s" of an expanded 223, and the
// position of its first accent not yet matched by the other string.
template <class Units>
struct TWalker {
  const Units& Text;
  size_t Pos = 0;
  bool PendingS = false;
  size_t Accent = kNone;

  // A string is not finished while the second "s" of a 223 is still owed.
  bool AtEnd() const { return !PendingS && Pos >= Text.size(); }

  uint32_t Next(const std::array<uint8_t, 256>& fold, bool ligature, bool accentSensitive,
                uint32_t largest) {
    // The owed "s" comes before the next unit is read, so 223 followed by x reads as s, s, x.
    if (PendingS) {
      PendingS = false;
      return fold['s'];
    }
    const uint32_t x = static_cast<uint32_t>(Text[Pos]);
    const size_t at = Pos++;
    if (x >= 256) return x;
    // 127 takes the value passed as largest (255 for bytes, 65535 for UTF-16) instead of going
    // through the table.
    if (x == 127) return largest;
    // In a ligature-sensitive comparison, 223 falls through to the table and stays one unit.
    if (x == 223 && !ligature) {
      PendingS = true;
      return fold['s'];
    }
    // Only the first accented unit is remembered. An expanded 223 has already returned above, so
    // it is never recorded as an accent.
    if (x >= 128 && accentSensitive && Accent == kNone) Accent = at;
    return fold[x];
  }
};

template <class Units>
size_t CommonPrefix(const Units& a, const Units& b) {
  size_t common = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (common < shorter && a[common] == b[common]) ++common;
  return common;
}

// The byte overload finds the first differing char with std::mismatch rather than a loop over
// units.
size_t CommonPrefix(const TByteUnits& a, const TByteUnits& b) {
  const size_t shorter = std::min(a.size(), b.size());
  return static_cast<size_t>(std::mismatch(a.Text.begin(), a.Text.begin() + static_cast<std::ptrdiff_t>(shorter),
                                            b.Text.begin()).first -
                             a.Text.begin());
}

template <class Units>
int Compare(const Units& a, const Units& b, TStrCmpOptions options, uint32_t largest) {
  const auto& fold = kFold[(options & scoCaseSensitive) ? 1 : 0];
  const bool ligature = (options & scoLigatureSensitive) != 0;
  const bool accent = (options & scoAccentSensitive) != 0;
  // Identical leading units leave no trace: they fold alike, expand alike and remember their
  // accents at the same position, which cancels. The walk starts after them.
  const size_t common = CommonPrefix(a, b);
  // Both walkers start at the same position, which is what lets accent positions from the two
  // strings be compared directly.
  TWalker<Units> wa{a, common};
  TWalker<Units> wb{b, common};
  while (!wa.AtEnd() && !wb.AtEnd()) {
    const uint32_t ca = wa.Next(fold, ligature, accent, largest);
    const uint32_t cb = wb.Next(fold, ligature, accent, largest);
    if (ca != cb) return ca < cb ? -1 : 1;
    // Accents at the same position in both strings cancel, which frees both walkers to record the
    // next accent they meet.
    if (wa.Accent == wb.Accent) wa.Accent = wb.Accent = kNone;
  }
  // Once one string runs out, the longer string is greater whatever its accents.
  if (!wa.AtEnd()) return 1;
  if (!wb.AtEnd()) return -1;
  if (!accent || wa.Accent == wb.Accent) return 0;
  // Example: "xé" against "xe", accent-sensitive. The common prefix is 1; then 233 and 'e' fold
  // alike, wa.Accent becomes 1 and wb.Accent stays kNone. Both strings end, and 1 < kNone gives 1,
  // so "xé" is greater.
  return wa.Accent < wb.Accent ? 1 : -1;
}

// The case of one unit: Latin-1 letters, and 255 (y with diaeresis) whose capital is 159 in the
// 8-bit code page and 376 in UTF-16.
template <class Char>
constexpr Char MapUnitCase(Char c, bool upper) {
  // make_unsigned keeps char bytes of 128 and above as 128..255.
  const uint32_t x = static_cast<std::make_unsigned_t<Char>>(c);
  if (upper) {
    // 215 and 247 lie outside both ranges and keep their case.
    if ((x >= 97 && x <= 122) || (x >= 224 && x <= 246) || (x >= 248 && x <= 254)) return static_cast<Char>(x - 32);
    if (x == 255) return static_cast<Char>(sizeof(Char) == 1 ? 159 : 376);
  } else {
    if ((x >= 65 && x <= 90) || (x >= 192 && x <= 214) || (x >= 216 && x <= 222)) return static_cast<Char>(x + 32);
    // This reverses the 255 rule: 159 in 8-bit text, or 376 in UTF-16, lowers to 255.
    if (x == (sizeof(Char) == 1 ? 159u : 376u)) return static_cast<Char>(255);
  }
  return c;
}

// 8-bit case mapping by table: lower [0] and upper [1] of every byte.
constexpr std::array<std::array<char, 256>, 2> MakeCaseTables() {
  // Built at compile time from MapUnitCase, so the 8-bit path is one lookup per byte.
  std::array<std::array<char, 256>, 2> t{};
  for (int upper = 0; upper < 2; ++upper)
    for (int x = 0; x < 256; ++x)
      t[static_cast<size_t>(upper)][static_cast<size_t>(x)] = MapUnitCase(static_cast<char>(x), upper != 0);
  return t;
}

constexpr auto kCase = MakeCaseTables();

void MapCaseInPlace(std::string& text, bool upper) {
  const auto& table = kCase[upper ? 1 : 0];
  for (char& c : text) c = table[static_cast<uint8_t>(c)];
}

void MapCaseInPlace(std::u16string& text, bool upper) {
  // UTF-16 has no table. Units above 255 fall outside every range and stay unchanged, except 376.
  for (char16_t& c : text) c = MapUnitCase(c, upper);
}

template <class Char>
std::basic_string<Char> MapCase(std::basic_string_view<Char> text, bool upper) {
  std::basic_string<Char> out(text);
  MapCaseInPlace(out, upper);
  return out;
}


}  // namespace

uint32_t BuiltinLikeUnit(uint32_t unit, bool caseSensitive, bool wide) {
  // 127 gets the same top value Compare gives it, and units above 255 pass through unchanged. 223
  // goes through the table as one unit, which is the ligature-sensitive reading.
  if (unit == 127) return wide ? 65535 : 255;
  if (unit > 255) return unit;
  return kFold[caseSensitive ? 1 : 0][unit];
}

std::u16string BuiltinUnaccented(std::u16string_view text) {
  // Case is kept; only units 128..255 change, so 233 becomes 'e'.
  static constexpr auto kAccentFolding = MakeAccentFolding();
  std::u16string lowest(text);
  for (char16_t& c : lowest)
    if (c >= 128 && c <= 255) c = kAccentFolding[c];
  return lowest;
}

int BuiltinCompare8(std::string_view a, std::string_view b, TStrCmpOptions options) {
  // For 8-bit text, 255 is the top value given to 127; the UTF-16 overloads use 65535.
  return Compare(TByteUnits{a}, TByteUnits{b}, options, 255);
}

int BuiltinCompare16(std::u16string_view a, std::u16string_view b, TStrCmpOptions options) {
  return Compare(a, b, options, 65535);
}

int BuiltinCompare16(TLeUnits a, TLeUnits b, TStrCmpOptions options) {
  return Compare(a, b, options, 65535);
}

void BuiltinMapCase(std::string& text, bool upper) { MapCaseInPlace(text, upper); }
std::string BuiltinUpperCase(std::string_view text) { return MapCase(text, true); }
std::string BuiltinLowerCase(std::string_view text) { return MapCase(text, false); }
std::u16string BuiltinUpperCase(std::u16string_view text) { return MapCase(text, true); }
std::u16string BuiltinLowerCase(std::u16string_view text) { return MapCase(text, false); }

}  // namespace tdb

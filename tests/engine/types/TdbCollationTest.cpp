// The built-in collation, the prefix rule, LIKE matching, case mapping and locale collations.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <vector>

#include "PlatformLocale.h"
#include "TdbCollation.h"
#include "TdbLikePattern.h"
#include "TdbError.h"
#include "TdbText.h"

namespace tdb {
namespace {

constexpr TStrCmpOptions kDefault = kBuiltinOptions;

std::string Latin1(std::u16string_view text) { return Narrow1252(text); }

TEST(TdbCollation, BuiltinComparison) {
  struct Case {
    std::u16string A;
    std::u16string B;
    TStrCmpOptions Options;
    int Result;
  };
  const Case cases[] = {
      {u"abc", u"ABC", kDefault, 0},
      {u"abc", u"ABC", kDefault | scoCaseSensitive, 1},
      {u"Stra\u00DFe", u"STRASSE", scoAccentSensitive, 0},
      {u"Stra\u00DFe", u"Strasse", kDefault, -1},
      {u"a^b", u"a b", kDefault, 0},
      {u"a\u007Fb", u"a\u00FFb", kDefault, 1},
      {u"a\u007Fb", u"azb", kDefault, 1},
      {u"Eva", u"\u00C9va", kDefault, -1},
      {u"\u00C9va", u"Evb", kDefault, -1},
      {u"\u00C9va", u"Ev\u00E1", kDefault, 1},
      {u"\u00C9va", u"\u00C8va", kDefault, 0},
      {u"Eva", u"\u00C9va", scoLigatureSensitive, 0},
      {u"abc ", u"abc", kDefault, 1},
      {u"", u"", kDefault, 0},
      {u"ab", u"abc", kDefault, -1},
  };
  for (const auto& c : cases) {
    const std::string a = Latin1(c.A), b = Latin1(c.B);
    EXPECT_EQ(Compare8(a, b, c.Options, kBuiltinLocaleId), c.Result) << Utf16ToUtf8(c.A) << " / " << Utf16ToUtf8(c.B);
    EXPECT_EQ(Compare8(b, a, c.Options, kBuiltinLocaleId), -c.Result) << Utf16ToUtf8(c.B) << " / " << Utf16ToUtf8(c.A);
    EXPECT_EQ(Compare16(c.A, c.B, c.Options, kBuiltinLocaleId), c.Result) << Utf16ToUtf8(c.A) << " (16)";
  }
  // UTF-16 units above 255 are compared unchanged; 127 is the largest unit there too.
  EXPECT_EQ(Compare16(u"a\u0150", u"a\u00FF", kDefault, kBuiltinLocaleId), 1);
  EXPECT_EQ(Compare16(u"a\u007F", u"a\uFFFE", kDefault, kBuiltinLocaleId), 1);
}

TEST(TdbCollation, PrefixRule) {
  const std::string ab0("AB\0", 3);
  for (const char* s : {"ABC", "ABZZZ", "AB", "ab"}) {
    EXPECT_EQ(Compare8(ab0, s, kDefault, kBuiltinLocaleId), 1) << s;
    EXPECT_EQ(Compare8(s, ab0, kDefault, kBuiltinLocaleId), -1) << s;
  }
  EXPECT_EQ(Compare8(ab0, "AC", kDefault, kBuiltinLocaleId), -1);
  EXPECT_EQ(Compare8("AC", ab0, kDefault, kBuiltinLocaleId), 1);
  EXPECT_EQ(Compare8(ab0, "A", kDefault, kBuiltinLocaleId), 1);
  const std::u16string wide0(u"AB\0", 3);
  EXPECT_EQ(Compare16(wide0, u"ABC", kDefault, kBuiltinLocaleId), 0);
  EXPECT_EQ(Compare16(u"ABZZZ", wide0, kDefault, kBuiltinLocaleId), 0);
  EXPECT_EQ(Compare16(wide0, u"AC", kDefault, kBuiltinLocaleId), -1);
  EXPECT_EQ(Compare16(u"AC", wide0, kDefault, kBuiltinLocaleId), 1);
  // The maximum of a string type, NUL alone, is above every string.
  EXPECT_EQ(Compare8(std::string(1, '\0'), "\xFF\xFF", kDefault, kBuiltinLocaleId), 1);
  // Accents do not matter for the prefix.
  EXPECT_EQ(Compare8(ab0, Latin1(u"AB\u00C9"), kDefault, kBuiltinLocaleId), 1);
}

TEST(TdbCollation, LikeMatching) {
  struct Case {
    std::string Value;
    std::string Pattern;
    bool Matches;
  };
  const Case cases[] = {
      {"a", "a%", true},       {"abc", "a%", true},      {"abc", "a_c", true},      {"ac", "a_c", false},
      {"ab", "ab%%", true},    {"a%b", "a!%b", true},    {"axb", "a!%b", false},    {"abcdef", "ABC%", true},
      {"", "%", true},         {"", "_", false},         {"abc", "%c", true},       {"abc", "%b", false},
      {"abc", "abc", true},    {"abcd", "abc", false},   {"a_b", "a!_b", true},     {"ab", "a!", false},
      {std::string(60, 'a'), std::string(20, '%') + "b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match8(c.Value, c.Pattern, '%', '_', '!', kDefault, kBuiltinLocaleId), c.Matches)
        << c.Value << " LIKE " << c.Pattern;
    EXPECT_EQ(Match16(Widen1252(c.Value), Widen1252(c.Pattern), u'%', u'_', u'!', kDefault, kBuiltinLocaleId),
              c.Matches)
        << c.Value << " LIKE " << c.Pattern << " (16)";
  }
  // Under the built-in collation literal characters compare folded: case and accents aside.
  EXPECT_TRUE(Match8(Latin1(u"\u00C9VA"), Latin1(u"ev%"), '%', '_', '!', kDefault, kBuiltinLocaleId));
  EXPECT_TRUE(Match8("Eva", Latin1(u"\u00C9_a"), '%', '_', '!', kDefault, kBuiltinLocaleId));
  EXPECT_FALSE(Match8("Ava", Latin1(u"\u00C9%"), '%', '_', '!', kDefault, kBuiltinLocaleId));
  // A LIKE compares ligature-sensitively, where 223 folds to one "s" like any accented letter.
  const TStrCmpOptions caseSensitive = kDefault | scoCaseSensitive;
  const struct {
    std::u16string Value;
    std::u16string Pattern;
    TStrCmpOptions Options;
    bool Matches;
  } ligatures[] = {
      {u"\u00DF", u"s", kDefault, true},       {u"Stra\u00DFe", u"STRASE", kDefault, true},
      {u"\u00DF", u"ss", kDefault, false},     {u"s", u"\u00DF", kDefault, true},
      {u"\u00DF", u"S", caseSensitive, false}, {u"\u00DF", u"s", caseSensitive, true},
  };
  for (const auto& c : ligatures) {
    SCOPED_TRACE(Utf16ToUtf8(c.Value + u" LIKE " + c.Pattern));
    EXPECT_EQ(Match8(Latin1(c.Value), Latin1(c.Pattern), '%', '_', '!', c.Options, kBuiltinLocaleId), c.Matches);
    EXPECT_EQ(Match16(c.Value, c.Pattern, u'%', u'_', u'!', c.Options, kBuiltinLocaleId), c.Matches);
  }
}

// The literal prefix of a pattern is read as a match reads it: jokers before the escape
// character, a lone escape at the end ends the pattern.
TEST(TdbCollation, LikeLiteralPrefixReadsThePatternAsTheMatchDoes) {
  const struct {
    std::u16string Pattern;
    char16_t Escape;
    std::u16string Prefix;
  } cases[] = {
      {u"abc%", u'!', u"abc"},   {u"a%%", u'%', u"a"},     {u"a__%", u'_', u"a"},  {u"a!", u'!', u"a"},
      {u"a!%b%", u'!', u"a%b"}, {u"a!!_", u'!', u"a!"},   {u"%a", u'!', u""},     {u"a_b", 0, u"a"},
      {u"\u00E1b", u'!', u"\u00E1b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTdbLikePattern<char16_t>::LiteralPrefix(c.Pattern, u'%', u'_', c.Escape), c.Prefix)
        << Utf16ToUtf8(c.Pattern);
  }
}

// A key range for a LIKE prefix starts at the lowest variant its collation orders among the
// texts the LIKE takes as equal; as the prefix rule reads 223 as "ss" but a LIKE as "s", it
// stops before "s".
TEST(TdbCollation, LikeRangePrefixIsTheLowestVariant) {
  const TStrCmpOptions ligatures = kDefault;
  EXPECT_EQ(LikeRangePrefix(u"\u00E1B\u00C9", kBuiltinLocaleId), u"aBE");
  EXPECT_EQ(LikeRangePrefix(u"\u0151\u00A9", kBuiltinLocaleId), u"\u0151\u00A9");
  EXPECT_EQ(LikeRangePrefix(u"\u00E1\u00DFx", kBuiltinLocaleId), u"a");
  EXPECT_EQ(LikeRangePrefix(u"\u00E1Sx", kBuiltinLocaleId), u"a");
  EXPECT_EQ(LikeRangePrefix(u"\u00E1Sx", 0x040E), u"\u00E1Sx");  // a locale collation keeps its LIKE's accents
  // Every value a LIKE with the prefix matches lies inside the range, whichever variant is written.
  const std::u16string texts[] = {u"a", u"A", u"\u00E1", u"\u00C1", u"ab", u"\u00E1b", u"A\u00C9", u"\u00C1\u00E9z",
                                  u"s", u"\u00DF", u"\u00DFa", u"sA"};
  for (const std::u16string& prefix : texts) {
    const std::u16string lower = LikeRangePrefix(prefix, kBuiltinLocaleId);
    for (const std::u16string& value : texts) {
      if (!Match16(value, prefix + u"%", u'%', u'_', 0, ligatures, kBuiltinLocaleId)) continue;
      SCOPED_TRACE(Utf16ToUtf8(value + u" LIKE " + prefix + u"%"));
      EXPECT_LE(Compare16(lower, value, ligatures, kBuiltinLocaleId), 0);
      EXPECT_LE(Compare16(value, lower + u'\0', ligatures, kBuiltinLocaleId), 0);
    }
  }
}


// A pattern compiled once answers as the one-off match for every value, also as a copy; and its
// unit-by-unit comparison of literals under the built-in collation agrees with the collation's
// comparison under a LIKE's options (ligature-sensitive, blind to accents) for every pair of
// 8-bit characters, in both case modes.
TEST(TdbCollation, CompiledLikePatternAgreesWithTheCollation) {
  const std::string values[] = {"", "ab", "xaby", "AB", "a%b", Latin1(u"\u00E1b\u00F6"), std::string(40, 'a') + "b"};
  const std::string patterns[] = {"%ab%", "a_", "%b", "_b%", "a!%b", "%", Latin1(u"%\u00C1B%")};
  for (const std::string& pattern : patterns) {
    const TTdbLikePattern<char> compiled(pattern, '%', '_', '!', kDefault, kBuiltinLocaleId);
    const TTdbLikePattern<char> copy = compiled;
    for (const std::string& value : values) {
      const bool expected = Match8(value, pattern, '%', '_', '!', kDefault, kBuiltinLocaleId);
      EXPECT_EQ(compiled.Matches(value), expected) << value << " LIKE " << pattern;
      EXPECT_EQ(copy.Matches(value), expected) << value << " LIKE " << pattern << " (copy)";
    }
  }
  for (const TStrCmpOptions options : {TStrCmpOptions(kDefault), TStrCmpOptions(kDefault | scoCaseSensitive)}) {
    const TStrCmpOptions literal = (options | scoLigatureSensitive) & ~scoAccentSensitive;
    for (int a = 1; a < 256; ++a) {
      for (int b = 1; b < 256; ++b) {
        const std::string value(1, static_cast<char>(a));
        const std::string pattern(1, static_cast<char>(b));
        if (pattern == "%" || pattern == "_" || pattern == "!") continue;
        const bool alike = Compare8(value, pattern, literal, kBuiltinLocaleId) == 0;
        EXPECT_EQ(TTdbLikePattern<char>(pattern, '%', '_', '!', options, kBuiltinLocaleId).Matches(value), alike)
            << a << " LIKE " << b << " options " << options;
      }
    }
    for (char16_t a = 1; a < 0x300; ++a) {
      for (char16_t b = 1; b < 0x300; ++b) {
        const std::u16string value(1, a);
        const std::u16string pattern(1, b);
        if (pattern == u"%" || pattern == u"_" || pattern == u"!") continue;
        const bool alike = Compare16(value, pattern, literal, kBuiltinLocaleId) == 0;
        EXPECT_EQ(TTdbLikePattern<char16_t>(pattern, u'%', u'_', u'!', options, kBuiltinLocaleId).Matches(value), alike)
            << int(a) << " LIKE16 " << int(b) << " options " << options;
      }
    }
  }
}

// Plain LIKE over ASCII letters, one pattern character at a time with a table of every
// (value, pattern) position: what the matcher must answer under the built-in collation.
bool ReferenceLike(const std::string& value, const std::string& pattern) {
  enum class TKind { Run, One, Literal };
  std::vector<std::pair<TKind, char>> tokens;
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == '%') {
      tokens.push_back({TKind::Run, 0});
    } else if (c == '_') {
      tokens.push_back({TKind::One, 0});
    } else if (c == '!') {
      if (++p == pattern.size()) break;  // a lone escape at the end ends the pattern
      tokens.push_back({TKind::Literal, pattern[p]});
    } else {
      tokens.push_back({TKind::Literal, c});
    }
  }
  // matches[v][t]: value from v on matches tokens from t on.
  std::vector<std::vector<bool>> matches(value.size() + 1, std::vector<bool>(tokens.size() + 1, false));
  matches[value.size()][tokens.size()] = true;
  for (size_t v = value.size() + 1; v-- > 0;) {
    for (size_t t = tokens.size(); t-- > 0;) {
      const auto [kind, c] = tokens[t];
      const bool more = v < value.size();
      if (kind == TKind::Run) {
        matches[v][t] = matches[v][t + 1] || (more && matches[v + 1][t]);
      } else {
        const bool fits = kind == TKind::One || (more && std::tolower(value[v]) == std::tolower(c));
        matches[v][t] = more && fits && matches[v + 1][t + 1];
      }
    }
  }
  return matches[0][0];
}

TEST(TdbCollation, LikeAgreesWithPlainMatchingOnRandomPatterns) {
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::string value, pattern;
    for (size_t n = random() % 12; n > 0; --n) value += "abA"[random() % 3];
    for (size_t n = random() % 9; n > 0; --n) pattern += "ab%_!"[random() % 5];
    const bool expected = ReferenceLike(value, pattern);
    ASSERT_EQ(Match8(value, pattern, '%', '_', '!', kDefault, kBuiltinLocaleId), expected)
        << value << " LIKE " << pattern;
    ASSERT_EQ(Match16(Widen1252(value), Widen1252(pattern), u'%', u'_', u'!', kDefault, kBuiltinLocaleId), expected)
        << value << " LIKE " << pattern << " (16)";
  }
}

// Long values against patterns of many multi jokers: answers come from one pass per piece (the
// old matcher backtracked without end above a table size). Timings live in bench/like.
TEST(TdbCollation, LikeOnLongInputs) {
  std::string manyJokers;
  for (int i = 0; i < 2000; ++i) manyJokers += "%a";
  manyJokers += "b";
  struct Case {
    std::string Value;
    std::string Pattern;
    bool Matches;
  };
  const Case cases[] = {
      {std::string(4200, 'a'), manyJokers, false},
      {std::string(4199, 'a') + "b", manyJokers, true},
      {std::string(1999, 'a') + "b", manyJokers, false},
      {std::string(40000, 'a'), "%a%ab", false},
      {std::string(40000, 'b') + "aab", "%a%ab", true},
      {std::string(40000, 'a') + "b" + std::string(40000, 'a'), "%a_b_a%", true},
      {std::string(40000, 'a'), std::string(40000, '_'), true},
      {std::string(40000, 'a'), std::string(39999, '_'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match8(c.Value, c.Pattern, '%', '_', '!', kDefault, kBuiltinLocaleId), c.Matches)
        << c.Value.size() << " LIKE " << c.Pattern.substr(0, 20);
    EXPECT_EQ(Match16(Widen1252(c.Value), Widen1252(c.Pattern), u'%', u'_', u'!', kDefault, kBuiltinLocaleId),
              c.Matches)
        << c.Value.size() << " LIKE " << c.Pattern.substr(0, 20) << " (16)";
  }
}

TEST(TdbCollation, BuiltinCaseMapping) {
  EXPECT_EQ(UpperCase8("abz\xE0\xF6\xF7\xF8\xFE\xFF", kBuiltinLocaleId), "ABZ\xC0\xD6\xF7\xD8\xDE\x9F");
  EXPECT_EQ(LowerCase8("ABZ\xC0\xD6\xD7\xD8\xDE\x9F", kBuiltinLocaleId), "abz\xE0\xF6\xD7\xF8\xFE\xFF");
  EXPECT_EQ(UpperCase16(u"\u00FF\u0151", kBuiltinLocaleId), u"\u0178\u0151");
  EXPECT_EQ(LowerCase16(u"\u0178\u0150", kBuiltinLocaleId), u"\u00FF\u0150");
  EXPECT_EQ(ExpandLigatures16(u"\u00E6", kBuiltinLocaleId), u"\u00E6");
  EXPECT_EQ(LocaleDisplayName(kBuiltinLocaleId), u"ZorudIV");
  EXPECT_EQ(LocaleCodePage(kBuiltinLocaleId), 1252u);
}

TEST(TdbCollation, NameResolution) {
  struct Case {
    std::u16string Name;
    bool Builtin;
    TStrCmpOptions Options;
  };
  const Case cases[] = {
      {u"", true, kDefault},
      {u"ZorudIV", true, kDefault},
      {u"ZorudIV_CS", true, scoCaseSensitive | scoAccentSensitive},
      {u"ZorudIV_ai", true, 0},
      {u"Hungarian", false, scoAccentSensitive},
      {u"Hungarian_CS", false, scoCaseSensitive | scoAccentSensitive},
      {u"hungarian_ci_ai", false, 0},
      {u"English_CI_AI", false, 0},
      {u"German_AS", false, scoAccentSensitive},
  };
  for (const auto& c : cases) {
    const auto r = ResolveCollation(c.Name);
    ASSERT_TRUE(r.has_value()) << Utf16ToUtf8(c.Name);
    EXPECT_EQ(r->LocaleId == kBuiltinLocaleId, c.Builtin) << Utf16ToUtf8(c.Name);
    EXPECT_EQ(r->Options, c.Options) << Utf16ToUtf8(c.Name);
  }
  for (const char16_t* bad : {u"Klingon", u"Hungarian_AI_CS", u"_CS"}) {
    EXPECT_FALSE(IsSupportedCollation(bad)) << Utf16ToUtf8(bad);
  }
}

TEST(TdbCollation, HungarianLocale) {
  const auto hu = ResolveCollation(u"Hungarian");
  ASSERT_TRUE(hu.has_value());
  EXPECT_EQ(hu->LocaleId, 0x040Eu);
  EXPECT_EQ(LocaleCodePage(hu->LocaleId), 1250u);
  EXPECT_EQ(LocaleDisplayName(hu->LocaleId), u"Hungarian");
  EXPECT_EQ(LocaleCodePage(ResolveCollation(u"Russian")->LocaleId), 1251u);
  EXPECT_EQ(LocaleCodePage(ResolveCollation(u"English")->LocaleId), 1252u);
  const uint32_t id = hu->LocaleId;
  // Hungarian orders "cs" after every other "c" word; Ő (0xD5 in code page 1250) after O.
  EXPECT_EQ(Compare16(u"csak", u"cukor", scoAccentSensitive, id), 1);
  EXPECT_EQ(Compare8("csak", "cukor", scoAccentSensitive, id), 1);
  EXPECT_EQ(Compare8("\xD5r", "Oz", scoAccentSensitive, id), 1);
  EXPECT_EQ(Compare16(u"alma", u"ALMA", scoAccentSensitive, id), 0);
  EXPECT_EQ(Compare16(u"alma", u"ALMA", scoCaseSensitive | scoAccentSensitive, id), -1);
  EXPECT_EQ(Compare16(u"\u00E1lma", u"alma", scoAccentSensitive, id), 1);
  EXPECT_EQ(Compare16(u"\u00E1lma", u"alma", 0, id), 0);
  EXPECT_EQ(Compare16(u"\u00E1lma", u"Alma", scoCaseSensitive, id), -1);
  EXPECT_EQ(Compare16(u"\u00E1lma", u"alma", scoCaseSensitive, id), 0);
  EXPECT_EQ(UpperCase16(u"\u0151r", id), u"\u0150R");
  EXPECT_EQ(UpperCase8("\xF5r", id), "\xD5R");
  EXPECT_EQ(ExpandLigatures16(u"\u00E6\uFB01", id), u"aefi");
  EXPECT_TRUE(Match8("\xD5rs\xE9g", "\xF5R%", '%', '_', '!', 0, id));
}

// The ligature table against ICU: a character expands exactly when it is a Latin letter whose
// compatibility composition is two or more Latin letters (and then to those), or one of the
// ligatures Unicode does not decompose. Every code point is tried, the supplementary planes
// too: the table holds code units of the Basic Multilingual Plane only.
TEST(TdbCollation, LigaturesAreTheLatinLettersThatComposeToSeveral) {
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&error);
  ASSERT_TRUE(U_SUCCESS(error));
  auto isLatinLetter = [](UChar32 c) {
    UErrorCode scriptError = U_ZERO_ERROR;
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 && uscript_getScript(c, &scriptError) == USCRIPT_LATIN;
  };
  auto codePoints = [](const std::u16string& text) {
    std::vector<UChar32> points;
    for (size_t i = 0; i < text.size();) {
      UChar32 c;
      U16_NEXT(text.data(), i, text.size(), c);
      points.push_back(c);
    }
    return points;
  };
  const std::map<UChar32, std::u16string> undecomposed = {
      {0xC6, u"AE"}, {0xE6, u"ae"}, {0x152, u"OE"}, {0x153, u"oe"}, {0xDF, u"ss"}};
  int ligatures = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    std::u16string text;
    text += static_cast<char16_t>(c <= 0xFFFF ? c : U16_LEAD(c));
    if (c > 0xFFFF) text += static_cast<char16_t>(U16_TRAIL(c));
    std::u16string composed = text;
    if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != U_DT_NONE) {
      char16_t buffer[32];
      const int32_t length = unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(text.data()),
                                              static_cast<int32_t>(text.size()),
                                              reinterpret_cast<UChar*>(buffer), 32, &error);
      ASSERT_TRUE(U_SUCCESS(error)) << std::hex << c;
      composed.assign(buffer, static_cast<size_t>(length));
    }
    const std::vector<UChar32> letters = codePoints(composed);
    const bool ligature = isLatinLetter(c) && letters.size() >= 2 &&
                          std::all_of(letters.begin(), letters.end(), isLatinLetter);
    std::u16string expected = ligature ? composed : text;
    if (const auto it = undecomposed.find(c); it != undecomposed.end()) {
      EXPECT_TRUE(isLatinLetter(c) && composed == text) << std::hex << c << " has no decomposition";
      expected = it->second;
    }
    EXPECT_EQ(platform::ExpandLigatures(text), expected) << "U+" << std::hex << c;
    ligatures += expected != text ? 1 : 0;
  }
  EXPECT_EQ(ligatures, 26);
}

TEST(TdbCollation, LocaleComparisonOfCodePageBytesMatchesTheCollator) {
  // 8-bit comparison skips the identical prefix of both texts and decides by the first differing
  // characters' primary weights where it can; it must agree with the collator on the whole
  // widened texts, contractions ("cs", "dzs", "ssz", Slovak "ch" after "h") and accents included.
  // Texts mix the letters that make contractions with any byte but NUL.
  std::mt19937 random(7);
  for (const char16_t* language : {u"Hungarian", u"Slovak", u"Polish", u"Vietnamese", u"Thai"}) {
    const uint32_t id = ResolveCollation(language)->LocaleId;
    const uint32_t codePage = LocaleCodePage(id);
    const std::string letters = "cCsSzZdDgGyYlLnNtThH\xE1\xE9\xF5\xFB\xF6 -1";
    auto character = [&] {
      return random() % 2 ? letters[random() % letters.size()] : static_cast<char>(1 + random() % 255);
    };
    for (int i = 0; i < 4000; ++i) {
      std::string prefix, a, b;
      for (int k = static_cast<int>(random() % 5); k > 0; --k) prefix += character();
      for (int k = static_cast<int>(random() % 4); k > 0; --k) a += character();
      for (int k = static_cast<int>(random() % 4); k > 0; --k) b += character();
      a = prefix + a;
      b = prefix + b;
      for (const TStrCmpOptions options : {TStrCmpOptions{0}, scoAccentSensitive, scoCaseSensitive,
                                           TStrCmpOptions{scoCaseSensitive | scoAccentSensitive}}) {
        const int expected =
            *platform::LocaleCompare(WidenText(a, codePage), WidenText(b, codePage), id,
                                     (options & scoCaseSensitive) != 0, (options & scoAccentSensitive) != 0);
        ASSERT_EQ(Compare8(a, b, options, id), expected)
            << Utf16ToUtf8(language) << ": " << a << " / " << b << " options " << int{options};
      }
    }
  }
}

TEST(TdbCollation, ContractionsThatSortAwayFromTheirFirstLetter) {
  // A first letter alone does not tell where a text sorts when it starts a contraction.
  const uint32_t slovak = ResolveCollation(u"Slovak")->LocaleId;
  EXPECT_EQ(Compare8("chlieb", "dom", scoAccentSensitive, slovak), 1);
  EXPECT_EQ(Compare8("hora", "chata", scoAccentSensitive, slovak), -1);
  EXPECT_EQ(Compare8("ch", "i", 0, slovak), -1);
  // Nor may a comparison start inside one after an identical beginning.
  EXPECT_EQ(Compare8("ch", "ci", scoAccentSensitive, slovak), 1);
  EXPECT_EQ(Compare8("dch", "dci", scoAccentSensitive, slovak), 1);
  const uint32_t hungarian = ResolveCollation(u"Hungarian")->LocaleId;
  EXPECT_EQ(Compare8("cz", "csa", scoAccentSensitive, hungarian), -1);
  EXPECT_EQ(Compare8("Nyak", "Nz", scoAccentSensitive, hungarian), 1);
  EXPECT_EQ(Compare8("Mez\xF5", "Nez\xF5", scoAccentSensitive, hungarian), -1);
}

TEST(TdbCollation, UnknownLocaleCannotCompare) {
  try {
    Compare16(u"a", u"b", 0, 0x7FFF0);
    FAIL();
  } catch (const ETdbEngine& e) {
    EXPECT_STREQ(e.what(), ("Locale " + std::to_string(0x7FFF0) + " () is not supported on this computer.").c_str());
  }
}

TEST(TdbCollation, NarrowingWithoutBestFit) {
  EXPECT_EQ(NarrowText(u"\u0150r \u0151", 1250), "\xD5r \xF5");
  EXPECT_EQ(NarrowText(u"\u0150r \u20AC", 1252), "?r \x80");
  EXPECT_EQ(NarrowText(u"e\u0301", 1252), "\xE9");  // composed first
  EXPECT_EQ(NarrowText(u"\u0100", 1252), "?");       // no best fit to "A"
  EXPECT_EQ(WidenText("\xD5", 1250), u"\u0150");
}

}  // namespace
}  // namespace tdb

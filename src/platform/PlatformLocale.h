// Locale services through ICU: locale enumeration, Windows locale ids, locale-aware comparison,
// case mapping and ligature expansion, for the locale collations of the engine.
//
// Locale ids are Windows locale identifiers (LCIDs) as ICU reports them (uloc_getLCID) for the
// language-and-country form of a locale; a language-only ICU locale ("hu") is first completed
// with its likely country ("hu_HU", 0x040E). Collators are opened once per locale and option
// pair and kept for the life of the process; every function may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tdb::platform {

// The locale id of the first available locale (in ICU's order) whose English language name
// equals `language` ignoring case; 0 when there is none.
uint32_t FindLocaleByLanguage(std::u16string_view language);

// English language name of a locale id; empty when the id is unknown.
std::u16string LocaleLanguageName(uint32_t localeId);

// The default ANSI code page of the locale's language (language table in PlatformLocale.cpp);
// 0 when the id is unknown or the language has no ANSI code page.
uint32_t LocaleAnsiCodePage(uint32_t localeId);

// A collator of a locale with fixed case and accent sensitivity; shared, never freed.
struct TLocaleCollator;

// nullptr when the locale cannot compare.
const TLocaleCollator* FindLocaleCollator(uint32_t localeId, bool caseSensitive, bool accentSensitive);
// -1, 0 or 1.
int CollatorCompare(const TLocaleCollator& collator, std::u16string_view a, std::u16string_view b);
// What a collator makes of the 256 characters of a single-byte code page (units[byte]), so that
// texts of the code page compare without widening what does not matter.
struct TSingleByteCollation {
  // Two texts that agree in their first n characters compare like their remainders from n on,
  // when SkipsPrefix holds and neither character at n, nor (after backing up) the one there, is
  // UnsafeBackward (it continues a contraction, a context or a combining sequence).
  bool SkipsPrefix = false;
  std::array<bool, 256> UnsafeBackward{};
  // What a text's first character tells about its first primary weight: Low[byte] <= that
  // weight <= High[byte], whatever follows (a contraction the character starts included). Both
  // are 0 when the character tells nothing: it may be ignorable at primary strength, or the
  // collator weighs text in ways one character cannot foresee (numeric collation, shifted
  // alternates, reordered scripts). Primary weights decide before every other level, so two
  // texts that agree up to a position where the collator may start and continue with x and y
  // where High[x] < Low[y] compare as less, whatever the strength and case level.
  std::array<uint32_t, 256> Low{};
  std::array<uint32_t, 256> High{};
};
void DescribeSingleByteCollation(const TLocaleCollator& collator, const std::array<char16_t, 256>& units,
                                 TSingleByteCollation& description);

// -1, 0 or 1 under the locale; nullopt when the locale cannot compare. Case-insensitive
// comparison ignores case differences, accent-insensitive comparison ignores accents.
std::optional<int> LocaleCompare(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                                 bool caseSensitive, bool accentSensitive);

// Locale case mapping; nullopt when the locale is unknown.
std::optional<std::u16string> LocaleUpperCase(std::u16string_view text, uint32_t localeId);
std::optional<std::u16string> LocaleLowerCase(std::u16string_view text, uint32_t localeId);

// Ligatures replaced by their letters ("æ" -> "ae", "ß" -> "ss", "ﬁ" -> "fi", "ǅ" -> "Dž", ...):
// the Latin letters whose compatibility composition is two or more Latin letters, and Æ, æ, Œ,
// œ, ß, which Unicode does not decompose.
std::u16string ExpandLigatures(std::u16string_view text);

}  // namespace tdb::platform

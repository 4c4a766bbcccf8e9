// Locale services through ICU: locale enumeration, Windows locale ids, locale-aware comparison,
// case mapping and ligature expansion, for the locale collations of the engine.
//
// Locale ids are Windows locale identifiers (LCIDs) as ICU reports them (uloc_getLCID) for the
// language-and-country form of a locale; a language-only ICU locale ("hu") is first completed
// with its likely country ("hu_HU", 0x040E). Collators are opened once per locale and option
// pair and kept for the life of the process; every function may be called from any thread.
#pragma once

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
// Two texts that agree in their first n units compare like their remainders from n on, when the
// collator allows skipping identical prefixes and neither unit at n nor, after backing up, the
// unit there is unsafe (the middle of a contraction or a combining sequence).
bool SkipsIdenticalPrefix(const TLocaleCollator& collator);
bool IsUnsafeBackward(const TLocaleCollator& collator, char16_t unit);

// -1, 0 or 1 under the locale; nullopt when the locale cannot compare. Case-insensitive
// comparison ignores case differences, accent-insensitive comparison ignores accents.
std::optional<int> LocaleCompare(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                                 bool caseSensitive, bool accentSensitive);

// Locale case mapping; nullopt when the locale is unknown.
std::optional<std::u16string> LocaleUpperCase(std::u16string_view text, uint32_t localeId);
std::optional<std::u16string> LocaleLowerCase(std::u16string_view text, uint32_t localeId);

// Ligatures replaced by their letters ("æ" -> "ae", "ß" -> "ss", "ﬁ" -> "fi", ...).
std::u16string ExpandLigatures(std::u16string_view text);

}  // namespace tdb::platform

// Collations: the rule by which the strings of a column are ordered, which characters count as
// equal, how text changes case, and which 8-bit code page the column's bytes are in.
//
// A collation name resolves once, when a string type is made, to a locale id and comparison
// options. Locale id 512 is the built-in collation (TdbBuiltinCollation.h); every other id is a
// locale collation compared by the platform's locale services. All string comparisons of the
// engine (index keys, conditions, LIKE) go through the functions here. They are pure; the
// built-in collation allocates nothing.
//
// A string whose last counted character is NUL stands for every string that begins with the
// characters before it (the prefix rule): the maximum of a string type is the empty string
// followed by NUL, and it fills the open levels at the upper end of a key range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TdbBuiltinCollation.h"
#include "TdbTypeCodes.h"

namespace tdb {

constexpr uint32_t kBuiltinLocaleId = 512;
constexpr std::u16string_view kBuiltinCollationName = u"ZorudIV";
constexpr TStrCmpOptions kBuiltinOptions = scoLigatureSensitive | scoAccentSensitive;

struct TTdbCollation {
  uint32_t LocaleId = kBuiltinLocaleId;
  TStrCmpOptions Options = kBuiltinOptions;
};

// "ZorudIV" (or empty), or a language name with optional _CS/_CI then _AS/_AI suffixes;
// nullopt when the language is unknown.
std::optional<TTdbCollation> ResolveCollation(std::u16string_view name);
bool IsSupportedCollation(std::u16string_view name);

// -1, 0 or 1. Lengths are counts of characters; trailing blanks are significant.
int Compare8(std::string_view a, std::string_view b, TStrCmpOptions options, uint32_t localeId);
int Compare16(std::u16string_view a, std::u16string_view b, TStrCmpOptions options, uint32_t localeId);
int Compare16(TLeUnits a, TLeUnits b, TStrCmpOptions options, uint32_t localeId);

struct TTdbPrefixResult {
  int Result = 0;        // 0 when the value begins with the prefix
  size_t Consumed = 0;   // value characters compared
};
TTdbPrefixResult PrefixCompare8(std::string_view value, std::string_view prefix, TStrCmpOptions options,
                                uint32_t localeId);
TTdbPrefixResult PrefixCompare16(std::u16string_view value, std::u16string_view prefix,
                                 TStrCmpOptions options, uint32_t localeId);

// LIKE of one value (TdbLikePattern.h: the jokers, and a pattern matched against many values).
bool Match8(std::string_view value, std::string_view pattern, char multi, char single, char escape,
            TStrCmpOptions options, uint32_t localeId);
bool Match16(std::u16string_view value, std::u16string_view pattern, char16_t multi, char16_t single,
             char16_t escape, TStrCmpOptions options, uint32_t localeId);

// Upper or lower case of 8-bit text in place; under the built-in collation without allocating.
void MapCase8(std::string& text, bool upper, uint32_t localeId);
std::string UpperCase8(std::string_view text, uint32_t localeId);
std::string LowerCase8(std::string_view text, uint32_t localeId);
std::u16string UpperCase16(std::u16string_view text, uint32_t localeId);
std::u16string LowerCase16(std::u16string_view text, uint32_t localeId);
std::string ExpandLigatures8(std::string_view text, uint32_t localeId);
std::u16string ExpandLigatures16(std::u16string_view text, uint32_t localeId);

// "ZorudIV" for the built-in collation, else the locale's English language name.
std::u16string LocaleDisplayName(uint32_t localeId);
// 1252 for the built-in collation, else the locale's default ANSI code page (0 when unknown).
uint32_t LocaleCodePage(uint32_t localeId);

// 8-bit text of a collation's code page to UTF-16 and back (narrowing without best fit: "?" for
// what does not map).
std::u16string WidenText(std::string_view text, uint32_t codePage);
std::string NarrowText(std::u16string_view text, uint32_t codePage);

}  // namespace tdb

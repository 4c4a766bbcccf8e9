#include "PlatformLocale.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tdb::platform {

namespace {

// Default ANSI code page by ISO 639 language code; languages not listed have none (Unicode only,
// answered as 0). Chinese depends on the script: Traditional 950, Simplified 936.
struct TLanguageCodePage {
  const char* Language;
  uint32_t CodePage;
};
constexpr TLanguageCodePage kLanguageCodePages[] = {
    // Central European
    {"hu", 1250}, {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250},
    {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"hsb", 1250}, {"dsb", 1250},
    // Cyrillic
    {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"sr", 1251},
    {"kk", 1251}, {"ky", 1251}, {"mn", 1251}, {"tt", 1251}, {"ba", 1251}, {"sah", 1251},
    {"tg", 1251},
    // Western
    {"en", 1252}, {"de", 1252}, {"fr", 1252}, {"it", 1252}, {"es", 1252}, {"pt", 1252},
    {"nl", 1252}, {"da", 1252}, {"sv", 1252}, {"nb", 1252}, {"nn", 1252}, {"no", 1252},
    {"fi", 1252}, {"is", 1252}, {"ca", 1252}, {"eu", 1252}, {"gl", 1252}, {"af", 1252},
    {"id", 1252}, {"ms", 1252}, {"sw", 1252}, {"ga", 1252}, {"fo", 1252}, {"lb", 1252},
    {"rm", 1252}, {"fy", 1252}, {"br", 1252}, {"co", 1252}, {"oc", 1252}, {"cy", 1252},
    {"gd", 1252}, {"kl", 1252}, {"fil", 1252}, {"zu", 1252}, {"xh", 1252}, {"tn", 1252},
    {"nso", 1252}, {"rw", 1252}, {"wo", 1252}, {"ha", 1252}, {"yo", 1252}, {"ig", 1252},
    {"qu", 1252}, {"se", 1252}, {"smn", 1252},
    // Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese
    {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"uz", 1254}, {"he", 1255}, {"yi", 1255},
    {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"ps", 1256}, {"ug", 1256}, {"et", 1257},
    {"lv", 1257}, {"lt", 1257}, {"vi", 1258},
    // East Asian and Thai
    {"th", 874}, {"ja", 932}, {"ko", 949}, {"zh", 936},
};

std::string LocaleNameOf(uint32_t localeId) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(localeId, name, sizeof name, &error);
  if (U_FAILURE(error) || n <= 0) return {};
  return std::string(name, static_cast<size_t>(n));
}

// The Windows id of an ICU locale: its LCID in language_COUNTRY form (likely subtags added).
uint32_t LocaleIdOf(const char* locale) {
  char full[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode error = U_ZERO_ERROR;
  uloc_addLikelySubtags(locale, full, sizeof full, &error);
  if (U_FAILURE(error)) return uloc_getLCID(locale);
  char language[ULOC_LANG_CAPACITY] = {};
  char country[ULOC_COUNTRY_CAPACITY] = {};
  char script[ULOC_SCRIPT_CAPACITY] = {};
  uloc_getLanguage(full, language, sizeof language, &error);
  uloc_getCountry(full, country, sizeof country, &error);
  uloc_getScript(full, script, sizeof script, &error);
  if (U_FAILURE(error)) return uloc_getLCID(locale);
  // Scripts other than a language's default matter for Windows ids (sr_Latn, uz_Cyrl, ...).
  char defaultScript[ULOC_SCRIPT_CAPACITY] = {};
  char languageFull[ULOC_FULLNAME_CAPACITY] = {};
  uloc_addLikelySubtags(language, languageFull, sizeof languageFull, &error);
  uloc_getScript(languageFull, defaultScript, sizeof defaultScript, &error);
  std::string name = language;
  if (script[0] && std::string(script) != defaultScript) name += std::string("_") + script;
  if (country[0]) name += std::string("_") + country;
  const uint32_t id = uloc_getLCID(name.c_str());
  return id != 0 ? id : uloc_getLCID(locale);
}

std::u16string EnglishLanguageName(const char* locale) {
  UChar name[128];
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = uloc_getDisplayLanguage(locale, "en", name, 128, &error);
  if (U_FAILURE(error) || n <= 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(std::min(n, 128)));
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode error = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                          reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                          U_FOLD_CASE_DEFAULT, &error) == 0 &&
         U_SUCCESS(error);
}

struct TCollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
struct TSetCloser {
  void operator()(USet* s) const { uset_close(s); }
};
struct TElementsCloser {
  void operator()(UCollationElements* e) const { ucol_closeElements(e); }
};

// The first primary weight of a text's collation elements; 0 when there is none. The elements
// come in the 32-bit form: the upper half of the primary in the upper 16 bits (never 0 for a
// weight that is not 0), and a continuation element (low byte marked 0xC0) carrying the lower
// half when there is one.
uint32_t FirstPrimary(const UCollator* collator, const UChar* text, int32_t length) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UCollationElements, TElementsCloser> elements(ucol_openElements(collator, text, length, &error));
  if (U_FAILURE(error)) return 0;
  for (int32_t element = ucol_next(elements.get(), &error); element != UCOL_NULLORDER && U_SUCCESS(error);
       element = ucol_next(elements.get(), &error)) {
    const auto bits = static_cast<uint32_t>(element);
    if ((bits & 0xC0) == 0xC0 || (bits & 0xFFFF0000) == 0) continue;
    const auto next = static_cast<uint32_t>(ucol_next(elements.get(), &error));
    if (U_FAILURE(error)) return 0;
    const bool continued = next != static_cast<uint32_t>(UCOL_NULLORDER) && (next & 0xC0) == 0xC0;
    return (bits & 0xFFFF0000) | (continued ? next >> 16 : 0);
  }
  return 0;
}

// The contractions of a collation, with their prefix contexts. ICU gathers them slowly (tens of
// milliseconds for a tailored locale), so a collator's variants (strength, case level), which
// share them, gather them once.
USet* ContractionsOf(const UCollator* collator, UErrorCode& error) {
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &error);
  uset_freeze(contractions);  // read by several threads' collators
  return contractions;
}

// The code points before which a comparison may not start after an identical prefix: those that
// continue a contraction or a prefix context (every code point of one but its first), and
// those that take part in canonical reordering. (ICU's own unsafe set is the opposite one: the
// code points a contraction may continue after.)
USet* UnsafeBackwardSet(const USet* contractions, UErrorCode& error) {
  USet* unsafe = uset_openEmpty();
  uset_applyPattern(unsafe, u"[[:^tccc=0:][:^lccc=0:]]", -1, USET_IGNORE_SPACE, &error);
  const int32_t items = uset_getItemCount(contractions);
  for (int32_t i = 0; i < items && U_SUCCESS(error); ++i) {
    UChar32 first = 0, last = 0;
    UChar text[64];
    const int32_t length = uset_getItem(contractions, i, &first, &last, text, 64, &error);
    int32_t k = 0;
    UChar32 c = 0;
    if (length > 0) U16_NEXT(text, k, length, c);
    while (k < length) {
      U16_NEXT(text, k, length, c);
      uset_add(unsafe, c);
    }
  }
  return unsafe;
}

}  // namespace

struct TLocaleCollator {
  std::unique_ptr<UCollator, TCollatorCloser> Collator;
  std::shared_ptr<const USet> Contractions;  // shared by the variants of one locale
  std::unique_ptr<USet, TSetCloser> Unsafe;
  bool SkipsPrefix = false;
};

namespace {

// Collators by (locale id, case-sensitive, accent-sensitive); never removed, so a pointer
// handed out stays valid.
class TCollatorCache {
 public:
  const TLocaleCollator* Get(uint32_t localeId, bool caseSensitive, bool accentSensitive) {
    const uint64_t key = (uint64_t{localeId} << 2) | (caseSensitive ? 2u : 0u) | (accentSensitive ? 1u : 0u);
    thread_local uint64_t lastKey = ~uint64_t{0};
    thread_local const TLocaleCollator* lastCollator = nullptr;
    if (key == lastKey) return lastCollator;
    std::lock_guard lock(FMutex);
    auto it = FCollators.find(key);
    if (it == FCollators.end()) {
      it = FCollators.emplace(key, Open(localeId, caseSensitive, accentSensitive, FContractions[localeId])).first;
    }
    lastKey = key;
    lastCollator = it->second.get();
    return lastCollator;
  }

 private:
  // contractions: the locale's, once a variant has gathered them.
  static std::unique_ptr<TLocaleCollator> Open(uint32_t localeId, bool caseSensitive, bool accentSensitive,
                                               std::shared_ptr<const USet>& contractions) {
    const std::string name = LocaleNameOf(localeId);
    if (name.empty()) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    auto result = std::make_unique<TLocaleCollator>();
    result->Collator.reset(ucol_open(name.c_str(), &error));
    if (U_FAILURE(error) || !result->Collator) return nullptr;
    UCollator* c = result->Collator.get();
    // Accents are secondary differences and case tertiary ones; case without accents needs
    // the case level on top of primary strength.
    UColAttributeValue strength = accentSensitive ? (caseSensitive ? UCOL_TERTIARY : UCOL_SECONDARY)
                                                  : UCOL_PRIMARY;
    ucol_setAttribute(c, UCOL_STRENGTH, strength, &error);
    ucol_setAttribute(c, UCOL_CASE_LEVEL, caseSensitive && !accentSensitive ? UCOL_ON : UCOL_OFF, &error);
    if (U_FAILURE(error)) return nullptr;
    if (!contractions) {
      contractions.reset(ContractionsOf(c, error), [](const USet* set) { uset_close(const_cast<USet*>(set)); });
      if (U_FAILURE(error)) {
        contractions.reset();
        return nullptr;
      }
    }
    result->Contractions = contractions;
    result->Unsafe.reset(UnsafeBackwardSet(contractions.get(), error));
    result->SkipsPrefix = U_SUCCESS(error) && ucol_getAttribute(c, UCOL_FRENCH_COLLATION, &error) != UCOL_ON &&
                          ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &error) != UCOL_ON && U_SUCCESS(error);
    return result;
  }

  std::mutex FMutex;
  std::map<uint64_t, std::unique_ptr<TLocaleCollator>> FCollators;
  std::map<uint32_t, std::shared_ptr<const USet>> FContractions;  // by locale id
};

TCollatorCache& Collators() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TCollatorCache& cache = *new TCollatorCache;
  return cache;
}

std::optional<std::u16string> MapCase(std::u16string_view text, uint32_t localeId, bool upper) {
  const std::string name = LocaleNameOf(localeId);
  if (name.empty()) return std::nullopt;
  std::u16string out(text.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    auto* dest = reinterpret_cast<UChar*>(out.data());
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const auto cap = static_cast<int32_t>(out.size());
    const auto len = static_cast<int32_t>(text.size());
    const int32_t n = upper ? u_strToUpper(dest, cap, src, len, name.c_str(), &error)
                            : u_strToLower(dest, cap, src, len, name.c_str(), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(error)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::nullopt;
}

bool IsUnsafeBackward(const TLocaleCollator& collator, char16_t unit) {
  return (unit >= 0xD800 && unit < 0xE000) || uset_contains(collator.Unsafe.get(), unit);
}

}  // namespace

uint32_t FindLocaleByLanguage(std::u16string_view language) {
  if (language.empty()) return 0;
  const int32_t count = uloc_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* locale = uloc_getAvailable(i);
    if (!SameIgnoringCase(EnglishLanguageName(locale), language)) continue;
    if (const uint32_t id = LocaleIdOf(locale)) return id;
  }
  return 0;
}

std::u16string LocaleLanguageName(uint32_t localeId) {
  const std::string name = LocaleNameOf(localeId);
  return name.empty() ? std::u16string() : EnglishLanguageName(name.c_str());
}

uint32_t LocaleAnsiCodePage(uint32_t localeId) {
  const std::string name = LocaleNameOf(localeId);
  if (name.empty()) return 0;
  char full[ULOC_FULLNAME_CAPACITY] = {};
  char language[ULOC_LANG_CAPACITY] = {};
  char script[ULOC_SCRIPT_CAPACITY] = {};
  UErrorCode error = U_ZERO_ERROR;
  uloc_addLikelySubtags(name.c_str(), full, sizeof full, &error);
  uloc_getLanguage(full, language, sizeof language, &error);
  uloc_getScript(full, script, sizeof script, &error);
  if (U_FAILURE(error)) return 0;
  const std::string lang = language;
  const std::string scr = script;
  if (lang == "zh") return scr == "Hant" ? 950 : 936;
  if (lang == "sr" || lang == "bs") return scr == "Cyrl" ? 1251 : 1250;
  if ((lang == "uz" || lang == "az") && scr == "Cyrl") return 1251;
  for (const auto& entry : kLanguageCodePages) {
    if (lang == entry.Language) return entry.CodePage;
  }
  return 0;
}

const TLocaleCollator* FindLocaleCollator(uint32_t localeId, bool caseSensitive, bool accentSensitive) {
  return Collators().Get(localeId, caseSensitive, accentSensitive);
}

int CollatorCompare(const TLocaleCollator& collator, std::u16string_view a, std::u16string_view b) {
  const UCollationResult r =
      ucol_strcoll(collator.Collator.get(), reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                   reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void DescribeSingleByteCollation(const TLocaleCollator& collator, const std::array<char16_t, 256>& units,
                                 TSingleByteCollation& description) {
  description = TSingleByteCollation{};
  description.SkipsPrefix = collator.SkipsPrefix;
  for (size_t b = 0; b < 256; ++b) description.UnsafeBackward[b] = IsUnsafeBackward(collator, units[b]);
  const UCollator* c = collator.Collator.get();
  UErrorCode error = U_ZERO_ERROR;
  const bool plain = ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &error) == UCOL_OFF &&
                     ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &error) == UCOL_NON_IGNORABLE &&
                     ucol_getReorderCodes(c, nullptr, 0, &error) == 0 && U_SUCCESS(error);
  if (!plain) return;
  std::array<uint32_t, 256> low{};
  std::array<uint32_t, 256> high{};
  std::array<bool, 256> tellsNothing{};
  auto include = [&](size_t b, uint32_t primary) {
    if (primary == 0) {
      tellsNothing[b] = true;
    } else if (low[b] == 0) {
      low[b] = high[b] = primary;
    } else {
      low[b] = std::min(low[b], primary);
      high[b] = std::max(high[b], primary);
    }
  };
  for (size_t b = 0; b < 256; ++b) include(b, FirstPrimary(c, reinterpret_cast<const UChar*>(&units[b]), 1));
  // A character that starts a contraction may begin a text whose first weight is the
  // contraction's.
  // (A prefix context counts as a contraction of its prefix: that only widens the prefix's range.)
  const USet* contractions = collator.Contractions.get();
  const int32_t items = uset_getItemCount(contractions);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 first = 0, last = 0;
    UChar text[64];
    const int32_t length = uset_getItem(contractions, i, &first, &last, text, 64, &error);
    if (U_FAILURE(error)) return;  // a contraction longer than the buffer: decide nothing
    if (length == 0) continue;     // a range of single code points: no contraction
    if (std::find(units.begin(), units.end(), text[0]) == units.end()) continue;
    const uint32_t primary = FirstPrimary(c, text, length);
    for (size_t b = 0; b < 256; ++b) {
      if (units[b] == text[0]) include(b, primary);
    }
  }
  for (size_t b = 0; b < 256; ++b) {
    if (tellsNothing[b]) continue;
    description.Low[b] = low[b];
    description.High[b] = high[b];
  }
}

std::optional<int> LocaleCompare(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                                 bool caseSensitive, bool accentSensitive) {
  const TLocaleCollator* collator = FindLocaleCollator(localeId, caseSensitive, accentSensitive);
  if (!collator) return std::nullopt;
  return CollatorCompare(*collator, a, b);
}

std::optional<std::u16string> LocaleUpperCase(std::u16string_view text, uint32_t localeId) {
  return MapCase(text, localeId, true);
}

std::optional<std::u16string> LocaleLowerCase(std::u16string_view text, uint32_t localeId) {
  return MapCase(text, localeId, false);
}

namespace {

// The ligatures: letters that stand for two or more Latin letters. They are exactly the Latin
// letters whose compatibility composition (NFKC) is two or more Latin letters - the Dutch IJ, the
// Croatian and Serbian digraphs DZ with caron, LJ, NJ and DZ in their capital, title and small
// forms, the typographic ff to st - together with the ligatures to which Unicode gives no
// decomposition: AE, OE and sharp s (read as "ss", as the built-in collation reads it). All lie
// in the Basic Multilingual Plane. Sorted by code unit.
constexpr std::pair<char16_t, std::u16string_view> kLigatures[] = {
    {u'\u00C6', u"AE"},  {u'\u00DF', u"ss"},  {u'\u00E6', u"ae"},        {u'\u0132', u"IJ"},
    {u'\u0133', u"ij"},  {u'\u0152', u"OE"},  {u'\u0153', u"oe"},        {u'\u01C4', u"D\u017D"},
    {u'\u01C5', u"D\u017E"}, {u'\u01C6', u"d\u017E"}, {u'\u01C7', u"LJ"}, {u'\u01C8', u"Lj"},
    {u'\u01C9', u"lj"},  {u'\u01CA', u"NJ"},  {u'\u01CB', u"Nj"},        {u'\u01CC', u"nj"},
    {u'\u01F1', u"DZ"},  {u'\u01F2', u"Dz"},  {u'\u01F3', u"dz"},        {u'\uFB00', u"ff"},
    {u'\uFB01', u"fi"},  {u'\uFB02', u"fl"},  {u'\uFB03', u"ffi"},       {u'\uFB04', u"ffl"},
    {u'\uFB05', u"st"},  {u'\uFB06', u"st"},
};
static_assert(std::is_sorted(std::begin(kLigatures), std::end(kLigatures),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::u16string ExpandLigatures(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    const auto* it = std::lower_bound(std::begin(kLigatures), std::end(kLigatures), c,
                                      [](const auto& entry, char16_t unit) { return entry.first < unit; });
    if (it != std::end(kLigatures) && it->first == c) {
      out += it->second;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tdb::platform

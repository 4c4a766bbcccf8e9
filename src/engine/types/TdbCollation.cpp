/*
 * Routes each string operation (comparison, prefix comparison, LIKE, case mapping, ligature
 * expansion) to the built-in collation when the locale id is the built-in one, and to platform
 * locale services otherwise. 8-bit text reaches the platform collator widened to UTF-16 through
 * per-code-page tables cached for the whole process. Per-collator byte descriptions let many 8-bit
 * comparisons finish without widening. Text ending in a NUL unit is a prefix for
 * CompareWithPrefixRule, which sits in front of the plain comparisons. The shared caches each lock
 * their own mutex, and PlainCompare also keeps its last lookup per thread.
 */
#include "TdbCollation.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "PlatformCodePage.h"
#include "PlatformLocale.h"
#include "TdbLikePattern.h"
#include "TdbError.h"
#include "TdbText.h"

namespace tdb {

namespace {

bool IsBuiltin(uint32_t localeId) { return localeId == kBuiltinLocaleId; }

// Raises error 159. For a locale that is not built in, the message names it through the platform's
// language name.
[[noreturn]] void RaiseUnsupportedLocale(uint32_t localeId) {
  throw ETdbEngine::WithMessage(159, "Locale " + std::to_string(localeId) + " (" +
                                         Utf16ToUtf8(LocaleDisplayName(localeId)) +
                                         ") is not supported on this computer.");
}

// Widening of 8-bit text of a single-byte code page by a table made once per code page.
class TWideningTables {
 public:
  // nullptr for a multi-byte code page.
  const std::array<char16_t, 256>* Get(uint32_t codePage) {
    std::lock_guard lock(FMutex);
    auto it = FTables.find(codePage);
    if (it == FTables.end()) {
      auto table = std::make_unique<std::array<char16_t, 256>>();
      // A code page without a single-byte table is stored as nullptr too. The platform is asked
      // only once, and every later Get returns nullptr at once.
      if (!platform::SingleByteTable(codePage, *table)) table.reset();
      it = FTables.emplace(codePage, std::move(table)).first;
    }
    // Entries are never erased, so the returned pointer stays valid; it also serves as part of the
    // key in TSingleByteCollations.
    return it->second.get();
  }

 private:
  std::mutex FMutex;
  std::map<uint32_t, std::unique_ptr<std::array<char16_t, 256>>> FTables;
};

TWideningTables& WideningTables() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TWideningTables& tables = *new TWideningTables;
  return tables;
}

// What each collator makes of a single-byte code page's characters, worked out once per
// collator and table.
class TSingleByteCollations {
 public:
  const platform::TSingleByteCollation& Get(const platform::TLocaleCollator& collator,
                                            const std::array<char16_t, 256>& table) {
    std::lock_guard lock(FMutex);
    // Keyed by the addresses of the collator and the table, not their contents. operator[] creates
    // an empty slot on first use, which is filled just below.
    auto& description = FDescriptions[{&collator, &table}];
    if (!description) {
      description = std::make_unique<platform::TSingleByteCollation>();
      // Built while the lock is held, so two threads never describe the same pair twice.
      platform::DescribeSingleByteCollation(collator, table, *description);
    }
    return *description;
  }

 private:
  using TKey = std::pair<const platform::TLocaleCollator*, const std::array<char16_t, 256>*>;
  std::mutex FMutex;
  std::map<TKey, std::unique_ptr<platform::TSingleByteCollation>> FDescriptions;
};

TSingleByteCollations& SingleByteCollations() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TSingleByteCollations& descriptions = *new TSingleByteCollations;
  return descriptions;
}

// UTF-16 form of 8-bit text, kept on the stack when short.
class TWidened {
 public:
  TWidened(std::string_view text, uint32_t codePage)
      : TWidened(text, codePage, WideningTables().Get(codePage)) {}
  // Without a table, the platform converts the whole text onto the heap. With one, up to 256
  // characters widen into FStack with no allocation.
  TWidened(std::string_view text, uint32_t codePage, const std::array<char16_t, 256>* table) {
    if (!table) {
      FHeap = platform::CodePageToUtf16(text, codePage);
      FView = FHeap;
      return;
    }
    char16_t* out = FStack.data();
    if (text.size() > FStack.size()) {
      FHeap.resize(text.size());
      out = FHeap.data();
    }
    for (size_t i = 0; i < text.size(); ++i) out[i] = (*table)[static_cast<uint8_t>(text[i])];
    FView = std::u16string_view(out, text.size());
  }
  std::u16string_view View() const { return FView; }

 private:
  std::array<char16_t, 256> FStack;
  std::u16string FHeap;
  // Points into FStack or FHeap of this same object, so it is valid only while the object lives.
  std::u16string_view FView;
};

int LocaleCompare16(std::u16string_view a, std::u16string_view b, TStrCmpOptions options, uint32_t localeId) {
  const auto r = platform::LocaleCompare(a, b, localeId, (options & scoCaseSensitive) != 0,
                                         (options & scoAccentSensitive) != 0);
  // An empty result means the platform cannot compare in this locale.
  if (!r) RaiseUnsupportedLocale(localeId);
  return *r;
}

template <class Text>
bool EndsInNul(const Text& t) {
  // A last unit of 0 marks the text as a prefix for CompareWithPrefixRule.
  return t.size() > 0 && t[t.size() - 1] == 0;
}

template <class Text>
Text DropLast(const Text& t) {
  // Drops exactly one unit; it is called only on text that EndsInNul found non-empty.
  return t.substr(0, t.size() - 1);
}

// The length of the identical beginning of two 8-bit texts that the collator may skip: equal
// bytes widen to equal units, and the collator may start after them as long as that does not
// cut a contraction or a combining sequence. 0 when the collator must see the whole texts.
size_t IdenticalPrefix(std::string_view a, std::string_view b, const platform::TSingleByteCollation& collation) {
  // A collator that cannot start in the middle of a text gets the whole texts.
  if (!collation.SkipsPrefix) return 0;
  const size_t shorter = std::min(a.size(), b.size());
  size_t common = static_cast<size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(shorter), b.begin()).first - a.begin());
  auto unsafe = [&](std::string_view s, size_t i) {
    return i < s.size() && collation.UnsafeBackward[static_cast<uint8_t>(s[i])];
  };
  // Example: the texts agree in 5 bytes, and the byte at 5 is unsafe in either text. common then
  // steps back from 4 while a's byte at that position is unsafe, stopping at the first safe one or
  // at 0.
  if (common > 0 && (unsafe(a, common) || unsafe(b, common))) {
    while (--common > 0 && unsafe(a, common)) {
    }
  }
  return common;
}

// Plain comparison (no prefix rule) of two runs of the same character width.
int PlainCompare(std::string_view a, std::string_view b, TStrCmpOptions options, uint32_t localeId) {
  // The built-in locale compares the bytes directly, with no widening and no collator.
  if (IsBuiltin(localeId)) return BuiltinCompare8(a, b, options);
  // The code page, its table and the collator last used on this thread.
  thread_local uint32_t lastLocaleId = 0;
  thread_local TStrCmpOptions lastOptions = 0;
  thread_local uint32_t codePage = 0;
  thread_local const std::array<char16_t, 256>* table = nullptr;
  thread_local const platform::TLocaleCollator* collator = nullptr;
  thread_local const platform::TSingleByteCollation* collation = nullptr;
  if (localeId != lastLocaleId || options != lastOptions) {
    codePage = LocaleCodePage(localeId);
    // Code page 0 widens as 1252.
    table = WideningTables().Get(codePage == 0 ? 1252 : codePage);
    collator = platform::FindLocaleCollator(localeId, (options & scoCaseSensitive) != 0,
                                            (options & scoAccentSensitive) != 0);
    // The byte description needs both a collator and a single-byte table; if either is missing it
    // stays null.
    collation = collator && table ? &SingleByteCollations().Get(*collator, *table) : nullptr;
    lastLocaleId = localeId;
    lastOptions = options;
  }
  // Checked on every call, because a failed lookup is cached as null as well.
  if (!collator) RaiseUnsupportedLocale(localeId);
  if (table) {
    const size_t common = IdenticalPrefix(a, b, *collation);
    // Where the first differing characters already part in their primary weights, nothing else
    // can change the answer, and nothing needs widening.
    if (common < a.size() && common < b.size()) {
      const auto x = static_cast<uint8_t>(a[common]);
      const auto y = static_cast<uint8_t>(b[common]);
      // Low and High bound each byte's primary weights, and the test needs the two ranges to be
      // apart. A byte whose Low is 0 skips the shortcut and goes to the collator.
      if (collation->Low[x] != 0 && collation->Low[y] != 0) {
        if (collation->High[x] < collation->Low[y]) return -1;
        if (collation->High[y] < collation->Low[x]) return 1;
      }
    }
    // When both texts are at most 256 bytes, only the part after the common prefix is widened,
    // into stack arrays, and the collator sees just those tails.
    if (a.size() <= 256 && b.size() <= 256) {
      char16_t wa[256];
      char16_t wb[256];
      for (size_t i = common; i < a.size(); ++i) wa[i] = (*table)[static_cast<uint8_t>(a[i])];
      for (size_t i = common; i < b.size(); ++i) wb[i] = (*table)[static_cast<uint8_t>(b[i])];
      return platform::CollatorCompare(*collator, {wa + common, a.size() - common},
                                       {wb + common, b.size() - common});
    }
  }
  // Longer texts, and code pages without a table, are widened whole through TWidened.
  const TWidened wa(a, codePage, table);
  const TWidened wb(b, codePage, table);
  return platform::CollatorCompare(*collator, wa.View(), wb.View());
}

// UTF-16 needs no widening: it goes to the built-in comparison or straight to the platform.
int PlainCompare(std::u16string_view a, std::u16string_view b, TStrCmpOptions options, uint32_t localeId) {
  if (IsBuiltin(localeId)) return BuiltinCompare16(a, b, options);
  return LocaleCompare16(a, b, options, localeId);
}

size_t ExpandedLength(std::string_view text, uint32_t localeId) {
  // The built-in collation expands no ligatures, so its expanded length is the character count.
  return IsBuiltin(localeId) ? text.size() : ExpandLigatures8(text, localeId).size();
}

size_t ExpandedLength(std::u16string_view text, uint32_t localeId) {
  return IsBuiltin(localeId) ? text.size() : ExpandLigatures16(text, localeId).size();
}

template <class View>
TTdbPrefixResult PrefixCompareT(View value, View prefix, TStrCmpOptions options, uint32_t localeId) {
  // In a ligature-sensitive comparison, count stays the shorter of the two lengths.
  size_t count = std::min(value.size(), prefix.size());
  if (!(options & scoLigatureSensitive)) {
    // Ligatures may make the value's beginning shorter or longer than the prefix in characters.
    const size_t expandedPrefix = ExpandedLength(prefix, localeId);
    const size_t expandedValue = ExpandedLength(value.substr(0, std::min(value.size(), expandedPrefix)), localeId);
    // Example: a prefix expanding to 4 units, and the value's first 4 characters expanding to 6,
    // give limit 2*4 - 6 = 2. The value's first 2 characters are then compared against the prefix,
    // with limit clamped to 0..value size.
    const auto limit = static_cast<int64_t>(2 * expandedPrefix) - static_cast<int64_t>(expandedValue);
    count = static_cast<size_t>(std::clamp<int64_t>(limit, 0, static_cast<int64_t>(value.size())));
  }
  const View head = value.substr(0, count);
  // The ligature flag is dropped here because ligatures were already accounted for in choosing
  // count.
  int result = PlainCompare(head, prefix, options & ~scoLigatureSensitive, localeId);
  // A head that matches but expands to fewer units than the prefix is only part of it, and sorts
  // below.
  if (result == 0 && count < prefix.size() && ExpandedLength(head, localeId) < ExpandedLength(prefix, localeId)) {
    result = -1;
  }
  // count tells the caller how many of the value's characters the prefix covered.
  return {result, count};
}

template <class View>
int CompareWithPrefixRule(View a, View b, TStrCmpOptions options, uint32_t localeId, bool wide) {
  const bool nulA = EndsInNul(a);
  const bool nulB = EndsInNul(b);
  // With no NUL on either side, this is an ordinary comparison.
  if (!nulA && !nulB) return PlainCompare(a, b, options, localeId);
  // When both texts end in a NUL, the NULs are dropped and the rest compared plainly.
  if (nulA && nulB) return PlainCompare(DropLast(a), DropLast(b), options, localeId);
  // Prefix matching ignores accents.
  const TStrCmpOptions prefixOptions = options & ~scoAccentSensitive;
  if (nulA) {
    const TTdbPrefixResult r = PrefixCompareT(b, DropLast(a), prefixOptions, localeId);
    // Here b is compared against a's prefix, so the sign is flipped. A match counts as equal for
    // UTF-16, but for 8-bit text the prefix sorts above the text it begins.
    if (r.Result == 0) return wide ? 0 : 1;
    return -r.Result;
  }
  const TTdbPrefixResult r = PrefixCompareT(a, DropLast(b), prefixOptions, localeId);
  // Mirror of the case above: an 8-bit match puts the prefix b above a, giving -1.
  if (r.Result == 0) return wide ? 0 : -1;
  return r.Result;
}

}  // namespace

std::optional<TTdbCollation> ResolveCollation(std::u16string_view name) {
  // An empty name, or the built-in name with no suffix, gives the default TTdbCollation.
  if (name.empty() || name == kBuiltinCollationName) return TTdbCollation{};
  TTdbCollation result{0, 0};
  auto takeSuffix = [&name](std::u16string_view suffix) {
    if (name.size() < 3 || !SameTextAscii(name.substr(name.size() - 3), suffix)) return false;
    name.remove_suffix(3);
    return true;
  };
  // The accent suffix is taken before the case suffix, so it must come last. "X_CI_AI" yields X,
  // blind to case and accents, while "X_AI_CI" leaves "X_AI" as the name. Without _AI the
  // comparison is accent-sensitive; _AS is only stripped.
  if (takeSuffix(u"_AS") || !takeSuffix(u"_AI")) result.Options |= scoAccentSensitive;
  // Comparison is case-blind unless the name ends in _CS; a _CI suffix is stripped with no effect.
  if (takeSuffix(u"_CS")) {
    result.Options |= scoCaseSensitive;
  } else {
    takeSuffix(u"_CI");
  }
  // The built-in name with suffixes keeps the built-in locale id but takes the options the
  // suffixes gave.
  if (name == kBuiltinCollationName) {
    result.LocaleId = kBuiltinLocaleId;
    return result;
  }
  result.LocaleId = platform::FindLocaleByLanguage(name);
  // A locale id of 0 from the platform lookup means no such language.
  if (result.LocaleId == 0) return std::nullopt;
  return result;
}

bool IsSupportedCollation(std::u16string_view name) { return ResolveCollation(name).has_value(); }

int Compare8(std::string_view a, std::string_view b, TStrCmpOptions options, uint32_t localeId) {
  return CompareWithPrefixRule(a, b, options, localeId, false);
}

int Compare16(std::u16string_view a, std::u16string_view b, TStrCmpOptions options, uint32_t localeId) {
  return CompareWithPrefixRule(a, b, options, localeId, true);
}

int Compare16(TLeUnits a, TLeUnits b, TStrCmpOptions options, uint32_t localeId) {
  // If either side ends in a NUL unit, the prefix rule applies, and only the u16string_view path
  // handles it.
  const bool nul = (a.Count > 0 && a[a.Count - 1] == 0) || (b.Count > 0 && b[b.Count - 1] == 0);
  // The built-in collation without a NUL reads the little-endian units in place and copies
  // nothing.
  if (IsBuiltin(localeId) && !nul) return BuiltinCompare16(a, b, options);
  // Otherwise the units are copied into contiguous char16_t, on the stack up to 256 per side, and
  // compared through the UTF-16 Compare16.
  if (a.Count <= 256 && b.Count <= 256) {
    char16_t wa[256];
    char16_t wb[256];
    for (size_t i = 0; i < a.Count; ++i) wa[i] = a[i];
    for (size_t i = 0; i < b.Count; ++i) wb[i] = b[i];
    return Compare16({wa, a.Count}, {wb, b.Count}, options, localeId);
  }
  std::u16string wa(a.Count, u'\0');
  std::u16string wb(b.Count, u'\0');
  for (size_t i = 0; i < a.Count; ++i) wa[i] = a[i];
  for (size_t i = 0; i < b.Count; ++i) wb[i] = b[i];
  return Compare16(wa, wb, options, localeId);
}

TTdbPrefixResult PrefixCompare8(std::string_view value, std::string_view prefix, TStrCmpOptions options,
                                uint32_t localeId) {
  return PrefixCompareT(value, prefix, options, localeId);
}

TTdbPrefixResult PrefixCompare16(std::u16string_view value, std::u16string_view prefix,
                                 TStrCmpOptions options, uint32_t localeId) {
  return PrefixCompareT(value, prefix, options, localeId);
}

bool Match8(std::string_view value, std::string_view pattern, char multi, char single, char escape,
            TStrCmpOptions options, uint32_t localeId) {
  // The pattern is built anew on each call.
  return TTdbLikePattern<char>(pattern, multi, single, escape, options, localeId).Matches(value);
}

bool Match16(std::u16string_view value, std::u16string_view pattern, char16_t multi, char16_t single,
             char16_t escape, TStrCmpOptions options, uint32_t localeId) {
  return TTdbLikePattern<char16_t>(pattern, multi, single, escape, options, localeId).Matches(value);
}

std::u16string UpperCase16(std::u16string_view text, uint32_t localeId) {
  if (IsBuiltin(localeId)) return BuiltinUpperCase(text);
  auto r = platform::LocaleUpperCase(text, localeId);
  if (!r) RaiseUnsupportedLocale(localeId);
  return *r;
}

std::u16string LowerCase16(std::u16string_view text, uint32_t localeId) {
  if (IsBuiltin(localeId)) return BuiltinLowerCase(text);
  auto r = platform::LocaleLowerCase(text, localeId);
  if (!r) RaiseUnsupportedLocale(localeId);
  return *r;
}

void MapCase8(std::string& text, bool upper, uint32_t localeId) {
  // The built-in locale maps in place by table. Any other locale goes round through UTF-16 in the
  // locale's code page.
  if (IsBuiltin(localeId)) return BuiltinMapCase(text, upper);
  text = upper ? UpperCase8(text, localeId) : LowerCase8(text, localeId);
}

std::string UpperCase8(std::string_view text, uint32_t localeId) {
  if (IsBuiltin(localeId)) return BuiltinUpperCase(text);
  const uint32_t codePage = LocaleCodePage(localeId);
  // The text is widened with the locale's code page, mapped in UTF-16 and narrowed back with the
  // same code page.
  return NarrowText(UpperCase16(WidenText(text, codePage), localeId), codePage);
}

std::string LowerCase8(std::string_view text, uint32_t localeId) {
  if (IsBuiltin(localeId)) return BuiltinLowerCase(text);
  const uint32_t codePage = LocaleCodePage(localeId);
  return NarrowText(LowerCase16(WidenText(text, codePage), localeId), codePage);
}

std::u16string ExpandLigatures16(std::u16string_view text, uint32_t localeId) {
  // The built-in collation returns the text unchanged.
  if (IsBuiltin(localeId)) return std::u16string(text);
  return platform::ExpandLigatures(text);
}

std::string ExpandLigatures8(std::string_view text, uint32_t localeId) {
  if (IsBuiltin(localeId)) return std::string(text);
  const uint32_t codePage = LocaleCodePage(localeId);
  // 8-bit text is widened, expanded by the platform and narrowed back with the locale's code page.
  return NarrowText(platform::ExpandLigatures(WidenText(text, codePage)), codePage);
}

std::u16string LocaleDisplayName(uint32_t localeId) {
  if (IsBuiltin(localeId)) return std::u16string(kBuiltinCollationName);
  return platform::LocaleLanguageName(localeId);
}

uint32_t LocaleCodePage(uint32_t localeId) {
  // The built-in locale always uses code page 1252.
  if (IsBuiltin(localeId)) return 1252;
  return platform::LocaleAnsiCodePage(localeId);
}

std::u16string WidenText(std::string_view text, uint32_t codePage) {
  // Code pages 0 and 1252 go to Widen1252 without the table cache. Any other code page goes
  // through TWidened, by table or by the platform.
  if (codePage == 0 || codePage == 1252) return Widen1252(text);
  return std::u16string(TWidened(text, codePage).View());
}

std::string NarrowText(std::u16string_view text, uint32_t codePage) {
  // Code page 0 is treated as 1252, as in PlainCompare.
  return platform::Utf16ToCodePage(text, codePage == 0 ? 1252 : codePage);
}

}  // namespace tdb

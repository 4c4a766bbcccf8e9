/*
 * Converts between UTF-16 and code page bytes through ICU converters. A mutex-guarded process-wide
 * cache opens one template converter per code page number and falls back to 1252 when no name
 * opens. Each thread clones the template into its own small map, because converters carry state,
 * and resets that converter before each conversion. Both narrowing functions go through
 * FromUnicode, which sets the fallback mode and "?" substitution on every call. Utf16ToCodePage
 * first composes text to NFC when it is not already composed. SingleByteTable decodes each byte
 * alone on a clone of its own.
 */
#include "PlatformCodePage.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tdb::platform {

namespace {

// Lets unique_ptr close a converter through ucnv_close.
struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// Tries the names "windows-N", "cpN" and "ibm-N" in that order and returns the first that opens,
// or null when none does.
UConverter* OpenByNumber(uint32_t codePage) {
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* c = ucnv_open((prefix + std::to_string(codePage)).c_str(), &error);
    if (U_SUCCESS(error) && c) return c;
  }
  return nullptr;
}

// One template converter per code page, shared by all threads; each thread clones it once.
class TConverterCache {
 public:
  TConverter Clone(uint32_t codePage) {
    std::lock_guard lock(FMutex);
    auto it = FConverters.find(codePage);
    if (it == FConverters.end()) {
      UConverter* c = OpenByNumber(codePage);
      // The fallback converter is stored under the unknown number's own key, so the name lookups
      // run once per number.
      if (!c) c = OpenByNumber(1252);
      it = FConverters.emplace(codePage, TConverter(c)).first;
    }
    UErrorCode error = U_ZERO_ERROR;
    // The template stays in the map; the caller owns the clone, which is null when ucnv_clone
    // fails.
    return TConverter(ucnv_clone(it->second.get(), &error));
  }

 private:
  std::mutex FMutex;
  std::map<uint32_t, TConverter> FConverters;
};

TConverterCache& Cache() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TConverterCache& cache = *new TConverterCache;
  return cache;
}

// The calling thread's converter for a code page, reset: a converter keeps state between
// calls, so no two threads share one, and each call starts from a fresh state. A thread keeps
// a few code pages; one that asks for many more starts its set anew.
UConverter* ThreadConverter(uint32_t codePage) {
  // When a thread already holds 16 code pages and asks for a 17th, all 16 are dropped and the new
  // one becomes the only entry.
  constexpr size_t kKeptCodePages = 16;
  thread_local std::map<uint32_t, TConverter> converters;
  auto it = converters.find(codePage);
  if (it == converters.end()) {
    if (converters.size() >= kKeptCodePages) converters.clear();
    // A null clone is kept as well, so later calls for that code page get null and their callers
    // return an empty result.
    it = converters.emplace(codePage, Cache().Clone(codePage)).first;
  }
  UConverter* c = it->second.get();
  if (c) ucnv_reset(c);
  return c;
}

std::string FromUnicode(std::u16string_view text, uint32_t codePage, bool bestFit) {
  UConverter* c = ThreadConverter(codePage);
  if (!c || text.empty()) return {};
  UErrorCode error = U_ZERO_ERROR;
  // Fallback is a setting that ucnv_reset keeps, so it is set on every call; otherwise a best-fit
  // call would leak its mode into a later exact call.
  ucnv_setFallback(c, bestFit ? 1 : 0);
  ucnv_setSubstChars(c, "?", 1, &error);
  // ICU functions do nothing when handed a failure code, so the substitution's status is cleared
  // before the conversion runs.
  error = U_ZERO_ERROR;
  // Worst case is the largest byte count per character times the number of units: 3 units with a
  // maximum of 2 bytes need 6, plus 1 spare.
  std::string out(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(c)) + 1, '\0');
  const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(text.data()),
                                    static_cast<int32_t>(text.size()), &error);
  // On a hard failure the result has one "?" for each UTF-16 unit of the input.
  if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return std::string(text.size(), '?');
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
  UConverter* c = ThreadConverter(codePage);
  if (!c || bytes.empty()) return {};
  UErrorCode error = U_ZERO_ERROR;
  // Two units per byte plus one spare.
  std::u16string out(bytes.size() * 2 + 1, u'\0');
  const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()),
                                  static_cast<int32_t>(out.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &error);
  // On a hard failure the result has one U+FFFD for each input byte.
  if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return std::u16string(bytes.size(), u'\uFFFD');
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage) {
  UErrorCode error = U_ZERO_ERROR;
  // If the NFC instance or the check fails, the text is converted as it stands.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
  // Most text is already composed: checking costs a scan, composing a copy.
  if (U_SUCCESS(error) && nfc &&
      !unorm2_isNormalized(nfc, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &error) &&
      U_SUCCESS(error)) {
    // The 16 spare units leave room for a composed form that is longer; if it still overflows,
    // normalization fails and the uncomposed text is converted below.
    std::u16string composed(text.size() + 16, u'\0');
    const int32_t n = unorm2_normalize(nfc, reinterpret_cast<const UChar*>(text.data()),
                                       static_cast<int32_t>(text.size()),
                                       reinterpret_cast<UChar*>(composed.data()),
                                       static_cast<int32_t>(composed.size()), &error);
    if (U_SUCCESS(error)) {
      composed.resize(static_cast<size_t>(n));
      return FromUnicode(composed, codePage, false);
    }
  }
  return FromUnicode(text, codePage, false);
}

std::string Utf16ToCodePageBestFit(std::u16string_view text, uint32_t codePage) {
  // Unlike Utf16ToCodePage, this variant does not compose the text first.
  return FromUnicode(text, codePage, true);
}

bool SingleByteTable(uint32_t codePage, std::array<char16_t, 256>& table) {
  // Works on a clone it owns, closed on return, rather than on the thread's converter.
  TConverter c = Cache().Clone(codePage);
  // An unknown number yields the 1252 table, since the cache opened 1252 in its place.
  if (!c || ucnv_getMaxCharSize(c.get()) != 1) return false;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    UChar unit = 0xFFFD;
    UErrorCode error = U_ZERO_ERROR;
    // Reset before each byte, so state left by the previous byte cannot affect the next.
    ucnv_reset(c.get());
    const int32_t n = ucnv_toUChars(c.get(), &unit, 1, &byte, 1, &error);
    // A byte maps only when it decodes without error to exactly one unit; anything else becomes
    // U+FFFD.
    table[static_cast<size_t>(b)] = (U_SUCCESS(error) || error == U_STRING_NOT_TERMINATED_WARNING) && n == 1
                                        ? static_cast<char16_t>(unit)
                                        : u'\uFFFD';
  }
  return true;
}

}  // namespace tdb::platform

/*
 * Converts text between UTF-16 and the 8-bit Windows code pages of text columns, and picks a code
 * page from a collation name. TCodePage owns one ICU converter, opened from "windows-" plus the
 * number, and uses it for both directions. Narrow fails as a whole when a character has no byte.
 * Widen never fails but degrades undecodable input. CodePageOfCollation lowercases the name,
 * strips collation suffixes and looks the language up, with 1252 for anything not listed.
 */
#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "ToolFailure.h"

namespace tdbtool {

// The ICU converter name is built from the number, e.g. 1251 opens "windows-1251"; an unknown
// number fails here and raises ToolError rather than leaving a null converter.
TCodePage::TCodePage(int number) : FNumber(number) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string name = "windows-" + std::to_string(number);
  FConverter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) throw ToolError("code page " + std::to_string(number) + " is not available");
  // A character without a byte is an error, not a silent "?".
  ucnv_setFromUCallBack(FConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

// Copying is deleted, so each converter has one owner and is closed once.
TCodePage::~TCodePage() { ucnv_close(FConverter); }

std::optional<std::string> TCodePage::Narrow(std::u16string_view text) const {
  if (text.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  // Four bytes per UTF-16 unit is room for any single-byte or double-byte code page output.
  const int32_t capacity = static_cast<int32_t>(text.size()) * 4;
  std::string bytes(static_cast<size_t>(capacity), '\0');
  // The converter is shared between calls on a const object, so state left by an earlier
  // conversion is cleared first.
  ucnv_resetFromUnicode(FConverter);
  const int32_t length = ucnv_fromUChars(FConverter, bytes.data(), capacity, text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  // With the STOP callback set in the constructor, an unmappable character ends up here as a
  // failure.
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

std::u16string TCodePage::Widen(std::string_view bytes) const {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // Each input byte yields at most one UTF-16 unit, so twice the byte count is ample.
  std::u16string text(bytes.size() * 2, u'\0');
  ucnv_resetToUnicode(FConverter);
  const int32_t length = ucnv_toUChars(FConverter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  // On failure the result still has one replacement character per input byte, so callers always
  // get text of a predictable length.
  if (U_FAILURE(status)) return std::u16string(bytes.size(), u'\uFFFD');
  text.resize(static_cast<size_t>(length));
  return text;
}

namespace {

// Languages whose Windows ANSI code page is not 1252, by English language name.
constexpr std::array<std::pair<std::string_view, int>, 30> kLanguageCodePages{{
    {"albanian", 1250},   {"bosnian", 1250},    {"croatian", 1250},   {"czech", 1250},     {"hungarian", 1250},
    {"polish", 1250},     {"romanian", 1250},   {"slovak", 1250},     {"slovenian", 1250}, {"belarusian", 1251},
    {"bulgarian", 1251},  {"kazakh", 1251},     {"macedonian", 1251}, {"russian", 1251},   {"serbian", 1251},
    {"ukrainian", 1251},  {"greek", 1253},      {"turkish", 1254},    {"azerbaijani", 1254}, {"hebrew", 1255},
    {"arabic", 1256},     {"persian", 1256},    {"urdu", 1256},       {"estonian", 1257},  {"latvian", 1257},
    {"lithuanian", 1257}, {"vietnamese", 1258}, {"thai", 874},        {"japanese", 932},   {"korean", 949},
}};

// Only ASCII is folded; every other unit becomes '?', which no table entry contains, so such names
// fall back to 1252.
std::string Lower(std::u16string_view text) {
  std::string lower;
  for (const char16_t unit : text) lower += unit < 0x80 ? static_cast<char>(std::tolower(unit)) : '?';
  return lower;
}

}  // namespace

// Example: "Russian_CI_AS" lowers to "russian_ci_as"; "_as" is stripped first, then "_ci", leaving
// "russian", which maps to 1251.
int CodePageOfCollation(std::u16string_view collation) {
  std::string name = Lower(collation);
  for (const std::string_view suffix : {"_as", "_ai", "_cs", "_ci"})
    if (name.size() >= 3 && name.ends_with(suffix)) name.resize(name.size() - 3);
  const auto found = std::find_if(kLanguageCodePages.begin(), kLanguageCodePages.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  // Names not in the table, including the empty name, give Windows-1252.
  return found == kLanguageCodePages.end() ? 1252 : found->second;
}

}  // namespace tdbtool

// Small text helpers of the components: engine strings (zero-terminated UTF-16 in caller
// buffers) to std::u16string and back, and "%s" / "%d" formatting of the message texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tdbeng.h"

namespace tdb::da {

// A zero-terminated copy of `text` for an engine call.
std::vector<TTdbChar> EngineText(std::u16string_view text);

// The text an engine call wrote into `buffer` (up to the first zero).
std::u16string FromEngine(const TTdbChar* buffer, size_t capacity);

// Calls `fill(buffer, maxLen)` with a buffer of maxLen + 1 characters and answers the text and
// the call's result.
template <typename TFill>
std::u16string ReadEngineText(int32_t maxLen, TFill&& fill, int32_t* result = nullptr) {
  std::vector<TTdbChar> buffer(static_cast<size_t>(maxLen) + 1, 0);
  const int32_t answer = fill(buffer.data(), maxLen);
  if (result != nullptr) *result = answer;
  return answer < 0 ? std::u16string() : FromEngine(buffer.data(), buffer.size());
}

// Replaces each "%s" (UTF-8 arguments) or "%d" in turn; other text stays.
std::string FormatMessage(std::string_view format, const std::vector<std::string>& arguments);

// Case-insensitive comparison of ASCII letters; other characters compare exactly.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

// Splits `text` at `separator`, trimming blanks.
std::vector<std::u16string> SplitList(std::u16string_view text, char16_t separator);

}  // namespace tdb::da

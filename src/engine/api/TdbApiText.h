// Text across the flat interface. Arguments are zero-terminated UTF-16 strings, a null pointer
// counting as empty. Results go into caller buffers under one rule: at most MaxLen characters
// are copied and a terminating zero always follows them, so the buffer holds MaxLen + 1
// characters; a null buffer or a negative MaxLen receives nothing. A character of two UTF-16
// units is copied whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tdbeng.h"

namespace tdb {

std::u16string TdbArgText(const TTdbChar* text);
// The same as UTF-8, the engine's spelling of names and paths.
std::string TdbArgUtf8(const TTdbChar* text);

// Copies `text` (UTF-16, or UTF-8 converted first) under the rule above; returns the number of
// characters copied.
int32_t TdbCopyText(std::u16string_view text, TTdbChar* buffer, int32_t maxLen);
int32_t TdbCopyText(std::string_view utf8Text, TTdbChar* buffer, int32_t maxLen);

// The text of a character array of a caller's record, which ends at its terminator or at the
// array's end, whichever comes first.
template <size_t Capacity>
std::u16string TdbFieldText(const TTdbChar (&field)[Capacity]) {
  std::u16string text;
  for (size_t i = 0; i < Capacity && field[i] != 0; ++i) text += static_cast<char16_t>(field[i]);
  return text;
}

// Into a character array of a record, whose capacity includes the terminator.
template <size_t Capacity>
int32_t TdbCopyToField(std::u16string_view text, TTdbChar (&field)[Capacity]) {
  static_assert(Capacity >= 1);
  return TdbCopyText(text, field, static_cast<int32_t>(Capacity - 1));
}

}  // namespace tdb

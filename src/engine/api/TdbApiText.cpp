#include "TdbApiText.h"

#include <algorithm>
#include <cstring>

#include "TdbText.h"

namespace tdb {

static_assert(sizeof(TTdbChar) == sizeof(char16_t));

std::u16string TdbArgText(const TTdbChar* text) {
  std::u16string result;
  if (text == nullptr) return result;
  // TTdbChar and char16_t are distinct types: the units are copied, never read through a cast.
  for (const TTdbChar* unit = text; *unit != 0; ++unit) result += static_cast<char16_t>(*unit);
  return result;
}

std::string TdbArgUtf8(const TTdbChar* text) { return Utf16ToUtf8(TdbArgText(text)); }

int32_t TdbCopyText(std::u16string_view text, TTdbChar* buffer, int32_t maxLen) {
  if (buffer == nullptr || maxLen < 0) return 0;
  size_t count = std::min(text.size(), static_cast<size_t>(maxLen));
  // A cut between the halves of a surrogate pair would leave half a character: cut before it.
  if (count > 0 && count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
  std::memcpy(buffer, text.data(), count * sizeof(TTdbChar));
  buffer[count] = 0;
  return static_cast<int32_t>(count);
}

int32_t TdbCopyText(std::string_view utf8Text, TTdbChar* buffer, int32_t maxLen) {
  return TdbCopyText(std::u16string_view(Utf8ToUtf16(utf8Text)), buffer, maxLen);
}

}  // namespace tdb

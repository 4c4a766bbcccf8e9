/*
 * Converts between std::u16string and the zero-terminated character buffers of engine calls, fills
 * "%s" and "%d" placeholders in message texts, compares text with ASCII-only case folding and
 * splits separated lists. The helpers are independent functions that share no state.
 */
#include "TdbText.h"

namespace tdb::da {

std::vector<TTdbChar> EngineText(std::u16string_view text) {
  std::vector<TTdbChar> buffer(text.begin(), text.end());
  // The vector's size includes this terminator, so callers pass data() of a vector one longer than
  // the text.
  buffer.push_back(0);
  return buffer;
}

std::u16string FromEngine(const TTdbChar* buffer, size_t capacity) {
  size_t length = 0;
  while (length < capacity && buffer[length] != 0) ++length;
  return std::u16string(buffer, buffer + length);
}

std::string FormatMessage(std::string_view format, const std::vector<std::string>& arguments) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A placeholder with no argument left stays literal: "%s of %s" with only "a" gives "a of %s".
    // "%d" takes the next string argument as it is.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
        next < arguments.size()) {
      out += arguments[next++];
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only a-z are folded, by subtracting 32 to reach A-Z.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::vector<std::u16string> SplitList(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> items;
  size_t start = 0;
  // The "<=" lets a final empty item after a trailing separator be visited; empty or all-blank
  // items are dropped, so "a; ;b;" gives {"a", "b"} and empty text gives none.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view item = text.substr(start, end - start);
    while (!item.empty() && item.front() == u' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == u' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

}  // namespace tdb::da

// What the demo file and the generator's records are checked against: strict UTF-8, the
// accented letters of Hungarian and the units of measure a classification uses.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tdb::bench::test {

inline const std::u32string kAccentedLetters = U"áéíóöőúüűÁÉÍÓÖŐÚÜŰ";

inline const std::set<std::string> kUnits = {"db", "kg", "g", "t", "l", "m", "m2", "m3",
                                             "pár", "készlet", "csomag", "tekercs"};

// The code points of `text`, or nothing when it is not well-formed UTF-8 (overlong forms,
// surrogates and values beyond U+10FFFF are not).
inline std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string result;
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                          : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (byte(i + k) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    result += c;
    i += length;
  }
  return result;
}

}  // namespace tdb::bench::test

/*
 * Converts text between UTF-8 bytes and UTF-16 code units. DecodeUtf8 checks each multi-byte
 * sequence and rejects the whole input at the first ill-formed one. Utf16Argument turns that
 * rejection into a usage error for command-line input. EncodeUtf8 never rejects; it replaces lone
 * surrogates. FieldText copies a zero-terminated interface string up to its terminator.
 */
#include "Utf.h"

#include "ToolFailure.h"

namespace tdbtool {

std::optional<std::u16string> DecodeUtf8(std::string_view utf8) {
  std::u16string out;
  // Each input byte gives at most one UTF-16 unit (a four-byte sequence gives two), so the output
  // never grows past this reservation.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    // Leads above 0xF4 would pass U+10FFFF. A stray continuation byte used as a lead falls to the
    // rejecting branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // Rejects a sequence cut short at the end of the input; the subtraction cannot underflow
    // because i < size.
    if (utf8.size() - i < length) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // The `least` bound catches overlong three- and four-byte forms: E0 80 80 decodes to 0, below
    // 0x800, and is rejected.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving the high unit D83D;
    // 0xF600 & 0x3FF is 0x200, giving the low unit DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

std::u16string Utf16Argument(std::string_view utf8, std::string_view what) {
  std::optional<std::u16string> text = DecodeUtf8(utf8);
  if (!text) throw UsageError(std::string(what) + " is not valid UTF-8");
  return *text;
}

std::string EncodeUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    // A high surrogate followed by a low one combines into one code point; the ++i inside consumes
    // the low unit.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::u16string FieldText(const TTdbChar* units) {
  std::u16string text;
  // Widens each unit to char16_t and stops at the first zero, so the array must hold a terminator.
  for (; *units != 0; ++units) text += static_cast<char16_t>(*units);
  return text;
}

}  // namespace tdbtool

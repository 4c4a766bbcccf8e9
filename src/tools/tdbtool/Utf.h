// UTF-8 (the command line, CSV files, standard output) to and from UTF-16 (the interface).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tdbeng.h"

namespace tdbtool {

// The UTF-16 form of well-formed UTF-8, or nothing for ill-formed bytes (overlong forms,
// surrogates, code points above U+10FFFF, cut sequences).
std::optional<std::u16string> DecodeUtf8(std::string_view utf8);
// Like DecodeUtf8, but ill-formed input is a usage error naming `what`.
std::u16string Utf16Argument(std::string_view utf8, std::string_view what);
// Unpaired surrogates become U+FFFD.
std::string EncodeUtf8(std::u16string_view utf16);
// A zero-terminated interface string of a fixed array or buffer.
std::u16string FieldText(const TTdbChar* units);
inline std::string EncodeUtf8(const TTdbChar* units) { return EncodeUtf8(FieldText(units)); }

// Zero-terminated argument for the interface.
inline const TTdbChar* Arg(const std::u16string& text) { return reinterpret_cast<const TTdbChar*>(text.c_str()); }

}  // namespace tdbtool

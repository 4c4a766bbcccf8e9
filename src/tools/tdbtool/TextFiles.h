// The files import reads and export writes: a path or "-" for standard input or output, and
// their character encoding. The commands work in UTF-8; a file in another encoding (an ICU
// converter name such as "windows-1250" or "ISO-8859-2") is converted as a whole, and a
// character the encoding cannot hold is an error, never a silent "?".
#pragma once

#include <string>
#include <string_view>

namespace tdbtool {

// The bytes of `path`, or of standard input for "-".
std::string ReadInput(const std::string& path);
// Writes `bytes` to `path` (replacing it), or to standard output for "-".
void WriteOutput(const std::string& path, std::string_view bytes);

// True for the names of UTF-8 ("UTF-8", "utf8", any case).
bool IsUtf8(std::string_view encoding);
// `bytes` in `encoding` as UTF-8; a UTF-8 byte order mark stays for the CSV reader to skip.
std::string DecodeText(std::string_view bytes, const std::string& encoding);
// UTF-8 `text` in `encoding`.
std::string EncodeText(std::string_view text, const std::string& encoding);

}  // namespace tdbtool

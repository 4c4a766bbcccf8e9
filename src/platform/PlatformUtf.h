// UTF-8 and UTF-16, the two encodings of text at the program's boundaries (messages, the Qt
// windows, command lines) and inside it (values, names).
//
// Neither direction fails: an unpaired surrogate, a malformed or truncated sequence and a code
// point beyond U+10FFFF each become U+FFFD, one for every offending unit, and reading goes on.
#pragma once

#include <string>
#include <string_view>

namespace tdb::platform {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace tdb::platform

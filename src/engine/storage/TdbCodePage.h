// The 8-bit code page of table files of levels 2 to 5: Windows-1252. Every byte maps to one
// UTF-16 unit and back (the five bytes the code page leaves undefined map to the C1 control
// of the same value), so a scrambled 8-bit password survives the round trip. Characters
// outside the code page become "?".
#pragma once

#include <string>
#include <string_view>

namespace tdb {

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);
// UTF-8 for messages (unpaired surrogates become U+FFFD).
std::string ToUtf8(std::u16string_view text);

}  // namespace tdb

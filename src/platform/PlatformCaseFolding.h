// Case folding of names through ICU: the full folding of the Unicode standard (every script,
// and foldings that change the length, such as "ß" to "ss"), without the Turkic special case,
// so a name compares the same whatever the locale.
#pragma once

#include <string>

namespace tdb::platform {

// Appends the case folding of the code point c (one to three code points) to `folded`.
void AppendFoldedCase(char32_t c, std::u32string& folded);

}  // namespace tdb::platform

#include "PlatformCaseFolding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace tdb::platform {

void AppendFoldedCase(char32_t c, std::u32string& folded) {
  if (c < 0x80) {  // ASCII, the common case, without a call into ICU
    folded.push_back(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return;
  }
  UChar source[2];
  int32_t length = 0;
  UBool failed = false;
  U16_APPEND(source, length, 2, static_cast<UChar32>(c), failed);
  UChar target[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count =
      failed ? -1 : u_strFoldCase(target, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
  if (count < 0 || U_FAILURE(status)) {  // not a code point ICU takes: it folds to itself
    folded.push_back(c);
    return;
  }
  for (int32_t i = 0; i < count;) {
    UChar32 unit;
    U16_NEXT(target, i, count, unit);
    folded.push_back(static_cast<char32_t>(unit));
  }
}

}  // namespace tdb::platform

// Code pages through ICU: 8-bit text of a Windows code page to UTF-16 and back.
//
// Code pages are named by their Windows numbers (1250, 1252, 850, 932, ...). Converters are
// opened once per code page and kept for the life of the process; every function may be called
// from any thread. An unknown code page behaves as Windows-1252.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tdb::platform {

// 8-bit text to UTF-16; bytes without a character become U+FFFD.
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);

// UTF-16 to 8-bit text without best-fit mapping: composed sequences are first joined (as the
// composite check of the Windows narrowing does) and every character the code page lacks
// becomes "?".
std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage);

// UTF-16 to 8-bit text with best-fit mapping (a close character where the exact one is missing).
std::string Utf16ToCodePageBestFit(std::u16string_view text, uint32_t codePage);

// The 256 UTF-16 units of a single-byte code page (a byte without a character maps to U+FFFD);
// false for multi-byte code pages.
bool SingleByteTable(uint32_t codePage, std::array<char16_t, 256>& table);

}  // namespace tdb::platform

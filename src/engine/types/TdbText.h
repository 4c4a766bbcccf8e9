// Text helpers of the value layer: UTF-16 <-> UTF-8 for messages, the Windows-1252 code page
// (the process's ANSI code page on this platform, and the built-in collation's), and ASCII
// conversions of numbers. None of them depends on the process locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "PlatformUtf.h"

namespace tdb {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
// ASCII text to UTF-16 (bytes above 127 are taken as Windows-1252).
std::u16string AsciiToUtf16(std::string_view text);

// Windows-1252: byte to UTF-16 code unit (the five unassigned bytes map to themselves).
char16_t Widen1252(uint8_t byte);
std::u16string Widen1252(std::string_view bytes);
// UTF-16 code unit to Windows-1252 without best fit; nullopt when it has no byte there.
std::optional<uint8_t> Narrow1252(char16_t unit);
// Text to Windows-1252, "?" for every unit without a byte.
std::string Narrow1252(std::u16string_view text);

// Decimal text of a signed 64-bit number.
std::u16string IntToText(int64_t value);
// Parses a 64-bit decimal integer: optional blanks, optional sign, digits, optional blanks;
// nullopt when the text is not such a number or does not fit.
std::optional<int64_t> TextToInt(std::u16string_view text);

// Invariant shortest general form with at most 15 significant digits ("." separator, exponent
// form "1.5E-7" / "1E16" only for values below 0.00001 or needing more than 15 digits).
std::u16string FloatToText(double value);
// Parses the invariant form; nullopt when the text is not a number.
std::optional<double> TextToFloat(std::u16string_view text);

// The parts one after another.
std::u16string Concat(std::initializer_list<std::u16string_view> parts);

// ASCII-only case-insensitive equality.
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

}  // namespace tdb

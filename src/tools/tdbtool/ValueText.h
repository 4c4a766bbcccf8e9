// The engine's text forms of values that are not plain integers or strings, both ways, and
// the little-endian byte access the record layouts use. Parsing failures raise EValueError
// with the engine's wording.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tdbtool {

// A value text that does not fit its column.
class EValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

uint64_t ReadLittleEndian(const uint8_t* bytes, int size);
int64_t ReadSignedLittleEndian(const uint8_t* bytes, int size);
void WriteLittleEndian(uint8_t* bytes, int size, uint64_t value);

// Packed dates (year * 512 + month * 32 + day) as "dd.mm.yyyy"; parsing also takes
// "mm/dd/yyyy" and "yyyy-mm-dd", and a year of one or two digits is 1930..2029.
std::string DateText(int32_t packed);
int32_t ParseDate(std::string_view text);
// Milliseconds since midnight as "hh", "hh:nn", "hh:nn:ss" or "hh:nn:ss.zzz" by `precision`
// (1 to 4); parsing takes "h[:m[:s[.f]]]" with an optional " AM" or " PM".
std::string TimeText(int64_t milliseconds, int32_t precision);
int32_t ParseTime(std::string_view text);
// Up to 15 significant digits, "." as the decimal point, exponent form ("E") only where the
// fixed form needs more digits or the value is below 0.00001.
std::string FloatText(double value);
double ParseFloat(std::string_view text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" over the 16 bytes of a GUID's record form.
std::string GuidText(const uint8_t* bytes);
void ParseGuid(std::string_view text, uint8_t* bytes);
std::string HexText(std::string_view bytes);
std::string ParseHex(std::string_view text);

}  // namespace tdbtool

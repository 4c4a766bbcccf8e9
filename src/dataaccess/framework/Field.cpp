/*
 * Converts field values between the types a column holds and the texts users type or read, on top
 * of the dataset's buffer access. Value and SetValue go through the dataset; Convert turns an
 * incoming value into the field's own type, and FormatValue turns a stored value back into text.
 * The As… accessors build on these two, and memo and blob fields use the dataset's blob streams
 * through AsBytes and SetAsBytes. The helpers in the anonymous namespace parse and print the
 * dotted date and colon time forms that Convert and FormatValue share.
 */
#include "Field.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "DataSet.h"

namespace tdb::da {

namespace {

bool IsIntegerType(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallInt:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
      return true;
    default:
      return false;
  }
}

// GUID fields count as text here, so they keep their value as a string and take the
// character-width rules of string fields.
bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

// Converts to UTF-8 first and strips only spaces and tabs at both ends; text that is all blanks
// gives an empty string, which Convert treats as null.
std::string Trimmed(const std::u16string& text) {
  std::string ascii = ToUtf8(text);
  const size_t first = ascii.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return ascii.substr(first, ascii.find_last_not_of(" \t") - first + 1);
}

// Builds the message from the user's untrimmed text, e.g. "'12a' is not a valid integer value".
[[noreturn]] void ConversionFails(const std::u16string& text, const char* what) {
  throw EConvertError("'" + ToUtf8(text) + "' is not a valid " + what);
}

// Reads unsigned decimal digits at `pos`; false when there are none.
bool ReadNumber(const std::string& s, size_t& pos, int64_t& value, size_t maxDigits = 9) {
  const size_t start = pos;
  value = 0;
  // maxDigits caps how many digits are taken, so "20240" read with a cap of 4 gives 2024 and
  // leaves pos on the final '0'; the default of 9 keeps the value far below the int64_t range.
  while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
    value = value * 10 + (s[pos++] - '0');
  return pos > start;
}

// "yyyy.mm.dd[.]" or "yyyy-mm-dd"; answers the day number or -1.
int64_t ParseDate(const std::string& s, size_t& pos) {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  // The first separator, dot or hyphen, must also be used between month and day, so "2024.03-05"
  // fails.
  if (!ReadNumber(s, pos, year, 4) || pos >= s.size() || (s[pos] != '.' && s[pos] != '-')) return -1;
  const char separator = s[pos++];
  if (!ReadNumber(s, pos, month, 2) || pos >= s.size() || s[pos] != separator) return -1;
  ++pos;
  if (!ReadNumber(s, pos, day, 2)) return -1;
  // Only the dotted form may end in a trailing dot, which is the form FormatDate prints.
  if (separator == '.' && pos < s.size() && s[pos] == '.') ++pos;
  const TDateParts parts{static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)};
  // Range checks happen here, so "2024.02.30" and "0000.01.01" both give -1.
  return IsValidDate(parts) ? DateToDays(parts) : -1;
}

// "hh:mm[:ss[.zzz]]"; answers milliseconds or -1.
int64_t ParseTime(const std::string& s, size_t& pos) {
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  int64_t milli = 0;
  if (!ReadNumber(s, pos, hour, 2) || pos >= s.size() || s[pos] != ':') return -1;
  ++pos;
  if (!ReadNumber(s, pos, minute, 2)) return -1;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadNumber(s, pos, second, 2)) return -1;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      const size_t start = pos;
      if (!ReadNumber(s, pos, milli, 3)) return -1;
      // Pads the fraction to milliseconds: "12:30:05.5" reads milli 5 and scales it to 500, for a
      // result of 45005500.
      for (size_t digits = pos - start; digits < 3; ++digits) milli *= 10;
    }
  }
  // Hours and minutes may be given with one digit, but values above 23:59:59 are refused.
  if (hour > 23 || minute > 59 || second > 59) return -1;
  return ((hour * 60 + minute) * 60 + second) * 1000 + milli;
}

// Widens each byte to one UTF-16 unit, so it is only used on ASCII text such as digits and
// separators.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string FormatDate(int64_t days) {
  const TDateParts parts = DaysToDate(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d.", parts.Year, parts.Month, parts.Day);
  return text;
}

// Milliseconds are dropped and hours are not wrapped at 24, e.g. 45005500 prints "12:30:05".
std::string FormatTime(int64_t milliseconds) {
  const int64_t seconds = milliseconds / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

}  // namespace

// A calculated field always gets FieldNo 0, whatever number the caller passes.
TField::TField(TDataSet& dataSet, std::u16string name, TFieldType type, int32_t size, int32_t fieldNo,
               TFieldKind kind)
    : FDataSet(dataSet), FFieldName(std::move(name)), FDataType(type), FFieldKind(kind), FSize(size),
      FFieldNo(kind == TFieldKind::fkCalculated ? 0 : fieldNo) {}

bool TField::IsBlob() const {
  return FDataType == TFieldType::ftMemo || FDataType == TFieldType::ftWideMemo || FDataType == TFieldType::ftBlob;
}

// A text slot grows with its character count (a 10-character string gives 23 bytes); every other
// type takes 9 bytes.
int32_t TField::CalcDataSize() const {
  return IsTextType(FDataType) ? 3 + 2 * FSize : 9;
}

// The defaults match the printed forms: "yyyy.mm.dd." is 11 characters, "hh:mm:ss" is 8, the time
// stamp is 20, and "False" is 5.
int32_t TField::DisplayWidth() const {
  if (FDisplayWidth > 0) return FDisplayWidth;
  if (IsTextType(FDataType)) return FSize;
  switch (FDataType) {
    case TFieldType::ftDate: return 11;
    case TFieldType::ftTime: return 8;
    case TFieldType::ftDateTime: return 20;
    case TFieldType::ftBoolean: return 5;
    default: return 10;
  }
}

// Without an explicit SetAlignment, integers and floats are right-justified and everything else is
// left-justified.
TAlignment TField::Alignment() const {
  if (FAlignmentSet) return FAlignment;
  return IsIntegerType(FDataType) || FDataType == TFieldType::ftFloat ? TAlignment::taRightJustify
                                                                       : TAlignment::taLeftJustify;
}

TFieldValue TField::Value() const { return FDataSet.GetFieldValue(*this); }

bool TField::IsNull() const { return tdb::da::IsNull(Value()); }

// For a memo or blob, null and text go through SetAsString so they are encoded into the blob
// stream; other value types fall through and are stored as their formatted text.
void TField::SetValue(const TFieldValue& value) {
  if (IsBlob()) {
    const auto* text = std::get_if<std::u16string>(&value);
    if (tdb::da::IsNull(value) || text != nullptr) {
      SetAsString(text != nullptr ? *text : std::u16string());
      return;
    }
  }
  FDataSet.SetFieldValue(*this, Convert(value));
}

// Null always passes through unchanged, and text or blob fields accept any value by formatting it.
TFieldValue TField::Convert(const TFieldValue& value) const {
  if (tdb::da::IsNull(value)) return value;
  if (IsTextType(FDataType) || IsBlob()) {
    if (std::holds_alternative<std::u16string>(value)) return value;
    return FormatValue(value);
  }
  if (const auto* textValue = std::get_if<std::u16string>(&value)) {
    const std::string text = Trimmed(*textValue);
    // Blank text clears the field instead of failing.
    if (text.empty()) return {};
    size_t pos = 0;
    switch (FDataType) {
      case TFieldType::ftBoolean: {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Matching is case-insensitive after trimming; IGEN and NEM are accepted beside TRUE,
        // FALSE, 1 and 0. ConversionFails never returns, so control does not fall into the float
        // case.
        if (upper == "TRUE" || upper == "1" || upper == "IGEN") return true;
        if (upper == "FALSE" || upper == "0" || upper == "NEM") return false;
        ConversionFails(*textValue, "boolean value");
      }
      case TFieldType::ftFloat: {
        std::string dotted = text;
        // A decimal comma is accepted as well as a dot, so "3,5" stores 3.5; infinities and NaN
        // are refused.
        for (char& c : dotted) if (c == ',') c = '.';
        double result = 0;
        const auto [end, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), result);
        if (error != std::errc() || end != dotted.data() + dotted.size() || !std::isfinite(result))
          ConversionFails(*textValue, "floating point value");
        return result;
      }
      case TFieldType::ftDate: {
        const int64_t days = ParseDate(text, pos);
        // The whole trimmed text must be consumed, so "2024.01.15x" fails even though ParseDate
        // succeeds.
        if (days < 0 || pos != text.size()) ConversionFails(*textValue, "date");
        return days;
      }
      case TFieldType::ftTime: {
        const int64_t ms = ParseTime(text, pos);
        if (ms < 0 || pos != text.size()) ConversionFails(*textValue, "time");
        return ms;
      }
      case TFieldType::ftDateTime: {
        const int64_t days = ParseDate(text, pos);
        if (days < 0) ConversionFails(*textValue, "date and time");
        int64_t ms = 0;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        // The time part is optional: "2024.01.15." alone means midnight of that day.
        if (pos < text.size()) ms = ParseTime(text, pos);
        if (ms < 0 || pos != text.size()) ConversionFails(*textValue, "date and time");
        // A time stamp travels as a double of milliseconds; day 1 at 12:00 gives 86400000 +
        // 43200000 = 129600000.
        return static_cast<double>(days * kMillisecondsPerDay + ms);
      }
      default: {
        int64_t result = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error != std::errc() || end != text.data() + text.size()) ConversionFails(*textValue, "integer value");
        return result;
      }
    }
  }
  // True and false become 1 and 0 for numeric types; for date and time fields this stores day 1 or
  // one millisecond.
  if (const auto* flag = std::get_if<bool>(&value)) {
    if (FDataType == TFieldType::ftBoolean) return *flag;
    if (FDataType == TFieldType::ftFloat) return *flag ? 1.0 : 0.0;
    return int64_t{*flag ? 1 : 0};
  }
  if (const auto* number = std::get_if<int64_t>(&value)) {
    if (FDataType == TFieldType::ftBoolean) return *number != 0;
    if (FDataType == TFieldType::ftFloat || FDataType == TFieldType::ftDateTime) return static_cast<double>(*number);
    return *number;
  }
  const double real = std::get<double>(value);
  if (FDataType == TFieldType::ftFloat || FDataType == TFieldType::ftDateTime) return real;
  if (FDataType == TFieldType::ftBoolean) return real != 0;
  // Only finite whole numbers up to 9.2e18 in magnitude are cast, so 2.5 or 1e19 raise
  // EConvertError rather than being truncated.
  if (!std::isfinite(real) || real != std::trunc(real) || std::fabs(real) > 9.2e18)
    throw EConvertError("'" + ToUtf8(FormatValue(real)) + "' is not a valid integer value");
  return static_cast<int64_t>(real);
}

std::u16string TField::FormatValue(const TFieldValue& value) const {
  if (tdb::da::IsNull(value)) return {};
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  // Booleans always print as "True" or "False", whatever the field's type.
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? u"True" : u"False";
  if (const auto* number = std::get_if<int64_t>(&value)) {
    // Integers of date and time fields print in the dotted date or colon time form, and all others
    // print as plain decimal.
    if (FDataType == TFieldType::ftDate) return Ascii(FormatDate(*number));
    if (FDataType == TFieldType::ftTime) return Ascii(FormatTime(*number));
    return Ascii(std::to_string(*number));
  }
  const double real = std::get<double>(value);
  // Splits the milliseconds into a day number and a time of day, e.g. 86400000 prints "0001.01.01.
  // 00:00:00".
  if (FDataType == TFieldType::ftDateTime && std::isfinite(real)) {
    const auto ms = static_cast<int64_t>(real);
    return Ascii(FormatDate(ms / kMillisecondsPerDay) + " " + FormatTime(ms % kMillisecondsPerDay));
  }
  char text[40];
  // to_chars gives the shortest text that reads back to the same double; a conversion error yields
  // empty text.
  const auto [end, error] = std::to_chars(text, text + sizeof text, real);
  return error == std::errc() ? Ascii(std::string(text, end)) : std::u16string();
}

std::u16string TField::AsString() const {
  if (IsBlob()) {
    const std::string bytes = AsBytes();
    if (FDataType == TFieldType::ftMemo) return FDataSet.DecodeText8(bytes);
    if (FDataType == TFieldType::ftWideMemo) {
      // Reads little-endian pairs of bytes; an odd trailing byte is ignored.
      std::u16string text(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
      return text;
    }
    // A plain blob maps each byte to one UTF-16 unit in the range 0 to 255.
    return std::u16string(bytes.begin(), bytes.end());
  }
  return FormatValue(Value());
}

void TField::SetAsString(const std::u16string& text) {
  if (!IsBlob()) {
    SetValue(TFieldValue{text});
    return;
  }
  std::string bytes;
  if (FDataType == TFieldType::ftMemo) {
    bytes = FDataSet.EncodeText8(text);
  } else if (FDataType == TFieldType::ftWideMemo) {
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  } else {
    // Keeps only the low 8 bits of each unit, the reverse of AsString's byte mapping.
    for (char16_t c : text) bytes.push_back(static_cast<char>(c));
  }
  SetAsBytes(bytes);
}

int64_t TField::AsLargeInt() const {
  const TFieldValue value = Value();
  if (tdb::da::IsNull(value)) return 0;
  // Float and date-time values are truncated toward zero, and non-finite values read as 0.
  if (FDataType == TFieldType::ftFloat || FDataType == TFieldType::ftDateTime) {
    const double real = std::get<double>(value);
    return std::isfinite(real) ? static_cast<int64_t>(real) : 0;
  }
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  // Text fields read as integers convert their text.
  const std::string text = Trimmed(std::get<std::u16string>(value));
  int64_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size())
    ConversionFails(std::get<std::u16string>(value), "integer value");
  return result;
}

double TField::AsFloat() const {
  const TFieldValue value = Value();
  if (tdb::da::IsNull(value)) return 0;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* number = std::get_if<int64_t>(&value)) return static_cast<double>(*number);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  // Text is converted by a temporary float field of the same dataset, so it follows Convert's
  // rules for floats, including the decimal comma.
  TField probe(FDataSet, FFieldName, TFieldType::ftFloat, 0, 0, TFieldKind::fkCalculated);
  return std::get<double>(probe.Convert(value));
}

bool TField::AsBoolean() const {
  const TFieldValue value = Value();
  if (tdb::da::IsNull(value)) return false;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* number = std::get_if<int64_t>(&value)) return *number != 0;
  if (const auto* real = std::get_if<double>(&value)) return *real != 0;
  // A temporary boolean field applies Convert's accepted words; any other text raises
  // EConvertError.
  TField probe(FDataSet, FFieldName, TFieldType::ftBoolean, 0, 0, TFieldKind::fkCalculated);
  return std::get<bool>(probe.Convert(value));
}

std::string TField::AsBytes() const {
  if (!IsBlob()) return ToUtf8(AsString());
  // Without a buffer for the current state there is nothing to read, so the result is empty.
  if (FDataSet.StateBuffer() == nullptr) return {};
  auto stream = FDataSet.CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  // Shrinks the string to the bytes actually read, in case the stream yields fewer than its
  // reported size.
  bytes.resize(static_cast<size_t>(stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

void TField::SetAsBytes(const std::string& bytes) {
  if (!IsBlob()) {
    SetAsString(FromUtf8(bytes));
    return;
  }
  auto stream = FDataSet.CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::u16string TField::DisplayText() const {
  // A grid shows a binary blob only as a placeholder, and memos only up to their first line break.
  if (FDataType == TFieldType::ftBlob) return IsNull() ? u"" : u"(BLOB)";
  if (IsBlob()) {
    std::u16string text = AsString();
    const size_t lineEnd = text.find_first_of(u"\r\n");
    return lineEnd == std::u16string::npos ? text : text.substr(0, lineEnd);
  }
  return FormatValue(Value());
}

// Unlike DisplayText, an editor gets the whole memo, line breaks included.
std::u16string TField::Text() const { return IsBlob() ? AsString() : FormatValue(Value()); }

}  // namespace tdb::da

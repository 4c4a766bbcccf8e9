/*
 * Describes a table's columns and converts between a record buffer and the text forms of column
 * values. ReadColumns builds one TColumn per field from the cursor's field specs, checks its
 * placement and gives 8-bit text columns a code page. TRecord owns a buffer of the table's record
 * size: Read or Begin fill it from the cursor, Text decodes a column's bytes, Set encodes text
 * into them, and Write hands it back. Memo, WideMemo and Blob values bypass the buffer: BlobText
 * reads them through the cursor, and Set queues them in FBlobs for Write to send after the record.
 * An edit therefore runs Begin, then Set per column, then Write.
 */
#include "ColumnValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "EngineSession.h"
#include "ToolFailure.h"
#include "Utf.h"

namespace tdbtool {

namespace {

// Type codes as the field specs report them; codes 14 and 15 have no entry, so TypeName gives them
// the empty string.
enum : int16_t {
  ctChar = 0, ctString = 1, ctInt16 = 2, ctFloat = 3, ctByte = 4, ctBoolean = 5, ctDate = 6, ctMemo = 7,
  ctEnum = 8, ctRecordId = 9, ctLink = 10, ctBlob = 11, ctRelation = 12, ctTime = 13, ctLongInt = 16,
  ctDateTime = 17, ctWideString = 18, ctWideMemo = 19, ctInt64 = 20, ctGuid = 21
};

// Option bits of a field spec, tested by HasIndicator and Nullable.
constexpr uint8_t kNullIndicatorOption = 0x08;
constexpr uint8_t kNullableOption = 0x20;
// 24 × 60 × 60 × 1000; a DateTime time must stay below this.
constexpr int32_t kMillisecondsPerDay = 86400000;
// 1 × 512 + 1 × 32 + 1 = 545, the packed date 01.01.0001 that a DateTime given only a time is
// stored with.
constexpr int32_t kFirstOfJanuaryOfYearOne = 1 * 512 + 1 * 32 + 1;

// One table serves both TypeName and TypeCode, so the names round-trip.
constexpr std::array<std::pair<int16_t, std::string_view>, 20> kTypeNames{{
    {ctChar, "Char"}, {ctString, "String"}, {ctInt16, "Int16"}, {ctFloat, "Float"}, {ctByte, "Byte"},
    {ctBoolean, "Boolean"}, {ctDate, "Date"}, {ctMemo, "Memo"}, {ctEnum, "Enum"}, {ctRecordId, "RecordId"},
    {ctLink, "Link"}, {ctBlob, "Blob"}, {ctRelation, "Relation"}, {ctTime, "Time"}, {ctLongInt, "LongInt"},
    {ctDateTime, "DateTime"}, {ctWideString, "WideString"}, {ctWideMemo, "WideMemo"}, {ctInt64, "Int64"},
    {ctGuid, "Guid"},
}};

// --- Integers -----------------------------------------------------------------------------------

struct TIntegerRange {
  // Low and High are the inclusive bounds ParseInteger enforces; Size is the byte width Text and
  // Set use; SqlName appears only in range errors.
  int64_t Low;
  int64_t High;
  int Size;
  const char* SqlName;
};

// Int64 and every type not listed take the default: the full int64 range in 8 bytes.
TIntegerRange RangeOf(int16_t type) {
  switch (type) {
    case ctInt16: return {-32768, 32767, 2, "SmallInt"};
    case ctByte: return {0, 255, 1, "Byte"};
    case ctBoolean: return {0, 1, 1, "Boolean"};
    case ctRecordId: return {0, 2147483647, 4, "RecordId"};
    case ctLink: return {0, 2147483647, 4, "Link"};
    case ctLongInt: return {-2147483648LL, 2147483647, 4, "Integer"};
    default: return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 8, "BigInt"};
  }
}

// Example for a Byte column: "+300" loses its plus sign, parses to 300 and fails the 0..255 check;
// "12x" and " 12" fail as not numbers because from_chars must consume every character.
int64_t ParseInteger(std::string_view text, int16_t type) {
  const TIntegerRange range = RangeOf(type);
  int64_t value = 0;
  // std::from_chars rejects a leading '+', so it is dropped here; a leading '-' is still parsed.
  const std::string_view digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Malformed text is reported before range errors; an empty string or a lone "+" also lands here.
  if (error == std::errc::invalid_argument || end != digits.data() + digits.size() || digits.empty())
    throw EValueError("\"" + std::string(text) + "\" is not a valid number");
  // result_out_of_range covers digits beyond int64, which the range message reports like any other
  // overflow.
  if (error == std::errc::result_out_of_range || value < range.Low || value > range.High)
    throw EValueError("Value " + std::string(text) + " of type " + range.SqlName + " exceeds the allowed range from " +
                      std::to_string(range.Low) + " to " + std::to_string(range.High));
  return value;
}

// --- Text columns ---------------------------------------------------------------------------------

std::u16string TextArgument(std::string_view utf8) {
  std::optional<std::u16string> text = DecodeUtf8(utf8);
  if (!text) throw EValueError("the text is not valid UTF-8");
  return *text;
}

// Only Char, String and Memo columns get a CodePage in ReadColumns, and only those call this.
std::string Narrowed(const TColumn& column, std::string_view utf8) {
  std::optional<std::string> bytes = column.CodePage->Narrow(TextArgument(utf8));
  if (!bytes)
    throw EValueError("\"" + std::string(utf8) + "\" has a character that code page " +
                      std::to_string(column.CodePage->Number()) + " of column " + column.Name + " cannot hold");
  return *bytes;
}

// length is in characters: bytes for String, UTF-16 units for WideString.
void CheckLength(const TColumn& column, size_t length, std::string_view utf8) {
  if (length > static_cast<size_t>(column.Param))
    throw EValueError("\"" + std::string(utf8) + "\" is longer than the " + std::to_string(column.Param) +
                      " characters of column " + column.Name);
}

// UTF-16LE, low byte first: U+00C4 becomes the bytes C4 00.
std::string WideBytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A trailing odd byte is dropped.
std::u16string WideText(std::string_view bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  return text;
}

// Bytes go through unsigned char because std::tolower is undefined for negative char values.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The value bytes a column of `type` needs in the record (null indicator excluded); memo,
// blob and relation values are not read from the record.
int32_t ValueBytes(int16_t type, int32_t param) {
  // ReadColumns rejects a column whose value bytes fall below this minimum. A String needs at
  // least Param characters plus a 1-byte prefix, and a WideString needs 2 × Param plus 2.
  switch (type) {
    case ctChar: case ctByte: case ctBoolean: case ctEnum: return 1;
    case ctInt16: return 2;
    case ctLongInt: case ctRecordId: case ctLink: case ctDate: return 4;
    // Precision 1 or 2 keeps minutes in 2 bytes; higher precisions keep milliseconds in 4.
    case ctTime: return param <= 2 ? 2 : 4;
    case ctInt64: case ctFloat: case ctDateTime: return 8;
    case ctGuid: return 16;
    case ctString: return param + 1;
    case ctWideString: return 2 * param + 2;
    default: return 0;
  }
}

}  // namespace

// --- Columns --------------------------------------------------------------------------------------

bool TColumn::HasIndicator() const { return (Options & kNullIndicatorOption) != 0; }
bool TColumn::Nullable() const { return (Options & kNullableOption) != 0; }
bool TColumn::IsBlob() const { return Type == ctMemo || Type == ctWideMemo || Type == ctBlob; }

// Linear scan of kTypeNames; unknown codes give the empty string.
std::string TypeName(int16_t code) {
  for (const auto& [typeCode, name] : kTypeNames)
    if (typeCode == code) return std::string(name);
  return {};
}

// Case-insensitive, so "longint" gives 16.
std::optional<int16_t> TypeCode(std::string_view name) {
  for (const auto& [typeCode, typeName] : kTypeNames)
    if (EqualIgnoringCase(typeName, name)) return typeCode;
  return std::nullopt;
}

std::vector<TColumn> ReadColumns(const TOpenTable& table) {
  const int32_t count = table.Check(TdbTableGetNumFields(table.Cursor()), "Reading columns");
  const int32_t recordSize = table.Check(TdbTableGetRecordSize(table.Cursor()), "Reading columns");
  // From relation level 6 on, the null indicator byte precedes the value; below it follows.
  const bool indicatorFirst = table.Check(TdbTableGetRltnVersion(table.Cursor()), "Reading columns") >= 6;
  // A text column without a collation of its own takes the table's; relations other than base
  // tables have none (the built-in one).
  TTdbTableInfo info{};
  // If the table info cannot be read, the collation is empty and text columns without their own
  // resolve to 1252.
  const std::u16string tableCollation = TdbRltnGetTableInfo(table.Relation(), &info) >= 0 ? FieldText(info.Language) : u"";
  std::vector<TColumn> columns;
  // Field numbers are 1-based up to the reported count, and each becomes the column's No.
  for (int16_t no = 1; no <= count; ++no) {
    TTdbFieldSpec spec{};
    table.Check(TdbTableGetFieldSpec(table.Cursor(), no, &spec), "Reading columns");
    TColumn column;
    column.No = no;
    column.Name = EncodeUtf8(spec.Name);
    column.Type = spec.FldType;
    column.Param = spec.Param;
    column.Options = spec.Options;
    const std::u16string selection = FieldText(spec.SelectOrLink);
    column.Selection = EncodeUtf8(selection);
    column.Formula = EncodeUtf8(spec.RangeOrFormula);
    column.Position = spec.InternalPosition;
    column.Size = spec.InternalSize;
    column.IndicatorFirst = indicatorFirst;
    // Guarantees At and the indicator lookups stay inside FRecord: a column at 10 with size 5 in a
    // 14-byte record ends at 15 and is rejected.
    if (column.Position < 0 || column.Size < 0 || column.Position + column.Size > recordSize)
      throw ToolError("column " + column.Name + " lies outside the record of " + table.Name());
    // Example: a String of Param 20 with an indicator and Size 22 has 21 value bytes, exactly the
    // 20 + 1 ValueBytes demands.
    const int32_t valueSize = column.Size - (column.HasIndicator() ? 1 : 0);
    if (column.Param < 0 || column.Param > 65535 || valueSize < ValueBytes(column.Type, column.Param))
      throw ToolError("column " + column.Name + " of " + table.Name() + " has a damaged size");
    // Items keep their order, so ordinal 1 is EnumItems[0].
    if (column.Type == ctEnum) column.EnumItems = SplitList(column.Selection, ',');
    if (column.Type == ctChar || column.Type == ctString || column.Type == ctMemo) {
      // For text columns Selection holds the collation; WideString and WideMemo need no code page
      // because they are stored as UTF-16.
      column.CodePage = std::make_shared<TCodePage>(CodePageOfCollation(selection.empty() ? tableCollation : selection));
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// The returned pointer aims into `columns` and is valid only while that vector is unchanged.
const TColumn* FindColumn(const std::vector<TColumn>& columns, std::string_view name) {
  const auto found =
      std::find_if(columns.begin(), columns.end(), [&](const TColumn& c) { return EqualIgnoringCase(c.Name, name); });
  return found == columns.end() ? nullptr : &*found;
}

// --- Records --------------------------------------------------------------------------------------

TRecord::TRecord(const TOpenTable& table)
    : FTable(table),
      FColumns(ReadColumns(table)),
      FRecord(static_cast<size_t>(table.Check(TdbTableGetRecordSize(table.Cursor()), "Reading the record size"))) {}

// Overwrites the whole buffer with the cursor's current record.
void TRecord::Read() {
  FTable.Check(TdbTableGetRecord(FTable.Cursor(), FRecord.data(), static_cast<int32_t>(FRecord.size())),
               "Reading a record");
}

// Also drops queued memo and blob values, so a later Write cannot send them.
void TRecord::Clear() {
  std::fill(FRecord.begin(), FRecord.end(), 0);
  FBlobs.clear();
}

// When the indicator comes first, the value starts one byte later; when it comes last, the value
// starts at Position.
const uint8_t* TRecord::At(const TColumn& column) const {
  return FRecord.data() + column.Position + (column.HasIndicator() && column.IndicatorFirst ? 1 : 0);
}

uint8_t* TRecord::At(const TColumn& column) {
  return FRecord.data() + column.Position + (column.HasIndicator() && column.IndicatorFirst ? 1 : 0);
}

// InitGetBlob with the largest int32 limit reports the stored size, and PerformGetBlob then fills
// a buffer of exactly that size.
std::string TRecord::BlobText(const TColumn& column) const {
  int16_t blobType = 0;
  const int32_t size =
      FTable.Check(TdbTableInitGetBlob(FTable.Cursor(), column.No, std::numeric_limits<int32_t>::max(), &blobType),
                   "Reading column " + column.Name);
  std::string bytes(static_cast<size_t>(size), '\0');
  FTable.Check(TdbTablePerformGetBlob(FTable.Cursor(), bytes.data(), size), "Reading column " + column.Name);
  // A blob's stored value begins with its 16-bit blob type, which the cursor hands out apart.
  if (column.Type == ctBlob)
    return size == 0 ? std::string()
                     : HexText(std::string{static_cast<char>(blobType & 0xFF), static_cast<char>((blobType >> 8) & 0xFF)} + bytes);
  // WideMemo bytes are UTF-16LE; Memo bytes are decoded with the column's code page.
  return EncodeUtf8(column.Type == ctWideMemo ? WideText(bytes) : column.CodePage->Widen(bytes));
}

std::string TRecord::Text(const TColumn& column) const {
  if (column.IsBlob()) return BlobText(column);
  if (column.HasIndicator()) {
    // The indicator is the column's first byte at level 6 and above, its last byte below.
    const uint8_t indicator = FRecord[static_cast<size_t>(column.Position + (column.IndicatorFirst ? 0 : column.Size - 1))];
    if (indicator == 0) return {};
  }
  const uint8_t* value = At(column);
  const int valueSize = column.Size - (column.HasIndicator() ? 1 : 0);
  switch (column.Type) {
    case ctChar:
      return EncodeUtf8(column.CodePage->Widen(std::string_view(reinterpret_cast<const char*>(value), 1)));
    case ctString:
    case ctWideString: {
      const int unit = column.Type == ctString ? 1 : 2;
      // Whatever the characters leave is the length prefix: a String of Param 20 with 21 value
      // bytes has a 1-byte prefix; a WideString of Param 10 with 22 has a 2-byte prefix.
      const int prefix = valueSize - unit * column.Param;
      if (prefix != 1 && prefix != 2 && prefix != 4) throw ToolError("column " + column.Name + " has a damaged size");
      // Clamping to Param keeps a damaged prefix from reading past the column.
      const auto length = static_cast<int>(std::min<uint64_t>(ReadLittleEndian(value, prefix), static_cast<uint64_t>(column.Param)));
      const std::string_view bytes(reinterpret_cast<const char*>(value + prefix), static_cast<size_t>(length * unit));
      return EncodeUtf8(unit == 1 ? column.CodePage->Widen(bytes) : WideText(bytes));
    }
    case ctBoolean:
      return value[0] != 0 ? "True" : "False";
    case ctInt16:
    case ctByte:
    case ctLongInt:
    case ctInt64:
      // Byte is read unsigned; the other integers are sign-extended from their RangeOf size.
      return std::to_string(column.Type == ctByte ? static_cast<int64_t>(value[0]) : ReadSignedLittleEndian(value, RangeOf(column.Type).Size));
    case ctRecordId:
    case ctLink: {
      const int64_t id = ReadSignedLittleEndian(value, 4);
      return id == 0 ? std::string() : std::to_string(id);
    }
    case ctFloat: {
      double number = 0;
      // The eight little-endian bytes are copied bit for bit into a double rather than cast.
      const uint64_t bits = ReadLittleEndian(value, 8);
      std::memcpy(&number, &bits, sizeof number);
      return FloatText(number);
    }
    case ctDate: {
      const auto packed = static_cast<int32_t>(ReadSignedLittleEndian(value, 4));
      return packed == 0 ? std::string() : DateText(packed);
    }
    case ctTime:
      // Minutes are scaled to milliseconds so both precisions share TimeText: 90 minutes become
      // 5400000 ms.
      return column.Param <= 2 ? TimeText(ReadSignedLittleEndian(value, 2) * 60000, column.Param)
                               : TimeText(ReadSignedLittleEndian(value, 4), column.Param);
    case ctDateTime: {
      const auto date = static_cast<int32_t>(ReadSignedLittleEndian(value, 4));
      const int64_t time = ReadSignedLittleEndian(value + 4, 4);
      // A zero date with a nonzero time prints the time alone.
      if (date == 0 && time == 0) return {};
      return date == 0 ? TimeText(time, 4) : DateText(date) + "_" + TimeText(time, 4);
    }
    case ctEnum:
      // Ordinals past the item list print as numbers instead of failing.
      if (value[0] == 0) return {};
      if (value[0] <= column.EnumItems.size()) return column.EnumItems[value[0] - 1u];
      return std::to_string(value[0]);
    case ctGuid:
      return GuidText(value);
    default:
      return {};  // Relation columns hold nothing in the record
  }
}

// Edits start from the current record, so columns not Set keep their values; pending blobs from an
// earlier edit are discarded.
void TRecord::Begin() {
  Read();
  FBlobs.clear();
}

void TRecord::Set(const TColumn& column, std::string_view text) {
  const int valueSize = column.Size - (column.HasIndicator() ? 1 : 0);
  uint8_t* value = At(column);
  const bool isText = column.Type == ctString || column.Type == ctWideString || column.IsBlob();
  // Empty text means NULL for non-text types; String, WideString and blob columns take it as an
  // empty value instead.
  if (text.empty() && !isText) {
    const bool nullInValue = column.Type == ctDate || column.Type == ctDateTime || column.Type == ctEnum ||
                             column.Type == ctRecordId || column.Type == ctLink;
    // RecordId passes even when not nullable, because its zero value is accepted as empty.
    if (!column.Nullable() && column.Type != ctRecordId)
      throw EValueError("\"" + column.Name + "\" does not accept NULL values");
    // Without an indicator, NULL can only be written as a zero value, which only these types treat
    // as NULL.
    if (!column.HasIndicator() && !nullInValue)
      throw EValueError("\"" + column.Name + "\" does not accept NULL values");
    std::fill(value, value + valueSize, 0);
    if (column.HasIndicator())
      FRecord[static_cast<size_t>(column.Position + (column.IndicatorFirst ? 0 : column.Size - 1))] = 0;
    return;
  }
  if (column.HasIndicator())
    FRecord[static_cast<size_t>(column.Position + (column.IndicatorFirst ? 0 : column.Size - 1))] =
        text.empty() && column.Nullable() ? 0 : 1;
  // Zeroing first means a shorter new string leaves no bytes of the old one behind.
  std::fill(value, value + valueSize, 0);
  switch (column.Type) {
    case ctChar: {
      const std::string bytes = Narrowed(column, text);
      // The text must encode to exactly one byte in the column's code page, so "ab" and the empty
      // text are both refused.
      if (bytes.size() != 1) throw EValueError("\"" + std::string(text) + "\" is not one character for column " + column.Name);
      value[0] = static_cast<uint8_t>(bytes[0]);
      break;
    }
    case ctString:
    case ctWideString: {
      const int unit = column.Type == ctString ? 1 : 2;
      const int prefix = valueSize - unit * column.Param;
      if (prefix != 1 && prefix != 2 && prefix != 4) throw ToolError("column " + column.Name + " has a damaged size");
      const std::string bytes = unit == 1 ? Narrowed(column, text) : WideBytes(TextArgument(text));
      // Length is checked in characters before writing: "abc" in a String stores prefix 3 then the
      // three bytes.
      CheckLength(column, bytes.size() / static_cast<size_t>(unit), text);
      WriteLittleEndian(value, prefix, bytes.size() / static_cast<size_t>(unit));
      std::copy(bytes.begin(), bytes.end(), value + prefix);
      break;
    }
    case ctMemo:
      // Memo, WideMemo and Blob values are only queued here; Write sends them after the record.
      FBlobs.emplace_back(&column, Narrowed(column, text));
      break;
    case ctWideMemo:
      FBlobs.emplace_back(&column, WideBytes(TextArgument(text)));
      break;
    case ctBlob:
      FBlobs.emplace_back(&column, ParseHex(text));
      break;
    case ctBoolean:
      // Matching ignores case; "False" needs no write because the byte was zeroed above.
      if (EqualIgnoringCase(text, "True"))
        value[0] = 1;
      else if (!EqualIgnoringCase(text, "False"))
        throw EValueError("Value " + std::string(text) + " of type Boolean exceeds the allowed range from 0 to 1");
      break;
    case ctInt16:
    case ctByte:
    case ctLongInt:
    case ctInt64:
    case ctRecordId:
    case ctLink:
      // The range was checked already, so casting keeps the two's complement low bytes: -1 in an
      // Int16 writes FF FF.
      WriteLittleEndian(value, RangeOf(column.Type).Size, static_cast<uint64_t>(ParseInteger(text, column.Type)));
      break;
    case ctFloat: {
      const double number = ParseFloat(text);
      uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      WriteLittleEndian(value, 8, bits);
      break;
    }
    case ctDate:
      WriteLittleEndian(value, 4, static_cast<uint32_t>(ParseDate(text)));
      break;
    case ctTime: {
      const int32_t milliseconds = ParseTime(text);
      // Low precision keeps whole minutes and drops the rest: 01:30:45 is 5445000 ms, stored as
      // 90.
      if (column.Param <= 2)
        WriteLittleEndian(value, 2, static_cast<uint16_t>(milliseconds / 60000));
      else
        WriteLittleEndian(value, 4, static_cast<uint32_t>(milliseconds));
      break;
    }
    case ctDateTime: {
      // Date and time may be joined by '_' or a space; '_' is looked for first.
      size_t split = text.find('_');
      if (split == std::string_view::npos) split = text.find(' ');
      int32_t date = 0;
      int32_t time = 0;
      if (split == 0) throw EValueError("\"" + std::string(text) + "\" is not a valid time stamp");
      if (split != std::string_view::npos) {
        date = ParseDate(text.substr(0, split));
        time = ParseTime(text.substr(split + 1));
      } else if (text.find(':') != std::string_view::npos) {
        date = kFirstOfJanuaryOfYearOne;
        time = ParseTime(text);
      } else {
        date = ParseDate(text);
      }
      if (time >= kMillisecondsPerDay) throw EValueError("\"" + std::string(text) + "\" is not a valid time stamp");
      WriteLittleEndian(value, 4, static_cast<uint32_t>(date));
      WriteLittleEndian(value + 4, 4, static_cast<uint32_t>(time));
      break;
    }
    case ctEnum: {
      const std::u16string name = TextArgument(text);
      // The engine maps the item name to its ordinal; only 1 to 255 fit the one-byte value, and 0
      // stays reserved for NULL.
      const int32_t ordinal = TdbTableGetEnumValue(FTable.Cursor(), column.No, Arg(name));
      if (ordinal <= 0 || ordinal > 255)
        throw EValueError("\"" + std::string(text) + "\" is not a valid enumeration value for " + column.Name + ".");
      value[0] = static_cast<uint8_t>(ordinal);
      break;
    }
    case ctGuid:
      ParseGuid(text, value);
      break;
    default:
      // Relation columns and unknown types carry no record value.
      throw EValueError("column " + column.Name + " of type " + TypeName(column.Type) + " takes no value");
  }
}

// The record is written first, then each queued value by column number; clearing the queue keeps a
// second Write from resending them.
void TRecord::Write() {
  FTable.Check(TdbTableSetRecord(FTable.Cursor(), FRecord.data(), static_cast<int32_t>(FRecord.size())),
               "Writing a record");
  for (const auto& [column, bytes] : FBlobs)
    FTable.Check(TdbTableSetBlob(FTable.Cursor(), column->No, bytes.data(), static_cast<int32_t>(bytes.size())),
                 "Writing column " + column->Name);
  FBlobs.clear();
}

}  // namespace tdbtool

// Field values of TTdbDataSet: reading a column out of an engine record, writing one into it,
// and the per-buffer blob cache behind the blob streams.
//
// Column layout in the engine record: [indicator] value at level 6 and above, value [indicator]
// below (the indicator, 1 = value present, exists when the column's option bit 3 is set).
// Strings: a length prefix (1, 2 or 4 bytes: whatever the column's bytes leave beside its
// maximum length) and the characters; dates are packed (year * 512 + month * 32 + day, 0 =
// NULL); times are minutes (2 bytes) or milliseconds (4 bytes) since midnight; time stamps a
// packed date and milliseconds; memo and blob columns a 4-byte reference (0 = NULL).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "TdbBlobStream.h"
#include "TdbDataSet.h"
#include "TdbText.h"

namespace tdb::da {

namespace {

// Counts in 100-nanosecond ticks: a millisecond is 10000 ticks, as the time conversion in
// WriteColumn uses.
constexpr int64_t kTicksPerDay = 864000000000;

// Byte offsets are relative to the start of the record. IndicatorOffset stays -1 when the column
// has no null indicator.
struct TColumnBytes {
  int32_t ValueOffset = 0;
  int32_t ValueSize = 0;
  int32_t IndicatorOffset = -1;
};

// Copies through memcpy, so values may sit at any offset in the record without alignment needs.
// Byte order is the host's.
template <typename T>
T Load(const uint8_t* at) {
  T value{};
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <typename T>
void Store(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}

// The width comes from PrefixWidth and is 1, 2 or 4. Any other value reads four bytes.
uint32_t LoadPrefix(const uint8_t* at, int32_t width) {
  return width == 1 ? at[0] : width == 2 ? Load<uint16_t>(at) : Load<uint32_t>(at);
}

// The length is truncated to the prefix width. Callers first clamp it to MaxLength, and
// PrefixWidth sizes the prefix from MaxLength.
void StorePrefix(uint8_t* at, int32_t width, uint32_t length) {
  if (width == 1) at[0] = static_cast<uint8_t>(length);
  else if (width == 2) Store<uint16_t>(at, static_cast<uint16_t>(length));
  else Store<uint32_t>(at, length);
}

// Bytes a value of `type` needs in the record (0: decided by the column itself).
int32_t ValueBytes(TTdbDataType type) {
  // Memo and blob columns hold a 4-byte reference but fall to the default of 1 here. They never
  // get past the final default branch of WriteColumn.
  switch (type) {
    case TTdbDataType::dtSmallInt: case TTdbDataType::dtTime: return 2;
    case TTdbDataType::dtInteger: case TTdbDataType::dtAutoInc: case TTdbDataType::dtDate:
    case TTdbDataType::dtLink: return 4;
    case TTdbDataType::dtLargeInt: case TTdbDataType::dtFloat: case TTdbDataType::dtDateTime: return 8;
    case TTdbDataType::dtGuid: return 16;
    default: return 1;
  }
}

// Uses DisplayName, so the message shows the field's display label and not necessarily its column
// name.
std::string ValueRangeMessage(const TField& field) {
  return "Value out of range for field '" + ToUtf8(field.DisplayName()) + "'";
}

}  // namespace

// Looks the definition up by the field's number. A field with no engine column, such as a field
// number of 0, raises here.
const TTdbFieldDef& TTdbDataSet::DefOf(const TField& field) const {
  const TTdbFieldDef* def = FFieldDefsTdb.ByFieldNo(field.FieldNo());
  if (def == nullptr) throw EDatabaseError("FieldDef does not exist.");
  return *def;
}

namespace {

// Where the value and indicator of `def` lie; false when the column does not fit the record.
bool LocateColumn(const TTdbFieldDef& def, int32_t recordSize, int32_t level, TColumnBytes& bytes) {
  // Rejects definitions that reach outside the record or have no bytes. Readers then treat the
  // column as null, and WriteColumn raises.
  if (def.FBufPosition < 0 || def.FBufSize <= 0 || def.FBufPosition + def.FBufSize > recordSize) return false;
  bytes.ValueOffset = def.FBufPosition;
  bytes.ValueSize = def.FBufSize;
  if (def.HasNullIndicator()) {
    // With an indicator the column needs at least one value byte beside it.
    if (def.FBufSize < 2) return false;
    --bytes.ValueSize;
    // From level 6 the indicator byte comes first. Example: position 10, size 5 gives the
    // indicator at 10 and the value at 11..14, while below level 6 the value is at 10..13 and the
    // indicator at 14.
    if (level >= 6) {
      bytes.IndicatorOffset = def.FBufPosition;
      ++bytes.ValueOffset;
    } else {
      bytes.IndicatorOffset = def.FBufPosition + def.FBufSize - 1;
    }
  }
  return true;
}

// The prefix takes whatever bytes are left after MaxLength characters. With MaxLength 20 and
// 1-byte characters, 21 value bytes give a 1-byte prefix, 22 give 2 and 24 give 4. Any other size,
// such as 23, returns 0, which marks the column as unusable.
int32_t PrefixWidth(int32_t valueSize, int32_t maxLength, int32_t charSize) {
  const int32_t width = valueSize - maxLength * charSize;
  return width == 1 || width == 2 || width == 4 ? width : 0;
}

// The first three groups are read as host-order integers and the last eight bytes one by one,
// giving the 38-character braced form that ParseGuid accepts.
std::u16string GuidText(const uint8_t* at) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Load<uint32_t>(at),
                Load<uint16_t>(at + 4), Load<uint16_t>(at + 6), at[8], at[9], at[10], at[11], at[12], at[13],
                at[14], at[15]);
  return FromUtf8(text);
}

bool ParseGuid(const std::u16string& text, uint8_t* out) {
  // Only the exact braced form is accepted: 38 characters with hyphens at 9, 14, 19 and 24 and
  // hexadecimal digits everywhere else.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  std::string hex;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char16_t c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != u'-') return false;
      continue;
    }
    // Characters at or above 128 are mapped to 0, which is not a hex digit, so any non-ASCII
    // character rejects the text.
    if (!std::isxdigit(c < 128 ? static_cast<int>(c) : 0)) return false;
    hex.push_back(static_cast<char>(c));
  }
  // Each call converts two validated hex digits, so stoul here always sees a parsable pair.
  auto byteAt = [&](size_t i) { return static_cast<uint8_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16)); };
  uint8_t raw[16];
  for (size_t i = 0; i < 16; ++i) raw[i] = byteAt(i);
  // Text order is D1 D2 D3 as big-endian numbers, then the eight bytes of D4.
  const uint32_t d1 = uint32_t{raw[0]} << 24 | uint32_t{raw[1]} << 16 | uint32_t{raw[2]} << 8 | raw[3];
  const uint16_t d2 = static_cast<uint16_t>(raw[4] << 8 | raw[5]);
  const uint16_t d3 = static_cast<uint16_t>(raw[6] << 8 | raw[7]);
  // `out` is written only after every character has passed. A rejected text leaves the column
  // bytes unchanged.
  Store(out, d1);
  Store(out + 4, d2);
  Store(out + 6, d3);
  std::memcpy(out + 8, raw + 8, 8);
  return true;
}

int64_t PackedToDays(int32_t packed, bool& valid) {
  // Day in bits 0-4, month in bits 5-8, year from bit 9 upward, matching the packing in
  // DaysToPacked.
  const TDateParts parts{packed >> 9, (packed >> 5) & 15, packed & 31};
  // Zero and negative values are never valid, so a stored 0 reads as NULL. Out-of-range parts such
  // as month 13 also fail IsValidDate.
  valid = packed > 0 && IsValidDate(parts);
  return valid ? DateToDays(parts) : 0;
}

int32_t DaysToPacked(int64_t days) {
  // Returns 0 for day counts below 1 or past the last day of year 9999. 0 also means NULL in the
  // record, so callers treat 0 as failure.
  if (days < 1 || days > DateToDays({9999, 12, 31})) return 0;
  const TDateParts parts = DaysToDate(days);
  return parts.Year * 512 + parts.Month * 32 + parts.Day;
}

}  // namespace

TFieldValue TTdbDataSet::ReadColumn(const TTdbFieldDef& def, const uint8_t* record) const {
  TColumnBytes bytes;
  // An empty TFieldValue is the null value. Every unreadable or absent case below returns it.
  if (!LocateColumn(def, FRecordSize, FTableLevel, bytes)) return {};
  // An indicator byte of 0 means NULL whatever the value bytes hold.
  if (bytes.IndicatorOffset >= 0 && record[bytes.IndicatorOffset] == 0) return {};
  const uint8_t* at = record + bytes.ValueOffset;
  const int32_t size = bytes.ValueSize;
  auto fits = [&](int32_t needed) { return size >= needed; };
  switch (def.FDataTypeTdb) {
    case TTdbDataType::dtString: {
      const int32_t width = PrefixWidth(size, def.MaxLength, 1);
      if (width == 0) return {};
      // The stored length is capped at MaxLength, so a corrupted prefix cannot read beyond the
      // column's characters.
      const auto length = static_cast<int32_t>(std::min<uint32_t>(LoadPrefix(at, width), static_cast<uint32_t>(def.MaxLength)));
      return DecodeText8(std::string_view(reinterpret_cast<const char*>(at + width), static_cast<size_t>(length)));
    }
    case TTdbDataType::dtWideString: {
      const int32_t width = PrefixWidth(size, def.MaxLength, 2);
      if (width == 0) return {};
      const auto length = static_cast<int32_t>(std::min<uint32_t>(LoadPrefix(at, width), static_cast<uint32_t>(def.MaxLength)));
      std::u16string text(static_cast<size_t>(length), u'\0');
      // Wide characters are copied one at a time through Load, because the text may start at an
      // odd offset.
      for (int32_t i = 0; i < length; ++i) text[static_cast<size_t>(i)] = Load<char16_t>(at + width + 2 * i);
      return text;
    }
    case TTdbDataType::dtSmallInt:
      return fits(2) ? TFieldValue{int64_t{Load<int16_t>(at)}} : TFieldValue{};
    case TTdbDataType::dtInteger:
    case TTdbDataType::dtAutoInc:
      return fits(4) ? TFieldValue{int64_t{Load<int32_t>(at)}} : TFieldValue{};
    case TTdbDataType::dtLargeInt:
      return fits(8) ? TFieldValue{Load<int64_t>(at)} : TFieldValue{};
    case TTdbDataType::dtFloat:
      return fits(8) ? TFieldValue{Load<double>(at)} : TFieldValue{};
    case TTdbDataType::dtByte:
      return int64_t{at[0]};
    case TTdbDataType::dtBoolean:
      return at[0] != 0;
    case TTdbDataType::dtDate: {
      if (!fits(4)) return {};
      bool valid = false;
      const int64_t days = PackedToDays(Load<int32_t>(at), valid);
      return valid ? TFieldValue{days} : TFieldValue{};
    }
    case TTdbDataType::dtTime:
      // A 2-byte time holds minutes. It is scaled to milliseconds so both widths return the same
      // unit, e.g. 90 becomes 5400000.
      if (size == 2) return int64_t{Load<int16_t>(at)} * 60000;
      return fits(4) ? TFieldValue{int64_t{Load<int32_t>(at)}} : TFieldValue{};
    case TTdbDataType::dtDateTime: {
      if (!fits(8)) return {};
      const int32_t packed = Load<int32_t>(at);
      const int32_t milliseconds = Load<int32_t>(at + 4);
      // Both halves being zero is the NULL time stamp. A zero date with non-zero milliseconds
      // fails the date check instead.
      if (packed == 0 && milliseconds == 0) return {};
      bool valid = false;
      const int64_t days = PackedToDays(packed, valid);
      if (!valid || milliseconds < 0 || milliseconds >= kMillisecondsPerDay) return {};
      // The value is whole milliseconds since day 0, carried as a double.
      return static_cast<double>(days * kMillisecondsPerDay + milliseconds);
    }
    case TTdbDataType::dtEnum: {
      const uint8_t ordinal = at[0];
      // Ordinal 0 is NULL. Ordinals count from 1 into FSpec's comma list, and an ordinal past the
      // list also reads as null.
      if (ordinal == 0) return {};
      const std::vector<std::u16string> items = SplitList(def.FSpec, u',');
      if (ordinal > items.size()) return {};
      return items[ordinal - 1].substr(0, 40);
    }
    case TTdbDataType::dtLink: {
      if (!fits(4)) return {};
      const int32_t id = Load<int32_t>(at);
      if (id <= 0) return {};
      // Only positive ids name a record. The value shown is the linked record's display text, not
      // its id.
      return LinkText(def, id);
    }
    case TTdbDataType::dtGuid:
      return fits(16) ? TFieldValue{GuidText(at)} : TFieldValue{};
    case TTdbDataType::dtMemo:
    case TTdbDataType::dtBlob:
    case TTdbDataType::dtWideMemo:
      // Blob-like columns report only whether a reference exists, as 1 or NULL. Their content goes
      // through the blob cache and streams.
      return fits(4) && Load<int32_t>(at) != 0 ? TFieldValue{int64_t{1}} : TFieldValue{};
    default:
      return {};
  }
}

void TTdbDataSet::WriteColumn(const TTdbFieldDef& def, const TField& field, uint8_t* record, const TFieldValue& value) {
  TColumnBytes bytes;
  // Unlike ReadColumn, which returns null, a column that does not fit the record raises here.
  if (!LocateColumn(def, FRecordSize, FTableLevel, bytes)) throw EDatabaseError("FieldDef does not exist.");
  uint8_t* at = record + bytes.ValueOffset;
  const int32_t size = bytes.ValueSize;
  auto setIndicator = [&](bool present) {
    if (bytes.IndicatorOffset >= 0) record[bytes.IndicatorOffset] = present ? 1 : 0;
  };
  // NULL zeroes every value byte as well as the indicator, so a NULL date or reference reads back
  // as 0.
  if (IsNull(value)) {
    std::memset(at, 0, static_cast<size_t>(size));
    setIndicator(false);
    return;
  }
  // A column narrower than its type (a damaged definition) takes no value.
  const bool textType = def.FDataTypeTdb == TTdbDataType::dtString || def.FDataTypeTdb == TTdbDataType::dtWideString;
  const int32_t width = textType ? PrefixWidth(size, def.MaxLength, def.FDataTypeTdb == TTdbDataType::dtString ? 1 : 2) : 0;
  // The size guards run before the switch so that no case writes beyond the column's bytes. A time
  // column must be exactly 2 bytes (minutes) or at least 4 (milliseconds).
  if (size < ValueBytes(def.FDataTypeTdb) || (textType && width == 0) ||
      (def.FDataTypeTdb == TTdbDataType::dtTime && size != 2 && size < 4))
    throw EDatabaseError("Field '" + ToUtf8(field.DisplayName()) + "' cannot be modified");
  // std::get throws std::bad_variant_access when the value is not an int64_t. That is a
  // std::exception, so SetFieldData's error handler sees it too.
  auto integer = [&](int64_t low, int64_t high) {
    const int64_t number = std::get<int64_t>(value);
    if (number < low || number > high) throw EDatabaseError(ValueRangeMessage(field));
    return number;
  };
  switch (def.FDataTypeTdb) {
    case TTdbDataType::dtString: {
      std::string text = EncodeText8(std::get<std::u16string>(value));
      // Truncation counts encoded bytes against MaxLength, and the column is zeroed first so no
      // bytes of a longer earlier value remain after the new text.
      text.resize(std::min(text.size(), static_cast<size_t>(def.MaxLength)));
      std::memset(at, 0, static_cast<size_t>(size));
      StorePrefix(at, width, static_cast<uint32_t>(text.size()));
      std::memcpy(at + width, text.data(), text.size());
      break;
    }
    case TTdbDataType::dtWideString: {
      const std::u16string& text = std::get<std::u16string>(value);
      const size_t length = std::min(text.size(), static_cast<size_t>(def.MaxLength));
      std::memset(at, 0, static_cast<size_t>(size));
      StorePrefix(at, width, static_cast<uint32_t>(length));
      std::memcpy(at + width, text.data(), length * 2);
      break;
    }
    case TTdbDataType::dtSmallInt:
      Store(at, static_cast<int16_t>(integer(-32768, 32767)));
      break;
    case TTdbDataType::dtInteger:
    case TTdbDataType::dtAutoInc:
      Store(at, static_cast<int32_t>(integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
      break;
    case TTdbDataType::dtLargeInt:
      // The full 64-bit range fits the 8-byte column, so no range check is needed.
      Store(at, std::get<int64_t>(value));
      break;
    case TTdbDataType::dtFloat:
      Store(at, std::get<double>(value));
      break;
    case TTdbDataType::dtByte:
      at[0] = static_cast<uint8_t>(integer(0, 255));
      break;
    case TTdbDataType::dtBoolean:
      at[0] = std::get<bool>(value) ? 1 : 0;
      break;
    case TTdbDataType::dtDate: {
      const int32_t packed = DaysToPacked(std::get<int64_t>(value));
      if (packed == 0) throw EDatabaseError(ValueRangeMessage(field));
      Store(at, packed);
      break;
    }
    case TTdbDataType::dtTime: {
      // The entries are tick units indexed by Precision: 2 rounds to whole minutes, 3 to seconds,
      // 4 to milliseconds. Indexes 0 and 1 are rejected just below.
      static constexpr int64_t kUnits[5] = {0, 0, 600000000, 10000000, 10000};
      if (def.Precision < 2 || def.Precision > 4)
        throw EDatabaseError("This precision is not allowed for a ZorudIV time field");
      const int64_t unit = kUnits[def.Precision];
      const int64_t milliseconds = std::get<int64_t>(value);
      if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay) throw EDatabaseError(ValueRangeMessage(field));
      // Rounds half up to the unit and wraps at midnight. With precision 3, 90500 ms gives
      // 905000000 + 5000000 = 910000000 ticks, which is 91 whole seconds and is stored as 91000. A
      // value that rounds up to a full day becomes 0.
      const int64_t ticks = (milliseconds * 10000 + unit / 2) / unit * unit % kTicksPerDay;
      // A 2-byte column stores minutes and a wider one milliseconds, the same split ReadColumn
      // decodes.
      if (size == 2) Store(at, static_cast<int16_t>(ticks / 600000000));
      else Store(at, static_cast<int32_t>(ticks / 10000));
      break;
    }
    case TTdbDataType::dtDateTime: {
      // Rounds to whole milliseconds and rejects anything non-finite, negative or above 4.0e14.
      // DaysToPacked then catches dates past year 9999.
      const double real = std::round(std::get<double>(value));
      if (!std::isfinite(real) || real < 0 || real > 4.0e14) throw EDatabaseError(ValueRangeMessage(field));
      const auto total = static_cast<int64_t>(real);
      const int32_t packed = DaysToPacked(total / kMillisecondsPerDay);
      if (packed == 0) throw EDatabaseError(ValueRangeMessage(field));
      Store(at, packed);
      Store(at + 4, static_cast<int32_t>(total % kMillisecondsPerDay));
      break;
    }
    case TTdbDataType::dtEnum: {
      const std::u16string& text = std::get<std::u16string>(value);
      // Empty text stores ordinal 0, which ReadColumn reads back as NULL, although the indicator
      // is still set below.
      if (text.empty()) {
        at[0] = 0;
        break;
      }
      // The engine maps the item text to its ordinal. Only 1..255 fits the single byte.
      const int32_t ordinal = TdbTableGetEnumValue(FTableHdl, def.FInitialFieldNo, EngineText(text).data());
      if (ordinal <= 0 || ordinal > 255)
        throw EDatabaseError("'" + ToUtf8(text) + "' is not a valid enumeration value for this field");
      at[0] = static_cast<uint8_t>(ordinal);
      break;
    }
    case TTdbDataType::dtLink: {
      const std::u16string& text = std::get<std::u16string>(value);
      // Empty link or GUID text is stored as NULL, and the return skips setIndicator(true).
      if (text.empty()) {
        std::memset(at, 0, static_cast<size_t>(size));
        setIndicator(false);
        return;
      }
      // ResolveLink may raise or consult OnResolveLink, so nothing is written until it returns.
      Store(at, ResolveLink(def, text));
      break;
    }
    case TTdbDataType::dtGuid: {
      const std::u16string& text = std::get<std::u16string>(value);
      if (text.empty()) {
        std::memset(at, 0, static_cast<size_t>(size));
        setIndicator(false);
        return;
      }
      if (!ParseGuid(text, at)) throw EConvertError("'" + ToUtf8(text) + "' is not a valid GUID");
      break;
    }
    default:
      // Memo, blob and wide memo columns, and any unknown type, cannot be set here. Blob content
      // is written through blob streams.
      throw EDatabaseError("Field '" + ToUtf8(field.DisplayName()) + "' cannot be modified");
  }
  setIndicator(true);
}

// The display text of the linked record; "(id)" when the record is gone.
std::u16string TTdbDataSet::LinkText(const TTdbFieldDef& def, int32_t recordId) const {
  // The engine answer that means the linked record no longer exists. That case is shown as the
  // bare id in parentheses rather than raising.
  constexpr int32_t kNoLinkedRecord = -10;
  int32_t answer = 0;
  const std::u16string text = ReadEngineText(255, [&](TTdbChar* buffer, int32_t maxLen) {
    return TdbTableGetLinkInfo1(FTableHdl, def.FInitialFieldNo, recordId, buffer, maxLen);
  }, &answer);
  if (answer == kNoLinkedRecord) return FromUtf8("(" + std::to_string(recordId) + ")");
  CheckEngineResult(answer, "Reading Data");
  return text;
}

// The record id a typed link text names; the OnResolveLink handler decides unclear cases.
int32_t TTdbDataSet::ResolveLink(const TTdbFieldDef& def, const std::u16string& text) {
  // "No record" is not an error: it continues with match kind 0, so the resolve handler can still
  // accept the text.
  constexpr int32_t kNoRecord = -11;
  constexpr int32_t kUniqueMatch = 2;
  int32_t matchKind = 0;
  int32_t recordId = TdbTableFindLinkedRecordId(FTableHdl, def.FInitialFieldNo, EngineText(text).data(), &matchKind);
  if (recordId < 0 && recordId != kNoRecord) RaiseEngine(recordId, "Finding linked record");
  if (recordId < 0) matchKind = 0;
  // Any result weaker than a unique match, or every result when FResolveAlways is set, must be
  // confirmed. Without a handler, or when the handler leaves cancel true, the text is rejected.
  if (matchKind < kUniqueMatch || FResolveAlways) {
    bool cancel = true;
    if (OnResolveLink) OnResolveLink(*this, def.FInitialFieldNo, text, recordId, cancel);
    if (cancel)
      throw EConvertError("\"" + ToUtf8(text) + "\" is no valid entry for field \"" + ToUtf8(def.Name) + "\"");
  }
  return recordId;
}

TFieldValue TTdbDataSet::GetFieldData(const TField& field) {
  // A null state buffer, such as no current record, reads as null instead of raising.
  uint8_t* buffer = StateBuffer();
  if (buffer == nullptr) return {};
  // Calculated fields live after the engine record, at FRecordSize plus the field's own offset,
  // and are readable only in the listed states.
  if (field.IsCalculated()) {
    switch (State()) {
      case TDataSetState::dsBrowse: case TDataSetState::dsEdit: case TDataSetState::dsInsert:
      case TDataSetState::dsCalcFields: case TDataSetState::dsBlockRead:
        return LoadCalcValue(field, buffer + FRecordSize + field.CalcOffset());
      default:
        return {};
    }
  }
  return ReadColumn(DefOf(field), buffer);
}

void TTdbDataSet::SetFieldData(TField& field, const TFieldValue& value) {
  const TDataSetState state = State();
  switch (state) {
    // Only states that write to some buffer are allowed. dsBrowse and the others raise.
    case TDataSetState::dsEdit: case TDataSetState::dsInsert: case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields: case TDataSetState::dsFilter: case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      break;
    default:
      throw EDatabaseError("Dataset not in edit or insert mode");
  }
  uint8_t* buffer = StateBuffer();
  if (buffer == nullptr) throw EDatabaseError("Dataset not in edit or insert mode");
  // Calculated fields may be written in dsCalcFields. Data fields may not, which the check below
  // enforces.
  if (field.IsCalculated()) {
    StoreCalcValue(field, buffer + FRecordSize + field.CalcOffset(), value);
  } else {
    if (state == TDataSetState::dsCalcFields) throw EDatabaseError("Dataset not in edit or insert mode");
    const std::string name = ToUtf8(field.DisplayName());
    if (field.Required() && IsNull(value)) throw EDatabaseError("Field '" + name + "' must have a value");
    // Read-only fields may still be set in dsSetKey and dsFilter, where the writes fill search or
    // filter values instead of changing a record.
    if (field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      throw EDatabaseError("Field '" + name + "' cannot be modified");
    // OnValidate runs before the bytes change, so a handler that throws leaves the buffer
    // untouched.
    if (field.OnValidate) field.OnValidate(field);
    try {
      WriteColumn(DefOf(field), field, buffer, value);
    } catch (const std::exception& error) {
      // OnWriteFieldError chooses the outcome. daFail rethrows, daAbort aborts the edit and
      // continues, and any other action ignores the failed write.
      if (!OnWriteFieldError) throw;
      TDataAction action = TDataAction::daFail;
      OnWriteFieldError(*this, field, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) Abort();
    }
  }
  // Field-change notification is suppressed in states that fill internal buffers. Edits, inserts
  // and key editing notify linked controls.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

// ---- Blobs ----------------------------------------------------------------------------------

std::unique_ptr<TStream> TTdbDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode mode) {
  // Read-only streams are allowed in any state that has a buffer. Every other mode needs dsEdit or
  // dsInsert.
  if (mode != TBlobStreamMode::bmRead && State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode");
  uint8_t* buffer = StateBuffer();
  if (buffer == nullptr) throw EDatabaseError("Dataset not in edit or insert mode");
  const TTdbFieldDef& def = DefOf(field);
  if (def.BlobIndex < 0) throw EDatabaseError("Field '" + ToUtf8(field.DisplayName()) + "' is not a blob field");
  // The stream is tied to the current state buffer, so it must not outlive that buffer.
  return std::make_unique<TTdbBlobStream>(*this, field, def, buffer, mode);
}

void TTdbDataSet::LoadBlob(uint8_t* buffer, const TTdbFieldDef& def, TTdbBlobCacheEntry& entry) {
  // The entry is marked loaded first, so a NULL blob or an unsaved record (record number 0 or
  // below) stays cached as empty and is not fetched again.
  entry.Loaded = true;
  entry.Bytes.clear();
  const int32_t recordNo = BufferRecordNo(buffer);
  if (recordNo <= 0 || IsNull(ReadColumn(def, buffer))) return;
  // The engine reads blobs from its own current record. The cursor is moved only when needed, and
  // CursorPosChanged records that the move happened.
  if (TdbTableGetRecNo(FTableHdl) != recordNo) {
    CheckEngineResult(TdbTableSetRecNo(FTableHdl, recordNo), "Reading Data");
    CursorPosChanged();
  }
  int16_t blobType = 0;
  // Asks for the whole blob in one piece; the answer is its byte count or a negative error.
  const int32_t size = TdbTableInitGetBlob(FTableHdl, def.FInitialFieldNo, std::numeric_limits<int32_t>::max(), &blobType);
  CheckEngineResult(size, "Reading Data");
  // The engine hands a blob column's data without its 2-byte header and reports the header as
  // the blob type; the cache keeps the stored form, header first.
  const size_t header = def.FDataTypeTdb == TTdbDataType::dtBlob ? 2 : 0;
  entry.Bytes.resize(header + static_cast<size_t>(size));
  if (header > 0) std::memcpy(entry.Bytes.data(), &blobType, 2);
  if (size > 0)
    CheckEngineResult(TdbTablePerformGetBlob(FTableHdl, entry.Bytes.data() + header, size), "Reading Data");
}

}  // namespace tdb::da

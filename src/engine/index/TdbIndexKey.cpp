/*
 * Builds index items from records, compares them and makes search items from text or partial keys.
 * CalcIndexInfo copies each level's column bytes into the key, cuts string length fields to what a
 * part can hold, and packs string parts in a variable-length index. IndexLess and ItemToRecord
 * both walk a key part by part through ViewPart, so they step the same widths that CalcIndexInfo
 * used to place the parts. StringToIndex and CompleteIndexInfo first fill a scratch record, with
 * bounds for the missing levels, and then build the item again through CalcIndexInfo.
 */
#include "TdbIndexKey.h"

#include <algorithm>
#include <cstring>

#include "TdbCollation.h"
#include "TdbError.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"
#include "dwMemory.h"

namespace tdb {

namespace {

bool IsKeyString(const TTdbSortLevel& level) {
  return level.ColumnType == ctString || level.ColumnType == ctWideString;
}

// Where the characters of a string part lie and how many of them count.
struct TStringPart {
  int32_t CharsOffset = 0;
  int32_t Length = 0;
};

// The length prefix can claim more characters than fit, so it is clamped to the room left. For
// example, with Size 12, a null byte first, a 1-byte prefix and 2-byte characters, the room is 12
// - 1 - 1 = 10 bytes, which is 5 characters. A stored length of 9 then gives Length 5 at
// CharsOffset 2.
TStringPart StringPartOf(const uint8_t* part, const TTdbSortLevel& level, int16_t tableLevel) {
  const auto& type = static_cast<const TTdbStringType&>(*level.DataType);
  const bool nullable = type.HasNullByte();
  // The null indicator comes first at table level 6 and for unbounded types, and last for other
  // nullable types. A type without a null byte has neither.
  const int32_t indicatorFirst = nullable && (tableLevel >= 6 || type.IsUnbounded()) ? 1 : 0;
  const int32_t indicatorLast = nullable && !indicatorFirst ? 1 : 0;
  const int32_t prefix = type.PrefixWidth();
  const uint8_t* p = part + indicatorFirst;
  const int64_t stored = prefix == 1   ? p[0]
                         : prefix == 2 ? TdwMemory::ReadUInt16(p, 0)
                                       : int64_t{TdwMemory::ReadUInt32(p, 0)};
  // Every comparison of a string level comes here: the common one-byte characters skip the
  // division.
  const int32_t room = level.Size - indicatorFirst - indicatorLast - prefix;
  const int32_t charSize = type.CharSize();
  const int32_t fit = std::max(0, charSize == 1 ? room : room / charSize);
  return {indicatorFirst + prefix, static_cast<int32_t>(std::clamp<int64_t>(stored, 0, fit))};
}

// One part of an item as a comparison sees it: the bytes it takes in the key and, for a
// string level, where its characters lie.
struct TPartView {
  const uint8_t* Bytes = nullptr;
  int32_t Used = 0;
  TStringPart String;
};

// Used is the part's full Size, except in a variable-length index. There a NULL string at level 6
// takes only its 1-byte indicator, and any other string takes indicator, prefix and counted
// characters, plus a trailing indicator below level 6 for bounded nullable types, capped at Size.
TPartView ViewPart(const uint8_t* part, const TTdbSortLevel& level, const TTdbSortDef& def) {
  TPartView view{part, level.Size, {}};
  if (!IsKeyString(level)) return view;
  const auto& type = static_cast<const TTdbStringType&>(*level.DataType);
  const bool nullable = type.HasNullByte();
  if (def.IsVarSize && nullable && def.FTableLevel >= 6 && part[0] == 0) {
    view.Used = 1;
    return view;
  }
  view.String = StringPartOf(part, level, def.FTableLevel);
  if (def.IsVarSize) {
    const int32_t used = view.String.CharsOffset + view.String.Length * type.CharSize() +
                         (nullable && def.FTableLevel < 6 && !type.IsUnbounded() ? 1 : 0);
    view.Used = std::min(used, level.Size);
  }
  return view;
}

// Bytes a part takes in the key: in a variable-length index a string part takes the bytes its
// value uses (only the indicator when NULL); every other part its full size.
int32_t PartUsed(const uint8_t* part, const TTdbSortLevel& level, const TTdbSortDef& def) {
  return ViewPart(part, level, def).Used;
}

// -1, 0 or 1 for the values of two parts, null indicators aside.
int CompareValueParts(const TPartView& a, const TPartView& b, const TTdbSortLevel& level, TStrCmpOptions options) {
  if (IsKeyString(level)) {
    const auto& type = static_cast<const TTdbStringType&>(*level.DataType);
    const TStrCmpOptions all = type.StrCmpOptions() | options;
    const uint8_t* ca = a.Bytes + a.String.CharsOffset;
    const uint8_t* cb = b.Bytes + b.String.CharsOffset;
    if (type.CharSize() == 1) {
      return Compare8({reinterpret_cast<const char*>(ca), static_cast<size_t>(a.String.Length)},
                      {reinterpret_cast<const char*>(cb), static_cast<size_t>(b.String.Length)}, all,
                      type.LocaleId());
    }
    return Compare16(TLeUnits{ca, static_cast<size_t>(a.String.Length)},
                     TLeUnits{cb, static_cast<size_t>(b.String.Length)}, all, type.LocaleId());
  }
  // A part shorter than its type's data size holds only a cut of the value, so its bytes are
  // compared as raw memory rather than through the type's value order.
  if (level.Size != level.DataType->DataSize()) {
    const int r = std::memcmp(a.Bytes, b.Bytes, static_cast<size_t>(level.Size));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  return level.DataType->OrderValues(a.Bytes, b.Bytes, options);
}

// Where the indicator sits decides the order. When it comes first, a 0 byte means NULL, and NULL
// sorts before every value, with two NULLs equal. When it comes last at levels 4 and 5, values are
// compared only when both indicators are non-zero; otherwise the indicator bytes decide. At levels
// 1 to 3 the values decide first and the trailing indicators only break ties.
int CompareParts(const TPartView& a, const TPartView& b, const TTdbSortLevel& level, int16_t tableLevel,
                 TStrCmpOptions options) {
  if (!level.DataType->HasNullByte()) return CompareValueParts(a, b, level, options);
  if (tableLevel >= 6 || level.DataType->NullPos() == 0) {
    const bool nullA = a.Bytes[0] == 0;
    const bool nullB = b.Bytes[0] == 0;
    if (nullA || nullB) return nullA == nullB ? 0 : nullA ? -1 : 1;
    return CompareValueParts(a, b, level, options);
  }
  const uint8_t indicatorA = a.Bytes[a.Used - 1];
  const uint8_t indicatorB = b.Bytes[b.Used - 1];
  if (tableLevel >= 4) {
    if (indicatorA != 0 && indicatorB != 0) return CompareValueParts(a, b, level, options);
    return indicatorA < indicatorB ? -1 : indicatorA > indicatorB ? 1 : 0;
  }
  const int r = CompareValueParts(a, b, level, options);
  if (r != 0) return r;
  return indicatorA < indicatorB ? -1 : indicatorA > indicatorB ? 1 : 0;
}

void PrepareItem(TTdbSortDef& def, int32_t recordNo, TTdbLongIndexInfo& item) {
  item.Bytes().assign(static_cast<size_t>(def.FSize), 0);
  item.SetRecordNo(recordNo);
}

// Error 28 names the index when its expression was never compiled. An empty result is turned into
// the type's NULL before copying. The copy takes at most min(level size, key size) bytes, and
// fewer when the value owns fewer bytes.
int32_t CalculatedKey(const uint8_t* record, TTdbSortDef& def, TTdbLongIndexInfo& item) {
  if (!def.FCalculation) throw ETdbEngine(28, {Utf16ToUtf8(def.Name())});
  TTdbDataValue value;
  def.FCalculation->Compute(record, value);
  const TTdbSortLevel& level = def.Items[0];
  const TTdbDataType& type = *level.DataType;
  if (value.IsEmpty()) type.SetNull(value);
  const auto size = static_cast<size_t>(std::min(level.Size, def.KeySize()));
  std::memcpy(item.Key(), value.Data(), std::min(size, value.OwnedSize() ? value.OwnedSize() : size));
  return def.IsVarSize ? PartUsed(item.Key(), level, def) : def.KeySize();
}

// Writes the first `levelCount` parts of an item back into a record buffer.
void ItemToRecord(const TTdbLongIndexInfo& item, const TTdbSortDef& def, int levelCount, uint8_t* record) {
  const uint8_t* key = item.Key();
  int32_t offset = 0;
  for (int i = 0; i < levelCount && i < def.LevelCount; ++i) {
    const TTdbSortLevel& level = def.Items[static_cast<size_t>(i)];
    // The width each part took is recomputed from the key bytes, because in a variable-length
    // index the parts do not lie at fixed offsets.
    const int32_t used = PartUsed(key + offset, level, def);
    std::memcpy(record + level.Position, key + offset, static_cast<size_t>(used));
    offset += used;
  }
}

// Stores the maximum or minimum of a level's type into its column of the record.
void StoreBound(uint8_t* record, const TTdbSortLevel& level, bool maximum) {
  TTdbDataValue cell;
  level.DataType->SetReference(cell, record + level.Position);
  if (maximum) {
    level.DataType->GetMaximum(cell);
  } else {
    level.DataType->GetMinimum(cell);
  }
}

}  // namespace

int32_t TTdbLongIndexInfo::RecordNo() const {
  return TdwMemory::ReadInt32(FBytes.data(), 0);
}

void TTdbLongIndexInfo::SetRecordNo(int32_t recordNo) {
  TdwMemory::WriteInt32(FBytes.data(), 0, recordNo);
}

// Returns the key length: the sum of the parts' used bytes. For a fixed-size index this is the sum
// of the level sizes. Bytes a part leaves unused are zeroed, and in a variable-length index the
// next part overwrites them from its packed offset.
int32_t CalcIndexInfo(const uint8_t* record, TTdbSortDef& def, int32_t recordNo, TTdbLongIndexInfo& item) {
  PrepareItem(def, recordNo, item);
  if (def.IsCalculated) return CalculatedKey(record, def, item);
  uint8_t* key = item.Key();
  int32_t offset = 0;
  for (const TTdbSortLevel& level : def.Items) {
    const uint8_t* column = record + level.Position;
    uint8_t* part = key + offset;
    std::memcpy(part, column, static_cast<size_t>(level.Size));
    const bool nullable = level.DataType->HasNullByte();
    const bool shorter = level.Size < level.ColumnSize;
    // Example: a 1-byte-prefix string cut to a 21-byte part without a null byte can hold 20
    // characters, so a stored length of 35 is rewritten as 20. Parts over 256 bytes (257 when
    // nullable) and wide strings use a 2-byte prefix.
    if (shorter && IsKeyString(level) && (def.FTableLevel < 6 || !nullable)) {
      // The length field of a cut part may not promise more characters than the part holds.
      const bool wide = level.ColumnType == ctWideString;
      const int32_t width = wide || level.Size > (nullable ? 257 : 256) ? 2 : 1;
      const int32_t fit = (level.Size - width - (nullable ? 1 : 0)) / (wide ? 2 : 1);
      const int32_t stored = width == 1 ? part[0] : TdwMemory::ReadUInt16(part, 0);
      if (stored > fit) {
        if (width == 1) {
          part[0] = static_cast<uint8_t>(std::max(fit, 0));
        } else {
          TdwMemory::WriteUInt16(part, 0, static_cast<uint16_t>(std::max(fit, 0)));
        }
      }
    }
    if (def.FTableLevel >= 6 && nullable && (shorter || def.IsVarSize)) part[0] = column[0];
    const int32_t used = PartUsed(part, level, def);
    if (used < level.Size) std::memset(part + used, 0, static_cast<size_t>(level.Size - used));
    offset += used;
    // The column's trailing indicator lies beyond a cut part, so it is copied into the part's last
    // used byte. At levels 1 to 3 that byte is set to 0 instead.
    if (def.FTableLevel <= 5 && nullable && (def.IsVarSize || shorter)) {
      key[offset - 1] = def.FTableLevel <= 3 ? 0 : column[level.ColumnSize - 1];
    }
  }
  return offset;
}

// Both items are skipped past their 4-byte record numbers, and their parts are compared level by
// level. A descending level negates its result, and the first non-zero result decides.
bool IndexLess(const uint8_t* x, const uint8_t* y, const TTdbSortDef& def, TStrCmpOptions options, bool& unique) {
  const uint8_t* kx = x + 4;
  const uint8_t* ky = y + 4;
  int32_t ox = 0;
  int32_t oy = 0;
  for (const TTdbSortLevel& level : def.Items) {
    const TPartView px = ViewPart(kx + ox, level, def);
    const TPartView py = ViewPart(ky + oy, level, def);
    int r = CompareParts(px, py, level, def.FTableLevel, options);
    if (level.Descending) r = -r;
    if (r != 0) return r < 0;
    ox += px.Used;
    oy += py.Used;
  }
  // With every part equal, the signed record numbers decide. So item (7, "A") sorts before (9,
  // "A"), and only an item compared with itself is never less.
  unique = false;
  return TdwMemory::ReadInt32(x, 0) < TdwMemory::ReadInt32(y, 0);
}

// Example: with three ascending levels, text "10|x", separator '|' and record number
// kLastRecordNo, levels 1 and 2 are converted from "10" and "x" and level 3 gets its maximum.
// Empty text gives every level a bound. A trailing separator converts an empty value for the next
// level.
void StringToIndex(TTdbSortDef& def, std::u16string_view text, int32_t recordNo, char16_t separator,
                   TTdbLongIndexInfo& item) {
  PrepareItem(def, recordNo, item);
  const bool calculated = def.IsCalculated;
  // A calculated definition has its one level at position 0, so a buffer of that level's size is
  // enough.
  std::vector<uint8_t> record(static_cast<size_t>(calculated ? def.Items[0].Size : def.RecordSpan()), 0);
  size_t start = 0;
  bool more = !text.empty();
  for (TTdbSortLevel& level : def.Items) {
    const bool maximum = level.Descending ? recordNo == 1 : recordNo == kLastRecordNo;
    if (!more) {
      StoreBound(record.data(), level, maximum);
      continue;
    }
    const size_t end = std::min(text.find(separator, start), text.size());
    TTdbDataValue cell;
    level.DataType->SetReference(cell, record.data() + level.Position);
    level.DataType->ConvertFromString(cell, text.substr(start, end - start));
    more = end < text.size();
    start = end + 1;
  }
  if (calculated) {
    const TTdbSortLevel& level = def.Items[0];
    std::memcpy(item.Key(), record.data(), static_cast<size_t>(std::min(level.Size, def.KeySize())));
    return;
  }
  TTdbLongIndexInfo built;
  CalcIndexInfo(record.data(), def, recordNo, built);
  item = std::move(built);
}

// Used to turn a partial key into the low or high end of a range. With upper set, an ascending
// missing level gets its maximum and a descending one its minimum. A calculated index has only its
// one level, so any levelCount of 1 or more leaves the item unchanged.
void CompleteIndexInfo(TTdbLongIndexInfo& item, TTdbSortDef& def, int levelCount, bool upper) {
  if (def.IsCalculated) {
    if (levelCount >= 1) return;
    std::vector<uint8_t> value(static_cast<size_t>(def.Items[0].Size), 0);
    StoreBound(value.data(), def.Items[0], def.Items[0].Descending != upper);
    std::memcpy(item.Key(), value.data(), std::min(value.size(), static_cast<size_t>(def.KeySize())));
    return;
  }
  std::vector<uint8_t> record(static_cast<size_t>(def.RecordSpan()), 0);
  ItemToRecord(item, def, levelCount, record.data());
  for (int i = std::max(levelCount, 0); i < def.LevelCount; ++i) {
    const TTdbSortLevel& level = def.Items[static_cast<size_t>(i)];
    StoreBound(record.data(), level, level.Descending != upper);
  }
  const int32_t recordNo = item.RecordNo();
  // The item is rebuilt from the record so that the bound values are cut and packed exactly as
  // stored keys are.
  CalcIndexInfo(record.data(), def, recordNo, item);
}

}  // namespace tdb

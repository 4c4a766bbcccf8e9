/*
 * Encodes and decodes the table header of levels 2 to 4 as one continuous byte run. It holds the
 * fixed fields, index names, column entries, a scrambled marker, an optional check block, enum
 * value names, calculations, range records, level 4 constraints and the record-id sort vector.
 * Sections carry no lengths, so DecodeOldTableHeader must read exactly what EncodeOldTableHeader
 * writes, section by section. Column entries differ by level: level 4 uses counted strings and
 * flags new-style options, while levels 2 and 3 use 41-byte name fields and old-style options
 * converted through NewToOldOptions and OldToNewOptions. Decoding drops obsolete column types,
 * turns their bytes into gaps, and maps stored positions to kept columns for the later sections.
 */
#include "TdbOldTableLayout.h"

#include <cassert>

#include "PlatformRandom.h"
#include "TdbByteStream.h"
#include "TdbColumnDataTypes.h"
#include "TdbError.h"
#include "TdbIndexSpecification.h"
#include "TdbNewTableLayout.h"
#include "TdbPasswordScramble.h"
#include "TdbSortVector.h"
#include "TdbText.h"

namespace tdb {

namespace {

using namespace oldlayout;

// Error code for malformed header data.
constexpr int kCorrupt = 134;
constexpr size_t kNameField = 41;      // length byte + 40 characters
constexpr size_t kLinkNameLevel2 = 35;  // level 2 cuts "name(table)" to 35 characters
constexpr size_t kEnumValueField = 21;  // length byte + 20 characters
// Below level 4, each computed column has a 256-byte field: a length byte and up to 255
// characters.
constexpr size_t kOldCalculationField = 256;
// The Time extra value written below level 4, where the precision is instead derived from the
// stored size.
constexpr int kOldTimeExtra = 5;

// Unlike a reader's Fail(), this always throws the corrupt code, even when the reader was built
// with kTdbInternalSignal.
[[noreturn]] void Corrupt() { throw ETdbEngine(kCorrupt); }

// Link and Relation columns are handled alike: both carry a linked table name.
bool IsLink(uint16_t type) { return type == ctLink || type == ctRelation; }

// The cut is made after Narrow1252, so maxLength counts narrowed bytes.
std::string Ansi(const std::u16string& text, size_t maxLength) { return Narrow1252(text).substr(0, maxLength); }

// "name(table)" of Link and Relation columns at levels 2 and 3.
void SplitLinkName(TTdbColumnDef& column, const std::u16string& stored) {
  // Splits at the last "(" and requires a final ")". "Owner(People)" gives name "Owner" and table
  // "People", and "A(b)(c)" gives "A(b)" and "c". Text without that shape stays whole as the name,
  // with no linked table set. For an empty string rfind returns npos, so back() is never reached.
  const size_t open = stored.rfind(u'(');
  if (open == std::u16string::npos || stored.back() != u')') {
    column.SetName(stored);
    return;
  }
  column.SetName(stored.substr(0, open));
  static_cast<TTdbAdlColumnDef&>(column).SetLinkedTable(stored.substr(open + 1, stored.size() - open - 2));
}

// The Float, Enum or Time field of an entry.
int ExtraField(const TTdbColumnDef& column, int level) {
  // Float scale gets 0xF0 in the high nibble below level 4, so scale 2 is written as 0xF2;
  // ApplyExtraField keeps only the low nibble. Enum stores its value-name count, and Time stores
  // its precision at level 4 or kOldTimeExtra below.
  switch (column.ColumnType()) {
    case ctFloat: {
      const int scale = static_cast<const TTdbNumberColumnDef&>(column).Scale();
      return level == 4 ? scale : (scale | 0xF0);
    }
    case ctEnum: return static_cast<int>(static_cast<const TTdbEnumColumnDef&>(column).ValueNames().size());
    case ctTime: return level == 4 ? static_cast<const TTdbTimeColumnDef&>(column).Precision() : kOldTimeExtra;
    default: return 0;
  }
}

// Enum gets that many empty value names, taken from the low nibble (at most 15);
// DecodeOldTableHeader fills them in later. Below level 4, Time precision comes from the size: a
// stored size-minus-one of 0 to 2 gives 2, and anything larger gives 3.
void ApplyExtraField(TTdbColumnDef& column, int level, int extra, int storedSizeMinusOne) {
  switch (column.ColumnType()) {
    case ctFloat: static_cast<TTdbNumberColumnDef&>(column).SetScale(extra & 0x0F); break;
    case ctEnum:
      static_cast<TTdbEnumColumnDef&>(column).SetValueNames(std::vector<std::u16string>(extra & 0x0F));
      break;
    case ctTime:
      static_cast<TTdbTimeColumnDef&>(column).SetPrecision(level == 4 ? (extra & 0x0F)
                                                                      : (storedSizeMinusOne < 3 ? 2 : 3));
      break;
    default: break;
  }
}

// The field is always kNameField bytes: "Name" with a cut at 40 takes a length byte, 4 characters
// and 36 zeros.
void WriteName41(TTdbByteWriter& out, const std::string& name, size_t maxLength) {
  const std::string cut = name.substr(0, maxLength);
  out.ShortAnsiString(cut);
  out.Zeros(kNameField - 1 - cut.size());
}

// Relation always stores 0 as its size-minus-one. At level 4 the options carry kNewStyle, so the
// decoder copies them instead of converting. Levels 2 and 3 append "(table)" to link names and use
// fixed fields, making an entry 46 bytes at level 2 and 54 bytes at level 3.
void WriteColumn(TTdbByteWriter& out, const TTdbColumnDef& column, int level) {
  const uint16_t type = column.ColumnType();
  const int sizeMinusOne = type == ctRelation ? 0 : column.Size() - 1;
  if (level == 4) {
    out.AnsiString(Narrow1252(column.Name()));
    out.I16(static_cast<int16_t>(sizeMinusOne));
    out.U8(static_cast<uint8_t>(type));
    out.U32(column.Options() | colopt::kNewStyle);
    // At level 4 a link's table name, or the extra field of Float, Time and Enum, follows the
    // fixed part of the entry; other types have nothing after it.
    if (IsLink(type))
      out.AnsiString(Narrow1252(static_cast<const TTdbAdlColumnDef&>(column).LinkedTable()));
    else if (type == ctFloat || type == ctTime || type == ctEnum)
      out.I16(static_cast<int16_t>(ExtraField(column, level)));
    return;
  }
  std::u16string name = column.Name();
  if (IsLink(type)) name += u"(" + static_cast<const TTdbAdlColumnDef&>(column).LinkedTable() + u")";
  const uint32_t options = NewToOldOptions(column.Options());
  out.Zeros(2);
  WriteName41(out, Narrow1252(name), level == 2 && IsLink(type) ? kLinkNameLevel2 : kNameField - 1);
  if (level == 2) {
    out.U8(static_cast<uint8_t>(sizeMinusOne));
    out.U8(static_cast<uint8_t>(ExtraField(column, level)));
    // Level 2 packs the type into the low nibble and the options into the high nibble, so only the
    // low four bits of the options survive. For example, type 3 with options 2 is written as 0x23.
    out.U8(static_cast<uint8_t>((options << 4) | (type & 0x0F)));
  } else {
    out.U16(static_cast<uint16_t>(sizeMinusOne));
    out.U16(static_cast<uint16_t>(ExtraField(column, level)));
    out.U8(static_cast<uint8_t>(type));
    out.U8(static_cast<uint8_t>(options));
    out.Zeros(5);
  }
}

// One column entry as stored, before obsolete columns are dropped.
struct TStoredEntry {
  // Type is the stored type, even when obsolete. Options are already in new style. EnumValues is
  // the count of names to read later in the enum section.
  std::unique_ptr<TTdbColumnDef> Column;
  uint16_t Type = 0;
  uint32_t Options = 0;
  int Size = 0;
  int EnumValues = 0;
};

// Mirrors WriteColumn for each level. It returns the column with its raw type and size, so the
// caller can drop obsolete entries and still account for their bytes.
TStoredEntry ReadColumn(TTdbByteReader& in, int level) {
  TStoredEntry entry;
  std::u16string name;
  int sizeMinusOne = 0;
  int extra = 0;
  uint32_t storedOptions = 0;
  bool newStyle = false;
  if (level == 4) {
    name = Widen1252(in.AnsiString());
    sizeMinusOne = in.I16();
    entry.Type = in.U8();
    storedOptions = in.U32();
    newStyle = (storedOptions & colopt::kNewStyle) != 0;
  } else {
    in.Skip(2);
    const auto field = in.Bytes(kNameField);
    // The length byte is capped at 40, so a larger value cannot read past the 41-byte field.
    name = Widen1252(std::string(reinterpret_cast<const char*>(field.data()) + 1, std::min<size_t>(field[0], 40)));
    if (level == 2) {
      sizeMinusOne = in.U8();
      extra = in.U8();
      const uint8_t typeAndOptions = in.U8();
      entry.Type = typeAndOptions & 0x0F;
      storedOptions = typeAndOptions >> 4;
    } else {
      sizeMinusOne = in.U16();
      extra = in.U16();
      entry.Type = in.U8();
      // Only the bits in kOldStyleMask of the level 3 options byte are kept.
      storedOptions = in.U8() & colopt::kOldStyleMask;
      in.Skip(5);
    }
  }
  // Obsolete types are accepted here so their size can still be accounted for; any other unknown
  // type is damage.
  if (!coltype::IsKnown(entry.Type) && !coltype::IsObsolete(entry.Type)) Corrupt();
  // At level 4 the column is created early, because the linked table string follows straight after
  // the fixed fields.
  if (level == 4 && IsLink(entry.Type)) {
    entry.Column = TTdbColumnDef::New(entry.Type);
    static_cast<TTdbAdlColumnDef&>(*entry.Column).SetLinkedTable(Widen1252(in.AnsiString()));
  } else if (level == 4 && (entry.Type == ctFloat || entry.Type == ctTime || entry.Type == ctEnum)) {
    extra = in.I16();
  }
  if (!entry.Column) entry.Column = TTdbColumnDef::New(entry.Type);
  TTdbColumnDef& column = *entry.Column;

  if (level < 4 && IsLink(entry.Type)) SplitLinkName(column, name);
  else column.SetName(name);
  // A level 4 size-minus-one read as a negative Int16 can make the size negative. For example, -5
  // gives -4 and fails, while -1 gives 0 and is accepted.
  entry.Size = entry.Type == ctRelation ? 0 : sizeMinusOne + 1;
  if (entry.Size < 0) Corrupt();
  column.SetSize(entry.Size);
  // New-style options only lose their marker bit; old-style ones are converted using the type and
  // level.
  entry.Options = newStyle ? storedOptions & ~colopt::kNewStyle : OldToNewOptions(storedOptions, entry.Type, level);
  column.SetOptions(entry.Options);
  ApplyExtraField(column, level, extra, sizeMinusOne);
  // The same low-nibble count as ApplyExtraField, so the number of enum names read matches the
  // empty names created.
  if (entry.Type == ctEnum) entry.EnumValues = extra & 0x0F;
  return entry;
}

// "${A},${B}" -> "A,B".
std::u16string UnwrapKeyColumns(const std::u16string& stored) {
  // Names without the "${...}" wrapper are kept as they are, so "${A},B" gives "A,B".
  std::u16string result;
  size_t start = 0;
  for (;;) {
    const size_t end = stored.find(u',', start);
    std::u16string name = stored.substr(start, end - start);
    if (name.starts_with(u"${") && name.ends_with(u"}")) name = name.substr(2, name.size() - 3);
    if (start > 0) result += u',';
    result += name;
    if (end == std::u16string::npos) return result;
    start = end + 1;
  }
}

// Every name is wrapped, even an empty one: "" becomes "${}", which UnwrapKeyColumns turns back
// into "".
std::u16string WrapKeyColumns(const std::u16string& names) {
  std::u16string result;
  size_t start = 0;
  for (;;) {
    const size_t end = names.find(u',', start);
    if (start > 0) result += u',';
    result += u"${" + names.substr(start, end - start) + u"}";
    if (end == std::u16string::npos) return result;
    start = end + 1;
  }
}

// Throws through Corrupt(), so a bad action is always the corrupt code, whatever code the reader
// has.
TTdbReferentialAction ToAction(uint8_t stored) {
  if (stored > static_cast<uint8_t>(TTdbReferentialAction::traCascade)) Corrupt();
  return static_cast<TTdbReferentialAction>(stored);
}

// The record-id index specification as levels 2 to 4 store it: the sort vector of the
// definition made from the text (all zero for none).
TTdbSortVector RecordIdSortVector(const TTdbRecordIdColumnDef& recordId, const TTdbColumnDefs& columns,
                                  int level) {
  // With no spec the vector is value-initialized, which the decoder reads back as a sort vector of
  // zeros.
  if (recordId.IndexSpec().empty()) return {};
  const auto definition = CalcIndexDefinition(recordId.IndexSpec(), recordId.UniqueIdInfo(), KeyColumnsOf(columns),
                                              static_cast<int16_t>(level), false, nullptr);
  return SortDefToVector(*definition);
}

// The text back from a stored sort vector; a level naming no column is damage.
std::u16string RecordIdIndexSpec(const TTdbSortVector& sortVector, const TTdbColumnDefs& columns) {
  const auto definition = SortVectorToDef(sortVector, 4);
  // A calculated definition returns its source text directly, without the column-number check
  // below.
  if (definition->IsCalculated) return definition->FSource;
  for (const TTdbSortLevel& item : definition->Items)
    if (item.ColumnNo > columns.Count()) Corrupt();
  return CalcIndexSpecification(*definition, KeyColumnsOf(columns), true, false, 0, false);
}

}  // namespace

namespace oldlayout {

// Level 2 has no collation field, so its record count follows the 4-byte signature and the 2-byte
// level at 6. Levels 3 and 4 add the 4-byte collation field, putting it at 10.
size_t RecordCountOffset(int level) { return level == 2 ? 6 : 10; }
// Next come the 4-byte count, 2-byte record size and 2-byte column count, giving 14 at level 2 and
// 18 at level 3. Level 4 adds the 4-byte capacity, giving 22.
size_t IndexNamesOffset(int level) { return level == 2 ? 14 : level == 3 ? 18 : 22; }
size_t IndexNamesSize(int level) { return level == 4 ? 2252 : 677; }

}  // namespace oldlayout

void EncodeOldIndexNames(int level, const std::vector<std::u16string>& names, std::span<uint8_t> table) {
  assert(table.size() >= IndexNamesSize(level) &&
         names.size() <= (IndexNamesSize(level) - 2) / kIndexNameSlotSize);
  // The whole table is zeroed first, so unused slots and slot tails are 0, unlike the new layout's
  // encoder.
  std::fill(table.begin(), table.begin() + IndexNamesSize(level), 0);
  TdwMemory::WriteInt16(table.data(), 0, static_cast<int16_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    // Each slot is a length byte followed by the narrowed name, cut to kMaxIndexNameLength bytes.
    const std::string name = Ansi(names[i], kMaxIndexNameLength);
    uint8_t* slot = &table[2 + kIndexNameSlotSize * i];
    slot[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), slot + 1);
  }
}

std::vector<std::u16string> DecodeOldIndexNames(int level, std::span<const uint8_t> table) {
  // The slot count is the integer quotient, so any leftover bytes at the end of the table belong
  // to no slot.
  const size_t slots = (IndexNamesSize(level) - 2) / kIndexNameSlotSize;
  if (table.size() < IndexNamesSize(level)) Corrupt();
  const auto count = static_cast<int16_t>(TdwMemory::ReadInt16(table.data(), 0));
  if (count < 0 || size_t(count) > slots) Corrupt();
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    const uint8_t* slot = &table[2 + kIndexNameSlotSize * i];
    names.push_back(Widen1252(std::string(reinterpret_cast<const char*>(slot + 1), std::min<size_t>(slot[0], 44))));
  }
  return names;
}

// The letters are random except at character 7, which holds the record size, and character 31,
// which holds the column count.
std::vector<uint8_t> NewOldCheckBlock(int recordSize, int columnCount) {
  std::vector<uint8_t> block(2 * kCheckBlockChars);
  for (size_t i = 0; i < kCheckBlockChars; ++i) TdwMemory::WriteInt16(block.data(), 2 * i, static_cast<int16_t>(u'a' + platform::Random(26)));
  TdwMemory::WriteInt16(block.data(), 2 * 7, static_cast<int16_t>(recordSize));
  TdwMemory::WriteInt16(block.data(), 2 * 31, static_cast<int16_t>(columnCount));
  return block;
}

// Both values are compared as uint16, so only their low 16 bits matter. A block of any other
// length never matches.
bool OldCheckBlockMatches(std::span<const uint8_t> block, int recordSize, int columnCount) {
  return block.size() == 2 * kCheckBlockChars &&
         static_cast<uint16_t>(TdwMemory::ReadInt16(block.data(), 2 * 7)) == static_cast<uint16_t>(recordSize) &&
         static_cast<uint16_t>(TdwMemory::ReadInt16(block.data(), 2 * 31)) == static_cast<uint16_t>(columnCount);
}

std::vector<uint8_t> EncodeOldTableHeader(const TTdbOldHeader& header, const TTdbTableSchema& schema) {
  const int level = header.Level;
  assert(level >= 2 && level <= 4);
  const TTdbColumnDefs& columns = schema.Columns;
  TTdbByteWriter out;
  out.Bytes(kHeapSignature);
  out.I16(static_cast<int16_t>(level));
  if (level >= 3) {
    const std::string code = Ansi(schema.CollationName, 3);
    out.ShortAnsiString(code);
    out.Zeros(3 - code.size());
  }
  out.I32(header.RecordCount);
  out.U16(static_cast<uint16_t>(columns.RecordSize()));
  out.U16(static_cast<uint16_t>(columns.Count()));
  if (level == 4) out.I32(schema.Capacity);
  // The table is reserved as zeros and filled in place before anything else is written, because
  // later writes may move the buffer and invalidate the span.
  const size_t namesAt = out.Size();
  out.Zeros(IndexNamesSize(level));
  EncodeOldIndexNames(level, header.IndexNames, std::span(out.Buffer()).subspan(namesAt));
  for (int i = 0; i < columns.Count(); ++i) WriteColumn(out, columns[i], level);

  // The marker is cut to kMarkerLength, scrambled and stored in a field of kMarkerLength + 1
  // bytes; the decoder applies ScrambleAnsi again to the stored text.
  const std::string marker = Narrow1252(ScrambleAnsi(header.Marker.substr(0, kMarkerLength)));
  out.ShortAnsiString(marker);
  out.Zeros(kMarkerLength - marker.size());
  if (level == 4) {
    assert(header.CheckBlock.size() == 2 * kCheckBlockChars);
    // The decoder requires this count to equal kCheckBlockChars.
    out.I16(static_cast<int16_t>(kCheckBlockChars));
    out.Bytes(header.CheckBlock);
  }
  // Each enum value name takes a 21-byte field. The decoder learns how many to read from the count
  // in the column entry.
  for (int i = 0; i < columns.Count(); ++i) {
    if (columns[i].ColumnType() != ctEnum) continue;
    for (const std::u16string& value : static_cast<const TTdbEnumColumnDef&>(columns[i]).ValueNames()) {
      const std::string name = Ansi(value, kEnumValueField - 1);
      out.ShortAnsiString(name);
      out.Zeros(kEnumValueField - 1 - name.size());
    }
  }
  if (level == 4) {
    int count = 0;
    // At level 4 only columns with a calculation are written, as a 1-based column number plus a
    // counted string. Below level 4 every column flagged kComputed gets a 256-byte field, even if
    // its text is empty.
    for (int i = 0; i < columns.Count(); ++i) count += columns[i].Calculation().empty() ? 0 : 1;
    out.I16(static_cast<int16_t>(count));
    for (int i = 0; i < columns.Count(); ++i) {
      if (columns[i].Calculation().empty()) continue;
      out.I16(static_cast<int16_t>(i + 1));
      out.WideString(columns[i].Calculation());
    }
  } else {
    for (int i = 0; i < columns.Count(); ++i) {
      if ((columns[i].Options() & colopt::kComputed) == 0) continue;
      const std::string text = Ansi(columns[i].Calculation(), kOldCalculationField - 1);
      out.ShortAnsiString(text);
      out.Zeros(kOldCalculationField - 1 - text.size());
    }
  }
  // Each column flagged kRange gets one record taken from header.Ranges by 1-based column number.
  // The last match wins, and a default TRangeRecord is written when none matches.
  for (int i = 0; i < columns.Count(); ++i) {
    if ((columns[i].Options() & colopt::kRange) == 0) continue;
    TRangeRecord range;
    for (const TRangeRecord& kept : header.Ranges)
      if (kept.ColumnNo == i + 1) range = kept;
    out.Bytes(range.Bytes);
  }
  if (level == 4) {
    out.I16(static_cast<int16_t>(schema.KeyDefs.size()));
    for (const TTdbCandidateKeyDef& key : schema.KeyDefs) {
      out.U8(key.Primary ? 1 : 0);
      out.AnsiString(Narrow1252(key.Name));
      out.AnsiString(Narrow1252(WrapKeyColumns(key.ColumnNames)));
    }
    out.I16(static_cast<int16_t>(schema.CheckDefs.size()));
    for (const TTdbCheckDef& check : schema.CheckDefs) {
      out.AnsiString(Narrow1252(check.Name));
      out.WideString(check.Condition);
    }
    out.I16(static_cast<int16_t>(schema.ForeignKeyDefs.size()));
    for (const TTdbForeignKeyDef& rule : schema.ForeignKeyDefs) {
      out.AnsiString(Narrow1252(rule.Name));
      out.AnsiString(Narrow1252(rule.ParentTable));
      out.WideString(rule.ParentColumnNames);
      out.WideString(rule.ColumnNames);
      out.U8(static_cast<uint8_t>(rule.UpdateAction));
      // The update action is written twice; the decoder skips the first copy.
      out.U8(static_cast<uint8_t>(rule.UpdateAction));
      out.U8(static_cast<uint8_t>(rule.DeleteAction));
    }
  }
  // The sort vector and next record id exist only when there is a record-id column, and the
  // decoder uses the same test.
  if (const TTdbRecordIdColumnDef* recordId = columns.RecordIdColumn()) {
    out.Bytes(RecordIdSortVector(*recordId, columns, level));
    out.I32(header.NextRecordId);
  }
  return std::move(out.Buffer());
}

// When complete is false, reading past the end fails with kTdbInternalSignal instead of the
// corrupt code. Explicit Corrupt() checks still throw the corrupt code.
TTdbOldHeader DecodeOldTableHeader(std::span<const uint8_t> bytes, bool complete, TTdbTableSchema& schema) {
  TTdbByteReader in(bytes, complete ? kCorrupt : kTdbInternalSignal);
  TTdbOldHeader header;
  // The signature bytes are skipped without being compared.
  in.Skip(kHeapSignature.size());
  header.Level = in.I16();
  const int level = header.Level;
  if (level < 2 || level > 4) Corrupt();
  // The schema is reset before decoding, so when a later check throws, the caller keeps a partly
  // filled schema.
  schema = TTdbTableSchema();
  if (level >= 3) {
    const auto code = in.Bytes(4);
    schema.CollationName = Widen1252(std::string(reinterpret_cast<const char*>(code.data()) + 1, std::min<size_t>(code[0], 3)));
  }
  header.RecordCount = in.I32();
  header.RecordSize = in.U16();
  // The high bit of the stored column count is masked off.
  const int storedColumns = in.U16() & 0x7FFF;
  header.StoredColumnCount = storedColumns;
  schema.Capacity = level == 4 ? in.I32() : kDefaultCapacity;
  if (storedColumns < 1 || storedColumns > kMaxColumns || header.RecordSize < 1 || header.RecordSize > kMaxRecordSize ||
      schema.Capacity < 1 || header.RecordCount < 0)
    Corrupt();
  header.IndexNames = DecodeOldIndexNames(level, in.Bytes(IndexNamesSize(level)));

  std::vector<TStoredEntry> entries;
  for (int i = 0; i < storedColumns; ++i) entries.push_back(ReadColumn(in, level));
  // Sizes of obsolete entries add up into a gap given to the next kept column. Example: A (4),
  // obsolete (2), obsolete (3), B (8) gives B a leading gap of 5. A gap left after the last kept
  // column becomes the trailing gap.
  int gap = 0;
  for (TStoredEntry& entry : entries) {
    if (coltype::IsObsolete(entry.Type)) {
      gap += entry.Size;
      continue;
    }
    entry.Column->SetLeadingGap(gap);
    gap = 0;
    schema.Columns.Add(std::move(entry.Column));
  }
  schema.Columns.SetTrailingGap(gap);
  // At least one column must survive, and the record size computed by the column list must equal
  // the stored one.
  if (schema.Columns.Count() < 1 || schema.Columns.RecordSize() != header.RecordSize) Corrupt();
  schema.Columns.MakeNamesUnique();
  // Column number (from 1) of each stored entry in the kept list, or -1 for a dropped one.
  std::vector<int> kept;
  // The values are 0-based indexes into schema.Columns, not column numbers. Stored types [kept,
  // obsolete, kept] give [0, -1, 1].
  for (int i = 0, k = 0; i < storedColumns; ++i) kept.push_back(coltype::IsObsolete(entries[i].Type) ? -1 : k++);

  const auto marker = in.Bytes(kMarkerLength + 1);
  // A length byte larger than kMarkerLength is damage.
  if (marker[0] > kMarkerLength) Corrupt();
  // The stored marker is run through ScrambleAnsi again, the same call the encoder applied.
  header.Marker = ScrambleAnsi(Widen1252(std::string(reinterpret_cast<const char*>(marker.data()) + 1, marker[0])));
  if (level == 4) {
    if (in.I16() != static_cast<int16_t>(kCheckBlockChars)) Corrupt();
    const auto block = in.Bytes(2 * kCheckBlockChars);
    header.CheckBlock.assign(block.begin(), block.end());
  }
  for (int i = 0; i < storedColumns; ++i) {
    if (entries[i].Type != ctEnum) continue;
    std::vector<std::u16string> names;
    for (int v = 0; v < entries[i].EnumValues; ++v) {
      const auto field = in.Bytes(kEnumValueField);
      names.push_back(Widen1252(std::string(reinterpret_cast<const char*>(field.data()) + 1,
                                           std::min<size_t>(field[0], kEnumValueField - 1))));
    }
    // Replaces the empty names that ApplyExtraField created for this column.
    static_cast<TTdbEnumColumnDef&>(schema.Columns[kept[i]]).SetValueNames(std::move(names));
  }
  if (level == 4) {
    const int16_t count = in.I16();
    if (count < 0) Corrupt();
    for (int c = 0; c < count; ++c) {
      const int16_t columnNo = in.I16();
      // The text is read before the number is checked, so the reader stays aligned. Calculations
      // of dropped columns are discarded.
      std::u16string text = in.WideString();
      if (columnNo < 1 || columnNo > storedColumns) Corrupt();
      if (kept[columnNo - 1] >= 0) schema.Columns[kept[columnNo - 1]].SetCalculation(std::move(text));
    }
  } else {
    for (int i = 0; i < storedColumns; ++i) {
      if ((entries[i].Options & colopt::kComputed) == 0) continue;
      // A field is read for every stored computed entry, including dropped ones, so the following
      // sections keep their position.
      const auto field = in.Bytes(kOldCalculationField);
      if (kept[i] >= 0)
        schema.Columns[kept[i]].SetCalculation(Widen1252(std::string(reinterpret_cast<const char*>(field.data()) + 1, field[0])));
    }
  }
  for (int i = 0; i < storedColumns; ++i) {
    if ((entries[i].Options & colopt::kRange) == 0) continue;
    TRangeRecord range;
    // The column number is the kept index plus 1, matching the encoder's lookup by i + 1; records
    // of dropped columns are read and discarded.
    range.ColumnNo = kept[i] + 1;
    const auto stored = in.Bytes(kRangeRecordSize);
    std::copy(stored.begin(), stored.end(), range.Bytes.begin());
    if (kept[i] >= 0) header.Ranges.push_back(range);
  }
  if (level == 4) {
    const int16_t keyCount = in.I16();
    if (keyCount < 0) Corrupt();
    for (int k = 0; k < keyCount; ++k) {
      TTdbCandidateKeyDef key;
      key.Primary = in.U8() == 1;
      key.Name = Widen1252(in.AnsiString());
      // Wrapped "${...}" key column names are unwrapped.
      key.ColumnNames = UnwrapKeyColumns(Widen1252(in.AnsiString()));
      schema.KeyDefs.push_back(std::move(key));
    }
    const int16_t checkCount = in.I16();
    if (checkCount < 0) Corrupt();
    for (int c = 0; c < checkCount; ++c) {
      TTdbCheckDef check;
      check.Name = Widen1252(in.AnsiString());
      check.Condition = in.WideString();
      schema.CheckDefs.push_back(std::move(check));
    }
    const int16_t ruleCount = in.I16();
    if (ruleCount < 0) Corrupt();
    for (int r = 0; r < ruleCount; ++r) {
      TTdbForeignKeyDef rule;
      rule.Name = Widen1252(in.AnsiString());
      rule.ParentTable = Widen1252(in.AnsiString());
      rule.ParentColumnNames = in.WideString();
      rule.ColumnNames = in.WideString();
      in.U8();  // a copy of the update action
      rule.UpdateAction = ToAction(in.U8());
      rule.DeleteAction = ToAction(in.U8());
      schema.ForeignKeyDefs.push_back(std::move(rule));
    }
  }
  if (TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn()) {
    TTdbSortVector sortVector{};
    // Read only when a record-id column survived, matching the encoder's condition.
    const auto stored = in.Bytes(kSortVectorSize);
    std::copy(stored.begin(), stored.end(), sortVector.begin());
    recordId->SetIndexSpec(RecordIdIndexSpec(sortVector, schema.Columns));
    header.NextRecordId = in.I32();
  }
  // The number of bytes consumed from the start of bytes, which is where the header ended.
  header.DataStart = in.Position();
  return header;
}

}  // namespace tdb

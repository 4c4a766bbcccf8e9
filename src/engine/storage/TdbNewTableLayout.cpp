/*
 * Encodes and decodes the level 5 and 6 table layout: the fixed header at fixed offsets, the
 * index-name table of fixed-size slots, and the definition block holding a check text, a scrambled
 * password and the table schema. Each encoder writes fields in the same order its decoder reads
 * them, and nothing in a block marks where a section ends, so a change to one side must be made to
 * the other. Byte readers fail with the error code they were built with. The definition decoder
 * therefore reads the credentials with the bad-credentials code and the schema with the corrupt
 * code. Callers pass the block already decrypted, and PaddedDefinitionLength gives the stored
 * length.
 */
#include "TdbNewTableLayout.h"

#include <cassert>

#include "PlatformRandom.h"
#include "TdbByteStream.h"
#include "TdbError.h"
#include "TdbPasswordScramble.h"
#include "TdbText.h"

namespace tdb {

namespace {

using namespace newlayout;

// Error code thrown for a malformed header, index table or schema.
constexpr int kCorrupt = 134;
// Error code thrown when the check text or password field does not match, which the header file
// treats as a wrong key rather than damage.
constexpr int kBadCredentials = 38;

// Only the length and the three marked positions are fixed; every other character is random. A
// block whose first string fails this is reported as bad credentials, not as corrupt.
bool CheckTextValid(const std::u16string& text) {
  return text.size() == kCheckTextLength && text[7] == u't' && text[24] == u'd' && text[37] == u'b';
}

// Comma-separated names with a leading "$" of each name dropped.
std::u16string DropDollars(const std::u16string& names) {
  // Example: "$A,B,$C" gives "A,B,C". Only one leading "$" is removed, so "$$A" gives "$A". Empty
  // names are kept, so "A,,B" is unchanged, and an empty input gives an empty result.
  std::u16string result;
  size_t start = 0;
  for (;;) {
    // When no comma is left, end is npos, so end - start is huge and substr takes the rest of the
    // string.
    const size_t end = names.find(u',', start);
    std::u16string name = names.substr(start, end - start);
    if (!name.empty() && name[0] == u'$') name.erase(0, 1);
    // A comma goes before every name except the one that starts at offset 0, so the commas of the
    // input are rebuilt one for one.
    if (start > 0) result += u',';
    result += name;
    if (end == std::u16string::npos) return result;
    start = end + 1;
  }
}

// A byte above traCascade fails with the reader's own code, which is the corrupt code in
// DecodeDefinitionBlock.
TTdbReferentialAction ReadAction(TTdbByteReader& in) {
  const uint8_t action = in.U8();
  if (action > static_cast<uint8_t>(TTdbReferentialAction::traCascade)) in.Fail();
  return static_cast<TTdbReferentialAction>(action);
}

// The field order must match ReadColumn. The size is narrowed to Int16, and ReadColumn rejects a
// negative size. WriteTail and ReadTail carry the data that depends on the column type.
void WriteColumn(TTdbByteWriter& out, const TTdbColumnDef& column) {
  out.U8(static_cast<uint8_t>(column.ColumnType()));
  out.WideString(column.Name());
  out.U32(column.Options());
  out.I16(static_cast<int16_t>(column.Size()));
  out.WideString(column.Calculation());
  column.WriteTail(out);
}

// The type byte is checked before TTdbColumnDef::New, so New only receives types that
// coltype::IsKnown accepts.
std::unique_ptr<TTdbColumnDef> ReadColumn(TTdbByteReader& in) {
  const uint8_t type = in.U8();
  if (!coltype::IsKnown(type)) in.Fail();
  auto column = TTdbColumnDef::New(type);
  column->SetName(in.WideString());
  column->SetOptions(in.U32());
  const int16_t size = in.I16();
  if (size < 0) in.Fail();
  column->SetSize(size);
  column->SetCalculation(in.WideString());
  column->ReadTail(in);
  return column;
}

}  // namespace

// Filling with zeros first leaves the reserved words at offsets 11 and 19 as 0.
void EncodeNewFixedHeader(const TTdbNewFixedHeader& header, std::span<uint8_t, kFixedHeaderSize> out) {
  std::fill(out.begin(), out.end(), 0);
  std::copy(kHeapSignature.begin(), kHeapSignature.end(), out.begin());
  TdwMemory::WriteInt16(out.data(), kLevelOffset, static_cast<int16_t>(header.Level));
  out[kEncryptionOffset] = header.EncryptionCode;
  TdwMemory::WriteInt32(out.data(), kRecordCountOffset, static_cast<int32_t>(header.RecordCount));
  TdwMemory::WriteInt32(out.data(), kNextRecordIdOffset, static_cast<int32_t>(header.NextRecordId));
}

// Bytes 0 to 3 and the reserved words are not read.
TTdbNewFixedHeader DecodeNewFixedHeader(std::span<const uint8_t, kFixedHeaderSize> in) {
  TTdbNewFixedHeader header;
  header.Level = static_cast<int16_t>(TdwMemory::ReadInt16(in.data(), kLevelOffset));
  header.EncryptionCode = in[kEncryptionOffset];
  header.RecordCount = static_cast<int32_t>(TdwMemory::ReadInt32(in.data(), kRecordCountOffset));
  header.NextRecordId = static_cast<int32_t>(TdwMemory::ReadInt32(in.data(), kNextRecordIdOffset));
  return header;
}

// Slot i starts at byte 2 + 90 * i, so slot 3 starts at byte 272. A slot holds an Int16 length and
// then the UTF-16 units: 2 + 2 * 44 = 90, so a name of 44 units fills the slot exactly.
void EncodeNewIndexNames(const std::vector<std::u16string>& names, std::span<uint8_t> table) {
  assert(table.size() >= kIndexNamesSize && names.size() <= kIndexNameSlots);
  TdwMemory::WriteInt16(table.data(), 0, static_cast<int16_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    assert(names[i].size() <= kMaxIndexNameLength);
    uint8_t* slot = &table[2 + kIndexNameSlotSize * i];
    TdwMemory::WriteInt16(slot, 0, static_cast<int16_t>(names[i].size()));
    for (size_t c = 0; c < names[i].size(); ++c) TdwMemory::WriteInt16(slot, 2 + 2 * c, static_cast<int16_t>(names[i][c]));
  }
}

// A count stored as a negative Int16, or as more than the slot count, is rejected before any slot
// is read.
std::vector<std::u16string> DecodeNewIndexNames(std::span<const uint8_t> table) {
  if (table.size() < kIndexNamesSize) throw ETdbEngine(kCorrupt);
  const auto count = static_cast<int16_t>(TdwMemory::ReadInt16(table.data(), 0));
  if (count < 0 || size_t(count) > kIndexNameSlots) throw ETdbEngine(kCorrupt);
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    // Each slot gets its own reader limited to its 90 bytes, so a bad length fails with the
    // corrupt code instead of reading into the next slot.
    TTdbByteReader slot(table.subspan(2 + kIndexNameSlotSize * i, kIndexNameSlotSize), kCorrupt);
    std::u16string name = slot.WideString();
    if (name.size() > kMaxIndexNameLength) slot.Fail();
    names.push_back(std::move(name));
  }
  return names;
}

// The 'a' fill is only a placeholder; every character is overwritten with u'a' plus
// platform::Random(26) before the marks are set.
std::u16string NewCheckText() {
  std::u16string text(kCheckTextLength, u'a');
  for (char16_t& c : text) c = static_cast<char16_t>(u'a' + platform::Random(26));
  text[7] = u't';
  text[24] = u'd';
  text[37] = u'b';
  return text;
}

// The output must be read back field for field by DecodeDefinitionBlock. It is not padded, and
// PaddedDefinitionLength gives the length to store.
std::vector<uint8_t> EncodeDefinitionBlock(int level, const std::u16string& checkText, const std::u16string& password,
                                           const TTdbTableSchema& schema) {
  assert(CheckTextValid(checkText) && password.size() <= kPasswordFieldLength);
  TTdbByteWriter out;
  out.WideString(checkText);
  out.WideString(ScramblePassword(password, level));
  // The padding is sized from the plain password and the decoder skips by the stored string's
  // length, so the field is 82 bytes when scrambling keeps the length. Example: a 6-character
  // password takes 2 + 12 bytes plus 68 zero bytes.
  out.Zeros(2 * (kPasswordFieldLength - password.size()));
  out.WideString(schema.CollationName);
  out.I32(schema.Capacity);
  // The decoder reads this Int32 and the Int16 below and discards both.
  out.I32(0);
  out.I16(static_cast<int16_t>(schema.Columns.RecordSize()));
  out.I16(0);
  const TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn();
  const std::u16string spec = recordId ? recordId->IndexSpec() : std::u16string();
  out.WideString(spec);
  // The unique-id flag byte is written only after a non-empty spec; the decoder reads it under the
  // same condition.
  if (!spec.empty()) out.U8(recordId->UniqueIdInfo() ? 1 : 0);
  // The type table exists only from level 6, so a level 5 block goes straight from the record-id
  // spec to the column count.
  if (level >= 6) {
    out.I16(static_cast<int16_t>(schema.Types.size()));
    for (const TTdbTypeDef& type : schema.Types) {
      out.WideString(type.Name);
      out.I16(type.TypeCode);
      out.I16(type.SuperTypeCode);
    }
  }
  out.I16(static_cast<int16_t>(schema.Columns.Count()));
  for (int i = 0; i < schema.Columns.Count(); ++i) WriteColumn(out, schema.Columns[i]);
  out.I16(static_cast<int16_t>(schema.KeyDefs.size()));
  for (const TTdbCandidateKeyDef& key : schema.KeyDefs) {
    out.U8(key.Primary ? 1 : 0);
    out.WideString(key.Name);
    out.WideString(key.ColumnNames);
  }
  out.I16(static_cast<int16_t>(schema.CheckDefs.size()));
  for (const TTdbCheckDef& check : schema.CheckDefs) {
    out.WideString(check.Name);
    out.WideString(check.Condition);
    // Each check carries a third, empty string that the decoder reads and discards.
    out.WideString(u"");
  }
  out.I16(static_cast<int16_t>(schema.ForeignKeyDefs.size()));
  for (const TTdbForeignKeyDef& rule : schema.ForeignKeyDefs) {
    out.WideString(rule.Name);
    out.WideString(rule.ColumnNames);
    out.WideString(rule.ParentTable);
    out.WideString(rule.ParentColumnNames);
    out.U8(static_cast<uint8_t>(rule.UpdateAction));
    out.U8(static_cast<uint8_t>(rule.DeleteAction));
  }
  return std::move(out.Buffer());
}

// Example: for size 1000, 4529 + 1000 + 16384 = 21913, which rounds down to 16384, so L = 16384 -
// 4529 = 11855. Rounding down removes less than 8192 of the 16384 slack, so L is always more than
// size + 8192.
size_t PaddedDefinitionLength(size_t size) {
  const size_t dataStart = (kDefinitionBlockOffset + size + kSchemaSlack) / kRecordAreaAlignment * kRecordAreaAlignment;
  return dataStart - kDefinitionBlockOffset;
}

// The block is read in two stages: first the credentials prefix under the bad-credentials code,
// then the schema from the end of that prefix under the corrupt code.
TTdbDecodedDefinitions DecodeDefinitionBlock(int level, std::span<const uint8_t> block, const std::u16string& password) {
  // Until the check text and the password are verified, a short or odd block means a wrong key.
  TTdbByteReader credentials(block, kBadCredentials);
  if (!CheckTextValid(credentials.WideString())) credentials.Fail();
  std::u16string stored = credentials.WideString();
  // A stored password longer than 40 units fails here. This also keeps the unsigned Skip count
  // below from wrapping around.
  if (stored.size() > kPasswordFieldLength) credentials.Fail();
  credentials.Skip(2 * (kPasswordFieldLength - stored.size()));
  // Below level 6, the given password is passed through Narrow1252 and Widen1252 first, so
  // characters changed by that round trip are compared in their converted form.
  const std::u16string expected = level >= 6 ? password : Widen1252(Narrow1252(password));
  // The encoder scrambled the plain password. Here the same ScramblePassword call is applied to
  // the stored text and the result is compared with the plain password.
  if (ScramblePassword(stored, level) != expected) credentials.Fail();

  TTdbByteReader in(block.subspan(credentials.Position()), kCorrupt);
  TTdbDecodedDefinitions result;
  TTdbTableSchema& schema = result.Schema;
  schema.CollationName = in.WideString();
  schema.Capacity = in.I32();
  in.I32();
  result.RecordSize = in.I16();
  in.I16();
  const std::u16string spec = in.WideString();
  // The && short-circuits, so the flag byte is consumed only when a spec is present, matching the
  // encoder.
  const bool uniqueIdInfo = !spec.empty() && in.U8() != 0;
  if (level >= 6) {
    const int16_t typeCount = in.I16();
    if (typeCount < 0) in.Fail();
    for (int i = 0; i < typeCount; ++i) {
      TTdbTypeDef type;
      type.Name = in.WideString();
      type.TypeCode = in.I16();
      type.SuperTypeCode = in.I16();
      schema.Types.push_back(std::move(type));
    }
  }
  const int16_t columnCount = in.I16();
  // The count and size ranges are checked before any column is read, so a wild count fails at once
  // instead of after reading garbage entries.
  if (columnCount < 1 || columnCount > kMaxColumns || result.RecordSize < 1 || result.RecordSize > kMaxRecordSize ||
      schema.Capacity < 1)
    in.Fail();
  for (int i = 0; i < columnCount; ++i) schema.Columns.Add(ReadColumn(in));
  // The record size computed by the column list must equal the stored one; a mismatch means the
  // entries and the header disagree.
  if (schema.Columns.RecordSize() != result.RecordSize) in.Fail();

  TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn();
  if (!spec.empty()) {
    // A record-id spec without a record-id column is damage, not a credentials error.
    if (recordId == nullptr) in.Fail();
    recordId->SetIndexSpec(spec);
    // The kUniqueIdInfo bit is cleared and then set only from the stored flag byte, so the
    // column's own options cannot override that byte.
    const uint32_t options = recordId->Options() & ~colopt::kUniqueIdInfo;
    recordId->SetOptions(uniqueIdInfo ? options | colopt::kUniqueIdInfo : options);
  }

  const int16_t keyCount = in.I16();
  if (keyCount < 0) in.Fail();
  for (int i = 0; i < keyCount; ++i) {
    TTdbCandidateKeyDef key;
    key.Primary = in.U8() == 1;
    key.Name = in.WideString();
    // Key column names are stored as written; DropDollars removes a leading "$" from each name on
    // the way in.
    key.ColumnNames = DropDollars(in.WideString());
    schema.KeyDefs.push_back(std::move(key));
  }
  const int16_t checkCount = in.I16();
  if (checkCount < 0) in.Fail();
  for (int i = 0; i < checkCount; ++i) {
    TTdbCheckDef check;
    check.Name = in.WideString();
    check.Condition = in.WideString();
    // The third string of each check is read only to advance past it.
    in.WideString();
    schema.CheckDefs.push_back(std::move(check));
  }
  const int16_t ruleCount = in.I16();
  if (ruleCount < 0) in.Fail();
  for (int i = 0; i < ruleCount; ++i) {
    TTdbForeignKeyDef rule;
    rule.Name = in.WideString();
    rule.ColumnNames = in.WideString();
    rule.ParentTable = in.WideString();
    rule.ParentColumnNames = in.WideString();
    // Both actions are range-checked by ReadAction, so an unknown byte fails as corrupt.
    rule.UpdateAction = ReadAction(in);
    rule.DeleteAction = ReadAction(in);
    schema.ForeignKeyDefs.push_back(std::move(rule));
  }
  return result;
}

}  // namespace tdb

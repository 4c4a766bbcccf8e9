/*
 * Turns an index sort definition into the definition block of page 0 and parses it back, in one of
 * two layouts chosen by the table level. Below level 4 the block is a fixed 59 bytes built around
 * the sort vector. From level 4 on it is a variable block of flags and a level count, followed by
 * either per-level column entries or one calculated expression. Reading goes through a
 * bounds-checked reader, so an offset past the block or an inconsistent field raises a corrupt
 * tree error. The result is an unbound definition, and a calculated one carries its text in
 * FSource with no compiled calculation.
 */
#include "TdbIndexDefBlock.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbSortVector.h"
#include "TdbTreeBase.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// Every inconsistency found while reading ends here, so callers see the single corrupt code with a
// short reason appended.
[[noreturn]] void Bad(const char* what) {
  throw ETdbTreeError(kTreeErrorCorrupt, std::string("Index definition is corrupt: ") + what);
}

// The stored expression text: FSource without its parentheses, or the compiled expression
// with "@" in front when it is in the engine's own language.
std::u16string StoredExpression(const TTdbSortDef& definition) {
  // A compiled calculation takes precedence over FSource, so the stored text is the one the
  // calculation reports, with the procedural marker restored.
  if (definition.FCalculation)
    return (definition.FCalculation->IsProcedural() ? u"@" : u"") +
           definition.FCalculation->Expression();
  std::u16string_view source = definition.FSource;
  // Only one enclosing pair is removed. A text shorter than two units, or one not starting with
  // "(" and ending with ")", is stored unchanged.
  if (source.size() >= 2 && source.front() == u'(' && source.back() == u')')
    source = source.substr(1, source.size() - 2);
  return std::u16string(source);
}

class TBlockReader {
 public:
  explicit TBlockReader(const std::vector<uint8_t>& block) : FBlock(block) {}
  // Each read first checks that offset + size lies inside the block, so a truncated or lying
  // length field stops here instead of reading past the vector.
  const uint8_t* At(size_t offset, size_t size) const {
    if (offset + size > FBlock.size()) Bad("it runs past page 0");
    return FBlock.data() + offset;
  }
  int16_t Int16(size_t offset) const { return TdwMemory::ReadInt16(At(offset, 2), 0); }
  uint8_t Byte(size_t offset) const { return *At(offset, 1); }

 private:
  const std::vector<uint8_t>& FBlock;
};

}  // namespace

std::vector<uint8_t> WriteDefinitionBlock(const TTdbSortDef& definition, int16_t version) {
  // Old layout: 59 zero bytes, the sort vector copied to the front, and the item size as Int32 at
  // 55; the item count at 51 stays zero.
  if (version < 4) {
    std::vector<uint8_t> block(59, 0);
    const TTdbSortVector vector = SortDefToVector(definition);
    std::copy(vector.begin(), vector.end(), block.begin());
    TdwMemory::WriteInt32(block.data(), 55, definition.FSize);
    return block;
  }
  // The level count is checked before any byte is produced, so an oversized definition yields no
  // block at all.
  if (definition.LevelCount > TTdbSortDef::kMaxLevels) throw ETdbEngine(61);
  // Bytes 0 to 4 (item count and reserved) stay zero; the flags and level count fill 5 to 8.
  std::vector<uint8_t> block(9, 0);
  block[5] = definition.IsCalculated ? 1 : 0;
  block[6] = definition.IsUnique ? 1 : 0;
  TdwMemory::WriteInt16(block.data(), 7, definition.LevelCount);
  // Writes the low byte first and keeps only 16 bits: 0x8003 becomes 0x03, 0x80.
  auto append16 = [&block](int32_t value) {
    block.push_back(static_cast<uint8_t>(value & 0xFF));
    block.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  };
  if (definition.IsCalculated) {
    const std::u16string expression = StoredExpression(definition);
    // The result type comes from the first level, or 0 when the definition has no levels.
    block.push_back(static_cast<uint8_t>(definition.Items.empty() ? 0 : definition.Items[0].ColumnType));
    append16(definition.KeySize());
    append16(static_cast<int32_t>(expression.size()));
    for (char16_t unit : expression) append16(unit);
  } else {
    for (const TTdbSortLevel& level : definition.Items) {
      // Column 3 descending is stored as 0x8003.
      append16(level.ColumnNo | (level.Descending ? 0x8000 : 0));
      append16(level.Size);
      block.push_back(static_cast<uint8_t>(level.ColumnType));
    }
  }
  append16(definition.FSize);
  return block;
}

std::unique_ptr<TTdbSortDef> ReadDefinitionBlock(const std::vector<uint8_t>& block,
                                                 int16_t version) {
  const TBlockReader reader(block);
  // Only the first 50 bytes form the vector. The item size is compared as the low Int16 of the
  // Int32 written at 55.
  if (version < 4) {
    TTdbSortVector vector{};
    std::copy_n(reader.At(0, 50), 50, vector.begin());
    auto definition = SortVectorToDef(vector, version);
    if (definition->LevelCount == 0) Bad("no levels");
    if (reader.Int16(55) != definition->FSize) Bad("item size");
    return definition;
  }
  auto definition = std::make_unique<TTdbSortDef>();
  // The block stores no level of its own, so the definition takes the version it is read with.
  definition->FTableLevel = version;
  definition->IsCalculated = reader.Byte(5) != 0;
  definition->IsUnique = reader.Byte(6) != 0;
  definition->LevelCount = reader.Int16(7);
  if (definition->LevelCount < 1 || definition->LevelCount > TTdbSortDef::kMaxLevels)
    Bad("level count");
  size_t offset = 9;
  int32_t keySize = 0;
  if (definition->IsCalculated) {
    // A calculated block describes exactly one level.
    if (definition->LevelCount != 1) Bad("level count");
    const int16_t type = reader.Byte(9);
    keySize = reader.Int16(10);
    const int16_t length = reader.Int16(12);
    if (length < 0) Bad("expression length");
    // Checks that all n units lie in the block before any is copied; the expression ends at 14 +
    // 2n.
    const uint8_t* units = reader.At(14, static_cast<size_t>(length) * 2);
    std::u16string expression(static_cast<size_t>(length), u'\0');
    for (int16_t i = 0; i < length; ++i)
      expression[static_cast<size_t>(i)] =
          static_cast<char16_t>(static_cast<uint16_t>(TdwMemory::ReadInt16(units, 2 * static_cast<size_t>(i))));
    definition->FSource = u"(" + expression + u")";
    // The single level spans the whole key, with column number 0 and the key size in both size
    // slots.
    definition->Items.push_back(TTdbSortLevel{type, 0, keySize, false, 0, keySize, nullptr});
    offset = 14 + static_cast<size_t>(length) * 2;
  } else {
    // Each column entry is 5 bytes, so after the loop offset points at the item size: 9 + 5L.
    for (int16_t i = 0; i < definition->LevelCount; ++i, offset += 5) {
      const uint16_t column = static_cast<uint16_t>(reader.Int16(offset));
      const int16_t size = reader.Int16(offset + 2);
      // Column 0 (after clearing the descending bit) or a non-positive part size cannot be a real
      // level.
      if ((column & 0x7FFF) == 0 || size <= 0) Bad("level");
      definition->Items.push_back(TTdbSortLevel{static_cast<int16_t>(reader.Byte(offset + 4)),
                                                static_cast<int16_t>(column & 0x7FFF), size,
                                                (column & 0x8000) != 0, 0, 0, nullptr});
      keySize += size;
    }
  }
  definition->FSize = reader.Int16(offset);
  // The item size must be the key plus 4 bytes. For example, parts of 8 and 4 bytes need a stored
  // 16; anything else is corrupt.
  if (keySize <= 0 || definition->FSize != keySize + 4) Bad("item size");
  return definition;
}

}  // namespace tdb

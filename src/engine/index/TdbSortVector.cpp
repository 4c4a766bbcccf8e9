/*
 * Converts index definitions to and from the 50-byte sort vector. SortDefToVector writes either
 * the calculated layout (marker -1, key size, type code and a shortened expression) or up to ten
 * 5-byte level entries followed by a terminator that carries the unique flag. SortVectorToDef
 * reads the same layout back into an unbound definition whose item size is the sum of its part
 * sizes plus 4.
 */
#include "TdbSortVector.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

TTdbSortVector SortDefToVector(const TTdbSortDef& def) {
  TTdbSortVector v{};
  if (def.IsCalculated) {
    TdwMemory::WriteInt16(v.data(), 0, -1);
    TdwMemory::WriteInt16(v.data() + 2, 0, static_cast<int16_t>(def.KeySize()));
    // The type code is kept as one byte.
    v[4] = static_cast<uint8_t>(def.Items.empty() ? 0 : def.Items[0].ColumnType);
    std::u16string_view source = def.FSource;
    // Without a compiled expression the text comes from FSource with its enclosing parentheses
    // stripped.
    if (source.size() >= 2 && source.front() == u'(' && source.back() == u')') source = source.substr(1, source.size() - 2);
    const std::u16string expression = def.FCalculation ? def.FCalculation->Expression() : std::u16string(source);
    // The expression is narrowed to 8-bit and cut to 44 bytes, so length byte and text end exactly
    // at byte 50.
    const std::string text = Narrow1252(expression).substr(0, 44);
    v[5] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), v.begin() + 6);
    return v;
  }
  // A sort vector holds at most ten entries.
  if (def.LevelCount > 10) throw ETdbEngine(61);
  for (int i = 0; i < def.LevelCount; ++i) {
    const TTdbSortLevel& level = def.Items[static_cast<size_t>(i)];
    uint8_t* entry = v.data() + 5 * i;
    TdwMemory::WriteUInt16(entry, 0,
                           static_cast<uint16_t>(level.ColumnNo | (level.Descending ? 0x8000 : 0)));
    TdwMemory::WriteInt16(entry + 2, 0, static_cast<int16_t>(level.Size));
    entry[4] = static_cast<uint8_t>(level.ColumnType);
  }
  // Two levels put the terminator at bytes 10 to 14 and the unique byte at 14; with ten levels no
  // terminator fits, so uniqueness is not stored.
  if (def.LevelCount < 10) v[5 * static_cast<size_t>(def.LevelCount) + 4] = def.IsUnique ? 0xFF : 0;
  return v;
}

std::unique_ptr<TTdbSortDef> SortVectorToDef(const TTdbSortVector& v, int16_t tableLevel) {
  auto def = std::make_unique<TTdbSortDef>();
  def->FTableLevel = tableLevel;
  if (TdwMemory::ReadInt16(v.data(), 0) == -1) {
    def->IsCalculated = true;
    def->LevelCount = 1;
    const int16_t keySize = TdwMemory::ReadInt16(v.data() + 2, 0);
    // The key size serves as both part size and column size; column number is 0.
    def->Items.push_back(TTdbSortLevel{static_cast<int16_t>(v[4]), 0, keySize, false, 0, keySize, nullptr});
    def->FSize = keySize + 4;
    // The length byte is capped at 44 so reading stays inside the 50 bytes.
    const size_t length = std::min<size_t>(v[5], 44);
    def->FSource = Concat({u"(", Widen1252(std::string_view(reinterpret_cast<const char*>(v.data() + 6), length)), u")"});
    return def;
  }
  int32_t keySize = 0;
  int i = 0;
  for (; i < 10; ++i) {
    const uint8_t* entry = v.data() + 5 * i;
    const uint16_t column = TdwMemory::ReadUInt16(entry, 0);
    // A zero column number, ignoring the descending bit, ends the list; after ten entries the loop
    // ends without one and IsUnique stays false.
    if ((column & 0x7FFF) == 0) {
      def->IsUnique = entry[4] == 0xFF;
      break;
    }
    const int16_t size = TdwMemory::ReadInt16(entry + 2, 0);
    def->Items.push_back(TTdbSortLevel{static_cast<int16_t>(entry[4]), static_cast<int16_t>(column & 0x7FFF), size,
                                       (column & 0x8000) != 0, 0, 0, nullptr});
    // Parts of 11 and 5 bytes give FSize 20.
    keySize += size;
  }
  def->LevelCount = static_cast<int16_t>(def->Items.size());
  def->FSize = keySize + 4;
  return def;
}

}  // namespace tdb

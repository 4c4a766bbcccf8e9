/*
 * Stores binary values as a 4-byte length followed by the bytes, with every read clamped to the
 * type's maximum length. SetBytes is the writer that ANSI strings, parsed text, conversions and
 * the empty values all go through. BytesAt is the reader that AnsiStringAt, text output and
 * comparison build on.
 */
#include "TdbBinaryType.h"

#include <algorithm>
#include <cstring>

#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

TTdbBinaryType::TTdbBinaryType(int16_t code, bool nullable, int32_t maxLength, int16_t level)
    : TTdbDataType(code, nullable, level), FMaxLength(maxLength) {
  // The layout is never nullable, because NULL is length 0 rather than a flag. A bounded ctBinary
  // reserves 4 + maxLength bytes (maxLength 10 gives 14); every other case reserves only the
  // 4-byte length word.
  SetLayout(false, code == ctBinary && maxLength != kUnboundedLength ? 4 + maxLength : 4, level >= 6);
}

const TTdbDataType* TTdbBinaryType::WithNullLevel(bool nullable, int16_t level) const {
  return GetBinaryType(ColumnType(), nullable, FMaxLength, level);
}

bool TTdbBinaryType::IsNullValue(const uint8_t* value) const {
  return TdwMemory::ReadUInt32(value, 0) == 0;
}

// The stored length is clamped, so a length word above the maximum cannot size past it: a word of
// 50 with a maximum of 20 gives 24.
int32_t TTdbBinaryType::GetSize(const TTdbDataValue& cell) const {
  return 4 + static_cast<int32_t>(std::min<uint32_t>(TdwMemory::ReadUInt32(Bytes(cell), 0),
                                                     static_cast<uint32_t>(FMaxLength)));
}

void TTdbBinaryType::SetBytes(TTdbDataValue& cell, std::span<const uint8_t> part1,
                              std::span<const uint8_t> part2) const {
  // Example: parts of 3 and 5 bytes with a maximum of 6 give total 6 and first 3. Then 3 bytes are
  // taken from part2 and the rest is dropped.
  const size_t total = std::min<size_t>(part1.size() + part2.size(), static_cast<size_t>(FMaxLength));
  const size_t first = std::min(part1.size(), total);
  uint8_t* p = cell.Prepare(ColumnType(), 4 + total);
  // A total of 0 writes the NULL value: a zero length word and no bytes.
  TdwMemory::WriteUInt32(p, 0, static_cast<uint32_t>(total));
  if (first > 0) std::memmove(p + 4, part1.data(), first);
  if (total > first) std::memmove(p + 4 + first, part2.data(), total - first);
}

// Uses the same clamp as GetSize, so a length word larger than FMaxLength never reads past the
// maximum.
std::vector<uint8_t> TTdbBinaryType::BytesAt(const uint8_t* bytes) const {
  const size_t length =
      std::min<uint32_t>(TdwMemory::ReadUInt32(bytes, 0), static_cast<uint32_t>(FMaxLength));
  return std::vector<uint8_t>(bytes + 4, bytes + 4 + length);
}

void TTdbBinaryType::SetAnsiString(TTdbDataValue& cell, std::string_view chars) const {
  // The characters are stored byte for byte, unchanged.
  SetBytes(cell, std::span(reinterpret_cast<const uint8_t*>(chars.data()), chars.size()));
}

std::string TTdbBinaryType::AnsiStringAt(const uint8_t* bytes) const {
  const std::vector<uint8_t> b = BytesAt(bytes);
  return std::string(b.begin(), b.end());
}

bool TTdbBinaryType::CanCompareTo(const TTdbDataType& other) const {
  return other.ColumnType() == ctBlob || other.ColumnType() == ctBinary;
}

int TTdbBinaryType::CompareValues(const uint8_t* a, const uint8_t* b, const TTdbDataType& bType,
                                  TStrCmpOptions) const {
  // The vector comparison orders by unsigned byte, and a value that is a prefix of the other is
  // less. The options are ignored, and b is read through bType's own BytesAt.
  const std::vector<uint8_t> x = BytesAt(a);
  const std::vector<uint8_t> y = bType.BytesAt(b);
  return x < y ? ccLess : x > y ? ccGreater : ccEqual;
}

bool TTdbBinaryType::CanConvertFrom(const TTdbDataType& other, bool explicitly) const {
  return TTdbDataType::CanConvertFrom(other, explicitly) || CanCompareTo(other);
}

void TTdbBinaryType::ConvertFrom(TTdbDataValue& to, const TTdbDataValue& from, const TTdbDataType& fromType) const {
  // Blob or binary sources have their bytes copied and cut to this type's maximum by SetBytes.
  // Every other type goes to the base conversion.
  if (CanCompareTo(fromType)) {
    SetBytes(to, fromType.GetBytes(from));
    return;
  }
  TTdbDataType::ConvertFrom(to, from, fromType);
}

// Each byte is shown as its Windows-1252 character; ParseText narrows the text back the same way.
std::u16string TTdbBinaryType::ValueText(const uint8_t* bytes) const { return Widen1252(AnsiStringAt(bytes)); }

void TTdbBinaryType::ParseText(TTdbDataValue& cell, std::u16string_view text) const {
  SetAnsiString(cell, Narrow1252(text));
}

}  // namespace tdb

/*
 * Creates the definition subclass that fits a type code, and writes and reads the type-specific
 * tail of text and enumeration columns. ReadTail must consume exactly the fields that WriteTail
 * emits, in the same order, or every later column entry is read from the wrong offset.
 */
#include "TdbColumnDef.h"

namespace tdb {

std::unique_ptr<TTdbColumnDef> TTdbColumnDef::New(uint16_t columnType) {
  switch (columnType) {
    case ctChar:
    case ctString:
    case ctMemo:
    case ctWideString:
    case ctWideMemo:
      return std::make_unique<TTdbTextColumnDef>(columnType);
    case ctFloat:
      return std::make_unique<TTdbNumberColumnDef>(columnType);
    case ctTime:
      return std::make_unique<TTdbTimeColumnDef>(columnType);
    case ctEnum:
      return std::make_unique<TTdbEnumColumnDef>(columnType);
    case ctLink:
    case ctRelation:
      return std::make_unique<TTdbAdlColumnDef>(columnType);
    case ctRecordId:
      return std::make_unique<TTdbRecordIdColumnDef>(columnType);
    default:
      return std::make_unique<TTdbColumnDef>(columnType);
  }
}

int TTdbTextColumnDef::MaxLength() const {
  const int size = Size();
  // Overhead bytes are taken off the size, and a String spends one more byte above 256
  // (non-nullable) or 257 (nullable), so sizes 256 and 257 both give 255. A nullable WideString of
  // 23 bytes gives (23 - 3) / 2 = 10.
  if (ColumnType() == ctWideString) return Nullable() ? (size - 3) / 2 : (size - 2) / 2;
  if (ColumnType() == ctString) {
    if (Nullable()) return size <= 257 ? size - 2 : size - 3;
    return size <= 256 ? size - 1 : size - 2;
  }
  return size;
}

void TTdbTextColumnDef::WriteTail(TTdbByteWriter& out) const {
  const uint16_t type = ColumnType();
  if (type == ctString || type == ctWideString) {
    out.WideString(FCollationName);
    out.I16(static_cast<int16_t>(MaxLength()));
  } else if (type == ctMemo || type == ctWideMemo) {
    out.WideString(FCollationName);
  }
}

void TTdbTextColumnDef::ReadTail(TTdbByteReader& in) {
  const uint16_t type = ColumnType();
  if (type == ctString || type == ctWideString) {
    FCollationName = in.WideString();
    in.I16();  // the maximum length follows from the size
  } else if (type == ctMemo || type == ctWideMemo) {
    FCollationName = in.WideString();
  }
}

void TTdbEnumColumnDef::WriteTail(TTdbByteWriter& out) const {
  std::u16string joined;
  for (size_t i = 0; i < FValueNames.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += FValueNames[i];
  }
  out.WideString(joined);
}

void TTdbEnumColumnDef::ReadTail(TTdbByteReader& in) {
  const std::u16string joined = in.WideString();
  FValueNames.clear();
  // An empty text gives no names, so a single empty name is written as empty but reads back as
  // none.
  if (joined.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t end = joined.find(u'\n', start);
    // With no further line feed, end is npos and substr takes the rest: "a\nb" gives "a" and "b",
    // while "a\n" gives "a" and "".
    FValueNames.push_back(joined.substr(start, end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
}

}  // namespace tdb

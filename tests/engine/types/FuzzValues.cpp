// Feeds random bytes to every type as stored value bytes (a damaged record or key) and random
// text to every text parser. Nothing may crash or read outside the given bytes; failures must be
// engine errors.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TdbCollation.h"
#include "TdbEnumType.h"
#include "TdbError.h"
#include "TdbFieldAccess.h"
#include "TdbTypes.h"

namespace {

using namespace tdb;

std::vector<const TTdbDataType*> AllTypes() {
  std::vector<const TTdbDataType*> types;
  for (const int16_t level : {int16_t{3}, int16_t{5}, int16_t{6}}) {
    for (const bool nullable : {false, true}) {
      for (const int16_t code : {ctChar, ctInt16, ctFloat, ctByte, ctBoolean, ctDate, ctMemo, ctRecordId, ctLink,
                                 ctBlob, ctTime, ctLongInt, ctDateTime, ctWideMemo, ctInt64, ctGuid}) {
        types.push_back(TTdbDataType::GetDataType(code, nullable, level));
      }
      types.push_back(TTdbDataType::GetDateTimeType(ctTime, nullable, 2, level));
      types.push_back(TTdbDataType::GetStringType(ctString, nullable, 7, u"", level));
      types.push_back(TTdbDataType::GetStringType(ctString, nullable, 300, u"", level));
      types.push_back(TTdbDataType::GetStringType(ctWideString, nullable, 5, u"", level));
      types.push_back(TTdbDataType::GetEnumType(nullable, false, u"a,b", u',', 0, level));
    }
  }
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<const TTdbDataType*> types = AllTypes();
  if (size < 1) return 0;
  const TTdbDataType* type = types[data[0] % types.size()];
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  // Stored bytes: exactly the type's record size, copied so that any over-read is caught.
  if (type->DataSize() > 0 && restSize >= static_cast<size_t>(type->DataSize()) * 2 &&
      type->ColumnType() != ctMemo && type->ColumnType() != ctWideMemo && type->ColumnType() != ctBlob) {
    const auto n = static_cast<size_t>(type->DataSize());
    std::vector<uint8_t> a(rest, rest + n);
    std::vector<uint8_t> b(rest + n, rest + 2 * n);
    try {
      (void)type->TextAt(a.data());
      (void)type->CompareAt(a.data(), b.data(), *type, 0);
    } catch (const ETdbEngine&) {
    }
    TTdbFieldPlace place{0, static_cast<int32_t>(n), type->Level(), type->HasNullByte()};
    std::string s;
    std::u16string w;
    int64_t ticks = 0;
    // Size-driven readers accept any column size.
    (void)ReadAnsiStringField(a.data(), place, s);
    (void)ReadWideStringField(a.data(), place, w);
    (void)ReadTimeField(a.data(), place, ticks);
    if (n >= 8) (void)IsNullField(a.data(), place, type->ColumnType());
  }
  // Text: every parser and the collation functions.
  std::u16string text(restSize / 2, u'\0');
  std::memcpy(text.data(), rest, text.size() * 2);
  TTdbDataValue cell;
  try {
    type->ConvertFromString(cell, text);
    (void)type->ConvertToString(cell);
  } catch (const ETdbEngine&) {
  }
  const std::string bytes(reinterpret_cast<const char*>(rest), restSize);
  const size_t half = bytes.size() / 2;
  (void)Compare8(bytes.substr(0, half), bytes.substr(half), data[0] & 7, kBuiltinLocaleId);
  (void)Match8(bytes.substr(0, half), bytes.substr(half), '%', '_', '!', data[0] & 7, kBuiltinLocaleId);
  (void)Compare16(text.substr(0, text.size() / 2), text.substr(text.size() / 2), data[0] & 7, kBuiltinLocaleId);
  return 0;
}

// Accessor field access on the current record, and whole memo and blob values.
#include <algorithm>

#include "TdbAccessor.h"
#include "TdbBaseTable.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {
constexpr int kTypeMismatch = 44;
constexpr int kBlobFieldExpected = 168;
}  // namespace

std::u16string TTdbAccessor::GetAsString(int fieldNo) {
  std::u16string value;
  FRelation.GetAsStringW(RecordPtr(), fieldNo, value);
  return value;
}

// RecordPtr() is called only for its effect, and the write then goes into FCurrentRecBuf. The body
// yields 0, and callers such as GetBlobSize treat a negative Guarded result as failure.
int16_t TTdbAccessor::SetAsStringW(int fieldNo, const std::u16string& value) {
  return Guarded([&]() -> int16_t {
    RecordPtr();
    FRelation.SetAsStringW(FCurrentRecBuf.data(), fieldNo, value);
    return 0;
  });
}

int16_t TTdbAccessor::SetAsStringA(int fieldNo, const std::string& value) {
  return SetAsStringW(fieldNo, Utf8ToUtf16(value));
}

int32_t TTdbAccessor::GetRecordId() {
  int32_t recordId = 0;
  FRelation.GetRecordId(RecordPtr(), recordId);
  return recordId;
}

void TTdbAccessor::SetRecordId(int32_t recordId) {
  RecordPtr();
  FRelation.SetRecordId(FCurrentRecBuf.data(), recordId);
}

// value is filled even for a null field; the result is false exactly when the field is null.
bool TTdbAccessor::GetValue(int fieldNo, TTdbDataValue& value) {
  RecordPtr();
  FRelation.GetValue(FCurrentRecBuf.data(), fieldNo, value);
  return !FRelation.IsNull(FCurrentRecBuf.data(), fieldNo);
}

int16_t TTdbAccessor::PutFieldValue(int fieldNo, const TTdbDataValue& value, const TTdbDataType& valueType) {
  return Guarded([&]() -> int16_t {
    RecordPtr();
    FRelation.PutValue(FCurrentRecBuf.data(), fieldNo, value, valueType);
    return 0;
  });
}

// Returns 0 for a null field, with value set to the requested type's null, and 1 for a converted
// stored value. The type check runs before the null check, so an unconvertible type fails with
// kTypeMismatch even on a null field.
int16_t TTdbAccessor::GetFieldValue(int fieldNo, TTdbDataValue& value, const TTdbDataType& valueType) {
  return Guarded([&]() -> int16_t {
    RecordPtr();
    const TTdbDataType& type = *FRelation.GetColumnDef(fieldNo).DataType();
    if (!TTdbDataType::CanConvert(type, valueType, true))
      throw ETdbEngine(kTypeMismatch, {TTdbDataType::MismatchText(type, valueType)});
    if (FRelation.IsNull(FCurrentRecBuf.data(), fieldNo)) {
      valueType.SetNull(value);
      return 0;
    }
    TTdbDataValue cell;
    FRelation.GetValue(FCurrentRecBuf.data(), fieldNo, cell);
    TTdbDataType::Convert(cell, value, type, valueType, true);
    return 1;
  });
}

bool TTdbAccessor::ReadInt32(int fieldNo, int32_t& value) { return FRelation.GetInt32(RecordPtr(), fieldNo, value); }

void TTdbAccessor::WriteInt32(int fieldNo, int32_t value, bool undefined) {
  RecordPtr();
  FRelation.SetInt32(FCurrentRecBuf.data(), fieldNo, value, undefined);
}

// --- Whole memo and blob values ---------------------------------------------------------------

std::string TTdbAccessor::StoredValue(int fieldNo, int type) {
  // Only a table has stored memo and blob data, so an accessor without FTable fails with
  // kBlobFieldExpected.
  if (!FTable) throw ETdbEngine(kBlobFieldExpected);
  std::string bytes;
  const TReadLock lock(FRelation);
  // The buffered record is dropped while the read lock is held, so RecordPtr fetches the record
  // afresh under that lock.
  InvalidateRecBuf();
  const uint8_t* record = RecordPtr();
  // ctMemo columns are read as memo strings and every other column type as blob data; a negative
  // result is raised as an error.
  const int32_t result = type == ctMemo ? FTable->ReadMemoString(record, fieldNo, bytes)
                                        : FTable->ReadBlobData(record, fieldNo, bytes);
  if (result < 0) TdbRaiseResult(result);
  return bytes;
}

int16_t TTdbAccessor::GetBlob(int fieldNo, std::string& bytes) {
  return Guarded([&]() -> int16_t {
    const int type = ValueColumnType(fieldNo);
    if (type == 0) throw ETdbEngine(kBlobFieldExpected);
    // Bytes that FindPendingBlob holds for the field take precedence over what StoredValue would
    // read.
    const TTdbPendingBlob* pending = FindPendingBlob(fieldNo);
    bytes = pending ? pending->Bytes : StoredValue(fieldNo, type);
    return 0;
  });
}

int32_t TTdbAccessor::GetBlobSize(int fieldNo) {
  std::string bytes;
  if (const int16_t result = GetBlob(fieldNo, bytes); result < 0) return result;
  // The header is not counted: a 10-byte ctBlob value gives 8 and a 10-byte memo gives 10. A
  // negative result from GetBlob is returned as it is.
  return static_cast<int32_t>(bytes.size() - BlobHeaderSize(fieldNo, bytes));
}

int32_t TTdbAccessor::GetBlobType(int fieldNo) {
  std::string bytes;
  if (const int16_t result = GetBlob(fieldNo, bytes); result < 0) return result;
  return BlobTypeOf(fieldNo, bytes);
}

size_t TTdbAccessor::BlobHeaderSize(int fieldNo, const std::string& bytes) const {
  // Only ctBlob columns carry a 2-byte header. Capping it at the value's length keeps
  // GetBlobSize's subtraction from going below zero, so a 1-byte value gives 1.
  return ValueColumnType(fieldNo) == ctBlob ? std::min<size_t>(bytes.size(), 2) : 0;
}

int32_t TTdbAccessor::BlobTypeOf(int fieldNo, const std::string& bytes) const {
  if (BlobHeaderSize(fieldNo, bytes) < 2) return 0;
  // The header is read as a little-endian 16-bit number: bytes 0x05, 0x01 give 0x0105, which is
  // 261. A value shorter than 2 bytes gives 0.
  return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
}

int16_t TTdbAccessor::GetMemo(int fieldNo, std::string& text) { return GetBlob(fieldNo, text); }

int16_t TTdbAccessor::SetMemo(int fieldNo, std::string text) { return SetBlob(fieldNo, std::move(text)); }

int16_t TTdbAccessor::GetWideMemo(int fieldNo, std::u16string& text) {
  std::string bytes;
  if (const int16_t result = GetBlob(fieldNo, bytes); result < 0) return result;
  // Each pair of bytes is one UTF-16 unit, low byte first. An odd last byte is dropped, so 5 bytes
  // give 2 characters.
  text.assign(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return 0;
}

int16_t TTdbAccessor::SetWideMemo(int fieldNo, const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    // Each unit is stored low byte first, the layout GetWideMemo reads, so 0x0100 becomes 0x00,
    // 0x01.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return SetBlob(fieldNo, std::move(bytes));
}

}  // namespace tdb

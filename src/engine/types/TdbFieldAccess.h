// Positional value access: plain functions that read or write one value directly inside a
// record buffer, given where the column lies. The record-level interface and the data-access
// components use them instead of type objects.
//
// Where the column has a null indicator (1 = value present, 0 = NULL) it is the first byte of
// the column at table level 6 and above (the value follows it) and the last byte at level 5 and
// below. A reader answers whether the column has a value and yields the value (zero, empty or
// the all-zero GUID when it has none); a writer stores 0 or 1 in the indicator and writes the
// value bytes in both cases. Lengths read from a record are cut to what the column can hold.
//
// REQUIRES: Position + Size lies inside the record buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TdbTypeCodes.h"

namespace tdb {

struct TTdbFieldPlace {
  int32_t Position = 0;
  int32_t Size = 0;               // bytes of the column, null indicator included
  int16_t Level = 6;
  bool HasNullIndicator = false;
};

// Byte also serves "Boolean"; with zeroIsNull ("Enum") a stored 0 answers no value.
bool ReadByteField(const uint8_t* record, const TTdbFieldPlace& place, uint8_t& value, bool zeroIsNull = false);
void WriteByteField(uint8_t* record, const TTdbFieldPlace& place, uint8_t value, bool isNull);
bool ReadInt16Field(const uint8_t* record, const TTdbFieldPlace& place, int16_t& value);
void WriteInt16Field(uint8_t* record, const TTdbFieldPlace& place, int16_t value, bool isNull);
// Int32 also serves "Date" (packed date).
bool ReadInt32Field(const uint8_t* record, const TTdbFieldPlace& place, int32_t& value);
void WriteInt32Field(uint8_t* record, const TTdbFieldPlace& place, int32_t value, bool isNull);
bool ReadInt64Field(const uint8_t* record, const TTdbFieldPlace& place, int64_t& value);
void WriteInt64Field(uint8_t* record, const TTdbFieldPlace& place, int64_t value, bool isNull);
bool ReadDoubleField(const uint8_t* record, const TTdbFieldPlace& place, double& value);
void WriteDoubleField(uint8_t* record, const TTdbFieldPlace& place, double value, bool isNull);
bool ReadGuidField(const uint8_t* record, const TTdbFieldPlace& place, TTdbGuid& value);
void WriteGuidField(uint8_t* record, const TTdbFieldPlace& place, const TTdbGuid& value, bool isNull);
// "RecordId" and "Link": never an indicator; with HasNullIndicator set a stored 0 answers no
// value; writing NULL stores 0.
bool ReadRecordIdField(const uint8_t* record, const TTdbFieldPlace& place, int32_t& value);
void WriteRecordIdField(uint8_t* record, const TTdbFieldPlace& place, int32_t value, bool isNull);
// Ticks; the column size chooses minutes (2-3 bytes), milliseconds (4-5) or ticks (8-9).
bool ReadTimeField(const uint8_t* record, const TTdbFieldPlace& place, int64_t& ticks);
void WriteTimeField(uint8_t* record, const TTdbFieldPlace& place, int64_t ticks, bool isNull);
bool ReadTimeStampField(const uint8_t* record, const TTdbFieldPlace& place, TTdbTimeStamp& value);
void WriteTimeStampField(uint8_t* record, const TTdbFieldPlace& place, const TTdbTimeStamp& value, bool isNull);
bool ReadAnsiStringField(const uint8_t* record, const TTdbFieldPlace& place, std::string& value);
void WriteAnsiStringField(uint8_t* record, const TTdbFieldPlace& place, std::string_view value, bool isNull);
bool ReadWideStringField(const uint8_t* record, const TTdbFieldPlace& place, std::u16string& value);
void WriteWideStringField(uint8_t* record, const TTdbFieldPlace& place, std::u16string_view value, bool isNull);
// One 8-bit (Windows-1252) character; tables of level 1 store it in code page 850.
bool ReadCharField(const uint8_t* record, const TTdbFieldPlace& place, char& value);
void WriteCharField(uint8_t* record, const TTdbFieldPlace& place, char value, bool isNull);

// NULL test and NULL store by type code.
bool IsNullField(const uint8_t* record, const TTdbFieldPlace& place, int16_t columnType);
void SetNullField(uint8_t* record, const TTdbFieldPlace& place, int16_t columnType);

}  // namespace tdb

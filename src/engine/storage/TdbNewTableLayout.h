// Byte layout of table files of levels 5 and 6, as pure functions over byte buffers.
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 64 AA 57 FF
//   4       2     table level (5 or 6)
//   6       1     encryption method code (stored TTdbEncryptionMethod ordinal)
//   7       4     record count
//   11      4     reserved, 0
//   15      4     next record id
//   19      4     reserved, 0
//   23      4502  index-name table: Int16 count, 50 slots of 90 bytes (Int16 n + n UTF-16 units)
//   4525    4     length L of the definition block
//   4529    L     definition block, encrypted as one block with the table cipher
//   4529+L        record area (a multiple of 8192 for files this engine creates)
//
// Definition block (strings are Int16 count + UTF-16 units):
//   check text (40 chars: 't', 'd', 'b' at 7, 24, 37) | password field (string, zero units up
//   to 82 bytes; scrambled) | collation name | Int32 capacity | Int32 0 | Int16 record size |
//   Int16 0 | record-id index spec [+ UInt8 unique-id-info when not empty] | level 6: Int16
//   type count + (name, Int16 code, Int16 super code)... | Int16 column count | column entries |
//   candidate keys | checks | foreign keys | zero padding up to L.
// Column entry: UInt8 type | name | UInt32 options | Int16 size | calculation | type tail.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TdbDefinitions.h"

namespace tdb {

constexpr std::array<uint8_t, 4> kHeapSignature = {0x64, 0xAA, 0x57, 0xFF};

namespace newlayout {
constexpr size_t kFixedHeaderSize = 23;
constexpr size_t kLevelOffset = 4;
constexpr size_t kEncryptionOffset = 6;
constexpr size_t kRecordCountOffset = 7;
constexpr size_t kNextRecordIdOffset = 15;
constexpr size_t kIndexNamesOffset = 23;
constexpr size_t kIndexNamesSize = 4502;
constexpr size_t kIndexNameSlots = 50;
constexpr size_t kIndexNameSlotSize = 90;
constexpr size_t kDefinitionLengthOffset = 4525;
constexpr size_t kDefinitionBlockOffset = 4529;
constexpr size_t kRecordAreaAlignment = 8192;
constexpr size_t kSchemaSlack = 16384;
constexpr size_t kCheckTextLength = 40;
constexpr size_t kPasswordFieldLength = 40;
}  // namespace newlayout

struct TTdbNewFixedHeader {
  int16_t Level = 6;
  uint8_t EncryptionCode = 1;
  int32_t RecordCount = 0;
  int32_t NextRecordId = 0;
};

void EncodeNewFixedHeader(const TTdbNewFixedHeader& header, std::span<uint8_t, newlayout::kFixedHeaderSize> out);
// Reads the fields; the caller checks signature and level.
TTdbNewFixedHeader DecodeNewFixedHeader(std::span<const uint8_t, newlayout::kFixedHeaderSize> in);

// Writes count and names into the 4502-byte table; the rest of each slot keeps its bytes.
// REQUIRES: at most 50 names of at most 44 characters.
void EncodeNewIndexNames(const std::vector<std::u16string>& names, std::span<uint8_t> table);
// Error 134 for a count or name length out of range.
std::vector<std::u16string> DecodeNewIndexNames(std::span<const uint8_t> table);

// A fresh check text: random lowercase letters with the marks at 7, 24 and 37.
std::u16string NewCheckText();

// The unpadded definition block. REQUIRES: the schema is valid for the level.
std::vector<uint8_t> EncodeDefinitionBlock(int level, const std::u16string& checkText, const std::u16string& password,
                                           const TTdbTableSchema& schema);
// The length L to store for an unpadded block of `size` bytes: the record area then starts at
// the largest multiple of 8192 not above 4529 + size + 16384.
size_t PaddedDefinitionLength(size_t size);

struct TTdbDecodedDefinitions {
  TTdbTableSchema Schema;
  int RecordSize = 0;
};

// Decodes a decrypted definition block. A check text or password field that does not match
// `password` (the cryptor's Password) is error 38; a malformed schema is error 134.
TTdbDecodedDefinitions DecodeDefinitionBlock(int level, std::span<const uint8_t> block, const std::u16string& password);

}  // namespace tdb

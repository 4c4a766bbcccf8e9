/*
 * Implements the reader's checked taking of bytes and its length-prefixed strings, and the
 * writer's appending of the same layouts. Every reader call gets its bytes through Take, which
 * raises the reader's error before the position would pass the end.
 */
#include "TdbByteStream.h"

#include <cassert>

#include "TdbError.h"

namespace tdb {

const uint8_t* TTdbByteReader::Take(size_t count) {
  // The check compares against Remaining, so a huge count cannot overflow the position.
  if (count > Remaining()) Fail();
  const uint8_t* at = FBytes.data() + FPosition;
  FPosition += count;
  return at;
}

void TTdbByteReader::Fail() const { throw ETdbEngine(FErrorCode); }

std::u16string TTdbByteReader::WideString() {
  const int16_t count = I16();
  // A negative count raises the reader's error; the units that follow take 2 × count bytes.
  if (count < 0) Fail();
  const uint8_t* units = Take(size_t(count) * 2);
  std::u16string text(size_t(count), u'\0');
  for (int16_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(TdwMemory::ReadInt16(units, 2 * size_t(i)));
  return text;
}

std::string TTdbByteReader::ShortAnsiString() {
  const uint8_t length = U8();
  const uint8_t* chars = Take(length);
  return std::string(reinterpret_cast<const char*>(chars), length);
}

std::string TTdbByteReader::AnsiString() {
  const int16_t length = I16();
  if (length < 0) Fail();
  const uint8_t* chars = Take(size_t(length));
  return std::string(reinterpret_cast<const char*>(chars), size_t(length));
}

uint8_t* TTdbByteWriter::Grow(size_t count) {
  FBytes.resize(FBytes.size() + count);
  // The pointer is valid only until the next append.
  return FBytes.data() + FBytes.size() - count;
}

void TTdbByteWriter::WideString(const std::u16string& text) {
  assert(text.size() <= 32767);
  I16(static_cast<int16_t>(text.size()));
  for (char16_t unit : text) U16(unit);
}

void TTdbByteWriter::ShortAnsiString(const std::string& text) {
  assert(text.size() <= 255);
  U8(static_cast<uint8_t>(text.size()));
  Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void TTdbByteWriter::AnsiString(const std::string& text) {
  assert(text.size() <= 32767);
  I16(static_cast<int16_t>(text.size()));
  Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace tdb

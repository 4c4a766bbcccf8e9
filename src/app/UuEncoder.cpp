/*
 * Uuencodes a text. Latin1OrQuestionMark turns it into bytes, and UuEncodeText cuts those into
 * chunks of at most 63 and joins their lines with CR LF. EncodeChunk writes each chunk's count
 * character and then four characters per group. An empty text yields empty output.
 */
#include "UuEncoder.h"

#include <algorithm>

namespace vilkora {

namespace {

// 63 is the largest count that the six bits of a line's count character can hold.
constexpr qsizetype kChunkSize = 63;

char CodeCharacter(unsigned value) {
  return value == 0 ? '`' : static_cast<char>(32 + (value & 0x3F));
}

QByteArray Latin1OrQuestionMark(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  // Works on each UTF-16 unit, so a character outside the Basic Multilingual Plane becomes two
  // question marks.
  for (QChar c : text) bytes.append(c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?');
  return bytes;
}

// Example: the bytes 0x41 0x42 give count character 34; with present 2 and codes 3, the sextets
// 16, 20 and 8 become characters 48, 52 and 40, and a "`" follows.
void EncodeChunk(const char* data, qsizetype size, QByteArray& out) {
  out.append(CodeCharacter(static_cast<unsigned>(size)));
  for (qsizetype at = 0; at < size; at += 3) {
    const qsizetype present = std::min<qsizetype>(3, size - at);
    unsigned group = 0;
    for (qsizetype i = 0; i < 3; ++i)
      group = (group << 8) | (i < present ? static_cast<unsigned char>(data[at + i]) : 0u);
    // Positions that carry no input bits are "`" whatever the zero fill would give.
    const int codes = static_cast<int>(present) + 1;
    for (int i = 0; i < 4; ++i)
      out.append(i < codes ? CodeCharacter((group >> (18 - 6 * i)) & 0x3F) : '`');
  }
}

}  // namespace

QByteArray UuEncodeText(const QString& text) {
  const QByteArray bytes = Latin1OrQuestionMark(text);
  QByteArray out;
  for (qsizetype at = 0; at < bytes.size(); at += kChunkSize) {
    if (at > 0) out.append("\r\n");
    EncodeChunk(bytes.constData() + at, std::min(kChunkSize, bytes.size() - at), out);
  }
  return out;
}

}  // namespace vilkora

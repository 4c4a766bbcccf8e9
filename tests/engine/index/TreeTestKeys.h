// Key kinds for the tree tests: small comparisons of their own that order index items (record
// number, then key) the way the index definitions do, so the trees can be tested against a
// std::set ordered by the same comparison.
//
//   kkInt         key Int32, ascending                  item size 8
//   kkDescending  key Int32, descending                 item size 8
//   kkString      length byte + bytes (<= 20)           item size 25, real size 5 + length
//   kkNullString  null indicator byte (0: null), then a length byte and bytes; null first
//                                                       item size 26, real size 5 or 6 + length
//   kkLongString  length byte + bytes (<= 250)          item size 255, real size 5 + length
//
// Every comparison reads at most the item size of either item, whatever the bytes say.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TdbTreeBase.h"
#include "dwMemory.h"

namespace tdb::test {

enum class TKeyKind { kkInt, kkDescending, kkString, kkNullString, kkLongString };

inline const char* KeyKindName(TKeyKind kind) {
  switch (kind) {
    case TKeyKind::kkInt: return "Int";
    case TKeyKind::kkDescending: return "Descending";
    case TKeyKind::kkString: return "String";
    case TKeyKind::kkNullString: return "NullString";
    case TKeyKind::kkLongString: return "LongString";
  }
  return "?";
}

constexpr int32_t kMaxStringLength = 20;
constexpr int32_t kMaxLongStringLength = 250;

inline int32_t ItemSizeOf(TKeyKind kind) {
  switch (kind) {
    case TKeyKind::kkInt:
    case TKeyKind::kkDescending: return 8;
    case TKeyKind::kkString: return 5 + kMaxStringLength;
    case TKeyKind::kkNullString: return 6 + kMaxStringLength;
    case TKeyKind::kkLongString: return 5 + kMaxLongStringLength;
  }
  return 0;
}

// -1, 0, 1 for two length-prefixed byte strings at a and b (lengths clamped).
inline int CompareStrings(const uint8_t* a, const uint8_t* b, int maxLength = kMaxStringLength) {
  const int la = std::min<int>(a[0], maxLength);
  const int lb = std::min<int>(b[0], maxLength);
  const int c = std::memcmp(a + 1, b + 1, static_cast<size_t>(std::min(la, lb)));
  if (c != 0) return c < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

inline int CompareKeys(TKeyKind kind, const uint8_t* x, const uint8_t* y) {
  switch (kind) {
    case TKeyKind::kkInt:
    case TKeyKind::kkDescending: {
      const int32_t a = TdwMemory::ReadInt32(x, 4);
      const int32_t b = TdwMemory::ReadInt32(y, 4);
      const int c = a == b ? 0 : (a < b ? -1 : 1);
      return kind == TKeyKind::kkDescending ? -c : c;
    }
    case TKeyKind::kkString: return CompareStrings(x + 4, y + 4);
    case TKeyKind::kkLongString: return CompareStrings(x + 4, y + 4, kMaxLongStringLength);
    case TKeyKind::kkNullString: {
      const bool nx = x[4] == 0;
      const bool ny = y[4] == 0;
      if (nx || ny) return nx == ny ? 0 : (nx ? -1 : 1);
      return CompareStrings(x + 5, y + 5);
    }
  }
  return 0;
}

inline TVglFun LessOf(TKeyKind kind) {
  return [kind](const uint8_t* x, const uint8_t* y) {
    const int c = CompareKeys(kind, x, y);
    if (c != 0) return c < 0;
    return TdwMemory::ReadInt32(x, 0) < TdwMemory::ReadInt32(y, 0);
  };
}

// The bytes an item really uses (what a variable-length index stores).
inline int32_t RealSizeOf(TKeyKind kind, const std::vector<uint8_t>& item) {
  switch (kind) {
    case TKeyKind::kkInt:
    case TKeyKind::kkDescending: return 8;
    case TKeyKind::kkString:
    case TKeyKind::kkLongString: return 5 + item[4];
    case TKeyKind::kkNullString: return item[4] == 0 ? 5 : 6 + item[5];
  }
  return 0;
}

// An item of full item size (zero-padded) with the given record number and a key drawn from a
// small range, so that equal keys with different record numbers occur.
inline std::vector<uint8_t> RandomItem(TKeyKind kind, std::mt19937& random, int32_t keyRange) {
  std::vector<uint8_t> item(static_cast<size_t>(ItemSizeOf(kind)), 0);
  TdwMemory::WriteInt32(item.data(), 0, static_cast<int32_t>(random() % 50) + 1);
  const int32_t key = static_cast<int32_t>(random() % static_cast<uint32_t>(keyRange));
  auto putString = [&](size_t at, size_t maxLength = kMaxStringLength) {
    const std::string text = std::to_string(key * 7919 % keyRange);
    const size_t length = std::min<size_t>(text.size() + key % (maxLength / 2 + 1), maxLength);
    item[at] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) item[at + 1 + i] = static_cast<uint8_t>(i < text.size() ? text[i] : 'a' + i);
  };
  switch (kind) {
    case TKeyKind::kkInt:
    case TKeyKind::kkDescending: TdwMemory::WriteInt32(item.data(), 4, key - keyRange / 2); break;
    case TKeyKind::kkString: putString(4); break;
    case TKeyKind::kkLongString: putString(4, kMaxLongStringLength); break;
    case TKeyKind::kkNullString:
      if (key % 13 == 0) break;  // null
      item[4] = 1;
      putString(5);
      break;
  }
  return item;
}

// A String or LongString item: record number and text.
inline std::vector<uint8_t> StringItem(TKeyKind kind, int32_t recordNo, const std::string& text) {
  std::vector<uint8_t> item(static_cast<size_t>(ItemSizeOf(kind)), 0);
  TdwMemory::WriteInt32(item.data(), 0, recordNo);
  item[4] = static_cast<uint8_t>(text.size());
  std::memcpy(item.data() + 5, text.data(), text.size());
  return item;
}

// An Int item: record number and key.
inline std::vector<uint8_t> IntItem(int32_t recordNo, int32_t key) {
  std::vector<uint8_t> item(8);
  TdwMemory::WriteInt32(item.data(), 0, recordNo);
  TdwMemory::WriteInt32(item.data(), 4, key);
  return item;
}

}  // namespace tdb::test

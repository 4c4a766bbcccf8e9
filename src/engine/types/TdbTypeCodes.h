// The small vocabulary shared by every value operation: column type codes as stored in table
// files, comparison codes, string comparison options, arithmetic operators, and the in-memory
// forms of time stamps and GUIDs.
#pragma once

#include <array>
#include <cstdint>

namespace tdb {

// 16-bit column type codes (14 and 15 are obsolete and have no type).
enum TTdbColumnTypeCode : int16_t {
  ctNone = -1,
  ctChar = 0,
  ctString = 1,
  ctInt16 = 2,
  ctFloat = 3,
  ctByte = 4,
  ctBoolean = 5,
  ctDate = 6,
  ctMemo = 7,
  ctEnum = 8,
  ctRecordId = 9,
  ctLink = 10,
  ctBlob = 11,
  ctRelation = 12,
  ctTime = 13,
  ctLongInt = 16,
  ctDateTime = 17,
  ctWideString = 18,
  ctWideMemo = 19,
  ctInt64 = 20,
  ctGuid = 21,
  ctBinary = 22,
};

// The engine's type name of a code ("Char", "String", ...); empty for codes without a name.
const char* ColumnTypeName(int16_t code);

// Comparison codes answered by every CompareTo.
enum TTdbCompareCode : int { ccNull = 0, ccLess = 1, ccEqual = 2, ccGreater = 3 };

// String comparison options (a bit set).
using TStrCmpOptions = uint8_t;
constexpr TStrCmpOptions scoCaseSensitive = 1;
constexpr TStrCmpOptions scoLigatureSensitive = 2;
constexpr TStrCmpOptions scoAccentSensitive = 4;

enum class TTdbDataBinaryOperator { dboPlus, dboMinus, dboMultiply, dboDivide, dboDiv, dboMod, dboAnd, dboOr };
enum class TTdbDataUnaryOperator { duoMinus, duoNot, duoInc, duoStringUpper, duoStringLower };

// A date with its time of day: packed date, then milliseconds since midnight. NULL when both are 0.
struct TTdbTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;
  bool operator==(const TTdbTimeStamp&) const = default;
};

// A GUID in its binary record form: 32-bit D1, 16-bit D2 and D3, then 8 bytes D4.
struct TTdbGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};
  bool operator==(const TTdbGuid&) const = default;
};

// Time units: in memory a time of day is a count of 100-nanosecond ticks.
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerMinute = 600000000;
constexpr int64_t kTicksPerDay = 864000000000;
constexpr int32_t kMillisecondsPerDay = 86400000;

// Largest maximum length of a bounded string type; this length marks an unbounded one.
constexpr int32_t kMaxAnsiStringLength = 32764;
constexpr int32_t kMaxWideStringLength = 16382;
constexpr int32_t kUnboundedLength = 2147483647;

}  // namespace tdb

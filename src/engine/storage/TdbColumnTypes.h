// What the table file formats need to know about column types: which codes a file may hold,
// the column option bits, and the two rules of nullability (which types may be nullable at a
// table level, and which nullable types carry a null indicator byte).
#pragma once

#include <cstdint>

#include "TdbTypeCodes.h"

namespace tdb {

// Codes of the column types (TTdbColumnTypeCode) as table files hold them.
namespace coltype {
constexpr uint16_t kObsolete14 = 14;  // dropped when an old file is read
constexpr uint16_t kObsolete15 = 15;

// A code a table file may hold for a column (the obsolete codes are not among them).
constexpr bool IsKnown(uint16_t code) { return code <= ctTime || (code >= ctLongInt && code <= ctGuid); }
constexpr bool IsObsolete(uint16_t code) { return code == kObsolete14 || code == kObsolete15; }
}  // namespace coltype

// Column option bits (new style, as levels 5 and 6 and flagged level-4 entries store them).
namespace colopt {
constexpr uint32_t kComputed = 0x01;       // the calculation is a computed value, not a default
constexpr uint32_t kRange = 0x02;          // a range record follows the schema (levels 2 to 4)
constexpr uint32_t kAppendOnly = 0x04;     // with kComputed: computed only when appended
constexpr uint32_t kNullIndicator = 0x08;  // the value carries a null indicator byte
constexpr uint32_t kNullable = 0x20;
constexpr uint32_t kUniqueIdInfo = 0x40;   // record-id and link columns: the old 0x08
constexpr uint32_t kNewStyle = 0x80;       // level 4: options are in this (new) form
constexpr uint32_t kOldStyleMask = 0x0F;
}  // namespace colopt

// Whether a column of `columnType` may be nullable at `tableLevel`.
bool MayBeNullable(uint16_t columnType, int tableLevel);
// Whether a nullable column of `columnType` needs a null indicator byte; types that hold NULL
// inside their value (0) or have no value bytes in the record do not.
bool NeedsNullIndicator(uint16_t columnType);

// Old-style options (four bits) of levels 2 to 4 to the new form and back.
uint32_t OldToNewOptions(uint32_t oldOptions, uint16_t columnType, int tableLevel);
uint32_t NewToOldOptions(uint32_t newOptions);

}  // namespace tdb

/*
 * Decides which column types may be nullable and which need a null indicator byte. It also
 * converts the four-bit old-style options to the new form and back.
 */
#include "TdbColumnTypes.h"

namespace tdb {

bool MayBeNullable(uint16_t columnType, int tableLevel) {
  if (columnType == ctRecordId) return false;
  if (tableLevel >= 4) return true;
  return columnType != ctChar && columnType != ctString && columnType != ctWideString;
}

bool NeedsNullIndicator(uint16_t columnType) {
  switch (columnType) {
    case ctDate:
    case ctMemo:
    case ctEnum:
    case ctLink:
    case ctBlob:
    case ctRelation:
    case ctDateTime:
    case ctWideMemo:
      return false;
    default:
      return true;
  }
}

// Examples at level 3: a String with old 0x08 gives 0x28; a Memo with 0 gives 0x20, since it may
// be nullable without an indicator; a RecordId with 0x08 gives 0x40; a Link with 0x08 gives 0x60.
uint32_t OldToNewOptions(uint32_t oldOptions, uint16_t columnType, int tableLevel) {
  uint32_t options = oldOptions & colopt::kOldStyleMask;
  // On record-id and link columns the old 0x08 is the unique-id-info flag, not a null
  // indicator, so it neither makes the column nullable nor stays 0x08.
  const bool flagIsUniqueIdInfo = columnType == ctRecordId || columnType == ctLink;
  const bool hasNullIndicator = !flagIsUniqueIdInfo && (options & colopt::kNullIndicator) != 0;
  if (hasNullIndicator || (MayBeNullable(columnType, tableLevel) && !NeedsNullIndicator(columnType)))
    options |= colopt::kNullable;
  if (flagIsUniqueIdInfo && (options & colopt::kNullIndicator) != 0)
    options = (options & ~colopt::kNullIndicator) | colopt::kUniqueIdInfo;
  return options;
}

uint32_t NewToOldOptions(uint32_t newOptions) {
  // Reverses OldToNewOptions: 0x20 is dropped because the old form derives it, 0x40 goes back to
  // 0x08, and bits above 0x0F are lost.
  uint32_t options = newOptions & ~colopt::kNullable;
  if ((options & colopt::kUniqueIdInfo) != 0) options = (options & ~colopt::kUniqueIdInfo) | colopt::kNullIndicator;
  return options & colopt::kOldStyleMask;
}

}  // namespace tdb

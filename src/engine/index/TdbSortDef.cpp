/*
 * Binds index definitions to a table's columns, compares them, and fixes the key type of
 * calculated indexes. Bind resolves each level's column number against the column list and copies
 * in position, size and type object. A calculated definition instead goes through
 * PrepareCalculatedKey, which prepares the expression and maps its result through KeyTypeOf, and
 * the outcome must match the stored type and item size. Covers and Equals compare levels one by
 * one, or only the expression text when a definition is calculated. Table level 6 keeps a result's
 * own type where it can; lower levels store fixed 255-character strings, Float or Int64.
 */
#include "TdbSortDef.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

// The type under which a calculated index stores its value, or nullptr when the result cannot
// serve as a key.
const TTdbDataType* KeyTypeOf(const TTdbDataType& result, int16_t level) {
  const int16_t code = result.ColumnType();
  // A result counts as small when it is not an unbounded string and its data size is at most 256
  // bytes; only then, and only at level 6, does a String or WideString result keep its own type.
  const bool small = !(IsStringCode(code) && static_cast<const TTdbStringType&>(result).IsUnbounded()) &&
                     result.DataSize() <= 256;
  switch (code) {
    case ctString: case ctMemo: {
      // Memo results, large strings and every string below level 6 become a String of 255
      // characters; the collation name is carried over only at level 6.
      if (level == 6 && small && code == ctString) return &result;
      const auto& s = static_cast<const TTdbStringType&>(result);
      return TTdbDataType::GetStringType(ctString, level == 6, 255, level == 6 ? s.CollationName() : u"", level);
    }
    case ctWideString: case ctWideMemo: {
      if (level == 6 && small && code == ctWideString) return &result;
      const auto& s = static_cast<const TTdbStringType&>(result);
      // Wide results get the same treatment with a 127-character WideString.
      return TTdbDataType::GetStringType(ctWideString, level == 6, 127, level == 6 ? s.CollationName() : u"", level);
    }
    case ctFloat:
      return TTdbDataType::GetFloatType(ctFloat, level == 6, 2, level);
    // Integer results keep their type at level 6; below it they are stored as Int64.
    case ctByte: case ctLongInt: case ctInt64:
      if (level == 6) return &result;
      return TTdbDataType::GetDataType(ctInt64, false, level);
    // Any other result type yields nullptr, which callers report as an expression not usable as a
    // key.
    default:
      return nullptr;
  }
}

}  // namespace

const TTdbDataType* PrepareCalculatedKey(TTdbCalculation& calculation, const TTdbKeyColumns& columns,
                                         int16_t tableLevel) {
  calculation.Prepare(columns);
  const TTdbDataType* result = calculation.ResultType();
  const TTdbDataType* keyType = result ? KeyTypeOf(*result, tableLevel) : nullptr;
  // The calculation is forced to produce the key type only when it differs, so computed values
  // come out in the layout the index stores.
  if (keyType && keyType != result) calculation.ForceResultType(keyType);
  return keyType;
}

int32_t CalculatedItemSize(const TTdbDataType& keyType, int16_t tableLevel) {
  // Below level 6 every calculated item takes 256 + 4 = 260 bytes, whatever the key type; at level
  // 6 the item is just the key type's size plus the record number.
  return (tableLevel == 6 ? keyType.DataSize() : 256) + 4;
}

// Levels 1 to 3 are capped at 10, the number of levels a sort vector can hold.
int MaxIndexLevels(int16_t tableLevel) { return tableLevel <= 3 ? 10 : TTdbSortDef::kMaxLevels; }

int32_t MaxIndexItemSize(int16_t tableLevel) { return tableLevel <= 3 ? 512 : 32767; }

int32_t TTdbSortDef::RecordSpan() const {
  int32_t span = 0;
  // The span is the furthest end byte of any level's column; levels at position 10 (size 4) and
  // position 2 (size 6) give 14. It is only meaningful after Bind has set Position and ColumnSize.
  for (const auto& level : Items) span = std::max(span, level.Position + level.ColumnSize);
  return span;
}

void TTdbSortDef::Bind(const TTdbKeyColumns& columns, const std::u16string& indexName) {
  if (IsCalculated) {
    BindCalculation(columns, indexName);
    return;
  }
  for (auto& level : Items) {
    // Column numbers count from 1, so 0 and numbers beyond the column count name no column.
    const bool known = level.ColumnNo >= 1 && static_cast<size_t>(level.ColumnNo) <= columns.size();
    const TTdbKeyColumn* column = known ? &columns[static_cast<size_t>(level.ColumnNo - 1)] : nullptr;
    // A part must be between 1 byte and the column's full size, and the column's type must match
    // the stored one.
    if (!column || column->ColumnType != level.ColumnType || !column->DataType || level.Size > column->Size ||
        level.Size < 1) {
      throw ETdbEngine(13, {Utf16ToUtf8(indexName)});
    }
    level.Position = column->Position;
    level.ColumnSize = column->Size;
    level.DataType = column->DataType;
  }
}

void TTdbSortDef::BindCalculation(const TTdbKeyColumns& columns, const std::u16string& indexName) {
  // One error is built up front so that every failure below reports code 13 with the index name.
  const ETdbEngine unbindable(13, {Utf16ToUtf8(indexName)});
  // Without a compiled expression (no factory, or a damaged definition that merely looks
  // calculated) there is nothing to compute keys with.
  if (!FCalculation || Items.size() != 1) throw unbindable;
  const TTdbDataType* keyType = nullptr;
  try {
    keyType = PrepareCalculatedKey(*FCalculation, columns, FTableLevel);
  } catch (const ETdbEngine&) {
    throw unbindable;
  }
  // The stored keys were made with the stored type and size; another result would misread them.
  TTdbSortLevel& level = Items[0];
  // At level 6 the stored FSize must equal the key type's size + 4; below it, it must be 260.
  if (!keyType || keyType->ColumnType() != level.ColumnType || FSize != CalculatedItemSize(*keyType, FTableLevel))
    throw unbindable;
  level.Size = keyType->DataSize();
  // The key is computed rather than read from the record, so it has no record position.
  level.Position = 0;
  level.ColumnSize = keyType->DataSize();
  level.DataType = keyType;
}

bool TTdbSortDef::Covers(const TTdbSortDef& wanted, bool allowReverse, bool& reverse) const {
  reverse = false;
  // A calculated and a plain definition never cover each other; two calculated ones match only on
  // equal expression text, and reverse stays false.
  if (IsCalculated || wanted.IsCalculated) {
    return IsCalculated && wanted.IsCalculated && FCalculation && wanted.FCalculation &&
           FCalculation->Expression() == wanted.FCalculation->Expression();
  }
  // A wanted order of zero levels, or of more levels than this index has, is never covered.
  if (LevelCount < wanted.LevelCount || wanted.LevelCount < 1) return false;
  if (Items[0].ColumnNo != wanted.Items[0].ColumnNo) return false;
  // The first level decides the direction of the whole walk; each later level must then be flipped
  // the same way. For this (A ascending, B descending), wanted (A descending, B ascending) is
  // covered reversed when allowReverse is set, while (A descending, B descending) fails.
  const bool differs = Items[0].Descending != wanted.Items[0].Descending;
  if (differs && !allowReverse) return false;
  for (int i = 1; i < wanted.LevelCount; ++i) {
    const auto& mine = Items[static_cast<size_t>(i)];
    const auto& theirs = wanted.Items[static_cast<size_t>(i)];
    if (mine.ColumnNo != theirs.ColumnNo || theirs.Descending != (mine.Descending != differs)) return false;
  }
  reverse = differs;
  return true;
}

// allowReverse is not used, so reverse is always false.
bool TTdbSortDef::Equals(const TTdbSortDef& other, bool, bool& reverse) const {
  reverse = false;
  if (IsVarSize != other.IsVarSize || IsCalculated != other.IsCalculated || IsUnique != other.IsUnique ||
      LevelCount != other.LevelCount) {
    return false;
  }
  if (IsCalculated) {
    return FCalculation && other.FCalculation && FCalculation->Expression() == other.FCalculation->Expression();
  }
  for (int i = 0; i < LevelCount; ++i) {
    const auto& a = Items[static_cast<size_t>(i)];
    const auto& b = other.Items[static_cast<size_t>(i)];
    // Only the stored fields are compared, so bound and unbound definitions compare alike.
    if (a.ColumnType != b.ColumnType || a.ColumnNo != b.ColumnNo || a.Size != b.Size ||
        a.Descending != b.Descending) {
      return false;
    }
  }
  return true;
}

}  // namespace tdb

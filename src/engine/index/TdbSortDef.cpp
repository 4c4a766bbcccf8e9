#include "TdbSortDef.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

int MaxIndexLevels(int16_t tableLevel) { return tableLevel <= 3 ? 10 : TTdbSortDef::kMaxLevels; }

int32_t MaxIndexItemSize(int16_t tableLevel) { return tableLevel <= 3 ? 512 : 32767; }

int32_t TTdbSortDef::RecordSpan() const {
  int32_t span = 0;
  for (const auto& level : Items) span = std::max(span, level.Position + level.ColumnSize);
  return span;
}

void TTdbSortDef::Bind(const TTdbKeyColumns& columns, const std::u16string& indexName) {
  if (IsCalculated) return;
  for (auto& level : Items) {
    const bool known = level.ColumnNo >= 1 && static_cast<size_t>(level.ColumnNo) <= columns.size();
    const TTdbKeyColumn* column = known ? &columns[static_cast<size_t>(level.ColumnNo - 1)] : nullptr;
    if (!column || column->ColumnType != level.ColumnType || !column->DataType || level.Size > column->Size ||
        level.Size < 1) {
      throw ETdbEngine(13, {Utf16ToUtf8(indexName)});
    }
    level.Position = column->Position;
    level.ColumnSize = column->Size;
    level.DataType = column->DataType;
  }
}

bool TTdbSortDef::Covers(const TTdbSortDef& wanted, bool allowReverse, bool& reverse) const {
  reverse = false;
  if (IsCalculated || wanted.IsCalculated) {
    return IsCalculated && wanted.IsCalculated && FCalculation && wanted.FCalculation &&
           FCalculation->Expression() == wanted.FCalculation->Expression();
  }
  if (LevelCount < wanted.LevelCount || wanted.LevelCount < 1) return false;
  if (Items[0].ColumnNo != wanted.Items[0].ColumnNo) return false;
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
    if (a.ColumnType != b.ColumnType || a.ColumnNo != b.ColumnNo || a.Size != b.Size ||
        a.Descending != b.Descending) {
      return false;
    }
  }
  return true;
}

}  // namespace tdb

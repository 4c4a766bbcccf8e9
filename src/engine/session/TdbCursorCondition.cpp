// Conditions of cursors: compiling against the relation's columns and collecting the rows a
// condition passes. The rows come from the condition's best index range (TdbConditionScan); a
// walk over the cursor's own order then lists them as the cursor sees them.
#include "TdbCursorCondition.h"

#include <functional>
#include <vector>

#include "TdbConditionContext.h"
#include "TdbConditionScan.h"
#include "TdbConditionFactories.h"
#include "TdbSqlCondition.h"

namespace tdb {

namespace {

// A condition with the context its prepared tree refers to.
class TTdbBoundCondition : public TTdbCondition {
 public:
  TTdbBoundCondition(const TTdbKeyColumns& columns, const std::u16string& text, uint8_t options)
      : FContext(columns), FCondition(text) {
    FCondition.Prepare(FContext, options);
  }
  const std::u16string& Text() const override { return FCondition.Text(); }
  void Prepare(const TTdbKeyColumns& columns) override { FCondition.Prepare(columns); }
  TTdbTruth Evaluate(const uint8_t* record) override { return FCondition.Evaluate(record); }
  TTdbSqlCondition* PreparedSqlCondition() override { return FCondition.PreparedSqlCondition(); }

 private:
  TTdbTableContext FContext;
  TTdbSqlCondition FCondition;
};

// A result of an index step: 0 found, 1 or -1 nothing further; below -1 an engine error.
bool Stepped(int16_t result) {
  if (result < -1) TdbRaiseResult(result);
  return result == 0;
}

}  // namespace

uint8_t TdbConditionOptionsOfMode(int mode) {
  return static_cast<uint8_t>(2 * ((mode >> 4) & 3) + ((mode & 0x40) != 0 ? 9 : 0));
}

std::unique_ptr<TTdbCondition> TdbCompileCursorCondition(const TTdbRelation& relation, const std::u16string& text,
                                                         int syntax, uint8_t options) {
  if (syntax == 0) return std::make_unique<TTdbTplCondition>(text);
  return std::make_unique<TTdbBoundCondition>(relation.KeyColumns(), text, options);
}

void TdbCollectMatchingRows(TTdbRelation& relation, TTdbCondition& condition, int indexNo, bool reverse,
                            const TTdbLongIndexInfo* lower, const TTdbLongIndexInfo* upper, TTdbBookmarkList& rows) {
  const TTdbRelationReadLock lock(relation);
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
  std::function<void(int32_t)> take = [&](int32_t recNo) {
    if (const int16_t result = relation.ReadRecord(recNo, record.data()); result < 0) TdbRaiseResult(result);
    if (condition.Evaluate(record.data()) == TTdbTruth::ttTrue) rows.Append(recNo);
  };
  std::vector<bool> matches;
  if (TTdbSqlCondition* prepared = condition.PreparedSqlCondition()) {
    // The rows come from the condition's best index range; the walk below only puts them in the
    // cursor's order and inside its key range, reading no record.
    TTdbBookmarkList found;
    TTdbConditionScan(*prepared, relation).BuildRecordList(found);
    matches.assign(static_cast<size_t>(relation.GetRecordCount()) + 1, false);
    for (int32_t i = 0; i < found.Size(); ++i)
      if (const int32_t recNo = found.GetItem(i); recNo >= 1 && static_cast<size_t>(recNo) < matches.size())
        matches[static_cast<size_t>(recNo)] = true;
    take = [&](int32_t recNo) {
      if (recNo >= 1 && static_cast<size_t>(recNo) < matches.size() && matches[static_cast<size_t>(recNo)])
        rows.Append(recNo);
    };
  }
  if (indexNo == kNoIndexNo) {
    const int32_t count = relation.GetRecordCount();
    for (int32_t n = 1; n <= count; ++n) take(reverse ? count - n + 1 : n);
    return;
  }
  TTdbLongIndexInfo item;
  bool found = Stepped(reverse ? relation.FindLastIndexInfo(indexNo, item) : relation.FindFirstIndexInfo(indexNo, item));
  while (found) {
    if (relation.TestFilterRange(indexNo, lower, upper, item, 0) == 0) take(item.RecordNo());
    found = Stepped(reverse ? relation.FindPrevIndexInfo(indexNo, item) : relation.FindNextIndexInfo(indexNo, item));
  }
}

void TdbReverseRows(TTdbBookmarkList& rows) {
  rows.Compress();
  for (int32_t low = 0, high = rows.Size() - 1; low < high; ++low, --high) {
    const int32_t first = rows.GetItem(low);
    rows.SetItem(low, rows.GetItem(high));
    rows.SetItem(high, first);
  }
}

void TdbInsertRowInOrder(TTdbRelation& relation, int32_t recordNo, int indexNo, bool reverse, TTdbBookmarkList& rows) {
  // The relation inserts into ascending lists only.
  if (reverse) TdbReverseRows(rows);
  const int16_t result = relation.InsertRecordIntoBookmarks(recordNo, rows, indexNo);
  if (reverse) TdbReverseRows(rows);
  if (result < 0) TdbRaiseResult(result);
}

}  // namespace tdb

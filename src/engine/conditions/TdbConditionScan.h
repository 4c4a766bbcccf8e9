// Applying a prepared condition to a whole relation: the record list of a static filter and the
// search for the first record satisfying a condition. Both walk the range of the best index for
// the condition (TdbConditionBounds.h) in index order, or every record in record order when no
// index helps, and evaluate the full condition on each record they visit; a record belongs to
// the result only when the condition is TRUE for it.
//
// The walk runs under the relation's read lock. The condition must be prepared against a
// context whose relation 0 is `relation`.
#pragma once

#include <cstdint>
#include <functional>

#include "TdbBookmarkList.h"

namespace tdb {

class TTdbRelation;
class TTdbSqlCondition;

class TTdbConditionScan {
 public:
  TTdbConditionScan(TTdbSqlCondition& condition, TTdbRelation& relation)
      : FCondition(condition), FRelation(relation) {}

  // Adds every record satisfying the condition to `list` (a record already listed is not added
  // again) and leaves the list compressed in ascending record number.
  void BuildRecordList(TTdbBookmarkList& list);
  // The first record satisfying the condition that `accept` also takes (none: every one), in
  // the walk's order; 0 when there is none.
  int32_t Locate(const std::function<bool(int32_t recNo)>& accept = {});

  // The index the last walk used (-1: record order) and the records it read.
  int IndexNo() const { return FIndexNo; }
  int64_t Visited() const { return FVisited; }

 private:
  // Calls `match` with each satisfying record number until it answers false; in record order,
  // or in the order of the chosen index.
  void Walk(bool recordOrder, const std::function<bool(int32_t recNo)>& match);

  TTdbSqlCondition& FCondition;
  TTdbRelation& FRelation;
  int FIndexNo = -1;
  int64_t FVisited = 0;
};

}  // namespace tdb

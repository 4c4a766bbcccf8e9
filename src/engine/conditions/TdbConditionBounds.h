// Index-assisted bounds of a prepared condition: how strongly the condition constrains each
// column of the evaluated relation (relation 0 of its context), which index serves those
// constraints best, and the lowest and highest index item a satisfying record can have. A walk
// over that index range, evaluating the full condition on every record it visits, finds exactly
// the records a walk over the whole table finds: the bounds only save work.
//
// Ratings: 4 equality, 3 prefix, closed range or IN list of literals (from its lowest to its
// highest element), 2 inclusive half range, 1 strict half range.
// Only a condition without a top-level OR is rated; factors under NOT are rated with the negated
// operator where one exists, parenthesised AND chains contribute their factors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TdbIndexKey.h"
#include "TdbSqlNodes.h"

namespace tdb {

class TTdbRelation;
class TTdbSqlCondition;

// One end of a column's range: an expression whose value does not depend on the evaluated
// record, or the literal text of a LIKE prefix (followed by NUL for the upper end).
struct TTdbBound {
  TTdbExpression* Expression = nullptr;
  std::optional<std::u16string> Text;
  bool IsSet() const { return Expression != nullptr || Text.has_value(); }
};

struct TTdbFieldRating {
  int16_t FieldNo = 0;
  int16_t JoinedRltnIdx = 0;  // the relation whose column gives the bound, 0 for constants
  int16_t Rating = 0;
  bool IsFixed = false;
  TTdbBound LowerBound;
  TTdbBound UpperBound;
};

struct TTdbTableRating {
  int16_t RltnIdx = 0;
  std::vector<TTdbFieldRating> FieldRatings;
};

// The ratings of the columns of relation `rltnIdx` (in the order they were first met).
TTdbTableRating RateCondition(TTdbSearchCondition& condition, int16_t rltnIdx);

// The ratings an index is chosen by: one per column (the best), highest rating first, ties in
// the order they were met.
std::vector<TTdbFieldRating> ChoiceRatings(const TTdbTableRating& rating);

// The columns of the key that would serve the ratings best: of the first two ratings, those of a
// type that can be indexed.
std::vector<int16_t> IdealKeyColumns(const std::vector<TTdbFieldRating>& ratings, const TTdbKeyColumns& columns);

// Levels in order, weights 100, 50, 25 ...; stops at the first unrated level; 0 when a
// descending level follows an ascending first level.
int32_t ScoreKey(const TTdbSortDef& definition, const std::vector<TTdbFieldRating>& ratings);
int32_t ScoreKeyColumns(const std::vector<int16_t>& fieldNos, const std::vector<TTdbFieldRating>& ratings);

// The chosen index of `relation` for the condition (making a temporary index on a base table
// when none beats half the ideal key's score and its services allow it) and the range items
// of its records (record number 1 below, 2147483647 above); -1 for no index. A bound that cannot
// be computed (its value cannot be stored in the column) gives no index: the walk then reads
// every record, which never changes the result.
int FindBestIndexAndBounds(TTdbSqlCondition& condition, TTdbRelation& relation, TTdbLongIndexInfo& rangeLowerBound,
                           TTdbLongIndexInfo& rangeUpperBound);

}  // namespace tdb

/*
 * Rates how strongly each AND-ed factor of a condition bounds the columns of one relation, picks
 * the index those ratings favour, and builds its lower and upper range items. RateCondition runs
 * TRater over the AND chain, and Merge folds the ratings per column and joined relation.
 * ChoiceRatings then keeps the best rating per column, highest first. FindBestIndexAndBounds takes
 * half the score of the ideal key as a threshold, scores every index with ScoreKey, and falls back
 * to a temporary index. For the chosen index, BuildRangeItem evaluates the bounds into a scratch
 * record and turns it into a key item.
 */
#include "TdbConditionBounds.h"

#include <algorithm>
#include <vector>

#include "TdbBaseTable.h"
#include "TdbRelation.h"
#include "TdbSqlCondition.h"
#include "TdbSqlEvaluator.h"
#include "TdbStringType.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

using Op = TTdbComparisonOperator;

// Higher is tighter. TScore multiplies these values by the level weights, so their size matters,
// not only their order.
constexpr int16_t kEquality = 4;
constexpr int16_t kClosedRange = 3;
constexpr int16_t kInclusiveHalf = 2;
constexpr int16_t kStrictHalf = 1;

// Operators with no negation here, such as BETWEEN, LIKE, IN and EqualNull, give tcoNone, and
// RateFactor then rates nothing.
Op Negated(Op op) {
  switch (op) {
    case Op::tcoEqual: return Op::tcoUnequal;
    case Op::tcoUnequal: return Op::tcoEqual;
    case Op::tcoLess: return Op::tcoGreaterOrEqual;
    case Op::tcoGreaterOrEqual: return Op::tcoLess;
    case Op::tcoLessOrEqual: return Op::tcoGreater;
    case Op::tcoGreater: return Op::tcoLessOrEqual;
    case Op::tcoIsNull: return Op::tcoIsNotNull;
    case Op::tcoIsNotNull: return Op::tcoIsNull;
    default: return Op::tcoNone;
  }
}

// The operator with its operands exchanged.
Op Mirrored(Op op) {
  // IsNull, IsNotNull and the other operators give tcoNone, which Rate ignores.
  switch (op) {
    case Op::tcoLess: return Op::tcoGreater;
    case Op::tcoGreater: return Op::tcoLess;
    case Op::tcoLessOrEqual: return Op::tcoGreaterOrEqual;
    case Op::tcoGreaterOrEqual: return Op::tcoLessOrEqual;
    case Op::tcoEqual: case Op::tcoUnequal: case Op::tcoEqualNull: return op;
    default: return Op::tcoNone;
  }
}

// Non-null only when the whole expression is a single column reference.
const TTdbColumnBinding* ColumnOf(const TTdbExpression& expression) {
  return expression.IsColumn() ? &expression.SoleFactor()->FBinding : nullptr;
}

class TRater {
 public:
  explicit TRater(TTdbTableRating& rating) : FRating(rating) {}

  void RateTerms(TTdbBooleanTerm* term) {
    // Each term holds one factor and the next term, so this walks the whole AND chain.
    for (; term; term = term->FBooleanTerm.get()) RateFactor(*term->FBooleanFactor);
  }

 private:
  void RateFactor(TTdbBooleanFactor& f) {
    if (f.FSearchCondition) {
      // A parenthesised condition adds its factors only when it is not negated and has no OR of
      // its own.
      if (!f.FIsNot && !f.FSearchCondition->FSearchCondition) RateTerms(f.FSearchCondition->FBooleanTerm.get());
      return;
    }
    TTdbExpression& left = *f.FExpressionLeft;
    if (f.FComparisonOperator == Op::tcoIn) {
      // Rated only for a column on the left and a sorted set that has a lowest element. NOT IN is
      // never rated.
      if (!f.FIsNot && f.FSortedValueSet && f.FSortedValueSet->Lowest() && ColumnOf(left))
        RateList(*ColumnOf(left), *f.FSortedValueSet);
      return;
    }
    // NOT is folded into the operator, so NOT a < 5 is rated as a >= 5.
    const Op op = f.FIsNot ? Negated(f.FComparisonOperator) : f.FComparisonOperator;
    if (op == Op::tcoNone || !f.FExpressionRight) return;
    TTdbExpression& right = *f.FExpressionRight;
    const TTdbColumnBinding* leftColumn = ColumnOf(left);
    const TTdbColumnBinding* rightColumn = ColumnOf(right);
    if (op == Op::tcoBetween) {
      // Here the right expression is the upper end and FExpressionRightEx the lower end. The two
      // half ranges meet in Merge and become a closed range rated 3.
      if (leftColumn && right.IsConstant() && f.FExpressionRightEx->IsConstant()) {
        Rate(*leftColumn, Op::tcoGreaterOrEqual, f.FExpressionRightEx.get(), 0);
        Rate(*leftColumn, Op::tcoLessOrEqual, &right, 0);
      }
      return;
    }
    if (op == Op::tcoLike) {
      if (leftColumn && right.IsTextLiteral()) RateLike(*leftColumn, right.SoleFactor()->FColumnNameOrLiteral, f.FLikeEscapeChar);
      return;
    }
    if (leftColumn && right.IsConstant()) return Rate(*leftColumn, op, &right, 0);
    // With the constant on the left the operator is mirrored: 5 < a is rated as a > 5.
    if (rightColumn && left.IsConstant()) return Rate(*rightColumn, Mirrored(op), &left, 0);
    // A join: the other relation's current record gives the bound. Two columns of the rated
    // relation bound nothing (the bound would depend on the record itself).
    if (!leftColumn || !rightColumn || leftColumn->RelationIndex == rightColumn->RelationIndex) return;
    // Each side is rated with the other side as its bound and marked with the other's relation.
    // Merge keeps only the side that belongs to the rated relation.
    Rate(*leftColumn, op, &right, rightColumn->RelationIndex);
    Rate(*rightColumn, Mirrored(op), &left, leftColumn->RelationIndex);
  }

  void Rate(const TTdbColumnBinding& column, Op op, TTdbExpression* bound, int16_t joined) {
    // Operators without a bound, such as Unequal, reach the default case and are not merged.
    TTdbFieldRating rating{column.FieldNo, joined, 0, false, {}, {}};
    switch (op) {
      case Op::tcoEqual: case Op::tcoEqualNull:
        rating.Rating = kEquality;
        rating.LowerBound.Expression = rating.UpperBound.Expression = bound;
        break;
      case Op::tcoLessOrEqual: case Op::tcoLess:
        rating.Rating = op == Op::tcoLess ? kStrictHalf : kInclusiveHalf;
        rating.UpperBound.Expression = bound;
        break;
      case Op::tcoGreaterOrEqual: case Op::tcoGreater:
        rating.Rating = op == Op::tcoGreater ? kStrictHalf : kInclusiveHalf;
        rating.LowerBound.Expression = bound;
        break;
      default:
        return;
    }
    Merge(column, std::move(rating));
  }

  // A list of literals lies between its lowest and its highest element.
  void RateList(const TTdbColumnBinding& column, const TTdbSortedValueSet& set) {
    // Any IN list counts as a closed range, even one with a single element.
    TTdbFieldRating rating{column.FieldNo, 0, kClosedRange, false, {}, {}};
    rating.LowerBound.Expression = set.Lowest();
    rating.UpperBound.Expression = set.Highest();
    Merge(column, std::move(rating));
  }

  // The range holds every value the pattern can match, whatever accents it carries; a pattern
  // without a literal prefix constrains nothing and is not rated.
  void RateLike(const TTdbColumnBinding& column, std::u16string_view pattern, char16_t escape) {
    const auto* type = dynamic_cast<const TTdbStringType*>(column.Column.DataType);
    if (!type) return;
    const std::u16string prefix =
        LikeRangePrefix(TTdbLikePattern<char16_t>::LiteralPrefix(pattern, u'%', u'_', escape), type->LocaleId());
    if (prefix.empty()) return;
    TTdbFieldRating rating{column.FieldNo, 0, kClosedRange, false, {}, {}};
    rating.LowerBound.Text = prefix;
    // A prefix P gives the range from P to P followed by NUL.
    rating.UpperBound.Text = prefix + u'\0';
    Merge(column, std::move(rating));
  }

  // Float values compare with a tolerance in conditions but exactly in index keys, so a range
  // of keys could miss a value the condition takes as equal: Float columns are not rated.
  void Merge(const TTdbColumnBinding& column, TTdbFieldRating rating) {
    // Ratings are kept per field and joined relation, so a constant bound and a join bound on the
    // same column stay apart.
    if (column.RelationIndex != FRating.RltnIdx || column.Column.ColumnType == ctFloat) return;
    auto recorded = std::find_if(FRating.FieldRatings.begin(), FRating.FieldRatings.end(), [&](const auto& r) {
      return r.FieldNo == rating.FieldNo && r.JoinedRltnIdx == rating.JoinedRltnIdx;
    });
    if (recorded == FRating.FieldRatings.end()) return FRating.FieldRatings.push_back(std::move(rating));
    const bool lowerOnly = [](const TTdbFieldRating& r) { return r.LowerBound.IsSet() && !r.UpperBound.IsSet(); }(*recorded);
    const bool upperOnly = [](const TTdbFieldRating& r) { return r.UpperBound.IsSet() && !r.LowerBound.IsSet(); }(*recorded);
    const bool bringsLowerOnly = rating.LowerBound.IsSet() && !rating.UpperBound.IsSet();
    const bool bringsUpperOnly = rating.UpperBound.IsSet() && !rating.LowerBound.IsSet();
    // Opposite half ranges combine into a closed range. For example, a >= 1 (lower, rated 2)
    // followed by a < 9 (upper, rated 1) takes the upper bound and becomes rated 3.
    if ((upperOnly && bringsLowerOnly) || (lowerOnly && bringsUpperOnly)) {
      (bringsLowerOnly ? recorded->LowerBound : recorded->UpperBound) =
          bringsLowerOnly ? rating.LowerBound : rating.UpperBound;
      recorded->Rating = kClosedRange;
    } else if (recorded->Rating < rating.Rating) {
      recorded->Rating = rating.Rating;
      if (rating.LowerBound.IsSet()) recorded->LowerBound = rating.LowerBound;
      if (rating.UpperBound.IsSet()) recorded->UpperBound = rating.UpperBound;
    }
  }

  TTdbTableRating& FRating;
};

const TTdbFieldRating* RatingOf(int16_t fieldNo, const std::vector<TTdbFieldRating>& ratings) {
  // The first match by FieldNo is returned, whatever its joined relation. ChoiceRatings leaves one
  // rating per field anyway.
  for (const TTdbFieldRating& rating : ratings)
    if (rating.FieldNo == fieldNo) return &rating;
  return nullptr;
}

bool CanBeIndexed(int16_t columnType) {
  // Memo, wide memo, blob and relation columns never enter the ideal key.
  return columnType != ctMemo && columnType != ctWideMemo && columnType != ctBlob && columnType != ctRelation;
}

// Weights 100, 50, 25 ... of the levels, stopping at the first unrated column.
class TScore {
 public:
  explicit TScore(const std::vector<TTdbFieldRating>& ratings) : FRatings(ratings) {}
  // False when the column is unrated (the walk stops).
  bool Add(int16_t fieldNo) {
    const TTdbFieldRating* rating = RatingOf(fieldNo, FRatings);
    if (!rating) return false;
    // Ratings 4 and then 3 score 4·100 + 3·50 = 550. The integer halving runs 100, 50, 25, 12, 6,
    // 3, 1, 0.
    FScore += rating->Rating * FWeight;
    FWeight /= 2;
    return true;
  }
  int32_t Value() const { return FScore; }

 private:
  const std::vector<TTdbFieldRating>& FRatings;
  int32_t FWeight = 100;
  int32_t FScore = 0;
};

// Stores one bound into its column of the scratch record.
void StoreBound(const TTdbBound& bound, int16_t fieldNo, const TTdbRelation& relation, uint8_t* record,
                const ITdbConditionContext* context) {
  if (bound.Expression) {
    // The expression is evaluated with the scratch record standing as relation 0's record. Its
    // value is then stored under the expression's own type.
    const TTdbDataValue& value = EvaluateExpression(*bound.Expression, TTdbEvaluation{record, context});
    relation.PutValue(record, fieldNo, value, *bound.Expression->FDataType);
    return;
  }
  const std::u16string& text = *bound.Text;
  const TTdbDataType* type =
      TTdbDataType::GetApproxStringType(ctWideString, false, static_cast<int32_t>(text.size()), {}, 6);
  TTdbDataValue value;
  type->SetWideString(value, text);
  relation.PutValue(record, fieldNo, value, *type);
}

// The range item of one end: the leading levels that have a bound at that end take it, the
// rest the extreme value of their direction.
void BuildRangeItem(TTdbSortDef& definition, const std::vector<TTdbFieldRating>& ratings, TTdbRelation& relation,
                    const ITdbConditionContext* context, bool upper, TTdbLongIndexInfo& item) {
  // The scratch record is zeroed and sized to hold both the relation's record and the span the key
  // definition needs.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), definition.RecordSpan())), 0);
  int levels = 0;
  for (const TTdbSortLevel& level : definition.Items) {
    const TTdbFieldRating* rating = RatingOf(level.ColumnNo, ratings);
    if (!rating) break;
    // A descending level swaps the ends. For a BETWEEN 1 AND 9 on a descending column, the upper
    // item takes 1.
    const TTdbBound& bound = level.Descending != upper ? rating->UpperBound : rating->LowerBound;
    // The walk stops at the first level with no bound at this end. CompleteIndexInfo gets the
    // count of filled levels so it can treat the remaining levels.
    if (!bound.IsSet()) break;
    StoreBound(bound, level.ColumnNo, relation, record.data(), context);
    ++levels;
  }
  item = TTdbLongIndexInfo(definition);
  // Record number 1 below and kLastRecordNo above take in every record that has the bounding key.
  CalcIndexInfo(record.data(), definition, upper ? kLastRecordNo : 1, item);
  CompleteIndexInfo(item, definition, levels, upper);
}

std::u16string KeySpecification(const std::vector<int16_t>& fieldNos, const TTdbKeyColumns& columns) {
  std::u16string specification;
  for (const int16_t fieldNo : fieldNos) {
    if (!specification.empty()) specification += u", ";
    // Field numbers are 1-based, so field n names columns[n - 1]. The names are joined with ", ".
    specification += columns[static_cast<size_t>(fieldNo - 1)].Name;
  }
  return specification;
}

}  // namespace

TTdbTableRating RateCondition(TTdbSearchCondition& condition, int16_t rltnIdx) {
  TTdbTableRating rating;
  rating.RltnIdx = rltnIdx;
  // A condition with a top-level OR gives an empty rating, and so no index.
  if (!condition.FSearchCondition) TRater(rating).RateTerms(condition.FBooleanTerm.get());
  return rating;
}

std::vector<TTdbFieldRating> ChoiceRatings(const TTdbTableRating& rating) {
  const std::vector<TTdbFieldRating>& all = rating.FieldRatings;
  std::vector<TTdbFieldRating> chosen;
  for (size_t i = 0; i < all.size(); ++i) {
    // Rating i is beaten by another rating for the same field that is higher, or equal and met
    // earlier. For example, a >= 1 (2) loses to a = b.x (4).
    const bool beaten = std::any_of(all.begin(), all.end(), [&](const TTdbFieldRating& other) {
      const size_t j = static_cast<size_t>(&other - all.data());
      return other.FieldNo == all[i].FieldNo &&
             (other.Rating > all[i].Rating || (other.Rating == all[i].Rating && j < i));
    });
    if (!beaten) chosen.push_back(all[i]);
  }
  // A stable sort keeps ties in the order they were met.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const TTdbFieldRating& a, const TTdbFieldRating& b) { return a.Rating > b.Rating; });
  return chosen;
}

std::vector<int16_t> IdealKeyColumns(const std::vector<TTdbFieldRating>& ratings, const TTdbKeyColumns& columns) {
  std::vector<int16_t> fieldNos;
  // Only the first two chosen ratings are considered. Each must be positive, its field number must
  // be within the columns, and its type must be indexable.
  for (size_t i = 0; i < std::min<size_t>(ratings.size(), 2); ++i) {
    const int16_t fieldNo = ratings[i].FieldNo;
    if (ratings[i].Rating > 0 && fieldNo >= 1 && static_cast<size_t>(fieldNo) <= columns.size() &&
        CanBeIndexed(columns[static_cast<size_t>(fieldNo - 1)].ColumnType))
      fieldNos.push_back(fieldNo);
  }
  return fieldNos;
}

int32_t ScoreKey(const TTdbSortDef& definition, const std::vector<TTdbFieldRating>& ratings) {
  // Calculated keys and empty key definitions score 0.
  if (definition.IsCalculated || definition.Items.empty()) return 0;
  const bool ascending = !definition.Items.front().Descending;
  TScore score(ratings);
  for (const TTdbSortLevel& level : definition.Items) {
    if (!score.Add(level.ColumnNo)) break;
    // Only rated levels are checked. A descending level after an ascending first level gives 0,
    // while a descending first level allows any mix.
    if (ascending && level.Descending) return 0;
  }
  return score.Value();
}

int32_t ScoreKeyColumns(const std::vector<int16_t>& fieldNos, const std::vector<TTdbFieldRating>& ratings) {
  TScore score(ratings);
  for (const int16_t fieldNo : fieldNos)
    if (!score.Add(fieldNo)) break;
  return score.Value();
}

int FindBestIndexAndBounds(TTdbSqlCondition& condition, TTdbRelation& relation, TTdbLongIndexInfo& rangeLowerBound,
                           TTdbLongIndexInfo& rangeUpperBound) {
  TTdbSearchCondition* tree = condition.SearchCondition();
  if (!tree) return -1;
  const std::vector<TTdbFieldRating> ratings = ChoiceRatings(RateCondition(*tree, 0));
  const std::vector<int16_t> ideal = IdealKeyColumns(ratings, relation.KeyColumns());
  // For ideal ratings 4 and 2 the score is 400 + 100 = 500, so an index must score more than 250.
  // With no ratings the threshold is 0, and no index is used.
  const int32_t threshold = ScoreKeyColumns(ideal, ratings) / 2;
  if (threshold == 0) return -1;
  int best = -1;
  int32_t bestScore = threshold;
  for (int indexNo = relation.GetFirstIndexNo(); indexNo <= relation.GetLastIndexNo(); ++indexNo) {
    TTdbIndexFile* file = relation.GetIndexFile(indexNo);
    if (!file) continue;
    // The strict comparison keeps the lowest index number among equal scores.
    if (const int32_t score = ScoreKey(*file->IndexDef(), ratings); score > bestScore) {
      best = indexNo;
      bestScore = score;
    }
  }
  // The fallback applies only to base tables whose services allow automatic indexes. Its key is
  // built from the ideal columns.
  if (best < 0) {
    auto* table = dynamic_cast<TTdbBaseTable*>(&relation);
    if (!table || !table->AutoCreateIndexes()) return -1;
    best = table->CreateTemporaryIndex(KeySpecification(ideal, relation.KeyColumns()));
    if (best < 0) return -1;
  }
  TTdbIndexFile* file = relation.GetIndexFile(best);
  if (!file) return -1;
  try {
    BuildRangeItem(*file->IndexDef(), ratings, relation, condition.Context(), false, rangeLowerBound);
    BuildRangeItem(*file->IndexDef(), ratings, relation, condition.Context(), true, rangeUpperBound);
  } catch (const ETdbEngine&) {
    return -1;
  }
  return best;
}

}  // namespace tdb

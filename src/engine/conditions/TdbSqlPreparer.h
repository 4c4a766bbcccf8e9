// TTdbSqlPreparer: turns a parsed tree into a prepared one, once, before any record is seen.
//
//   Optimize  rewrites: a parenthesised factor of one predicate becomes that predicate (its NOT
//             flags combined), a condition that is one parenthesised condition is unwrapped, and
//             "a = b OR (a IS NULL AND b IS NULL)" becomes the NULL-safe equality a tcoEqualNull b.
//   Prepare   binds column references through the context, types literals against the operand
//             they are compared with (a text literal compared with a column takes the column's
//             type), fixes the result type of every operator, checks the operands of every
//             predicate and turns an equality with a text ending in "*" into a prefix match when
//             partial matching is asked for.
// All name lookup, typing and literal conversion happen here; evaluation only reads and
// compares. The tree's depth is bounded by the parser, so the walks here recurse safely.
#pragma once

#include <memory>

#include "TdbConditionContext.h"
#include "TdbSqlNodes.h"

namespace tdb {

class TTdbSqlPreparer {
 public:
  TTdbSqlPreparer(const ITdbConditionContext& context, TTdbPrepareOptions options)
      : FContext(context), FOptions(options) {}

  static void Optimize(std::unique_ptr<TTdbSearchCondition>& condition);
  void Prepare(TTdbSearchCondition& condition);
  void Prepare(TTdbExpression& expression);

 private:
  void PreparePredicate(TTdbBooleanFactor& factor);
  void PrepareTerm(TTdbTerm& term, const TTdbExpression& owner);
  void PrepareFactor(TTdbSimpleFactor& factor);
  // A text literal operand takes the type of the column it is compared with.
  void BindLiteral(TTdbExpression& literal, const TTdbExpression& reference, bool pattern);
  void ConvertLiteral(TTdbSimpleFactor& factor, const TTdbDataType& type);
  void CheckPredicate(const TTdbBooleanFactor& factor) const;

  const ITdbConditionContext& FContext;
  TTdbPrepareOptions FOptions;
};

// The result type of a binary operator, with "+" on two strings as concatenation; nullptr when
// the types have none.
const TTdbDataType* BinaryResultType(TTdbDataBinaryOperator op, const TTdbDataType& a, const TTdbDataType& b);

}  // namespace tdb

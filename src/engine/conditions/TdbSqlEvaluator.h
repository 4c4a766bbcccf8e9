// Evaluation of prepared trees on one record. The record of the evaluated relation (relation 0)
// is handed in; columns of other relations are read from the context's current records.
// Values are read in place from the record bytes; intermediate values live in the nodes' cells.
//
// Predicates are three-valued (TTdbTruth); AND and OR are Kleene's, evaluated left to right and
// stopping as soon as the result is decided; IN stops at the first equal element.
#pragma once

#include <cstdint>

#include "TdbCondition.h"
#include "TdbConditionContext.h"
#include "TdbSqlNodes.h"

namespace tdb {

struct TTdbEvaluation {
  const uint8_t* Record = nullptr;
  const ITdbConditionContext* Context = nullptr;
};

TTdbTruth EvaluateCondition(TTdbSearchCondition& condition, const TTdbEvaluation& evaluation);
// The expression's value, of its prepared type (FDataType).
const TTdbDataValue& EvaluateExpression(TTdbExpression& expression, const TTdbEvaluation& evaluation);

}  // namespace tdb

/*
 * Evaluates prepared condition trees for one record. EvaluateCondition ORs terms; each term ANDs
 * boolean factors; each factor is a nested condition or a predicate, and predicates evaluate
 * expressions. An expression is terms joined by arithmetic operators, and a term is factors joined
 * the same way. Each step writes its result into a cell owned by the tree node (FValues, FValue,
 * FLiteralValue), and the references returned point into those cells or into a record. A value is
 * therefore good only until the same node is evaluated again.
 */
#include "TdbSqlEvaluator.h"

#include <array>
#include <cmath>
#include <limits>

#include "TdbError.h"
#include "TdbSqlFunctions.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

using Op = TTdbComparisonOperator;
using Truth = TTdbTruth;

constexpr int kOutOfRange = 43;
constexpr int kNoValue = 161;
constexpr int kMaxFunctionArguments = 8;

Truth Of(bool value) { return value ? Truth::ttTrue : Truth::ttFalse; }

// NOT keeps UNKNOWN as UNKNOWN.
Truth Invert(Truth t) {
  return t == Truth::ttTrue ? Truth::ttFalse : t == Truth::ttFalse ? Truth::ttTrue : Truth::ttUnknown;
}

// One arithmetic step: value = a op b, with "+" on strings as concatenation. An integer step
// that leaves 64 bits and a floating-point result outside the numbers are error 43 with the
// expression's text.
void Apply(TTdbDataBinaryOperator op, const TTdbDataValue& a, const TTdbDataType& aType, const TTdbDataValue& b,
           const TTdbDataType& bType, const TTdbDataType& resultType, TTdbDataValue& result,
           std::u16string_view text) {
  // With a string result, "+" concatenates, and NULL on either side gives NULL.
  if (IsStringCode(resultType.ColumnType())) {
    if (aType.IsNull(a) || bType.IsNull(b)) return resultType.SetNull(result);
    return resultType.SetWideString(result, aType.GetWideString(a) + bType.GetWideString(b));
  }
  try {
    TTdbDataType::Calculate(op, a, b, result, aType, bType, resultType);
  } catch (const ETdbEngine& error) {
    // Other errors pass on unchanged; error 43 is raised again carrying the expression text.
    if (error.Code() != kOutOfRange) throw;
    throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(text)});
  }
  // A Float result that is infinite or NaN, such as 1e308 * 10, is also error 43.
  if (resultType.ColumnType() == ctFloat && !resultType.IsNull(result) &&
      !std::isfinite(resultType.GetDouble(result))) {
    throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(text)});
  }
}

// The negated value, stored with the factor's (nullable) type.
void Negate(const TTdbDataType& type, const TTdbDataValue& value, const TTdbDataType& resultType,
            TTdbDataValue& result, std::u16string_view text) {
  if (type.IsNull(value)) return resultType.SetNull(result);
  if (type.ColumnType() == ctFloat) return resultType.SetDouble(result, -type.GetDouble(value));
  const int64_t integer = type.GetInteger(value);
  // The lowest int64 has no positive counterpart in 64 bits.
  if (integer == std::numeric_limits<int64_t>::min()) throw ETdbEngine(kOutOfRange, {Utf16ToUtf8(text)});
  resultType.SetInteger(result, -integer);
}

const TTdbDataValue& FactorValue(TTdbSimpleFactor& f, const TTdbEvaluation& e, std::u16string_view text) {
  // A literal answers with its own cell; the default case keeps that.
  const TTdbDataValue* value = &f.FLiteralValue;
  switch (f.FType) {
    case TTdbSimpleFactorType::sftColumn: {
      const int16_t relation = f.FBinding.RelationIndex;
      // Relation 0 is the record being evaluated; other relations come from the context, and a
      // null record there reads as NULL.
      const uint8_t* record = relation == 0 ? e.Record : e.Context->RecordOf(relation);
      if (!record) {
        f.FUnsignedType->SetNull(f.FLiteralValue);
        break;
      }
      // Nothing is copied: the factor's cell becomes a reference into the record at the column's
      // position.
      f.FUnsignedType->SetReference(f.FLiteralValue, const_cast<uint8_t*>(record) + f.FBinding.Column.Position);
      break;
    }
    case TTdbSimpleFactorType::sftExpression:
      value = &EvaluateExpression(*f.FExpression, e);
      break;
    case TTdbSimpleFactorType::sftFunction: {
      auto& arguments = f.FSqlFunction->Arguments;
      std::array<TTdbFunctionArgument, kMaxFunctionArguments> values{};
      // An untyped result (ctNone) or any NULL argument makes the result NULL without calling the
      // function.
      bool anyNull = f.FUnsignedType->ColumnType() == ctNone;
      for (size_t i = 0; i < arguments.size() && i < values.size(); ++i) {
        values[i] = {arguments[i]->FDataType, &EvaluateExpression(*arguments[i], e)};
        anyNull = anyNull || values[i].Type->IsNull(*values[i].Value);
      }
      if (anyNull) {
        f.FUnsignedType->SetNull(f.FLiteralValue);
      } else {
        SqlFunction(f.FSqlFunction->Function)
            .Compute(std::span(values.data(), arguments.size()), *f.FUnsignedType, *e.Context, f.FLiteralValue);
      }
      break;
    }
    default:
      break;
  }
  // Only a minus sign on a typed factor is negated, into FValue; otherwise the value is returned
  // as it is.
  if (f.FSign != TSqlFactorSign::sfsMinus || f.FUnsignedType->ColumnType() == ctNone) return *value;
  Negate(*f.FUnsignedType, *value, *f.FDataType, f.FValue, text);
  return f.FValue;
}

const TTdbDataValue& TermValue(TTdbTerm& term, const TTdbEvaluation& e, std::u16string_view text) {
  // Folds left to right. For example, a * b / c stores a * b in FValues[0], then that value / c in
  // FValues[1], each typed by FResultTypes[i].
  const TTdbDataValue* value = &FactorValue(*term.FFactors[0], e, text);
  const TTdbDataType* type = term.FFactors[0]->FDataType;
  for (size_t i = 0; i < term.FOperators.size(); ++i) {
    TTdbSimpleFactor& next = *term.FFactors[i + 1];
    const TTdbDataValue& operand = FactorValue(next, e, text);
    Apply(term.FOperators[i], *value, *type, operand, *next.FDataType, *term.FResultTypes[i], term.FValues[i], text);
    value = &term.FValues[i];
    type = term.FResultTypes[i];
  }
  return *value;
}

int CompareOperands(const TTdbDataValue& a, const TTdbDataType& aType, const TTdbDataValue& b,
                    const TTdbDataType& bType) {
  const int c = TTdbDataType::Compare(a, b, aType, bType, 0);
  if (c < 0) throw ETdbEngine(kTdbInternalSignal);
  return c;
}

Truth Comparison(Op op, int c, bool bothNull) {
  // With a NULL side, only tcoEqualNull answers: TRUE when both sides are NULL, FALSE when one is.
  // Every other operator gives UNKNOWN.
  if (c == ccNull) return op == Op::tcoEqualNull ? Of(bothNull) : Truth::ttUnknown;
  switch (op) {
    case Op::tcoEqual: case Op::tcoEqualNull: return Of(c == ccEqual);
    case Op::tcoUnequal: return Of(c != ccEqual);
    case Op::tcoLess: return Of(c == ccLess);
    case Op::tcoLessOrEqual: return Of(c <= ccEqual);
    case Op::tcoGreater: return Of(c == ccGreater);
    case Op::tcoGreaterOrEqual: return Of(c >= ccEqual);
    // An operator not listed answers FALSE.
    default: return Truth::ttFalse;
  }
}

Truth Compare(Op op, const TTdbExpression& left, const TTdbDataValue& l, TTdbExpression& right,
              const TTdbEvaluation& e) {
  const TTdbDataValue& r = EvaluateExpression(right, e);
  const int c = CompareOperands(l, *left.FDataType, r, *right.FDataType);
  return Comparison(op, c, left.FDataType->IsNull(l) && right.FDataType->IsNull(r));
}

Truth Predicate(TTdbBooleanFactor& f, const TTdbEvaluation& e) {
  TTdbExpression& left = *f.FExpressionLeft;
  const TTdbDataValue& l = EvaluateExpression(left, e);
  const TTdbDataType& lType = *left.FDataType;
  switch (f.FComparisonOperator) {
    case Op::tcoIsNull: return Of(lType.IsNull(l));
    case Op::tcoIsNotNull: return Of(!lType.IsNull(l));
    case Op::tcoBetween: {
      // FExpressionRight is the upper bound and FExpressionRightEx the lower. A FALSE or UNKNOWN
      // from the upper comparison is returned without evaluating the lower one.
      const Truth upper = Compare(Op::tcoLessOrEqual, left, l, *f.FExpressionRight, e);
      if (upper != Truth::ttTrue) return upper;
      return Compare(Op::tcoGreaterOrEqual, left, l, *f.FExpressionRightEx, e);
    }
    case Op::tcoIn: {
      if (f.FSortedValueSet) return f.FSortedValueSet->Lookup(l, lType);
      Truth result = Truth::ttFalse;
      // The result is the first TRUE, or else the last element's comparison. With x = 2, "x IN (1,
      // NULL)" gives UNKNOWN and "x IN (NULL, 1)" gives FALSE.
      for (auto& element : f.FValueSet) {
        result = Compare(Op::tcoEqual, left, l, *element, e);
        if (result == Truth::ttTrue) break;
      }
      return result;
    }
    case Op::tcoLike: {
      // A NULL operand in LIKE gives FALSE, not UNKNOWN, whether or not a matcher is present.
      if (f.FLikeMatcher) return lType.IsNull(l) ? Truth::ttFalse : Of(f.FLikeMatcher->Matches(l));
      const TTdbDataValue& r = EvaluateExpression(*f.FExpressionRight, e);
      const TTdbDataType& rType = *f.FExpressionRight->FDataType;
      if (lType.IsNull(l) || rType.IsNull(r)) return Truth::ttFalse;
      return Of(static_cast<const TTdbStringType&>(lType).Matches(l, r, rType, u'%', u'_', f.FLikeEscapeChar));
    }
    case Op::tcoHas: {
      const TTdbDataValue& r = EvaluateExpression(*f.FExpressionRight, e);
      const TTdbDataType& rType = *f.FExpressionRight->FDataType;
      if (lType.IsNull(l) || rType.IsNull(r)) return Truth::ttFalse;
      const std::u16string part = rType.GetWideString(r);
      // Substring search; an empty part never matches, and a NULL side gives FALSE.
      return Of(!part.empty() && lType.GetWideString(l).find(part) != std::u16string::npos);
    }
    default:
      return Compare(f.FComparisonOperator, left, l, *f.FExpressionRight, e);
  }
}

Truth Factor(TTdbBooleanFactor& f, const TTdbEvaluation& e) {
  // NOT is applied after the nested condition or predicate has been evaluated.
  const Truth value = f.FSearchCondition ? EvaluateCondition(*f.FSearchCondition, e) : Predicate(f, e);
  return f.FIsNot ? Invert(value) : value;
}

// Kleene AND from left to right, stopping at the first FALSE.
Truth Term(TTdbBooleanTerm& term, const TTdbEvaluation& e) {
  Truth result = Truth::ttTrue;
  for (TTdbBooleanTerm* link = &term; link; link = link->FBooleanTerm.get()) {
    const Truth value = Factor(*link->FBooleanFactor, e);
    // A FALSE returns at once, and later factors are not evaluated. For example, TRUE, UNKNOWN,
    // TRUE gives UNKNOWN.
    if (value == Truth::ttFalse) return value;
    if (value == Truth::ttUnknown) result = value;
  }
  return result;
}

}  // namespace

// Kleene OR from left to right, stopping at the first TRUE.
TTdbTruth EvaluateCondition(TTdbSearchCondition& condition, const TTdbEvaluation& e) {
  Truth result = Truth::ttFalse;
  for (TTdbSearchCondition* link = &condition; link; link = link->FSearchCondition.get()) {
    const Truth value = Term(*link->FBooleanTerm, e);
    // The first TRUE ends the loop; otherwise any UNKNOWN makes the result UNKNOWN.
    if (value == Truth::ttTrue) return value;
    if (value == Truth::ttUnknown) result = value;
  }
  return result;
}

const TTdbDataValue& EvaluateExpression(TTdbExpression& expression, const TTdbEvaluation& e) {
  const TTdbDataValue* value = &TermValue(*expression.FTerms[0], e, expression.FText);
  const TTdbDataType* type = expression.FTerms[0]->FDataType;
  for (size_t i = 0; i < expression.FOperators.size(); ++i) {
    TTdbTerm& next = *expression.FTerms[i + 1];
    const TTdbDataValue& operand = TermValue(next, e, expression.FText);
    Apply(expression.FOperators[i], *value, *type, operand, *next.FDataType, *expression.FResultTypes[i],
          expression.FValues[i], expression.FText);
    value = &expression.FValues[i];
    type = expression.FResultTypes[i];
  }
  // An empty cell with a typed result is error 161; an untyped (ctNone) expression may be empty.
  if (value->IsEmpty() && type->ColumnType() != ctNone) throw ETdbEngine(kNoValue);
  return *value;
}

}  // namespace tdb

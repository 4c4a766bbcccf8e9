/*
 * Compiles condition and calculation text against a context. Prepare parses with TSqlParser, using
 * the local decimal separator only under tpoLocalFormats, then rewrites and prepares the tree with
 * TTdbSqlPreparer. The context and tree are stored only after every step has succeeded, so an
 * exception leaves the object unprepared. Evaluate and Compute run the stored tree through
 * TdbSqlEvaluator.
 */
#include "TdbSqlCondition.h"

#include "TdbSqlEvaluator.h"
#include "TdbSqlParser.h"
#include "TdbSqlPreparer.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

constexpr int kSyntaxError = 25;
constexpr int kConditionInvalid = 7;

char16_t DecimalSeparatorFor(const ITdbConditionContext& context, TTdbPrepareOptions options) {
  // The separator is 0 unless tpoLocalFormats is set.
  return (options & tpoLocalFormats) != 0 ? context.LocalFormats().DecimalSeparator : 0;
}

}  // namespace

void TTdbSqlCondition::Prepare(const TTdbKeyColumns& columns) {
  // The object owns the table context, because the prepared tree's evaluation reaches it through
  // FContext.
  FTableContext = std::make_unique<TTdbTableContext>(columns);
  Prepare(*FTableContext, 0);
}

void TTdbSqlCondition::Prepare(const ITdbConditionContext& context, TTdbPrepareOptions options) {
  // Unpreparing first means a failure partway leaves no earlier tree behind.
  Unprepare();
  // Empty text stays unprepared; Evaluate answers TRUE for it without a tree.
  if (FSource.empty()) return;
  std::unique_ptr<TTdbSearchCondition> condition;
  try {
    TSqlParser parser(FSource, DecimalSeparatorFor(context, options));
    condition = parser.ParseCondition();
  } catch (const ESqlParser& error) {
    // The reader's message and the place it names stay with the error.
    throw ESqlParser(ETdbEngine::WithMessage(kSyntaxError, error.what()), error.Row(), error.Column(), error.Line());
  }
  // Optimize takes the owning pointer, so it may replace the root before binding and typing.
  TTdbSqlPreparer::Optimize(condition);
  TTdbSqlPreparer(context, options).Prepare(*condition);
  // These are assigned only after both preparation steps have returned.
  FContext = &context;
  FSearchCondition = std::move(condition);
}

void TTdbSqlCondition::Unprepare() {
  FSearchCondition.reset();
  FContext = nullptr;
}

TTdbTruth TTdbSqlCondition::Evaluate(const uint8_t* record) {
  if (FSource.empty()) return TTdbTruth::ttTrue;
  if (!FSearchCondition) throw ETdbEngine(kConditionInvalid, {Utf16ToUtf8(FSource)});
  return EvaluateCondition(*FSearchCondition, TTdbEvaluation{record, FContext});
}

void TTdbSqlCalculation::Prepare(const TTdbKeyColumns& columns) {
  FTableContext = std::make_unique<TTdbTableContext>(columns);
  Prepare(*FTableContext, 0);
}

void TTdbSqlCalculation::Prepare(const ITdbConditionContext& context, TTdbPrepareOptions options) {
  // Cleared first, as Unprepare does, so a throwing parse or prepare leaves no expression.
  FExpression.reset();
  FContext = nullptr;
  TSqlParser parser(FSource, DecimalSeparatorFor(context, options));
  auto expression = parser.ParseExpression();
  parser.ParseEnd();
  TTdbSqlPreparer(context, options).Prepare(*expression);
  FContext = &context;
  FExpression = std::move(expression);
}

void TTdbSqlCalculation::Compute(const uint8_t* record, TTdbDataValue& result) {
  if (!FExpression) throw ETdbEngine(kConditionInvalid, {Utf16ToUtf8(FSource)});
  const TTdbDataValue& value = EvaluateExpression(*FExpression, TTdbEvaluation{record, FContext});
  const TTdbDataType& type = *FExpression->FDataType;
  const TTdbDataType& target = FForcedType ? *FForcedType : type;
  // A NULL value or an untyped (ctNone) expression gives the target type's NULL or default.
  result.InitValue();
  if (type.IsNull(value) || type.ColumnType() == ctNone) return TTdbDataType::SetNullOrDefault(result, target);
  // The address test is true with no forced type, or when the forced type is the expression's own;
  // otherwise the value is converted.
  if (&target == &type) {
    type.Assign(result, value, type);
  } else {
    target.ConvertFrom(result, value, type);
  }
}

}  // namespace tdb

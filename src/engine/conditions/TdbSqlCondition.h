// TTdbSqlCondition and TTdbSqlCalculation: a condition and an expression of the condition
// language, compiled from text and prepared against a context (ITdbConditionContext) or, for a
// table's own stored expressions, against the table's columns. They store their text when made;
// preparation parses, rewrites, binds and types (TSqlParser, TTdbSqlPreparer) and replaces an
// earlier prepared tree; a failed preparation leaves them unprepared. Evaluation runs on a record
// buffer of the primary relation (TdbSqlEvaluator.h).
//
// A prepared object refers to its context and must not outlive it. One object evaluates one
// record at a time (its tree holds the intermediate values); it is not shared between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "TdbCalculation.h"
#include "TdbCondition.h"
#include "TdbConditionContext.h"
#include "TdbSqlNodes.h"

namespace tdb {

class TTdbSqlCondition : public TTdbCondition {
 public:
  explicit TTdbSqlCondition(std::u16string_view text) : FSource(text) {}
  // The prepared tree refers to the text it was read from, so the object stays where it is.
  TTdbSqlCondition(const TTdbSqlCondition&) = delete;
  TTdbSqlCondition& operator=(const TTdbSqlCondition&) = delete;

  const std::u16string& Text() const override { return FSource; }
  // Prepares against the table's columns without options.
  void Prepare(const TTdbKeyColumns& columns) override;
  // Reading errors become error 25 with the reader's message, still an ESqlParser naming the
  // row, column and line of the error.
  void Prepare(const ITdbConditionContext& context, TTdbPrepareOptions options);
  void Unprepare();
  bool IsPrepared() const { return FSearchCondition != nullptr; }
  // An empty text accepts every record; an unprepared condition answers error 7.
  TTdbTruth Evaluate(const uint8_t* record) override;
  TTdbSqlCondition* PreparedSqlCondition() override { return IsPrepared() ? this : nullptr; }
  // The prepared tree (nil while unprepared), for rating index bounds; computing a bound
  // evaluates its expression in the tree's own cells.
  const TTdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  TTdbSearchCondition* SearchCondition() { return FSearchCondition.get(); }
  // The context it was prepared against (nil while unprepared).
  const ITdbConditionContext* Context() const { return FContext; }

 private:
  std::u16string FSource;
  std::unique_ptr<TTdbTableContext> FTableContext;
  const ITdbConditionContext* FContext = nullptr;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

class TTdbSqlCalculation : public TTdbCalculation {
 public:
  explicit TTdbSqlCalculation(std::u16string_view text) : FSource(text) {}
  TTdbSqlCalculation(const TTdbSqlCalculation&) = delete;
  TTdbSqlCalculation& operator=(const TTdbSqlCalculation&) = delete;

  const std::u16string& Expression() const override { return FSource; }
  void Prepare(const TTdbKeyColumns& columns) override;
  // Reading errors pass on as they are.
  void Prepare(const ITdbConditionContext& context, TTdbPrepareOptions options);
  const TTdbDataType* ResultType() const override { return FExpression ? FExpression->FDataType : nullptr; }
  void ForceResultType(const TTdbDataType* type) override { FForcedType = type; }
  const TTdbDataType* ForcedResultType() const override { return FForcedType; }
  // The value as a cell of its own (never a reference into the record).
  void Compute(const uint8_t* record, TTdbDataValue& result) override;

 private:
  std::u16string FSource;
  std::unique_ptr<TTdbTableContext> FTableContext;
  const ITdbConditionContext* FContext = nullptr;
  std::unique_ptr<TTdbExpression> FExpression;
  const TTdbDataType* FForcedType = nullptr;
};

}  // namespace tdb

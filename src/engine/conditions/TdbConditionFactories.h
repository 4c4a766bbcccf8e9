// The factories the session installs in the relation services (TTdbRelationServices): they
// turn a stored expression's text into a calculation or condition object of its syntax. At
// table levels up to 4 every text is in the procedural syntax; at levels 5 and 6 a text that
// begins with "@" is in the procedural syntax (without the "@"), any other in the condition
// language.
//
// The procedural language is not built: its objects let the table open and answer error 187
// when they are used. A condition prepares without complaint and answers 187 when evaluated; a
// calculation answers 187 already when it is prepared, because its result type (which the
// table asks for right after preparing) cannot be known.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "TdbCalculation.h"
#include "TdbCondition.h"

namespace tdb {

class TTdbTplCondition : public TTdbCondition {
 public:
  explicit TTdbTplCondition(std::u16string_view text) : FSource(text) {}
  const std::u16string& Text() const override { return FSource; }
  void Prepare(const TTdbKeyColumns&) override {}
  TTdbTruth Evaluate(const uint8_t* record) override;

 private:
  std::u16string FSource;
};

class TTdbTplCalculation : public TTdbCalculation {
 public:
  explicit TTdbTplCalculation(std::u16string_view text) : FSource(text) {}
  const std::u16string& Expression() const override { return FSource; }
  bool IsProcedural() const override { return true; }
  void Prepare(const TTdbKeyColumns&) override;
  const TTdbDataType* ResultType() const override { return nullptr; }
  void ForceResultType(const TTdbDataType* type) override { FForcedType = type; }
  const TTdbDataType* ForcedResultType() const override { return FForcedType; }
  void Compute(const uint8_t* record, TTdbDataValue& result) override;

 private:
  std::u16string FSource;
  const TTdbDataType* FForcedType = nullptr;
};

class TTdbConditionFactory : public ITdbConditionFactory {
 public:
  std::unique_ptr<TTdbCondition> Compile(std::u16string_view text, int16_t tableLevel) override;
};

class TTdbCalculationFactory : public ITdbCalculationFactory {
 public:
  std::unique_ptr<TTdbCalculation> Compile(std::u16string_view expression, int16_t tableLevel) override;
};

}  // namespace tdb

// A calculation for index tests: twice the integer value of the table's first column, delivered
// in a chosen result type (a number, or its decimal text for string types) and converted to the
// forced result type when one is set.
#pragma once

#include "TdbCalculation.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb::test {

class TTestCalculation : public TTdbCalculation {
 public:
  TTestCalculation(std::u16string expression, const TTdbDataType* resultType)
      : FExpression(std::move(expression)), FResultType(resultType) {}

  const std::u16string& Expression() const override { return FExpression; }
  void Prepare(const TTdbKeyColumns& columns) override { FColumn = columns.at(0); }
  const TTdbDataType* ResultType() const override { return FResultType; }
  void ForceResultType(const TTdbDataType* type) override { FForced = type; }
  const TTdbDataType* ForcedResultType() const override { return FForced; }

  void Compute(const uint8_t* record, TTdbDataValue& result) override {
    TTdbDataValue column;
    FColumn.DataType->SetReference(column, const_cast<uint8_t*>(record) + FColumn.Position);
    TTdbDataValue value;
    if (FColumn.DataType->IsNull(column)) {
      FResultType->SetNull(value);
    } else if (IsStringCode(FResultType->ColumnType())) {
      FResultType->SetWideString(value, IntToText(2 * FColumn.DataType->GetInteger(column)));
    } else {
      FResultType->SetInteger(value, 2 * FColumn.DataType->GetInteger(column));
    }
    if (!FForced) {
      result = value;
      return;
    }
    TTdbDataType::Convert(value, result, *FResultType, *FForced, true);
  }

 private:
  std::u16string FExpression;
  const TTdbDataType* FResultType;
  const TTdbDataType* FForced = nullptr;
  TTdbKeyColumn FColumn;
};

class TTestCalculationFactory : public ITdbCalculationFactory {
 public:
  explicit TTestCalculationFactory(const TTdbDataType* resultType) : FResultType(resultType) {}
  std::unique_ptr<TTdbCalculation> Compile(std::u16string_view expression, int16_t) override {
    return std::make_unique<TTestCalculation>(std::u16string(expression), FResultType);
  }

 private:
  const TTdbDataType* FResultType;
};

}  // namespace tdb::test

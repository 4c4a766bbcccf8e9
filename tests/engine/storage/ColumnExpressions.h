// Expressions for table tests in place of the condition layer: a calculation "NAME+n" (the
// LongInt column NAME plus n; NULL when the column is NULL) and a condition "NAME>n".
#pragma once

#include <memory>
#include <string>

#include "TdbCalculation.h"
#include "TdbCondition.h"
#include "TdbDataValue.h"
#include "TdbError.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb::test {

// Splits "NAME<op>n" and finds NAME among the columns.
struct TColumnTerm {
  // Name is the text before the first op, and Number is the integer after it, or 0 when that text
  // is not an integer. For example, QTY+5 gives QTY and 5.
  TColumnTerm(std::u16string_view text, char16_t op) {
    const size_t at = text.find(op);
    Name = std::u16string(text.substr(0, at));
    Number = TextToInt(text.substr(at + 1)).value_or(0);
  }
  // Must run before Value, which reads through Column.DataType. When several columns carry the
  // name the last one wins; when none does, it throws error 50 naming it.
  void Prepare(const TTdbKeyColumns& columns) {
    for (const TTdbKeyColumn& column : columns)
      if (column.Name == Name) Column = column;
    if (Column.DataType == nullptr) throw ETdbEngine(50, {Utf16ToUtf8(Name)});
  }
  // Answers false for a NULL column and leaves value untouched; otherwise it reads the integer at
  // the column's position in the record.
  bool Value(const uint8_t* record, int64_t& value) const {
    if (Column.DataType->IsNullAt(record + Column.Position)) return false;
    value = Column.DataType->IntegerAt(record + Column.Position);
    return true;
  }

  std::u16string Name;
  int64_t Number = 0;
  TTdbKeyColumn Column;
};

class TPlusCalculation : public TTdbCalculation {
 public:
  explicit TPlusCalculation(std::u16string_view text) : FText(text), FTerm(text, u'+') {}
  const std::u16string& Expression() const override { return FText; }
  void Prepare(const TTdbKeyColumns& columns) override { FTerm.Prepare(columns); }
  // The result is always a nullable LongInt of level 6, and a forced type is ignored.
  const TTdbDataType* ResultType() const override { return TTdbDataType::GetDataType(ctLongInt, true, 6); }
  void ForceResultType(const TTdbDataType*) override {}
  const TTdbDataType* ForcedResultType() const override { return nullptr; }
  // A column holding 3 with +5 gives 8, and a NULL column gives NULL.
  void Compute(const uint8_t* record, TTdbDataValue& result) override {
    int64_t value = 0;
    if (FTerm.Value(record, value))
      ResultType()->SetInteger(result, value + FTerm.Number);
    else
      ResultType()->SetNull(result);
  }

 private:
  std::u16string FText;
  TColumnTerm FTerm;
};

class TGreaterCondition : public TTdbCondition {
 public:
  explicit TGreaterCondition(std::u16string_view text) : FText(text), FTerm(text, u'>') {}
  const std::u16string& Text() const override { return FText; }
  void Prepare(const TTdbKeyColumns& columns) override { FTerm.Prepare(columns); }
  // A NULL column evaluates to unknown rather than false.
  TTdbTruth Evaluate(const uint8_t* record) override {
    int64_t value = 0;
    if (!FTerm.Value(record, value)) return TTdbTruth::ttUnknown;
    return value > FTerm.Number ? TTdbTruth::ttTrue : TTdbTruth::ttFalse;
  }

 private:
  std::u16string FText;
  TColumnTerm FTerm;
};

class TPlusCalculationFactory : public ITdbCalculationFactory {
 public:
  // The second argument is ignored and no text is refused; a bad column name only fails later, in
  // Prepare.
  std::unique_ptr<TTdbCalculation> Compile(std::u16string_view expression, int16_t) override {
    return std::make_unique<TPlusCalculation>(expression);
  }
};

class TGreaterConditionFactory : public ITdbConditionFactory {
 public:
  std::unique_ptr<TTdbCondition> Compile(std::u16string_view text, int16_t) override {
    return std::make_unique<TGreaterCondition>(text);
  }
};

}  // namespace tdb::test

// Cursor: a column set to the value of an expression on every row the cursor shows.
//
// The rows are listed first and changed afterwards: a change of a column of the current order
// moves the row, and a walk in that order would meet it again.
#include <vector>

#include "TdbCalculation.h"
#include "TdbCursor.h"
#include "TdbDataValue.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

constexpr int kInvalidExpression = 25;  // "Syntax error in expression"
constexpr int kTypeMismatch = 44;

}  // namespace

std::unique_ptr<TTdbCalculation> TTdbCursor::CompileReplacement(int fieldNo, const std::u16string& expression) const {
  ITdbCalculationFactory* factory = FCatalog.Services().CalculationFactory;
  if (factory == nullptr || expression.empty()) throw ETdbEngine(kInvalidExpression, {Utf16ToUtf8(expression)});
  std::unique_ptr<TTdbCalculation> calculation = factory->Compile(expression, Relation().GetLevel());
  calculation->Prepare(Relation().KeyColumns());
  const TTdbDataType& columnType = *Relation().GetColumnDef(fieldNo).DataType();
  if (!TTdbDataType::CanConvert(*calculation->ResultType(), columnType, true))
    throw ETdbEngine(kTypeMismatch, {TTdbDataType::MismatchText(*calculation->ResultType(), columnType)});
  return calculation;
}

int32_t TTdbCursor::Replace(int fieldNo, const std::u16string& expression, bool apply) {
  if (fieldNo < 1 || fieldNo > Relation().ColumnDefs().Count()) return cursorresult::kUnknownColumn;
  std::unique_ptr<TTdbCalculation> calculation;
  try {
    calculation = CompileReplacement(fieldNo, expression);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kInvalidExpression;
  }
  if (!apply) return 0;

  std::vector<int32_t> rows;
  try {
    rows = VisibleRows();
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kCannotLock;
  }
  const int32_t start = FAccessor->RecordNo();
  int32_t changed = 0;
  for (const int32_t recordNo : rows) {
    if (SetRecordNo(recordNo) != recordNo) continue;  // a row no longer
    if (const int16_t edited = Edit(); edited < 0) return edited;
    try {
      TTdbDataValue value;
      calculation->Compute(FAccessor->RecordPtr(), value);
      if (const int16_t put = FAccessor->PutFieldValue(fieldNo, value, *calculation->ResultType()); put < 0)
        TdbRaiseResult(put);
    } catch (const ETdbEngine& error) {
      ReportError(error);
      EditCancel();
      return cursorresult::kCannotWrite;
    }
    if (const int16_t written = EditConfirm(); written < 0) return written;
    ++changed;
  }
  if (start >= 1) SetRecordNo(start);
  return changed;
}

}  // namespace tdb

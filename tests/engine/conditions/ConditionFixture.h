// Test fixture of the condition tests: a table's columns at level 6 laid out one after another,
// records built in memory, and conditions and expressions compiled, prepared and evaluated on
// them through the condition layer alone (no files). Used by the tests and the fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TdbConditionContext.h"
#include "TdbDate.h"
#include "TdbError.h"
#include "TdbSqlCondition.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb::test {

// A context over the fixture's columns with settable local formats and clock.
class TTestContext : public ITdbConditionContext {
 public:
  explicit TTestContext(const TTdbKeyColumns& columns) : FColumns(columns) {}
  std::optional<TTdbColumnBinding> FindColumn(std::u16string_view table, std::u16string_view column) const override {
    if (!table.empty() && !SameTextAscii(table, u"Qel")) return std::nullopt;
    return FindKeyColumn(FColumns, column, 0);
  }
  const uint8_t* RecordOf(int16_t) const override { return nullptr; }
  const TTdbLocalFormats& LocalFormats() const override { return Formats; }
  TTdbTimeStamp Now() const override { return Clock; }

  TTdbLocalFormats Formats;
  TTdbTimeStamp Clock{PackDate(2026, 12, 13), ((7 * 60 + 30) * 60 + 15) * 1000};

 private:
  const TTdbKeyColumns& FColumns;
};

// Columns of table "Qel": KOD String(10), MEGNEV String(40), N LongInt, M LongInt, F Float,
// D Date, T Time, TS DateTime, B Boolean, W WideString(20), all nullable.
class TConditionFixture {
 public:
  TConditionFixture() : Context(Columns) {
    Add(u"KOD", TTdbDataType::GetStringType(ctString, true, 10, {}, 6));
    Add(u"MEGNEV", TTdbDataType::GetStringType(ctString, true, 40, {}, 6));
    Add(u"N", TTdbDataType::GetDataType(ctLongInt, true, 6));
    Add(u"M", TTdbDataType::GetDataType(ctLongInt, true, 6));
    Add(u"F", TTdbDataType::GetFloatType(ctFloat, true, 2, 6));
    Add(u"D", TTdbDataType::GetDataType(ctDate, true, 6));
    Add(u"T", TTdbDataType::GetDateTimeType(ctTime, true, 4, 6));
    Add(u"TS", TTdbDataType::GetDataType(ctDateTime, true, 6));
    Add(u"B", TTdbDataType::GetDataType(ctBoolean, true, 6));
    Add(u"W", TTdbDataType::GetStringType(ctWideString, true, 20, {}, 6));
  }

  // A record with every column NULL.
  std::vector<uint8_t> NewRecord() const {
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize), 0);
    for (const TTdbKeyColumn& column : Columns) {
      TTdbDataValue cell;
      column.DataType->SetReference(cell, record.data() + column.Position);
      column.DataType->SetNull(cell);
    }
    return record;
  }

  // Sets a column from its text form (through the column type's conversion); nullopt: NULL.
  void Set(std::vector<uint8_t>& record, std::u16string_view name, std::optional<std::u16string> text) const {
    const TTdbKeyColumn& column = Column(name);
    TTdbDataValue cell;
    column.DataType->SetReference(cell, record.data() + column.Position);
    if (!text) return column.DataType->SetNull(cell);
    column.DataType->ConvertFromString(cell, std::u16string_view(*text));
  }

  // A record from "name=value" pairs; a name without "=" is set to NULL.
  std::vector<uint8_t> Record(std::initializer_list<std::u16string_view> values) const {
    std::vector<uint8_t> record = NewRecord();
    for (std::u16string_view pair : values) {
      const size_t at = pair.find(u'=');
      if (at == std::u16string_view::npos) {
        Set(record, pair, std::nullopt);
      } else {
        Set(record, pair.substr(0, at), std::u16string(pair.substr(at + 1)));
      }
    }
    return record;
  }

  const TTdbKeyColumn& Column(std::u16string_view name) const {
    for (const TTdbKeyColumn& column : Columns)
      if (column.Name == name) return column;
    throw std::invalid_argument("no such column");
  }

  // Prepares `text` against the fixture's context; the engine error number, or 0.
  int PrepareError(std::u16string_view text, TTdbPrepareOptions options = 0) {
    TTdbSqlCondition condition(text);
    try {
      condition.Prepare(Context, options);
    } catch (const ETdbEngine& e) {
      LastMessage = e.what();
      return e.Code();
    }
    return 0;
  }

  TTdbTruth Evaluate(std::u16string_view text, const std::vector<uint8_t>& record, TTdbPrepareOptions options = 0) {
    TTdbSqlCondition condition(text);
    condition.Prepare(Context, options);
    return condition.Evaluate(record.data());
  }

  // The text form of an expression's value on `record` ("NULL" for NULL).
  std::u16string Compute(std::u16string_view text, const std::vector<uint8_t>& record) {
    TTdbSqlCalculation calculation(text);
    calculation.Prepare(Context, 0);
    TTdbDataValue value;
    calculation.Compute(record.data(), value);
    const TTdbDataType& type = *calculation.ResultType();
    return type.IsNull(value) ? u"NULL" : type.ConvertToString(value);
  }

  TTdbKeyColumns Columns;
  TTestContext Context;
  std::string LastMessage;

 private:
  void Add(std::u16string name, const TTdbDataType* type) {
    Columns.push_back(TTdbKeyColumn{std::move(name), type->ColumnType(), FRecordSize, type->DataSize(), type});
    FRecordSize += type->DataSize();
  }

  int32_t FRecordSize = 0;
};

inline const char* TruthName(TTdbTruth t) {
  return t == TTdbTruth::ttTrue ? "TRUE" : t == TTdbTruth::ttFalse ? "FALSE" : "UNKNOWN";
}

}  // namespace tdb::test

// A small table for index tests: columns laid out one after another in a record buffer, with
// helpers to write values into records through the type objects.
#pragma once

#include <string>
#include <vector>

#include "TdbKeyColumn.h"
#include "TdbTypes.h"

namespace tdb::test {

struct TColumnSpec {
  std::u16string Name;
  int16_t Code;
  int32_t Length;  // characters for strings, ignored otherwise
  bool Nullable;
};

class TIndexTestTable {
 public:
  TIndexTestTable(std::initializer_list<TColumnSpec> specs, int16_t level) : FLevel(level) {
    int32_t position = 0;
    for (const auto& s : specs) {
      const TTdbDataType* type =
          s.Code == ctString || s.Code == ctWideString
              ? TTdbDataType::GetStringType(s.Code, s.Nullable, s.Length, u"", level)
              : TTdbDataType::GetDataType(s.Code, s.Nullable, level);
      FColumns.push_back({s.Name, s.Code, position, type->DataSize(), type});
      position += type->DataSize();
    }
    FRecordSize = position;
  }

  const TTdbKeyColumns& Columns() const { return FColumns; }
  int16_t Level() const { return FLevel; }
  std::vector<uint8_t> NewRecord() const { return std::vector<uint8_t>(static_cast<size_t>(FRecordSize), 0); }

  // Writes the text form of a value (nullptr: NULL) into column `number` (from 1).
  void Set(std::vector<uint8_t>& record, int number, const std::u16string* text) const {
    const TTdbKeyColumn& c = FColumns[static_cast<size_t>(number - 1)];
    TTdbDataValue cell;
    c.DataType->SetReference(cell, record.data() + c.Position);
    c.DataType->ConvertFromString(cell, text);
  }
  void Set(std::vector<uint8_t>& record, int number, const std::u16string& text) const { Set(record, number, &text); }

 private:
  int16_t FLevel;
  TTdbKeyColumns FColumns;
  int32_t FRecordSize = 0;
};

}  // namespace tdb::test

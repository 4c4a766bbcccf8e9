// TTdbFieldDef(s): the engine-side description of a dataset's columns.
//
// Built from the cursor's field specifications at every open. Each definition remembers where
// its column lies in the engine record (FBufPosition, FBufSize), its engine flags (FOptions:
// bit 0 calculated column, bit 3 null indicator, bit 5 may be empty, bit 6 required record id)
// and the framework field definition it mirrors (FFieldDefId, an index into the dataset's
// framework definitions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataSet.h"
#include "tdbeng.h"

namespace tdb::da {

enum class TTdbDataType {
  dtUnknown, dtString, dtInteger, dtSmallInt, dtFloat, dtByte, dtBoolean, dtDate, dtMemo, dtEnum,
  dtAutoInc, dtLink, dtBlob, dtTime, dtRelation, dtDateTime, dtWideString, dtWideMemo, dtLargeInt, dtGuid
};

// Engine column type code to the component type, and that to the framework's field type.
TTdbDataType DataTypeOfColumn(int16_t columnType);
TFieldType FieldTypeOf(TTdbDataType type);
// A framework field type to the component type (persistent definitions, table creation).
TTdbDataType DataTypeOfField(TFieldType type);

struct TTdbFieldDef {
  std::u16string Name;
  int16_t FInitialFieldNo = 0;
  TTdbDataType FDataTypeTdb = TTdbDataType::dtUnknown;
  int16_t FColumnType = 0;  // the engine's type code
  std::u16string FCalcExpression;
  std::u16string FSpec;
  int32_t FFieldDefId = -1;
  int16_t FBufPosition = 0;
  int16_t FBufSize = 0;
  uint16_t FOptions = 0;
  int32_t Size = 0;
  int32_t Precision = 0;
  int32_t MaxLength = 0;  // characters of a string column
  bool Required = false;
  bool ReadOnly = false;
  int32_t BlobIndex = -1;  // slot in a buffer's blob cache entry list

  bool HasNullIndicator() const { return (FOptions & 0x08) != 0; }
};

class TTdbFieldDefs {
 public:
  // Reads the cursor's columns; fills `frameworkDefs` in step.
  void Build(int16_t tableHdl, std::vector<TFieldDef>& frameworkDefs);
  void Clear() { FItems.clear(); }
  size_t Count() const { return FItems.size(); }
  const TTdbFieldDef& operator[](size_t index) const { return FItems[index]; }
  // The definition of column `fieldNo` (1-based); null when there is none.
  const TTdbFieldDef* ByFieldNo(int32_t fieldNo) const;
  int32_t BlobCount() const { return FBlobCount; }
  // The framework twin of `def`; raises "FieldDef does not exist." when it is gone.
  static const TFieldDef& Twin(const TTdbFieldDef& def, const std::vector<TFieldDef>& frameworkDefs);

 private:
  std::vector<TTdbFieldDef> FItems;
  int32_t FBlobCount = 0;
};

}  // namespace tdb::da

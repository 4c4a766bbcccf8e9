// Column definitions: what a table file says about one column. The raw stored fields (type
// code, size, options, calculation and the type's tail) are kept as read, so a schema can be
// written back unchanged. The data type object that encodes the column's values is attached
// when a table file is opened or created (AssignDataTypes, TdbColumnDataTypes.h).
//
// Kinds by type: text (Char, String, Memo, WideString, WideMemo), number (Float), time (Time),
// enumeration (Enum), link (Link, Relation), record id (RecordId); every other type uses the
// plain definition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TdbByteStream.h"
#include "TdbColumnTypes.h"

namespace tdb {

class TTdbDataType;

class TTdbColumnDef {
 public:
  explicit TTdbColumnDef(uint16_t columnType) : FColumnType(columnType) {}
  virtual ~TTdbColumnDef() = default;

  // A definition of the kind that fits `columnType`.
  static std::unique_ptr<TTdbColumnDef> New(uint16_t columnType);
  virtual std::unique_ptr<TTdbColumnDef> Clone() const { return std::make_unique<TTdbColumnDef>(*this); }

  uint16_t ColumnType() const { return FColumnType; }
  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name) { FName = std::move(name); }
  // Bytes the column occupies in a record, its null indicator included.
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }
  uint32_t Options() const { return FOptions; }
  void SetOptions(uint32_t options) { FOptions = options; }
  bool Nullable() const { return (FOptions & colopt::kNullable) != 0; }
  const std::u16string& Calculation() const { return FCalculation; }
  void SetCalculation(std::u16string calculation) { FCalculation = std::move(calculation); }

  // Byte offset in a record; kept by the owning TTdbColumnDefs.
  int Position() const { return FPosition; }
  // Bytes of dropped obsolete columns just before this column (old files only): they stay a
  // gap in the record so that this column keeps its place.
  int LeadingGap() const { return FLeadingGap; }
  void SetLeadingGap(int gap) { FLeadingGap = gap; }

  const TTdbDataType* DataType() const { return FDataType; }
  void SetDataType(const TTdbDataType* dataType) { FDataType = dataType; }

  // The type-dependent tail of a level 5 and 6 column entry.
  virtual void WriteTail(TTdbByteWriter&) const {}
  virtual void ReadTail(TTdbByteReader&) {}

 private:
  friend class TTdbColumnDefs;

  uint16_t FColumnType;
  std::u16string FName;
  int FSize = 0;
  uint32_t FOptions = 0;
  std::u16string FCalculation;
  int FPosition = 0;
  int FLeadingGap = 0;
  const TTdbDataType* FDataType = nullptr;  // shared, immutable, never freed
};

class TTdbTextColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbTextColumnDef>(*this); }

  // Empty: the table's collation.
  const std::u16string& CollationName() const { return FCollationName; }
  void SetCollationName(std::u16string name) { FCollationName = std::move(name); }
  // Characters a String or WideString column holds, derived from its size and nullability.
  int MaxLength() const;

  void WriteTail(TTdbByteWriter& out) const override;
  void ReadTail(TTdbByteReader& in) override;

 private:
  std::u16string FCollationName;
};

class TTdbNumberColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbNumberColumnDef>(*this); }

  int Scale() const { return FScale; }
  void SetScale(int scale) { FScale = scale; }

  void WriteTail(TTdbByteWriter& out) const override { out.U8(static_cast<uint8_t>(FScale)); }
  void ReadTail(TTdbByteReader& in) override { FScale = in.U8(); }

 private:
  int FScale = 0;
};

class TTdbTimeColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbTimeColumnDef>(*this); }

  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) { FPrecision = precision; }

  void WriteTail(TTdbByteWriter& out) const override { out.U8(static_cast<uint8_t>(FPrecision)); }
  void ReadTail(TTdbByteReader& in) override { FPrecision = in.U8(); }

 private:
  int FPrecision = 3;
};

class TTdbEnumColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbEnumColumnDef>(*this); }

  const std::vector<std::u16string>& ValueNames() const { return FValueNames; }
  void SetValueNames(std::vector<std::u16string> names) { FValueNames = std::move(names); }

  // The value names joined by line feeds.
  void WriteTail(TTdbByteWriter& out) const override;
  void ReadTail(TTdbByteReader& in) override;

 private:
  std::vector<std::u16string> FValueNames;
};

// Link and Relation columns: the name of the linked table.
class TTdbAdlColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbAdlColumnDef>(*this); }

  const std::u16string& LinkedTable() const { return FLinkedTable; }
  void SetLinkedTable(std::u16string name) { FLinkedTable = std::move(name); }

  void WriteTail(TTdbByteWriter& out) const override { out.WideString(FLinkedTable); }
  void ReadTail(TTdbByteReader& in) override { FLinkedTable = in.WideString(); }

 private:
  std::u16string FLinkedTable;
};

class TTdbRecordIdColumnDef : public TTdbColumnDef {
 public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override { return std::make_unique<TTdbRecordIdColumnDef>(*this); }

  // The record-id index specification; empty when there is none. Levels 2 to 4 store it as
  // a sort vector, levels 5 and 6 as this text.
  const std::u16string& IndexSpec() const { return FIndexSpec; }
  void SetIndexSpec(std::u16string spec) { FIndexSpec = std::move(spec); }
  bool UniqueIdInfo() const { return (Options() & colopt::kUniqueIdInfo) != 0; }
  // The first id of a new table.
  int32_t StartValue() const { return FStartValue; }
  void SetStartValue(int32_t value) { FStartValue = value; }

 private:
  std::u16string FIndexSpec;
  int32_t FStartValue = 1;
};

}  // namespace tdb

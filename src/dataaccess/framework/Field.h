// TField: one column of a dataset as the controls see it, with typed access and texts.
//
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData), which
// takes it from the record buffer that belongs to the dataset's state; the field object itself
// holds no value. Data fields (FieldNo >= 1) are columns of the dataset's records; calculated
// fields (FieldNo < 1) are computed by the dataset's OnCalcFields handler into a separate area
// of each buffer. Memo and blob fields go through the dataset's blob streams.
//
// Texts: DisplayText is what a grid shows, Text what an editor edits; both are empty for null.
// Dates read "yyyy.mm.dd.", times "hh:mm:ss", time stamps "yyyy.mm.dd. hh:mm:ss". Setting
// AsString converts the text to the field's type and raises EConvertError when it does not fit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DataSetState.h"
#include "FieldValue.h"
#include "PlatformUtf.h"

namespace tdb::da {

class TDataSet;

class TField {
 public:
  TField(TDataSet& dataSet, std::u16string name, TFieldType type, int32_t size, int32_t fieldNo,
         TFieldKind kind);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return FDataSet; }
  const std::u16string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  TFieldKind FieldKind() const { return FFieldKind; }
  // Characters of a string field, bytes of a GUID text; 0 for the other types.
  int32_t Size() const { return FSize; }
  // 1-based column number of a data field; < 1 for a calculated field.
  int32_t FieldNo() const { return FFieldNo; }
  // Position in the dataset's field list.
  int32_t Index() const { return FIndex; }
  bool IsBlob() const;
  bool IsCalculated() const { return FFieldKind == TFieldKind::fkCalculated; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  // The name shown to users (column titles, messages); the field name unless set.
  std::u16string DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::u16string label) { FDisplayLabel = std::move(label); }
  // Characters a grid column should offer.
  int32_t DisplayWidth() const;
  void SetDisplayWidth(int32_t width) { FDisplayWidth = width; }
  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment) { FAlignment = alignment; FAlignmentSet = true; }

  // The value of the state's buffer; null when the field has none.
  TFieldValue Value() const;
  void SetValue(const TFieldValue& value);
  bool IsNull() const;
  void Clear() { SetValue(TFieldValue{}); }

  std::u16string AsString() const;
  void SetAsString(const std::u16string& text);
  int64_t AsLargeInt() const;
  int32_t AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }
  void SetAsInteger(int64_t value) { SetValue(TFieldValue{value}); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(TFieldValue{value}); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(TFieldValue{value}); }
  // The bytes of a memo or blob field (UTF-16LE for a wide memo).
  std::string AsBytes() const;
  void SetAsBytes(const std::string& bytes);

  std::u16string DisplayText() const;
  std::u16string Text() const;
  void SetText(const std::u16string& text) { SetAsString(text); }

  // Runs before a value is stored (may throw to refuse it) and after it changed.
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&)> OnChange;

  // Called by the dataset.
  void SetIndex(int32_t index) { FIndex = index; }
  // Offset of a calculated field's slot in the calculated-fields area, and the slot's size.
  int32_t CalcOffset() const { return FCalcOffset; }
  void SetCalcOffset(int32_t offset) { FCalcOffset = offset; }
  int32_t CalcDataSize() const;

  // A value converted to this field's type (EConvertError when it does not fit).
  TFieldValue Convert(const TFieldValue& value) const;
  // The text of a value of this field's type (empty for null).
  std::u16string FormatValue(const TFieldValue& value) const;

 private:
  TDataSet& FDataSet;
  std::u16string FFieldName;
  TFieldType FDataType;
  TFieldKind FFieldKind;
  int32_t FSize;
  int32_t FFieldNo;
  int32_t FIndex = -1;
  int32_t FCalcOffset = 0;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FVisible = true;
  bool FAlignmentSet = false;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  int32_t FDisplayWidth = 0;
  std::u16string FDisplayLabel;
};

// Conversions between UTF-8 (messages) and UTF-16 (values) used throughout the layer.
inline std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }
inline std::u16string FromUtf8(std::string_view text) { return platform::Utf8ToUtf16(text); }

}  // namespace tdb::da

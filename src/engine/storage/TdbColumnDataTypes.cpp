/*
 * Picks the shared type object for each column definition, checks it against the column's size and
 * attaches it, then exports the typed columns as key columns. ChooseDataType dispatches on the
 * type code and reads the kind-specific fields (scale, precision, enumeration names, collation)
 * from the definition's subclass. AssignDataTypes calls it column by column and stops at the first
 * failure, leaving the earlier columns typed. KeyColumnsOf copies each column's DataType pointer,
 * so it must run after AssignDataTypes.
 */
#include "TdbColumnDataTypes.h"

#include "TdbCollation.h"
#include "TdbEnumType.h"
#include "TdbError.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

constexpr int kCorrupt = 134;
constexpr int kNotOfRequiredType = 162;

// A text column's own collation wins when it is non-empty, otherwise the table's is used. At level
// 4 and below, a name that IsSupportedCollation rejects is replaced by an empty one; higher levels
// pass the name on unchecked.
std::u16string CollationOf(const TTdbColumnDef& column, const std::u16string& tableCollation,
                           int level) {
  const auto* text = dynamic_cast<const TTdbTextColumnDef*>(&column);
  const std::u16string& name =
      text != nullptr && !text->CollationName().empty() ? text->CollationName() : tableCollation;
  if (level <= 4 && !IsSupportedCollation(name)) return {};
  return name;
}

}  // namespace

const TTdbDataType* ChooseDataType(const TTdbColumnDef& column, const std::u16string& tableCollation, int level) {
  const auto code = static_cast<int16_t>(column.ColumnType());
  const bool nullable = column.Nullable();
  const auto lvl = static_cast<int16_t>(level);
  switch (code) {
    case ctString:
    case ctWideString:
      return TTdbDataType::GetDataType(code, nullable, column.Size(), lvl,
                                       CollationOf(column, tableCollation, level));
    case ctMemo:
    case ctWideMemo:
      return TTdbDataType::GetStringType(code, nullable, kUnboundedLength,
                                         CollationOf(column, tableCollation, level), lvl);
    case ctFloat: {
      // Relies on TTdbColumnDef::New giving every ctFloat definition a TTdbNumberColumnDef.
      const auto& number = static_cast<const TTdbNumberColumnDef&>(column);
      return TTdbDataType::GetFloatType(code, nullable, static_cast<int16_t>(number.Scale()), lvl);
    }
    case ctDate:
    case ctTime:
    case ctDateTime: {
      // New makes a TTdbTimeColumnDef only for ctTime, so Date and DateTime columns fall back to
      // precision 4.
      const auto* time = dynamic_cast<const TTdbTimeColumnDef*>(&column);
      const auto precision = static_cast<int16_t>(time != nullptr ? time->Precision() : 4);
      const bool hasNullByte = (column.Options() & colopt::kNullIndicator) != 0;
      return TTdbDataType::GetDateTimeType(code, nullable, precision, hasNullByte, lvl);
    }
    case ctEnum: {
      const auto& names = static_cast<const TTdbEnumColumnDef&>(column).ValueNames();
      std::vector<TTdbEnumItem> items;
      items.reserve(names.size());
      // Ordinals start at 1 in name order: the names {"a", "b"} give a = 1 and b = 2.
      for (size_t i = 0; i < names.size(); ++i)
        items.push_back({names[i], static_cast<int32_t>(i + 1)});
      return TTdbDataType::GetEnumType(nullable, false, items, lvl);
    }
    default:
      return TTdbDataType::GetDataType(code, nullable, lvl);
  }
}

void AssignDataTypes(TTdbColumnDefs& columns, const std::u16string& tableCollation, int level) {
  for (int i = 0; i < columns.Count(); ++i) {
    const TTdbDataType* type = ChooseDataType(columns[i], tableCollation, level);
    // A null type means that no type serves the code, and it is reported as error 134.
    if (type == nullptr) throw ETdbEngine(kCorrupt);
    // Every value access trusts the type's size: a column narrower than its type would be
    // read past its end, a wider one would shift nothing but still misplace its value.
    if (type->DataSize() != columns[i].Size())
      throw ETdbEngine(kNotOfRequiredType, {Utf16ToUtf8(columns[i].Name())});
    columns[i].SetDataType(type);
  }
}

TTdbKeyColumns KeyColumnsOf(const TTdbColumnDefs& columns) {
  TTdbKeyColumns keys;
  keys.reserve(static_cast<size_t>(columns.Count()));
  for (int i = 0; i < columns.Count(); ++i) {
    const TTdbColumnDef& column = columns[i];
    keys.push_back({column.Name(), static_cast<int16_t>(column.ColumnType()), column.Position(),
                    column.Size(), column.DataType()});
  }
  return keys;
}

}  // namespace tdb

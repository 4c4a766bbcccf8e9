/*
 * Turns an index specification into a sort definition and back into text. A specification is
 * either one expression in parentheses, compiled through the calculation factory into a
 * single-level calculated key, or a comma list of columns, each optionally preceded by '-' for
 * descending. Columns are found by name, by "${name}" or "$name", or by a 1-based number. Every
 * definition is checked against the table level's item size limit, and CalcIndexSpecification
 * writes the same forms back, optionally with part lengths.
 */
#include "TdbIndexSpecification.h"

#include <algorithm>
#include <vector>

#include "TdbCollation.h"
#include "TdbError.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

[[noreturn]] void RaiseInvalid(std::u16string_view specification) {
  throw ETdbEngine(98, {Utf16ToUtf8(specification)});
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// Splits at commas outside (), [], {} and quotes.
std::vector<std::u16string_view> SplitLevels(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  int depth = 0;
  char16_t quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
      --depth;
    } else if (c == u',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool SameName(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  return Compare16(a, b, scoAccentSensitive | scoLigatureSensitive, kBuiltinLocaleId) == 0;
}

// A name match is tried first, so a column named "2" wins over column number 2. Only all-digit
// text from 1 to the column count counts as a number. The result is 1-based, with 0 for no match.
int FindColumn(std::u16string_view name, const TTdbKeyColumns& columns, bool caseSensitive) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (SameName(columns[i].Name, name, caseSensitive)) return static_cast<int>(i + 1);
  }
  const auto number = TextToInt(name);
  if (number && *number >= 1 && static_cast<size_t>(*number) <= columns.size() &&
      name.find_first_not_of(u"0123456789") == std::u16string_view::npos) {
    return static_cast<int>(*number);
  }
  return 0;
}

void MakeCalculated(TTdbSortDef& def, std::u16string_view specification, std::u16string_view expression,
                    const TTdbKeyColumns& columns, int16_t level, ITdbCalculationFactory* factory) {
  // The expression is limited to 40 characters at levels 1 to 3 and to 255 above.
  if (!factory || Trim(expression).empty() || expression.size() > (level <= 3 ? 40u : 255u)) {
    RaiseInvalid(specification);
  }
  def.FCalculation = factory->Compile(expression, level);
  const TTdbDataType* keyType = PrepareCalculatedKey(*def.FCalculation, columns, level);
  if (!keyType) RaiseInvalid(specification);
  def.IsCalculated = true;
  // A string-typed key makes the index variable-length at any table level, unlike column levels,
  // which are variable-length only at level 6.
  def.IsVarSize = IsStringCode(keyType->ColumnType());
  def.LevelCount = 1;
  def.Items.assign(1, TTdbSortLevel{keyType->ColumnType(), 0, keyType->DataSize(), false, 0, keyType->DataSize(),
                                    keyType});
  def.FSize = CalculatedItemSize(*keyType, level);
}

std::u16string ColumnLevelText(const TTdbSortLevel& level, const TTdbKeyColumns& columns, bool readable,
                               bool fieldNumbers) {
  const bool known = level.ColumnNo >= 1 && static_cast<size_t>(level.ColumnNo) <= columns.size();
  if (!known) return u"?";
  if (fieldNumbers) return Concat({readable ? u"" : u"$", IntToText(level.ColumnNo)});
  const std::u16string& name = columns[static_cast<size_t>(level.ColumnNo - 1)].Name;
  return readable ? name : Concat({u"${", name, u"}"});
}

}  // namespace

std::unique_ptr<TTdbSortDef> CalcIndexDefinition(std::u16string_view specification, bool unique,
                                                 const TTdbKeyColumns& columns, int16_t tableLevel,
                                                 bool caseSensitive, ITdbCalculationFactory* factory) {
  auto def = std::make_unique<TTdbSortDef>();
  def->FSource = std::u16string(specification);
  def->IsUnique = unique;
  def->FTableLevel = tableLevel;
  const std::u16string_view text = Trim(specification);
  if (text.empty()) RaiseInvalid(specification);
  // Only the first and last characters are checked, so "(a)+(b)" is taken as the expression
  // "a)+(b".
  if (text.front() == u'(') {
    if (text.back() != u')') RaiseInvalid(specification);
    MakeCalculated(*def, specification, text.substr(1, text.size() - 2), columns, tableLevel, factory);
  } else {
    const auto parts = SplitLevels(text);
    // Error 61 is raised before any part is looked at.
    if (static_cast<int>(parts.size()) > MaxIndexLevels(tableLevel)) throw ETdbEngine(61);
    int32_t keySize = 0;
    for (std::u16string_view part : parts) {
      part = Trim(part);
      TTdbSortLevel level;
      if (!part.empty() && part.front() == u'-') {
        level.Descending = true;
        part = Trim(part.substr(1));
      }
      // A ":size" suffix is cut off, but not when a '}' follows the last colon, so a colon inside
      // "${a:b}" stays part of the name. The level always takes the column's full size.
      const size_t colon = part.rfind(u':');
      if (colon != std::u16string_view::npos && part.find(u'}', colon) == std::u16string_view::npos) {
        part = Trim(part.substr(0, colon));
      }
      if (part.size() >= 3 && part.substr(0, 2) == u"${" && part.back() == u'}') {
        part = part.substr(2, part.size() - 3);
      } else if (!part.empty() && part.front() == u'$') {
        part.remove_prefix(1);
      }
      if (part.empty()) RaiseInvalid(specification);
      const int number = FindColumn(part, columns, caseSensitive);
      if (number == 0) RaiseInvalid(specification);
      const TTdbKeyColumn& column = columns[static_cast<size_t>(number - 1)];
      if (!column.DataType) RaiseInvalid(specification);
      level.ColumnType = column.ColumnType;
      level.ColumnNo = static_cast<int16_t>(number);
      level.Size = column.Size;
      level.Position = column.Position;
      level.ColumnSize = column.Size;
      level.DataType = column.DataType;
      // Memo columns keep a fixed-size part even at level 6.
      if (tableLevel >= 6 && IsStringCode(column.ColumnType) && column.ColumnType != ctMemo &&
          column.ColumnType != ctWideMemo) {
        def->IsVarSize = true;
      }
      keySize += column.Size;
      def->Items.push_back(level);
    }
    def->LevelCount = static_cast<int16_t>(def->Items.size());
    // The 4 extra bytes hold the record number in front of the key.
    def->FSize = keySize + 4;
  }
  if (def->FSize > MaxIndexItemSize(tableLevel)) throw ETdbEngine(11, {Utf16ToUtf8(specification)});
  return def;
}

std::u16string CalcIndexSpecification(const TTdbSortDef& definition, const TTdbKeyColumns& columns,
                                      bool readable, bool fieldNumbers, int withSize, bool reverse) {
  if (definition.IsCalculated) {
    const bool procedural = definition.FCalculation && definition.FCalculation->IsProcedural() &&
                            definition.FTableLevel >= 5;
    const std::u16string expression = definition.FCalculation ? definition.FCalculation->Expression() : u"";
    return Concat({u"(", procedural ? u"@" : u"", expression, u")"});
  }
  std::u16string text;
  for (int i = 0; i < definition.LevelCount; ++i) {
    const TTdbSortLevel& level = definition.Items[static_cast<size_t>(i)];
    if (i > 0) text += u", ";
    // With reverse set, each level is written in the opposite direction.
    if (level.Descending != reverse) text += u'-';
    text += ColumnLevelText(level, columns, readable, fieldNumbers);
    const bool known = level.ColumnNo >= 1 && static_cast<size_t>(level.ColumnNo) <= columns.size();
    const bool shorter = known && level.Size != columns[static_cast<size_t>(level.ColumnNo - 1)].Size;
    // withSize 2 writes every length, and 1 only those of parts cut shorter than their column. For
    // a nullable wide string part of 43 bytes with a 2-byte prefix, (43 - 1 - 2) / 2 gives ":20".
    // Other types give their byte size.
    if (withSize == 2 || (withSize == 1 && shorter)) {
      // Characters the part holds (its indicator and length prefix aside).
      int32_t length = level.Size;
      if ((level.ColumnType == ctString || level.ColumnType == ctWideString) && level.DataType) {
        const auto& type = static_cast<const TTdbStringType&>(*level.DataType);
        length = (level.Size - (type.HasNullByte() ? 1 : 0) - type.PrefixWidth()) / type.CharSize();
      }
      text.append(u":").append(IntToText(length));
    }
  }
  return text;
}

}  // namespace tdb

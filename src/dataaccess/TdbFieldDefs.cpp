/*
 * Turns the engine's column descriptions into two lists built side by side at each cursor open:
 * the component's TTdbFieldDef entries kept in FItems, and the framework's TFieldDef list that the
 * caller passes in. Three free functions map between engine type codes, TTdbDataType and the
 * framework's TFieldType. Build must run before ByFieldNo or Twin are used. Each entry stores its
 * index in the framework list in FFieldDefId, and Twin follows that index back. Memo and blob
 * columns get consecutive BlobIndex numbers as Build walks the columns, and their total becomes
 * BlobCount.
 */
#include "TdbFieldDefs.h"

#include <algorithm>

#include "TdbText.h"

namespace tdb::da {

// A fixed table from engine type code to component type. Codes that are not listed fall to the
// default branch.
TTdbDataType DataTypeOfColumn(int16_t columnType) {
  switch (columnType) {
    case 1: return TTdbDataType::dtString;
    case 2: return TTdbDataType::dtSmallInt;
    case 3: return TTdbDataType::dtFloat;
    case 4: return TTdbDataType::dtByte;
    case 5: return TTdbDataType::dtBoolean;
    case 7: return TTdbDataType::dtMemo;
    case 8: return TTdbDataType::dtEnum;
    case 9: return TTdbDataType::dtAutoInc;
    case 10: return TTdbDataType::dtLink;
    case 11: return TTdbDataType::dtBlob;
    case 12: return TTdbDataType::dtRelation;
    case 13: return TTdbDataType::dtTime;
    case 16: return TTdbDataType::dtInteger;
    case 17: return TTdbDataType::dtDateTime;
    case 18: return TTdbDataType::dtWideString;
    case 19: return TTdbDataType::dtWideMemo;
    case 20: return TTdbDataType::dtLargeInt;
    case 21: return TTdbDataType::dtGuid;
    // Any code without its own case, including 6, 14, 15 and values outside 1..21, is read as
    // dtDate.
    default: return TTdbDataType::dtDate;
  }
}

// Several component types share one framework type. dtByte widens to ftSmallInt, and enum, link
// and relation columns appear to the framework as ftWideString, because their values are exposed
// as text.
TFieldType FieldTypeOf(TTdbDataType type) {
  switch (type) {
    case TTdbDataType::dtString: return TFieldType::ftString;
    case TTdbDataType::dtSmallInt:
    case TTdbDataType::dtByte: return TFieldType::ftSmallInt;
    case TTdbDataType::dtFloat: return TFieldType::ftFloat;
    case TTdbDataType::dtBoolean: return TFieldType::ftBoolean;
    case TTdbDataType::dtDate: return TFieldType::ftDate;
    case TTdbDataType::dtMemo: return TFieldType::ftMemo;
    case TTdbDataType::dtEnum:
    case TTdbDataType::dtLink:
    case TTdbDataType::dtRelation:
    case TTdbDataType::dtWideString: return TFieldType::ftWideString;
    case TTdbDataType::dtAutoInc: return TFieldType::ftAutoInc;
    case TTdbDataType::dtBlob: return TFieldType::ftBlob;
    case TTdbDataType::dtTime: return TFieldType::ftTime;
    case TTdbDataType::dtInteger: return TFieldType::ftInteger;
    case TTdbDataType::dtDateTime: return TFieldType::ftDateTime;
    case TTdbDataType::dtWideMemo: return TFieldType::ftWideMemo;
    case TTdbDataType::dtLargeInt: return TFieldType::ftLargeInt;
    case TTdbDataType::dtGuid: return TFieldType::ftGuid;
    // dtUnknown gets no case of its own and reaches the ftUnknown return below.
    case TTdbDataType::dtUnknown: break;
  }
  return TFieldType::ftUnknown;
}

// This is not the inverse of FieldTypeOf. ftWord becomes dtInteger, and no framework type maps
// back to dtByte, dtEnum, dtLink or dtRelation.
TTdbDataType DataTypeOfField(TFieldType type) {
  switch (type) {
    case TFieldType::ftString: return TTdbDataType::dtString;
    case TFieldType::ftSmallInt: return TTdbDataType::dtSmallInt;
    case TFieldType::ftInteger:
    case TFieldType::ftWord: return TTdbDataType::dtInteger;
    case TFieldType::ftBoolean: return TTdbDataType::dtBoolean;
    case TFieldType::ftFloat: return TTdbDataType::dtFloat;
    case TFieldType::ftDate: return TTdbDataType::dtDate;
    case TFieldType::ftTime: return TTdbDataType::dtTime;
    case TFieldType::ftDateTime: return TTdbDataType::dtDateTime;
    case TFieldType::ftBlob: return TTdbDataType::dtBlob;
    case TFieldType::ftAutoInc: return TTdbDataType::dtAutoInc;
    case TFieldType::ftMemo: return TTdbDataType::dtMemo;
    case TFieldType::ftWideString: return TTdbDataType::dtWideString;
    case TFieldType::ftWideMemo: return TTdbDataType::dtWideMemo;
    case TFieldType::ftLargeInt: return TTdbDataType::dtLargeInt;
    case TFieldType::ftGuid: return TTdbDataType::dtGuid;
    case TFieldType::ftUnknown: break;
  }
  return TTdbDataType::dtUnknown;
}

// Both lists are emptied first, so calling Build again replaces the previous definitions instead
// of adding to them. FBlobCount is reset as well so blob numbering starts at 0.
void TTdbFieldDefs::Build(int16_t tableHdl, std::vector<TFieldDef>& frameworkDefs) {
  FItems.clear();
  frameworkDefs.clear();
  FBlobCount = 0;
  const int32_t count = TdbTableGetNumFields(tableHdl);
  // Engine columns are numbered from 1, and `column` is also the field number that the framework
  // definition receives.
  for (int32_t column = 1; column <= count; ++column) {
    TTdbFieldSpec spec{};
    // A column whose spec cannot be read is skipped. From then on FInitialFieldNo no longer equals
    // the list index plus one, which is why ByFieldNo has a fallback scan.
    if (TdbTableGetFieldSpec(tableHdl, static_cast<int16_t>(column), &spec) < 0) continue;
    TTdbFieldDef def;
    // The numbers are the widths of the engine's fixed text fields for the name, the formula and,
    // below, the select or link text.
    def.Name = FromEngine(spec.Name, 41);
    def.FColumnType = spec.FldType;
    def.FDataTypeTdb = DataTypeOfColumn(spec.FldType);
    def.FInitialFieldNo = static_cast<int16_t>(column);
    def.FBufPosition = spec.InternalPosition;
    def.FBufSize = spec.InternalSize;
    def.FOptions = spec.Options;
    def.FCalcExpression = FromEngine(spec.RangeOrFormula, 256);
    // Bit 0 of the options makes the column read-only.
    def.ReadOnly = (spec.Options & 0x01) != 0;
    // Auto-increment columns are required only when bit 6 is set. Every other column is required
    // when bit 5 is clear.
    def.Required = def.FDataTypeTdb == TTdbDataType::dtAutoInc ? (spec.Options & 0x40) != 0 : (spec.Options & 0x20) == 0;
    const std::u16string link = FromEngine(spec.SelectOrLink, 2001);
    switch (def.FDataTypeTdb) {
      case TTdbDataType::dtString:
      case TTdbDataType::dtWideString:
        // A negative length parameter is clamped to 0, so MaxLength and Size are never negative.
        def.MaxLength = std::max(spec.Param, 0);
        def.Size = def.MaxLength;
        def.FSpec = link;
        break;
      case TTdbDataType::dtFloat:
      case TTdbDataType::dtTime:
        def.Precision = spec.Param;
        break;
      case TTdbDataType::dtEnum:
        def.FSpec = link;
        // 40 matches the 40-character cut that ReadColumn applies to enumeration item text.
        def.Size = 40;
        break;
      // The link text is a comma list of possibly quoted names, and FSpec stores it unquoted and
      // joined with ';'. For example, "A","B" becomes A;B.
      case TTdbDataType::dtAutoInc: {
        std::u16string display;
        for (const std::u16string& item : SplitList(link, u',')) {
          std::u16string name = item;
          // Only a pair of quotes around the whole item is removed, and an item shorter than two
          // characters is kept as it is.
          if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
          if (!display.empty()) display += u';';
          display += name;
        }
        def.FSpec = display;
        // Record ids come from the engine, so the column is forced read-only whatever bit 0 said.
        def.ReadOnly = true;
        break;
      }
      case TTdbDataType::dtLink:
        def.Size = 255;
        def.FSpec = link;
        break;
      case TTdbDataType::dtRelation:
        def.Size = 8192;
        def.FSpec = link;
        break;
      case TTdbDataType::dtGuid:
        def.Size = 38;
        break;
      case TTdbDataType::dtMemo:
      case TTdbDataType::dtBlob:
      case TTdbDataType::dtWideMemo:
        // Memo, blob and wide memo columns take slots 0, 1, 2 and so on in column order. Every
        // other column keeps BlobIndex -1, which DoCreateBlobStream treats as "not a blob".
        def.BlobIndex = FBlobCount++;
        break;
      default:
        break;
    }
    // The index is taken before push_back, so it is exactly this entry's position in
    // frameworkDefs.
    def.FFieldDefId = static_cast<int32_t>(frameworkDefs.size());
    frameworkDefs.push_back({def.Name, FieldTypeOf(def.FDataTypeTdb), def.Size, column, def.Required, def.ReadOnly});
    FItems.push_back(std::move(def));
  }
}

// Returns a pointer into FItems, so it stays valid only until the next Build or Clear.
const TTdbFieldDef* TTdbFieldDefs::ByFieldNo(int32_t fieldNo) const {
  // Columns are numbered in order, so the definition normally sits at fieldNo - 1.
  const auto index = static_cast<size_t>(fieldNo - 1);
  // The fast path checks that the guess really holds this column. A skipped column shifts later
  // entries down by one.
  if (fieldNo >= 1 && index < FItems.size() && FItems[index].FInitialFieldNo == fieldNo) return &FItems[index];
  // This scan handles gaps left by skipped columns, and also field numbers that are 0 or negative.
  for (const TTdbFieldDef& def : FItems)
    if (def.FInitialFieldNo == fieldNo) return &def;
  // The caller decides what a missing column means. DefOf, for example, raises "FieldDef does not
  // exist.".
  return nullptr;
}

// FFieldDefId is -1 for a default-built definition, and it can also point past a framework list
// that was rebuilt or cleared. Both cases raise instead of indexing.
const TFieldDef& TTdbFieldDefs::Twin(const TTdbFieldDef& def, const std::vector<TFieldDef>& frameworkDefs) {
  if (def.FFieldDefId < 0 || static_cast<size_t>(def.FFieldDefId) >= frameworkDefs.size())
    throw EDatabaseError("FieldDef does not exist.");
  return frameworkDefs[static_cast<size_t>(def.FFieldDefId)];
}

}  // namespace tdb::da

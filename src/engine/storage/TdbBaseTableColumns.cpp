// Building the schema of a new table: the checks a column passes before it joins the table,
// in the order the errors are answered, and the check constraints.
#include <string_view>

#include "TdbBaseTable.h"
#include "TdbColumnDataTypes.h"
#include "TdbCollation.h"
#include "TdbEnumType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

// Engine error codes this file raises. AddColumn runs its checks in a fixed order, so when a
// column breaks several rules the caller sees the code of the first check that fails.
constexpr int kTooLarge = 59;
constexpr int kNoLinkedTable = 65;
constexpr int kDuplicateIdentifier = 71;
constexpr int kTooManyLinks = 73;
constexpr int kUnsupported = 117;
constexpr int kUnknownCollation = 138;
constexpr int kZeroSize = 143;
constexpr int kInvalidIdentifier = 173;

// Longest column name accepted at any level, counted in UTF-16 code units.
constexpr size_t kMaxNameLength = 40;
constexpr int kMaxIndexedLinks = 9;

// Lower-case ASCII is folded by subtracting 32 ('a' 97 becomes 'A' 65). The listed accented
// letters are matched on c itself and hold both cases, so they need no folding.
bool IsOldLevelLetter(char16_t c) {
  const char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return (upper >= u'A' && upper <= u'Z') || std::u16string_view(u"ÄÖÜßäöü").find(c) != std::u16string_view::npos;
}

// A name must be 1 to 40 units, each in 32..255. Above level 3 nothing more is checked. At levels
// 1 to 3 the name must start with a letter and go on with letters, digits, '-', '_' or '@'. "2nd"
// passes at level 4 but fails at level 3; "Größe" passes at both.
bool IsValidColumnName(std::u16string_view name, int level) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char16_t c : name)
    if (c < 32 || c > 255) return false;
  if (level > 3) return true;
  if (!IsOldLevelLetter(name[0])) return false;
  for (char16_t c : name.substr(1))
    if (!IsOldLevelLetter(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'_' && c != u'@') return false;
  return true;
}

// These are the types whose specification is read as a collation name.
bool IsTextType(uint16_t type) {
  return type == ctString || type == ctMemo || type == ctWideString || type == ctWideMemo;
}

// For these types a default expression is refused unless the range option is set.
bool TakesNoExpression(uint16_t type) {
  return type == ctMemo || type == ctBlob || type == ctRelation || type == ctWideMemo;
}

// Splits at every comma with no trimming and keeps empty pieces: "a,,b" gives "a", "", "b", and
// "a," gives "a", "". Empty text gives no names.
std::vector<std::u16string> SplitNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  if (text.empty()) return names;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    names.emplace_back(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (comma == std::u16string_view::npos) return names;
    start = comma + 1;
  }
}

// The time precision a column gets: 0 means the level's default, up to 2 means 2, above 3 means 4.
int NormalisedPrecision(int32_t precision, int level) {
  // Worked cases: 0 gives 2 at level 3 and 3 at level 4; 1 and negative values give 2; 7 gives 4.
  if (precision == 0) return level >= 4 ? 3 : 2;
  if (precision <= 2) return 2;
  return precision == 3 ? 3 : 4;
}

}  // namespace

// All checks run before the definition is built. The only change to the table is the Add near the
// end, so a refused column leaves FColumnDefs as it was. The function returns 0 once the column is
// added.
int16_t TTdbBaseTable::AddColumn(const std::u16string& name, uint16_t columnType, int32_t size, uint32_t options,
                                 const std::u16string& specification, const std::u16string& rangeOrFormula) {
  return Guarded([&]() -> int16_t {
    const std::string nameText = Utf16ToUtf8(name);
    const auto unsupported = [&](const char* feature) { return ETdbEngine(kUnsupported, {nameText, std::string(feature)}); };
    const int level = FLevel;
    const bool nullable = (options & colopt::kNullable) != 0;
    // The column count is tested first, so a full table answers kTooLarge even when the name is
    // bad too.
    if (FColumnDefs.Count() >= kMaxColumns) throw ETdbEngine(kTooLarge);
    if (!IsValidColumnName(name, level)) throw ETdbEngine(kInvalidIdentifier, {nameText});
    if (!coltype::IsKnown(columnType) || columnType == ctChar) throw unsupported("Data type");
    if (nullable && !MayBeNullable(columnType, level)) throw unsupported("Nullable");
    if (IsTextType(columnType) && !specification.empty()) {
      if (level < 6) throw unsupported("Collation");
      if (!IsSupportedCollation(specification)) throw ETdbEngine(kUnknownCollation, {Utf16ToUtf8(specification)});
    }
    // Relies on the numeric order of the type codes: every code from ctLongInt up is refused at
    // levels 1 and 2.
    if (columnType >= ctLongInt && level <= 2) throw unsupported("Data type");
    // A link column with option 0x40 gets no index, so only indexed ones count against the nine.
    if (columnType == ctLink && (options & colopt::kUniqueIdInfo) == 0) {
      // This uses the same filter as the link indexes SetupSystemIndexes makes. The tenth indexed
      // link is refused, and a link with the option set is never counted.
      int indexedLinks = 0;
      for (int i = 0; i < FColumnDefs.Count(); ++i)
        if (FColumnDefs[i].ColumnType() == ctLink && (FColumnDefs[i].Options() & colopt::kUniqueIdInfo) == 0)
          ++indexedLinks;
      if (indexedLinks >= kMaxIndexedLinks) throw ETdbEngine(kTooManyLinks);
    }
    // The duplicate test comes after the type tests, so a duplicate name with an unsupported type
    // reports the type.
    if (FColumnDefs.IndexOf(name) >= 0) throw ETdbEngine(kDuplicateIdentifier, {nameText});
    if (!rangeOrFormula.empty()) {
      // Below level 4 only computed columns may carry text here. For memo, blob, relation and wide
      // memo, text is accepted only as a range.
      if ((options & colopt::kComputed) == 0 && level <= 3) throw unsupported("Default value");
      if (TakesNoExpression(columnType) && (options & colopt::kRange) == 0) throw unsupported("Default value");
    }

    std::unique_ptr<TTdbColumnDef> column = TTdbColumnDef::New(columnType);
    int32_t stringLength = 0;
    switch (columnType) {
      case ctString:
      case ctWideString: {
        // ctString allows up to 255 at levels 1 to 3 and 32764 above. Wide strings allow 16382 at
        // every level.
        const int32_t maxLength = columnType == ctString ? (level <= 3 ? 255 : 32764) : 16382;
        if (size == 0) throw ETdbEngine(kZeroSize, {nameText});
        if (size < 1 || size > maxLength) throw unsupported("String length");
        stringLength = size;
        static_cast<TTdbTextColumnDef&>(*column).SetCollationName(specification);
        break;
      }
      case ctMemo:
      case ctWideMemo:
        static_cast<TTdbTextColumnDef&>(*column).SetCollationName(specification);
        break;
      case ctEnum: {
        std::vector<std::u16string> names = SplitNames(specification);
        // Below level 6 an enum takes at most 15 names of 20 units; from level 6 up, 255 names of
        // 40 units. Sixteen names at level 5 are refused.
        const size_t maxCount = level < 6 ? 15 : 255;
        const size_t maxLength = level < 6 ? 20 : 40;
        if (names.size() > maxCount) throw unsupported("Enum value count");
        for (const std::u16string& valueName : names)
          if (valueName.size() > maxLength) {
            // Only level 6 reports an overlong value as an invalid identifier naming that value.
            // Every other level gets "Enum value length".
            if (level == 6) throw ETdbEngine(kInvalidIdentifier, {Utf16ToUtf8(valueName)});
            throw unsupported("Enum value length");
          }
        static_cast<TTdbEnumColumnDef&>(*column).SetValueNames(std::move(names));
        break;
      }
      case ctRecordId: {
        if (nullable) throw unsupported("Nullable");
        // For record ids, size carries the start value and specification the id index text that
        // SetupSystemIndexes later indexes.
        if (size < 1) throw unsupported("Start value");
        auto& recordId = static_cast<TTdbRecordIdColumnDef&>(*column);
        recordId.SetStartValue(size);
        recordId.SetIndexSpec(specification);
        break;
      }
      case ctLink:
      case ctRelation:
        if (specification.empty()) throw ETdbEngine(kNoLinkedTable);
        static_cast<TTdbAdlColumnDef&>(*column).SetLinkedTable(specification);
        break;
      case ctTime: {
        const int precision = NormalisedPrecision(size, level);
        // Below level 4 only precision 2 passes: size 0 or 1 at level 3 gives 2 and is kept, while
        // size 3 gives 3 and is refused.
        if (level < 4 && precision != 2) throw unsupported("Time precision");
        static_cast<TTdbTimeColumnDef&>(*column).SetPrecision(precision);
        break;
      }
      case ctFloat:
        static_cast<TTdbNumberColumnDef&>(*column).SetScale(size);
        break;
      default:
        break;
    }
    if (nullable && NeedsNullIndicator(columnType)) options |= colopt::kNullIndicator;
    column->SetName(name);
    column->SetOptions(options);
    column->SetCalculation(rangeOrFormula);
    // A nonempty specification on a text type overrides the table collation. ChooseDataType below
    // is still handed FCollationName.
    const std::u16string& collation = specification.empty() || !IsTextType(columnType) ? FCollationName : specification;
    // Only fixed-length strings, where stringLength was set, go through GetStringType; every other
    // type is chosen from the built definition.
    const TTdbDataType* type =
        stringLength > 0
            ? TTdbDataType::GetStringType(static_cast<int16_t>(columnType), nullable, stringLength, collation,
                                          static_cast<int16_t>(level))
            : ChooseDataType(*column, FCollationName, level);
    if (type == nullptr) throw unsupported("Data type");
    column->SetSize(type->DataSize());
    // The stored size comes from the chosen data type, and the record limit is checked before Add,
    // so an oversized column is never appended.
    if (FColumnDefs.RecordSize() + column->Size() > kMaxRecordSize) throw ETdbEngine(kTooLarge);
    FColumnDefs.Add(std::move(column));
    // FRecordIdFieldNo is one-based: the count right after Add equals the new column's position
    // plus one.
    if (columnType == ctRecordId) FRecordIdFieldNo = static_cast<int16_t>(FColumnDefs.Count());
    return 0;
  });
}

// Appends without any validation and always returns 0.
int16_t TTdbBaseTable::AddCheck(const TTdbCheckDef& check) {
  FChecks.push_back(check);
  return 0;
}

}  // namespace tdb

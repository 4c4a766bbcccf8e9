// Cursor: key search from a text, one value per key part separated by ";" (a comma may be part
// of a value: the decimal comma of a number or a date's own separators).
#include "TdbCursor.h"
#include "TdbIndexKey.h"

namespace tdb {

int32_t TTdbCursor::LocateRec1(const std::u16string& indexName, const std::u16string& keyText, bool& exactMatch) {
  const int indexNo = FindIndexNo(indexName.empty() ? FSorting.IndexName : indexName);
  if (indexNo < 0) return cursorresult::kNoIndex;
  TTdbSortDef& definition = *Relation().GetIndexFile(indexNo)->IndexDef();
  TTdbLongIndexInfo search(definition);
  int givenParts = 1;
  for (const char16_t c : keyText) givenParts += c == kKeyTextSeparator ? 1 : 0;
  try {
    // Parts without a value take their lowest key, so the search starts at the first entry of
    // the given parts.
    StringToIndex(definition, keyText, 0, kKeyTextSeparator, search);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  return SearchResult(FAccessor->LocateRecord2(indexNo, search, givenParts, exactMatch));
}

}  // namespace tdb

/*
 * Builds the sorted element list of an IN predicate from its literal elements and answers
 * membership by binary search. Of rejects the whole set on any element that is not an orderable
 * literal, drops NULL elements, and notes whether the last element was NULL. It then stable-sorts
 * the rest with the same comparison Lookup uses, so the sort and the search agree.
 */
#include "TdbSortedValueSet.h"

#include <algorithm>

#include "TdbError.h"
#include "TdbSqlNodes.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

int CompareValues(const TTdbDataValue& a, const TTdbDataType& aType, const TTdbDataValue& b,
                  const TTdbDataType& bType) {
  const int c = TTdbDataType::Compare(a, b, aType, bType, 0);
  // A negative answer from Compare is turned into the internal signal error.
  if (c < 0) throw ETdbEngine(kTdbInternalSignal);
  return c;
}

// Whether values of the type compare as a strict weak order.
bool Orders(const TTdbDataType& type, const TTdbDataValue& value) {
  if (type.ColumnType() == ctFloat) return false;
  if (!IsStringCode(type.ColumnType()) || type.IsNull(value)) return true;
  const std::u16string text = type.GetWideString(value);
  // Text is refused only when it ends in NUL; empty text orders.
  return text.empty() || text.back() != u'\0';
}

}  // namespace

std::optional<TTdbSortedValueSet> TTdbSortedValueSet::Of(const TTdbDataType& valueType,
                                                         const std::vector<std::unique_ptr<TTdbExpression>>& elements) {
  // No elements, or a Float value type, means no set at all.
  if (elements.empty() || valueType.ColumnType() == ctFloat) return std::nullopt;
  TTdbSortedValueSet set;
  for (const auto& element : elements) {
    const TTdbSimpleFactor* literal = element->SoleFactor();
    // One element that is not a single literal factor, or not orderable, gives up the whole set.
    if (!literal || literal->FType != TTdbSimpleFactorType::sftLiteral || !Orders(*literal->FDataType, literal->FLiteralValue))
      return std::nullopt;
    if (!literal->FDataType->IsNull(literal->FLiteralValue))
      set.FElements.push_back({element.get(), &literal->FLiteralValue, literal->FDataType});
  }
  // Every element is a literal here, because the loop returned for any that was not.
  const TTdbSimpleFactor& last = *elements.back()->SoleFactor();
  // Only the last element's NULL matters, since the element-by-element loop answers with its last
  // comparison when none is TRUE.
  set.FLastIsNull = last.FDataType->IsNull(last.FLiteralValue);
  std::stable_sort(set.FElements.begin(), set.FElements.end(), [](const TElement& a, const TElement& b) {
    return CompareValues(*a.Value, *a.Type, *b.Value, *b.Type) == ccLess;
  });
  return set;
}

TTdbTruth TTdbSortedValueSet::Lookup(const TTdbDataValue& value, const TTdbDataType& type) const {
  if (type.IsNull(value)) return TTdbTruth::ttUnknown;
  // lower_bound finds the first element not less than the value; equality is then checked on that
  // one element.
  const auto found = std::lower_bound(FElements.begin(), FElements.end(), 0, [&](const TElement& element, int) {
    return CompareValues(*element.Value, *element.Type, value, type) == ccLess;
  });
  if (found != FElements.end() && CompareValues(value, type, *found->Value, *found->Type) == ccEqual)
    return TTdbTruth::ttTrue;
  return FLastIsNull ? TTdbTruth::ttUnknown : TTdbTruth::ttFalse;
}

}  // namespace tdb

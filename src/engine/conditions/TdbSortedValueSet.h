// The list of an IN predicate whose elements are all literals, sorted once when the condition is
// prepared: a record's value is looked up by binary search instead of being compared with every
// element, and the lowest and highest elements bound an index range.
//
// The answer is the one the element-by-element comparison gives: TRUE when an element is equal;
// otherwise the last element's answer, UNKNOWN when it (or the value) is NULL, else FALSE.
//
// Built only where the comparison is a strict weak order over the elements: no Float on either
// side (Float values compare with a tolerance) and no text ending in NUL (the prefix rule).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "TdbCondition.h"
#include "TdbDataValue.h"

namespace tdb {

class TTdbDataType;
struct TTdbExpression;

class TTdbSortedValueSet {
 public:
  // The set of the elements compared with values of `valueType`; nullopt when it cannot be built.
  static std::optional<TTdbSortedValueSet> Of(const TTdbDataType& valueType,
                                              const std::vector<std::unique_ptr<TTdbExpression>>& elements);

  TTdbTruth Lookup(const TTdbDataValue& value, const TTdbDataType& type) const;

  // The lowest and highest non-NULL elements (nil when every element is NULL).
  TTdbExpression* Lowest() const { return FElements.empty() ? nullptr : FElements.front().Expression; }
  TTdbExpression* Highest() const { return FElements.empty() ? nullptr : FElements.back().Expression; }

 private:
  struct TElement {
    TTdbExpression* Expression;
    const TTdbDataValue* Value;
    const TTdbDataType* Type;
  };

  std::vector<TElement> FElements;  // the non-NULL elements, ascending
  bool FLastIsNull = false;
};

}  // namespace tdb

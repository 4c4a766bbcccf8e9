/*
 * Removes and returns the top entry of the stack, asserting first that one exists.
 */
#include "TdbEvaluationStack.h"

#include <cassert>

namespace tdb {

std::any TTdbEvaluationStack::PopAny() {
  assert(!FItems.empty() && "Pop without Push");
  std::any value = std::move(FItems.back());
  FItems.pop_back();
  return value;
}

}  // namespace tdb

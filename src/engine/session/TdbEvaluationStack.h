// TTdbEvaluationStack: the session's stack of saved states. Accessors push their position on
// it around counting and searching; the condition evaluator keeps its intermediate states on
// it. Entries are typed values popped back in reverse order by the code that pushed them.
//
// Owned by the session (TTdbSessionSettings); used by the session's thread only.
#pragma once

#include <any>
#include <cstddef>
#include <vector>

namespace tdb {

class TTdbEvaluationStack {
 public:
  void Push(std::any value) { FItems.push_back(std::move(value)); }
  // REQUIRES: the top entry was pushed as a T.
  template <class T>
  T Pop() {
    T value = std::any_cast<T>(std::move(PopAny()));
    return value;
  }
  size_t Depth() const { return FItems.size(); }

 private:
  // REQUIRES: Depth() > 0.
  std::any PopAny();

  std::vector<std::any> FItems;
};

}  // namespace tdb

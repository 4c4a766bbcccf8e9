#include "TdbCursorTable.h"

namespace tdb {

TTdbCursorTable::~TTdbCursorTable() {
  for (int handle : FCursors.Handles([](const ITdbTableHandle&) { return true; })) {
    // The process is ending: a cursor that fails to close can only be let go.
    try {
      Delete(handle);
    } catch (...) {
    }
  }
}

bool TTdbCursorTable::Delete(int tableHdl) {
  std::unique_ptr<ITdbTableHandle> cursor = FCursors.Take(tableHdl);
  if (!cursor) return false;
  cursor->Close();
  return true;
}

std::vector<int> TTdbCursorTable::HandlesOfSession(int sessHdl) const {
  return FCursors.Handles(
      [sessHdl](const ITdbTableHandle& cursor) { return cursor.SessionHdl() == sessHdl; });
}

}  // namespace tdb

/*
 * Each removal path closes a cursor before freeing it: one handle, all of a session's cursors, or
 * everything at process end.
 */
#include "TdbCursorTable.h"

namespace tdb {

TTdbCursorTable::~TTdbCursorTable() {
  FCursors.DisposeAll([](ITdbTableHandle& cursor) { cursor.Close(); });
}

bool TTdbCursorTable::Delete(int tableHdl) {
  // The slot is emptied before Close runs, so a throwing Close still leaves the handle gone.
  std::unique_ptr<ITdbTableHandle> cursor = FCursors.Take(tableHdl);
  if (!cursor) return false;
  cursor->Close();
  return true;
}

std::vector<int> TTdbCursorTable::HandlesOfSession(int sessHdl) const {
  return FCursors.Handles(
      [sessHdl](const ITdbTableHandle& cursor) { return cursor.SessionHdl() == sessHdl; });
}

void TTdbCursorTable::DeleteOfSession(int sessHdl) {
  // The handles are collected first, so slots are emptied after the scan and not during it.
  for (int tableHdl : HandlesOfSession(sessHdl)) Delete(tableHdl);
}

}  // namespace tdb

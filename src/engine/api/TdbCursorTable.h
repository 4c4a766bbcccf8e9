// The process-wide cursor table: 255 slots, table handle h at slot h - 1, one cursor each, the
// lowest free slot taken first. Creating a cursor, finding one and emptying a slot happen under
// the table's critical section. It owns its cursors through the ITdbTableHandle base; those
// still present when the process ends are closed before they are freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TdbSlotTable.h"
#include "TdbTableHandle.h"

namespace tdb {

class TTdbCursorTable {
 public:
  static constexpr int kMaxCursors = 255;

  TTdbCursorTable() = default;
  TTdbCursorTable(const TTdbCursorTable&) = delete;
  TTdbCursorTable& operator=(const TTdbCursorTable&) = delete;
  ~TTdbCursorTable();

  // Creates and opens the cursor of the lowest free slot with make(tableHdl) under the lock.
  // Returns the handle, or -2 when all 255 slots are taken.
  template <class Make>
  int32_t Create(Make&& make) {
    const int handle = FCursors.Add(make);
    return handle != 0 ? handle : kNoFreeSlot;
  }

  // The cursor of an occupied slot 1..255, else nullptr.
  ITdbTableHandle* Find(int tableHdl) const { return FCursors.Find(tableHdl); }

  // Closes and frees the cursor and empties its slot; false when the slot was empty.
  bool Delete(int tableHdl);

  // The handles of a session's cursors in slot order.
  std::vector<int> HandlesOfSession(int sessHdl) const;
  // Closes and frees a session's cursors, before its database closes. A cursor that fails to
  // close throws, its handle gone already, so the call may be repeated.
  void DeleteOfSession(int sessHdl);

 private:
  static constexpr int32_t kNoFreeSlot = -2;

  TTdbSlotTable<ITdbTableHandle, kMaxCursors> FCursors;
};

}  // namespace tdb

// The process-wide registries behind the flat interface's handles, created on first use and
// freed at process end (cursors first, then sessions, so no cursor outlives its catalogue), and
// the classification of a handle against them. Relation handles are looked up in the relation
// list that the catalogues keep (TRelationList). A child made by fork inherits the registries but
// neither sees nor closes what its parent registered (TTdbSlotTable): only the process that
// opened a session ever uses or closes it.
//
// There is no remote subsystem: handles of 256 and above classify as invalid, like handle 0,
// negative handles and empty slots.
#pragma once

#include <cstdint>

#include "TdbCursorTable.h"
#include "TdbRelationList.h"
#include "TdbSessionList.h"
#include "TdbStatementList.h"

namespace tdb {

struct TTdbApiRegistries {
  // Declaration order is destruction order reversed.
  TTdbSessionList Sessions;
  TTdbCursorTable Cursors;
  TTdbStatementList Statements;
};

TTdbApiRegistries& ApiRegistries();

// A relation handle and what it leads to, when it is valid: its session is registered and
// open, and the catalogues' relation list holds the relation.
struct TTdbRelationTarget {
  TTdbSession* Session = nullptr;
  TTdbRelation* Relation = nullptr;
  explicit operator bool() const { return Relation != nullptr; }
};
TTdbRelationTarget ClassifyRelation(const TTdbApiRegistries& registries, int rltnHdl);

// A table handle's cursor and the session it belongs to, when the handle is valid.
struct TTdbCursorTarget {
  TTdbSession* Session = nullptr;
  ITdbTableHandle* Cursor = nullptr;
  explicit operator bool() const { return Cursor != nullptr && Session != nullptr; }
};
TTdbCursorTarget ClassifyCursor(const TTdbApiRegistries& registries, int tableHdl);

// A statement handle's statement and its session, when the handle is valid.
struct TTdbStatementTarget {
  TTdbSession* Session = nullptr;
  ITdbStatement* Statement = nullptr;
  explicit operator bool() const { return Statement != nullptr && Session != nullptr; }
};
TTdbStatementTarget ClassifyStatement(const TTdbApiRegistries& registries, int stmtHdl);

}  // namespace tdb

/*
 * Keeps the single registry instance and turns handles into their targets. Every classification
 * returns a default target, which tests false, as soon as one lookup fails.
 */
#include "TdbApiRegistries.h"

namespace tdb {

TTdbApiRegistries& ApiRegistries() {
  // Function-local static: built on the first call and destroyed at exit, its members in reverse
  // declaration order.
  static TTdbApiRegistries registries;
  return registries;
}

TTdbRelationTarget ClassifyRelation(const TTdbApiRegistries& registries, int rltnHdl) {
  if (rltnHdl < 1) return {};
  // The session handle comes from the relation handle: 300 / 256 + 1 = 2, while 1..255 give
  // session 1. That session must also be open.
  TTdbSession* session = registries.Sessions.FindOpen(rltnHdl / 256 + 1);
  if (session == nullptr) return {};
  TTdbRelation* relation = TRelationList::Instance().Find(rltnHdl);
  if (relation == nullptr) return {};
  return {session, relation};
}

TTdbCursorTarget ClassifyCursor(const TTdbApiRegistries& registries, int tableHdl) {
  ITdbTableHandle* cursor = registries.Cursors.Find(tableHdl);
  if (cursor == nullptr) return {};
  // When the cursor's session is no longer registered, Session is null and the target tests false
  // despite the cursor.
  return {registries.Sessions.Find(cursor->SessionHdl()), cursor};
}

TTdbStatementTarget ClassifyStatement(const TTdbApiRegistries& registries, int stmtHdl) {
  ITdbStatement* statement = registries.Statements.Find(stmtHdl);
  if (statement == nullptr) return {};
  return {registries.Sessions.Find(statement->SessionHdl()), statement};
}

}  // namespace tdb

// The transaction of one session over its open base tables. The session owns the services and
// calls this with the tables it has open, in slot order:
//   BeginTransaction  error 183 when one runs; the level becomes tilReadCommited. From then on
//                     each table logs its changes and keeps its last write lock.
//   EndTransaction    nothing without a transaction; error 170 (the transaction stays open)
//                     while a table still holds a lock beyond the kept one; error 3 (it stays
//                     open too, to be ended again or cancelled) when a table's changes cannot
//                     be written to its files; otherwise the level becomes tilNone, each
//                     table's log is erased, and the kept locks go.
//   CancelTransaction the same, each table's changes undone from its log instead.
// Every table ends its part even after another's failed (a log left behind would be rolled
// back by the next session); the first failure is answered. Failures are negated engine
// errors, also given to the services' OnError.
#pragma once

#include <cstdint>
#include <vector>

#include "TdbRelationServices.h"

namespace tdb {

class TTdbBaseTable;

class TTdbTransaction {
 public:
  explicit TTdbTransaction(TTdbRelationServices& services) : FServices(services) {}

  int16_t BeginTransaction(const std::vector<TTdbBaseTable*>& tables);
  int16_t EndTransaction(const std::vector<TTdbBaseTable*>& tables) { return Finish(tables, true); }
  int16_t CancelTransaction(const std::vector<TTdbBaseTable*>& tables) { return Finish(tables, false); }

 private:
  int16_t Finish(const std::vector<TTdbBaseTable*>& tables, bool commit);
  int16_t Failed(const ETdbEngine& error);

  TTdbRelationServices& FServices;
};

}  // namespace tdb

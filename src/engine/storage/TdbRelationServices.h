// What a relation takes from its session: the factories of the condition layer (calculated
// columns, default values, check constraints, calculated indexes), the error sink that keeps
// the session's last error, and the settings tables are created and compared with. The
// session owns the services and outlives every relation it hands them to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TdbCalculation.h"
#include "TdbCondition.h"
#include "TdbError.h"

namespace tdb {

// How a session's transaction holds the table locks it took: outside a transaction tilNone;
// a transaction runs at tilReadCommited (the last write lock of a table stays held until it
// ends), tilDirtyRead keeps it as a read lock only, tilRepeatableRead keeps the last read lock
// as well.
enum TTdbIsolationLevel { tilNone, tilReadCommited, tilDirtyRead, tilRepeatableRead };

struct TTdbRelationServices {
  // Null until the condition layer installs them: evaluating an expression then answers
  // error 187.
  ITdbCalculationFactory* CalculationFactory = nullptr;
  ITdbConditionFactory* ConditionFactory = nullptr;
  // Receives every error a relation operation answers with a result code.
  std::function<void(const ETdbEngine&)> OnError;
  // Index specifications name columns with case (true) or without.
  bool CaseSensitive = false;
  // The session's identity in lock files: its number (0: none, error 107 on sharing a table)
  // and its name; a session without a name is shown as "Conn" and a random number.
  int32_t StationNumber = 0;
  std::string StationName;
  // Conditions may make a temporary index when no index serves their bounds well enough.
  bool AutoCreateIndexes = true;
  // The block size of new blob files.
  int32_t BlobBlockSize = 512;
  // Set by the session's transaction (TTdbTransaction); the tables read it as they write.
  TTdbIsolationLevel IsolationLevel = tilNone;
  // Set by the session's catalogue: finds the parent table of an integrity rule among the
  // open tables or opens it, and raises error 184 when it cannot, error 6 when no index of
  // the parent delivers the parent columns. Unset, the rules' parents are not looked up.
  std::function<void(const std::u16string& parentTable, const std::u16string& parentColumns)> OnCheckParentTable;
};

// Runs an operation and answers its result, or the negated number of the engine error it
// raised, which goes to the services' error sink and is kept for a caller that passes it on
// (TdbRaiseResult).
template <class TOperation>
auto TdbGuarded(const TTdbRelationServices* services, TOperation&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const ETdbEngine& e) {
    TdbKeepError(e);
    if (services && services->OnError) services->OnError(e);
    return static_cast<decltype(operation())>(-e.Code());
  }
}

}  // namespace tdb

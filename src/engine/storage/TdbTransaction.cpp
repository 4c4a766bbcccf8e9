#include "TdbTransaction.h"

#include "TdbBaseTable.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kLocksOnTable = 170;
constexpr int kTransactionRunning = 183;

}  // namespace

int16_t TTdbTransaction::Failed(const ETdbEngine& error) {
  if (FServices.OnError) FServices.OnError(error);
  return static_cast<int16_t>(-error.Code());
}

int16_t TTdbTransaction::BeginTransaction(const std::vector<TTdbBaseTable*>& tables) {
  if (FServices.IsolationLevel != tilNone) return Failed(ETdbEngine(kTransactionRunning));
  FServices.IsolationLevel = tilReadCommited;
  for (TTdbBaseTable* table : tables) table->ApplyIsolationLevel();
  return 0;
}

int16_t TTdbTransaction::Finish(const std::vector<TTdbBaseTable*>& tables, bool commit) {
  if (FServices.IsolationLevel == tilNone) return 0;
  // The kept locks are no longer counted; a count left is a lock somebody still holds.
  for (TTdbBaseTable* table : tables) {
    const TTdbTableLocks* locks = table->Locks();
    if (locks && (locks->CountReadLocks() > 0 || locks->CountWriteLocks() > 0))
      return Failed(ETdbEngine(kLocksOnTable, {Utf16ToUtf8(table->GetName())}));
  }
  // The changes reach the files before the logs that could undo them go.
  if (commit)
    for (TTdbBaseTable* table : tables)
      if (const int16_t flushed = table->FlushChanges(); flushed < 0) return flushed;
  FServices.IsolationLevel = tilNone;
  int16_t result = 0;
  for (TTdbBaseTable* table : tables) {
    const int16_t ended = commit ? table->CommitTransaction() : table->RollbackTransaction();
    if (result == 0) result = ended;
  }
  return result;
}

}  // namespace tdb

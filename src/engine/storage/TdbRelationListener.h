// IRelationListener: how a relation tells the holders of record numbers (the cursors'
// accessors) that records moved, changed, were appended or deleted, or that an index goes
// away. The relation does not own its listeners; a listener removes itself before it dies.
// Calls arrive synchronously on the thread that made the change.
#pragma once

#include <cstdint>
#include <string>

namespace tdb {

class IRelationListener {
 public:
  virtual ~IRelationListener() = default;

  virtual std::u16string GetListenerName() = 0;
  // The record now at `recNo` came from `fromRecNo`; 0 when the record at recNo was deleted
  // without a replacement.
  virtual void RecordMoved(int32_t recNo, int32_t fromRecNo) = 0;
  virtual void RecordChanged(int32_t recNo) = 0;
  // Records were appended, or the relation was refreshed after other sessions' changes.
  virtual void RelationChanged() = 0;
  virtual void RelationEmptied() = 0;
  // Clears `allowed` when the listener reads through index `indexNo`.
  virtual void CanRemoveIndex(int indexNo, bool& allowed) = 0;
  virtual void IndexRemoved(int indexNo) = 0;
  virtual bool IsEditing(int32_t recNo) = 0;
};

}  // namespace tdb

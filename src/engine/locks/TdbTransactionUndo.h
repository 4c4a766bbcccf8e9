// Rolling a table back from its redo log: the log is read backwards and each change is undone
// through ITdbUndoTable, which the base table implements over its data, index, memo and blob
// files. The table marks itself as rolling back while this runs, so the undoing is not logged.
//
//   insert  the record now at that number is deleted;
//   update  the logged record takes over the memo and blob references of the record now at that
//           number and replaces it, with the logged field values;
//   delete  the logged record's references are cleared (its chains went with it). Beyond the
//           record count it is appended with its values; otherwise the number now holds the
//           record the delete moved there (the former last one), which the logged record
//           replaces and which is appended again - back at the number it had.
//
// The last entry may describe a change that never happened: the table writes the entry first
// and its process may die before the change. An insert whose number lies beyond the record
// count, and a delete whose record still stands unchanged at its number, are passed over.
// (Two byte-identical records are indistinguishable; a table with a record-id column has none.)
//
// The first failure stops the undo and is raised; the log is erased in either case.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "TdbRedoLog.h"

namespace tdb {

// What undoing needs of a table. Record numbers are 1-based; buffers are whole records.
class ITdbUndoTable {
 public:
  virtual ~ITdbUndoTable() = default;

  virtual int32_t RecordCount() = 0;
  virtual void ReadRecord(int32_t recordNo, std::vector<uint8_t>& buffer) = 0;
  // Deletes the record and its memo and blob values; the last record moves into its place.
  virtual void DeleteRecord(int32_t recordNo) = 0;
  // Writes record as record recordNo (or as a new last record). Every memo, blob and wide-memo
  // field takes its value from values, or none when absent; references in record name storage
  // the table may reuse for it.
  virtual void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                             const TTdbBlobValues& values) = 0;
  virtual void AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) = 0;
  // Appends record with its memo and blob references as they are.
  virtual void AppendMovedRecord(std::span<const uint8_t> record) = 0;
  // The memo and blob references of from are written into to; the other fields stay.
  virtual void CarryBlobReferences(std::span<const uint8_t> from, std::vector<uint8_t>& to) = 0;
  virtual void ClearBlobReferences(std::vector<uint8_t>& record) = 0;
};

class TTdbTransactionUndo {
 public:
  // REQUIRES: log is open (Open answered true, or it is being written).
  TTdbTransactionUndo(TTdbRedoLog& log, ITdbUndoTable& table) : FLog(log), FTable(table) {}

  void Run();

 private:
  void UndoLastAction(bool mayNotHaveHappened);
  void UndoDelete(bool mayNotHaveHappened);

  TTdbRedoLog& FLog;
  ITdbUndoTable& FTable;
  std::vector<uint8_t> FCurrent;  // the record now at the logged number
};

}  // namespace tdb

// Rolling a table back from its redo log: the log is read backwards and each change is undone
// through ITdbUndoTable, which the base table implements over its data, index, memo and blob
// files. The table marks itself as rolling back while this runs, so the undoing is not logged.
//
// What the log promises (TdbRedoLog.h): every group but the last describes a change that reached
// the files whole. So each of those is undone exactly, through the table's own operations:
//   insert  the record now at that number (the last one) is deleted;
//   update  the logged record replaces the one now at that number, with new chains of the
//           logged field values (the replaced record's chains are freed);
//   delete  beyond the record count the logged record is appended with its values; otherwise
//           the number holds the record the delete moved there (the former last one): that one
//           is appended again with its own chains and written, then the logged record replaces
//           it at its number with new chains of its values, freeing nothing of the moved one.
// Each undone change is written to the files before its group is cut off, and the two steps of a
// delete's undo are written one after the other, so the files never hold a change that is half
// undone and no longer in the log.
//
// A session's own rollback undoes its last group exactly too: its changes are all in the page
// cache. A dead session's last group is another matter: its change may have reached the files
// not at all, in part (the process died inside a flush), or whole. It is undone on the data file
// alone from what the files show: the record count against the logged one decides whether an
// insert or a delete reached the data file; an update's record is written back whichever it
// holds; a delete whose count reached the file but whose moved record did not is told apart by
// the count too (the moved record is written first). Then the table settles: its indexes are
// rebuilt from the records and chains no record names are freed. No record is compared with
// another, so two equal records are never confused.
//
// The first failure stops the undo and is raised; the groups not yet undone stay in the log, for
// the next session to roll back. A log that does not fit the table is damaged (error 2).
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
  // Writes record as record recordNo. Every memo, blob and wide-memo field takes its value from
  // values, or none when absent. The chains of the record replaced are freed only when
  // freeReplaced: another record may name them.
  virtual void ReplaceRecord(int32_t recordNo, std::span<const uint8_t> record,
                             const TTdbBlobValues& values, bool freeReplaced) = 0;
  virtual void AppendRecord(std::span<const uint8_t> record, const TTdbBlobValues& values) = 0;
  // Appends record with its memo and blob references as they are.
  virtual void AppendMovedRecord(std::span<const uint8_t> record) = 0;
  // Writes every file of the table (and syncs it in the secure mode); raises on failure.
  virtual void Flush() = 0;

  // --- The data file alone, for a change that may have reached the files in part ----------
  // Every value field of record gets a new chain holding its value in values, or none.
  virtual void StoreValues(std::vector<uint8_t>& record, const TTdbBlobValues& values) = 0;
  // Writes record into slot recordNo, or appends it as slot RecordCount() + 1.
  virtual void WriteSlot(int32_t recordNo, std::span<const uint8_t> record) = 0;
  // The last slot stops being counted.
  virtual void DropLastSlot() = 0;
  // Rebuilds the indexes from the records and frees the chains no record names.
  virtual void Settle() = 0;
};

class TTdbTransactionUndo {
 public:
  // REQUIRES: log is open (Open answered true, or it is being written).
  // deadSession: the log was left by a session that died, so its last group's change may be
  // missing from the files, or there in part.
  TTdbTransactionUndo(TTdbRedoLog& log, ITdbUndoTable& table, bool deadSession)
      : FLog(log), FTable(table), FDeadSession(deadSession) {}

  // Undoes every change and erases the log.
  void Run();

 private:
  void UndoLastAction();
  void UndoDelete();
  // The dead session's last change, whatever part of it reached the files.
  void RestoreUncertainAction();
  [[noreturn]] void Unfit() const;

  TTdbRedoLog& FLog;
  ITdbUndoTable& FTable;
  bool FDeadSession;
  std::vector<uint8_t> FCurrent;  // the record now at the logged number
};

}  // namespace tdb

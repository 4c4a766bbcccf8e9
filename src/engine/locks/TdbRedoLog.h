// The redo log of one base table: while a transaction runs, the prior state of every record the
// table changes, so that a rollback (or the next session, after this one died) can put the table
// back. One log file per table ("N.tdbr" at level 6, "N.tra" / relation tables "N.rtr" below),
// opened exclusively; the table writes an entry before it makes the change the entry describes.
//
// Layout (little-endian, packed):
//   OFFSET  SIZE  MEANING
//   0       4     magic 0xE1D1C1B1 (bytes B1 C1 D1 E1); a log of the former layout (0xE0D0C0B0,
//                 whose entries describe changes that may never have reached the files) is
//                 refused as damaged rather than played back

//   4       4     0 - the start marker: it reads as the trailer of an empty entry
//   8       ...   entries, in the order of the changes
// Entry:
//   0       1     kind (TTdbTableActionKind)
//   1       4     number: the record number (insert, update, delete) or the field number (blob,
//                 wide memo)
//   5       n     payload: nothing (insert), the record as it was (update: exactly the record
//                 size; delete: the record, then the 32-bit record count before the delete),
//                 the field's prior value (blob: 8-bit bytes, wide memo: 16-bit characters)
//   5+n     4     L = 5 + n, the entry's length before this trailer
// The blob entries of an update or delete follow its record entry, one per memo, blob or
// wide-memo field that had a value. Reading goes backwards from the end through the trailers.
//
// A change's entries (its record entry and blob entries) form a group, appended in two steps:
// first the whole group with 0xFF (no kind) in place of its first kind byte, then that byte.
// A process killed while appending thus leaves the whole entries followed by a group that
// begins with 0xFF. Open recognises this torn end: when the trailers from the file's end do not
// lead back exactly to the start marker, the end of the whole entries is the last position from
// which they do; if the byte there is 0xFF and no further record entry follows, the group from
// there on is dropped and cut off (the change it describes was never made). Anything else is a damaged log: error 2 naming the file,
// as is every number that does not fit (a trailer longer than the log before it, a record
// payload that is not the record size, a kind that does not exist, a record number below 1,
// blob entries without their record entry).
//
// Secure mode: both steps of an append are synced before the call returns (two syncs per
// change), because the change it precedes may otherwise reach the disk while the only way back
// does not, and a group whose kind byte was lost would read as torn.
//
// The log and the table's files (kept by the base table's write order, relied on by
// TTdbTransactionUndo):
//   every group but the last describes a change that reached the table's files whole; the last
//   group's change may have reached them not at all, in part, or whole.
// The table appends a group only after it has written its files (synced in the secure mode), so
// the change before is in them; the page cache writes dirty pages only when the table flushes,
// never on eviction, so nothing of a change reaches the files before that. A rollback keeps the
// same rule backwards: a group is cut off only after the undoing of its change was written.
//
// Threads: one thread at a time (the base table's locking mutex serialises its callers). A child
// made by fork holds no log: it forgets its parent's handle, its appends fail with error 3.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dwFileSystem.h"
#include "dwFileSystemTdbStream.h"

namespace tdb {

enum TTdbTableActionKind : uint8_t {
  takInsert = 0,
  takUpdate = 1,
  takDelete = 2,
  takBlob = 3,
  takWideMemo = 4
};

// A memo, blob or wide-memo field's value: 8-bit bytes (logged as takBlob) or 16-bit characters
// (logged as takWideMemo).
using TTdbBlobValue = std::variant<std::string, std::u16string>;
// Values by field number; a field that is absent had none.
using TTdbBlobValues = std::map<int32_t, TTdbBlobValue>;

class TTdbRedoLog {
 public:
  // tableName is the table's path without extension.
  TTdbRedoLog(TdwFileSystem& fileSystem, const std::string& tableName, int tableLevel, bool isRel,
              int32_t recordSize);
  ~TTdbRedoLog();
  TTdbRedoLog(const TTdbRedoLog&) = delete;
  TTdbRedoLog& operator=(const TTdbRedoLog&) = delete;

  // Secure mode: each append is synced before it returns.
  void SetSecure(bool secure) { FSecure = secure; }

  // Creates the log anew (header only), replacing an old one. Error 3 when it cannot be made.
  void NewFile();
  // Opens an existing log for reading it backwards from its last whole entry. False when there
  // is nothing to recover: no file, or not a log (shorter than its header, another magic).
  // Errors: 1 the file cannot be opened, 2 a damaged log.
  bool Open();
  void Close();
  // Closes and deletes the file. Error 155 when it stays.
  void Erase();

  // REQUIRES: the log is open (NewFile, or Open with its end found); recordNo >= 1 and
  // record.size() == the record size.
  void LogInsert(int32_t recordNo);
  // blobs: the prior values of the memo, blob and wide-memo fields that had one.
  void LogUpdate(int32_t recordNo, std::span<const uint8_t> record, const TTdbBlobValues& blobs);
  // recordCount: the table's record count before the delete.
  void LogDelete(int32_t recordNo, std::span<const uint8_t> record, const TTdbBlobValues& blobs,
                 int32_t recordCount);

  // Takes back the last change appended (its record and blob entries) when the change itself
  // was not made: its first byte becomes the torn mark again, then the file is cut there.
  // Nothing when no append is left to take back. Error 3 on failure.
  void DropLastAction();

  // Moves back over one record entry and the blob entries behind it, which become the last
  // action; false at the start marker. Error 2 for a damaged log.
  bool ReadPriorAction();
  // Cuts the log before the action last read: its change has been undone in the files (synced
  // first in the secure mode). Error 3 on failure.
  void ForgetReadAction();

  TTdbTableActionKind LastActionKind() const { return FLastActionKind; }
  int32_t LastActionRecordNo() const { return FLastActionRecordNo; }
  const std::vector<uint8_t>& LastActionRecBuffer() const { return FLastActionRecBuffer; }
  const TTdbBlobValues& LastActionBlobs() const { return FLastActionBlobs; }
  // The record count before the change read last: logged with a delete, known from an insert's
  // number; 0 for an update.
  int32_t LastActionRecordCount() const { return FLastActionRecordCount; }

  const std::string& FileName() const { return FFileName; }
  int32_t RecordSize() const { return FRecordSize; }
  bool IsOpen() const { return FPosition > 0; }

 private:
  struct TEntryHead {
    TTdbTableActionKind Kind;
    int32_t Number;
    int64_t Start;   // position of the kind byte
    int64_t Length;  // L: the bytes before the trailer
  };

  void Append(TTdbTableActionKind kind, int32_t recordNo, std::span<const uint8_t> payload,
              const TTdbBlobValues& blobs);
  // The entry that ends (trailer included) at end, when one whole entry can end there.
  std::optional<TEntryHead> EntryEndingAt(int64_t end);
  bool EntryFits(uint8_t kind, int32_t number, int64_t length) const;
  bool ChainReachesStart(int64_t end);
  int64_t EndOfWholeGroups(int64_t fileSize);
  void ReadAt(int64_t pos, void* data, int64_t count);
  [[noreturn]] void Damaged() const;
  void LeaveParentsFile();

  std::unique_ptr<TdwFileSystemTdbStream> FLogFile;
  int32_t FRecordSize;
  int64_t FPosition = 0;  // end of the whole entries not yet read back
  int64_t FLastGroupStart = 0;  // the group DropLastAction takes back; 0: none
  TTdbTableActionKind FLastActionKind = takInsert;
  int32_t FLastActionRecordNo = 0;
  int32_t FLastActionRecordCount = 0;
  std::vector<uint8_t> FLastActionRecBuffer;
  TTdbBlobValues FLastActionBlobs;

  TdwFileSystem* FFileSystem;
  std::string FFileName;
  bool FSecure = false;
  uint32_t FForkGeneration;
};

}  // namespace tdb

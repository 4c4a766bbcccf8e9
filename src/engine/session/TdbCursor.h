// TTdbCursor: what a table handle stands for. One independent position over one relation of a
// session's catalogue, with its own accessor (order, range, filter, record buffers, edit state)
// and what the interface adds on top: the order chosen by index name, the user key range, the
// two-stage filter (pending, then active), marks, the interface's result codes and the change
// callback towards the component.
//
// Order: the current index is kept as its name and direction (FSorting); attaching finds the
// index by that name again, so an index the relation renumbers after another session changed
// the table is still the one in use.
//
// Filters: a pending filter is set (SetUserSqlFilter with Background), then made active
// (ActivateFilter) and moved back to pending by DeactivateFilter. Static filters and marks are
// record-number lists: the active one is the accessor's bookmark list, walked in bookmark
// order; the pending one is FUserBookmarks. An incremental filter is the accessor's filter
// condition. A static filter keeps its condition, so a refresh after a change rebuilds its list.
//
// Results: 16-bit codes of the engine interface (cursorresult below); the engine reason goes
// to the session's last error through the relation services' error sink.
//
// The cursor is used by one thread at a time. It never reaches its session: it takes the
// catalogue (relations, default accessors, settings, services) and its own table handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbAccessor.h"
#include "TdbBookmarkList.h"
#include "TdbCatalog.h"

namespace tdb {

class TTdbCalculation;

// Result codes of cursor operations.
namespace cursorresult {
constexpr int16_t kInvalidExpression = -7;
constexpr int16_t kUnknownColumn = -10;
constexpr int16_t kNoRecord = -11;         // "The record does not exist"
constexpr int16_t kInvalidAccess = -15;    // a key range outside index order
constexpr int16_t kNoIndex = -16;          // "The index does not exist"
constexpr int16_t kNoSortIndex = -18;      // no index delivers a sort order
constexpr int16_t kCannotDelete = -20;
constexpr int16_t kCannotWrite = -25;
constexpr int16_t kCannotLock = -31;       // edit lock, edit right or read lock refused
constexpr int16_t kInvalidCondition = -44; // "Search-condition is invalid"
constexpr int16_t kWrongEditState = -57;
constexpr int16_t kEngineError = -100;     // the reason is the last error
constexpr int16_t kReadError = -201;       // "Error while reading from table"
}  // namespace cursorresult

enum class TTdbFilterKind { tfkNone, tfkIncremental, tfkStatic, tfkBookmarks };

// Syntaxes of condition texts.
enum class TTdbExpressionSyntax { tesZuzudEZ = 0, tesVazadOZA = 1 };

class TTdbCursor {
 public:
  // (session handle, table handle, deleted record number, record number moved into it)
  using TTdbTableCallback = std::function<void(int16_t, int16_t, int32_t, int32_t)>;

  // Filter modes of SetUserSqlFilter (low four bits) and Locate.
  static constexpr int kModeStatic = 1;
  static constexpr int kModeRemoveFromMarks = 3;
  static constexpr int kModeLocateAndGo = 5;
  static constexpr int kModeIntersectMarks = 6;
  static constexpr int kModeAddToMarks = 7;
  static constexpr int kModeIncremental = 15;

  // REQUIRES: the relation is open in the catalogue's slot rltnIdx.
  TTdbCursor(int16_t tableHdl, TTdbCatalog& catalog, TTdbRltnIdx rltnIdx, const std::u16string& name);
  ~TTdbCursor();
  TTdbCursor(const TTdbCursor&) = delete;
  TTdbCursor& operator=(const TTdbCursor&) = delete;

  void Open();
  void Close();

  // --- Properties ------------------------------------------------------------------------
  int16_t TableHdl() const { return FTableHdl; }
  int32_t DFNo() const { return FDFNo; }
  TTdbRltnIdx RltnIdx() const { return FRltnIdx; }
  TTdbCatalog& Catalog() const { return FCatalog; }
  TTdbAccessor& Accessor() const { return *FAccessor; }
  TTdbRelation& Relation() const { return FAccessor->Relation(); }
  TTdbFilterKind ActiveFilterKind() const { return FActiveFilterKind; }
  TTdbFilterKind UserFilterKind() const { return FUserFilterKind; }
  bool IsDirty() const { return FDirtyFlag; }
  int32_t RecordSize() const { return Relation().GetRecordSize(); }
  bool IsSequenced() const { return true; }
  bool CanModify() const;
  void SetOnChangeProc(TTdbTableCallback proc) { FOnChangeProc = std::move(proc); }

  // --- Navigation (TdbCursor.cpp) ---------------------------------------------------------
  // 1, or kNoRecord when no row passes; kReadError for other failures.
  int16_t First();
  int16_t Last();
  int16_t MoveBy(int32_t delta);
  int16_t Next() { return MoveBy(1); }
  // A record being appended is not stored yet and has no number: 0.
  int32_t GetRecordNo() const {
    return FAccessor->EditState() == TTdbEditState::esAppend ? 0 : FAccessor->RecordNo();
  }
  int32_t SetRecordNo(int32_t recordNo);
  int32_t GetSequenceNo() { return FAccessor->SequenceNo(); }
  int32_t SetSequenceNo(int32_t sequenceNo);
  int32_t RowCount() { return FAccessor->RecordCount(); }
  int16_t GetRecord(uint8_t* record);
  int16_t SetRecord(const uint8_t* record);

  // --- Order and range (TdbCursor.cpp) ---------------------------------------------------
  // An empty name selects physical order.
  int16_t SetIndex(const std::u16string& indexName, bool reverse);
  // The user index that delivers the column list in its own order; empty: physical order.
  int16_t SetSortOrder(const std::u16string& sortOrder);
  // Bounds from two record buffers under the current index; a count <= 0 means all parts.
  int16_t SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper, int fieldCountStart, int fieldCountEnd);
  void ClearUserRange();
  // Key search in the named index from the field values of `record`: the record number, 0
  // when none (the cursor stays), kNoIndex for an unknown index, kEngineError when the search
  // fails (the reason is the last error).
  int32_t LocateRec2(const std::u16string& indexName, const uint8_t* record, int indexItemCount, bool& exactMatch);

  // Key search from a text under the named index (empty: the current one), with the values of
  // the leading key parts separated by kKeyTextSeparator; as LocateRec2 otherwise
  // (TdbCursorKeyText.cpp). kEngineError when a value does not convert.
  static constexpr char16_t kKeyTextSeparator = u';';
  int32_t LocateRec1(const std::u16string& indexName, const std::u16string& keyText, bool& exactMatch);

  // --- Filters and searching (TdbCursorFilter.cpp) ----------------------------------------
  // 0, or kInvalidCondition when the text does not compile (the reason is the last error); an
  // engine error while the rows are gathered is thrown, and the filter is then off.
  int16_t SetUserSqlFilter(const std::u16string& text, TTdbExpressionSyntax syntax, int mode, bool background);
  int16_t ActivateFilter();
  void DeactivateFilter();
  // 1 found, 0 none, kInvalidCondition; moves only when mode's low four bits are 5.
  int16_t Locate(const std::u16string& text, TTdbExpressionSyntax syntax, int mode);
  // 1 when the cursor was dirty and rebuilt, else 0.
  int16_t Refresh(bool checkNet);
  void CheckModifications();

  // --- Marks (TdbCursorMarks.cpp): the pending record list as explicit marks --------------
  void AddMark(int32_t recordNo);
  void RemoveMark(int32_t recordNo);
  void ToggleMark(int32_t recordNo);
  bool IsMarked(int32_t recordNo) const;
  int32_t CountMarks() const { return FUserBookmarks.Count(); }
  std::vector<int32_t> GetMarks() const;
  void ClearMarks();
  // Orders the marks as the current order walks them.
  int16_t SortMarks();
  // The current record.
  int16_t Mark();
  int16_t Unmark();
  // The next (delta >= 0) or previous row satisfying the pending filter, from the first or
  // last row with `restart`: 1, kNoRecord, kCannotLock.
  int16_t GotoMark(int32_t delta, bool restart);

  // --- Marks as a whole (TdbCursorSelection.cpp) ------------------------------------------
  // Adds the record numbers that are not marked yet (those below 1 left out), in their order.
  void AddMarks(const std::vector<int32_t>& recordNos);
  // Every visible row; kCannotLock when the relation cannot be read.
  int16_t MarkAll();
  // The marks become exactly the given record numbers (those below 1 left out).
  void SetMarks(const std::vector<int32_t>& recordNos);
  // Orders the marks under the named index (empty: the current order); kNoIndex.
  int16_t SortMarks(const std::u16string& indexName);
  // Deletes every marked record that exists; the marks go. How many were deleted, or
  // kCannotDelete (those deleted before stay deleted).
  int32_t DeleteMarkedRecords();
  // Marks every record whose key under the named index (empty: the current one) equals the key
  // before it in the index, so one record of each key stays unmarked; how many it marked, or
  // kNoIndex.
  int32_t MarkDoubles(const std::u16string& indexName);
  // Two records in the cursor's order (record numbers, places in the bookmark list, or keys
  // under the current index with its direction), or under the named index: 0 less, 1 equal,
  // 2 greater; kNoIndex for an unknown index or a cursor without order, kNoRecord for a
  // number that names no record (or, in bookmark order, no listed one).
  int16_t CompareRecords(const std::u16string& indexName, int32_t recordNo1, int32_t recordNo2);

  // --- Links (TdbCursorLinks.cpp): the records a link column refers to ----------------------
  // The display text of the linked table's record with that id: 0, kUnknownColumn (no such
  // column, or no record with the id), -23 for a column that is no link, kEngineError.
  int16_t GetLinkText(int fieldNo, int32_t recordId, std::u16string& text);
  // The id of the linked record whose display text equals `text` (without regard to case);
  // matchKind 2 for one exact match, 1 for several exact matches or a record whose text starts
  // with `text` (the first of them answers), 0 and kNoRecord for none.
  int32_t FindLinkedRecordId(int fieldNo, const std::u16string& text, int32_t& matchKind);

  // The display text of the current record as a link shows it; kNoRecord, kEngineError.
  int16_t GetIdInfo(std::u16string& text);
  // Starts a new record whose display columns take the values of `idInfo` (separated as the
  // display text separates them); -19 for a table whose display text is its id.
  int16_t AppendWithIdInfo(const std::u16string& idInfo);
  // Starts a new record whose first link column to the primary cursor's relation refers to the
  // primary cursor's current record; -19 when there is no such column or record.
  int16_t AppendLinked(TTdbCursor& primary);
  // The slot of the table link column fieldNo refers to, opened when it is not open yet;
  // kUnknownColumn, -23 for no link column; raises error 88 when it cannot be opened.
  int16_t LinkedRelation(int fieldNo, TTdbRltnIdx& linked);

  // --- Replacing (TdbCursorReplace.cpp) -----------------------------------------------------
  // Sets column fieldNo to the value of `expression` on every row the cursor shows and answers
  // how many it changed; without `apply` only checks the expression (0). kUnknownColumn,
  // kInvalidExpression (a text that does not compile or whose value the column cannot take),
  // the edit results, kCannotWrite when a value cannot be computed or stored.
  int32_t Replace(int fieldNo, const std::u16string& expression, bool apply);

  // --- Editing (TdbCursorEdit.cpp) ----------------------------------------------------------
  int16_t Append();
  int16_t AppendDuplicate();
  int16_t AppendConfirm();
  int16_t AppendCancel();
  int16_t Edit();
  int16_t EditConfirm();
  int16_t EditCancel();
  int16_t DeleteRecord();

 private:
  // The order of the cursor: an index by name and direction; empty name: record order.
  struct TSorting {
    std::u16string IndexName;
    bool Reverse = false;
    bool operator==(const TSorting&) const = default;
  };

  // Re-establishes order, lists, range and position (TdbCursorFilter.cpp).
  void Attach();
  // Puts the accessor into the order the active filter and the sorting ask for, with the
  // range when in index order; the current record stays current.
  void ApplyOrder();
  // The slot of the sorting's index; engine error 6 when it is gone.
  int SortIndexNo() const;
  // The index slot of a name, -1 when none.
  int FindIndexNo(const std::u16string& indexName) const;
  // A key search's result in the interface's codes.
  static int32_t SearchResult(int32_t found);
  // The index that delivers the field list `sortOrder` in its own direction, or -1.
  int SortOrderIndexNo(const std::u16string& sortOrder);
  // The rows passing a condition in the cursor's order (record order without a sorting).
  void CollectRows(TTdbCondition& condition, TTdbBookmarkList& rows);
  void RebuildUserList();
  void RebuildActiveList();
  // Turns the pending filter into an explicit mark list (an incremental one: its rows).
  void MakeUserMarks();
  // Drops the active filter; with toPending it becomes the pending one.
  void RemoveActiveFilter(bool toPending);
  void ClearUserFilter();
  // Keeps the current record when it is still a row, else goes to the first row, else
  // before it.
  void Reposition();
  // After a record was written: the lists follow it, and the cursor leaves it when it is no
  // longer a row of the cursor.
  void AfterWrite(int32_t recordNo, bool appended);
  // Whether the record satisfies the pending filter.
  bool SatisfiesUserFilter(int32_t recordNo);
  std::unique_ptr<TTdbCondition> Compile(const std::u16string& text, TTdbExpressionSyntax syntax, int mode) const;
  // Compiles a filter or search text into `condition` (nil for an empty text); false, with the
  // reason reported as the last error, when it does not compile.
  bool CompileOrReport(const std::u16string& text, TTdbExpressionSyntax syntax, int mode,
                       std::unique_ptr<TTdbCondition>& condition) const;
  // An accessor result as a navigation result: 0 stays 0, a missing row kNoRecord, any other
  // failure kReadError.
  static int16_t NavigationResult(int32_t accessorResult);
  void ReportError(const ETdbEngine& error) const;
  // The record numbers of every row the cursor shows, in its order, under one read lock; the
  // position stays. Raises the engine error of the lock.
  std::vector<int32_t> VisibleRows();
  // The expression compiled and prepared for the column; raises its engine error.
  std::unique_ptr<TTdbCalculation> CompileReplacement(int fieldNo, const std::u16string& expression) const;
  void RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo);
  void RelationEmptied();

  const int16_t FTableHdl;
  TTdbCatalog& FCatalog;
  const TTdbRltnIdx FRltnIdx;
  const int32_t FDFNo;
  std::unique_ptr<TTdbAccessor> FAccessor;
  TTdbTableCallback FOnChangeProc;
  bool FDirtyFlag = false;
  TSorting FSorting;
  TTdbFilterKind FActiveFilterKind = TTdbFilterKind::tfkNone;
  std::unique_ptr<TTdbCondition> FActiveCondition;  // a static filter's, kept for rebuilding
  TTdbFilterKind FUserFilterKind = TTdbFilterKind::tfkNone;
  std::unique_ptr<TTdbCondition> FUserCondition;
  TTdbBookmarkList FUserBookmarks;
  TTdbLongIndexInfo FUserRangeLower;  // record number <= 0: no range
  TTdbLongIndexInfo FUserRangeUpper;
};

}  // namespace tdb

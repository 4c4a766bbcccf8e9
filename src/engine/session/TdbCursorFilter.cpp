// Cursor: attaching, the pending and active filter, condition search and refresh after changes.
#include <vector>

#include "TdbCursor.h"
#include "TdbCursorCondition.h"

namespace tdb {

namespace {

// Bit (record number - 1) for every live entry of the list up to `recordCount`.
std::vector<uint8_t> BitsOf(const TTdbBookmarkList& list, int32_t recordCount) {
  // The array has recordCount / 8 + 1 bytes, and record n sets bit (n - 1) % 8 of byte (n - 1) /
  // 8. For example, with 16 records there are 3 bytes, and record 16 sets bit 7 of byte 1. Entries
  // above recordCount are left out, so two lists built with the same count give arrays of equal
  // size.
  std::vector<uint8_t> bits(static_cast<size_t>(recordCount / 8 + 1), 0);
  for (int32_t index = list.FindFirst(); index >= 0; index = list.FindNext(index)) {
    const int32_t recNo = list.GetItem(index);
    if (recNo <= recordCount) bits[static_cast<size_t>((recNo - 1) / 8)] |= static_cast<uint8_t>(1u << ((recNo - 1) % 8));
  }
  return bits;
}

// Answers false for numbers below 1 or past the array, so any list entry may be tested.
bool HasBit(const std::vector<uint8_t>& bits, int32_t recNo) {
  const size_t byte = static_cast<size_t>((recNo - 1) / 8);
  return recNo >= 1 && byte < bits.size() && (bits[byte] & (1u << ((recNo - 1) % 8))) != 0;
}

// These kinds are walked through the accessor's bookmark list instead of an index or a filter
// condition.
bool IsListKind(TTdbFilterKind kind) { return kind == TTdbFilterKind::tfkStatic || kind == TTdbFilterKind::tfkBookmarks; }

}  // namespace

std::unique_ptr<TTdbCondition> TTdbCursor::Compile(const std::u16string& text, TTdbExpressionSyntax syntax,
                                                   int mode) const {
  return TdbCompileCursorCondition(Relation(), text, static_cast<int>(syntax), TdbConditionOptionsOfMode(mode));
}

bool TTdbCursor::CompileOrReport(const std::u16string& text, TTdbExpressionSyntax syntax, int mode,
                                 std::unique_ptr<TTdbCondition>& condition) const {
  try {
    // An empty text gives a null condition and still counts as success; callers read null as "no
    // filter".
    condition = text.empty() ? nullptr : Compile(text, syntax, mode);
    return true;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return false;
  }
}

// --- Order and lists ----------------------------------------------------------------------------

void TTdbCursor::CollectRows(TTdbCondition& condition, TTdbBookmarkList& rows) {
  // The list is emptied first, so it holds only this condition's rows, in the cursor's present
  // order.
  rows.Clear();
  if (FSorting.IndexName.empty()) {
    TdbCollectMatchingRows(Relation(), condition, kNoIndexNo, false, nullptr, nullptr, rows);
    return;
  }
  // A key range set in index order stays in force under a static filter.
  const bool ranged = FUserRangeLower.RecordNo() > 0;
  TdbCollectMatchingRows(Relation(), condition, SortIndexNo(), FSorting.Reverse, ranged ? &FUserRangeLower : nullptr,
                         ranged ? &FUserRangeUpper : nullptr, rows);
}

void TTdbCursor::RebuildUserList() {
  if (FUserCondition) CollectRows(*FUserCondition, FUserBookmarks);
}

// Without a condition, an empty list is exchanged in, which leaves the accessor's bookmark order
// empty.
void TTdbCursor::RebuildActiveList() {
  TTdbBookmarkList rows;
  if (FActiveCondition) CollectRows(*FActiveCondition, rows);
  FAccessor->ExchangeBookmarks(rows);
}

// A list filter takes bookmark access even under a sorting, because CollectRows already built the
// list in the sorting's order and range.
void TTdbCursor::ApplyOrder() {
  int16_t result;
  if (IsListKind(FActiveFilterKind)) {
    result = FAccessor->SetAccess(kBookmarkAccessId, false);
  } else if (!FSorting.IndexName.empty()) {
    result = FAccessor->SetAccess(SortIndexNo(), FSorting.Reverse);
  } else {
    result = FAccessor->SetAccess(kRecordNoAccessId, false);
  }
  if (result < 0) TdbRaiseResult(result);
  // The range applies only to index access; in bookmark access, CollectRows has already applied it
  // to the list.
  if (FAccessor->AccessType() == TTdbAccessType::tatIndex && FUserRangeLower.RecordNo() > 0)
    FAccessor->SetRange(FUserRangeLower, FUserRangeUpper);
}

void TTdbCursor::Reposition() {
  const int32_t current = FAccessor->RecordNo();
  // GotoRecord fails when the record is no longer a row, for example when it was deleted or
  // filtered out.
  if (current >= 1 && FAccessor->GotoRecord(current) == 0) return;
  if (FAccessor->First() != 0) FAccessor->ToBoT();
}

void TTdbCursor::Attach() {
  // The number is kept so that the same record can be sought again after the accessor is reset and
  // reordered.
  const int32_t remembered = FAccessor->RecordNo();
  FAccessor->Reset();
  // Lists are rebuilt before ApplyOrder so that bookmark access walks the fresh list. Incremental
  // filters test each row as it is reached and need no rebuild.
  if (FUserFilterKind == TTdbFilterKind::tfkStatic) RebuildUserList();
  if (FActiveFilterKind == TTdbFilterKind::tfkStatic) RebuildActiveList();
  ApplyOrder();
  if (remembered < 1 || FAccessor->GotoRecord(remembered) != 0) {
    if (FAccessor->First() != 0) FAccessor->ToBoT();
  }
  FDirtyFlag = false;
}

// --- Pending and active filter --------------------------------------------------------------

void TTdbCursor::ClearUserFilter() {
  FUserFilterKind = TTdbFilterKind::tfkNone;
  FUserCondition.reset();
  FUserBookmarks.Clear();
}

void TTdbCursor::RemoveActiveFilter(bool toPending) {
  if (FActiveFilterKind == TTdbFilterKind::tfkNone) return;
  TTdbBookmarkList rows;
  // An empty list is swapped in, so the accessor no longer walks the old rows. An incremental
  // condition comes back from the accessor, and a static one from FActiveCondition.
  FAccessor->ExchangeBookmarks(rows);
  std::unique_ptr<TTdbCondition> condition = FActiveFilterKind == TTdbFilterKind::tfkIncremental
                                                 ? FAccessor->ExchangeFilter(nullptr)
                                                 : std::move(FActiveCondition);
  // The active filter replaces whatever was pending; the previous pending list ends up in `rows`
  // and is dropped.
  if (toPending) {
    FUserFilterKind = FActiveFilterKind;
    FUserCondition = std::move(condition);
    std::swap(FUserBookmarks, rows);
  }
  FActiveFilterKind = TTdbFilterKind::tfkNone;
  FActiveCondition.reset();
}

void TTdbCursor::MakeUserMarks() {
  // A static list is already held, so only an incremental filter needs its rows collected. Any
  // earlier kind ends as explicit marks.
  if (FUserFilterKind == TTdbFilterKind::tfkIncremental) CollectRows(*FUserCondition, FUserBookmarks);
  FUserFilterKind = TTdbFilterKind::tfkBookmarks;
  FUserCondition.reset();
}

int16_t TTdbCursor::SetUserSqlFilter(const std::u16string& text, TTdbExpressionSyntax syntax, int mode,
                                     bool background) {
  std::unique_ptr<TTdbCondition> condition;
  if (!CompileOrReport(text, syntax, mode, condition)) return cursorresult::kInvalidCondition;
  // A failure while the rows are gathered (an overflow, a division by zero, a damaged file) is
  // not the text's fault: it passes on with its own reason, and no half-built filter stays.
  try {
    // The low four bits select the operation; the higher bits only set the compile options.
    switch (mode & 15) {
      case kModeStatic:
      case kModeIncremental: {
        const TTdbFilterKind kind = (mode & 15) == kModeStatic ? TTdbFilterKind::tfkStatic : TTdbFilterKind::tfkIncremental;
        // Background work changes only the pending filter; the active filter and the position
        // stay. An empty text just clears the pending filter.
        if (background) {
          ClearUserFilter();
          if (!condition) break;
          FUserFilterKind = kind;
          FUserCondition = std::move(condition);
          if (kind == TTdbFilterKind::tfkStatic) RebuildUserList();
          break;
        }
        // In the foreground the active filter is replaced, and an empty text leaves the cursor
        // with no filter at all.
        RemoveActiveFilter(false);
        if (condition) {
          FActiveFilterKind = kind;
          if (kind == TTdbFilterKind::tfkStatic) {
            FActiveCondition = std::move(condition);
            RebuildActiveList();
          } else {
            FAccessor->SetFilter(std::move(condition));
          }
        }
        ApplyOrder();
        Reposition();
        break;
      }
      case kModeRemoveFromMarks:
      case kModeIntersectMarks:
      case kModeAddToMarks: {
        MakeUserMarks();
        TTdbBookmarkList rows;
        // With an empty text, `rows` stays empty. Adding then changes nothing, intersecting
        // empties the marks, and removing changes nothing.
        if (condition) CollectRows(*condition, rows);
        const int32_t count = Relation().GetRecordCount();
        if ((mode & 15) == kModeAddToMarks) {
          // For example, with marks {3,5} and rows {2,3}, only 2 is appended, giving {3,5,2}. New
          // rows follow the old marks in the cursor's order.
          const std::vector<uint8_t> marked = BitsOf(FUserBookmarks, count);
          for (int32_t index = rows.FindFirst(); index >= 0; index = rows.FindNext(index))
            if (!HasBit(marked, rows.GetItem(index))) FUserBookmarks.Append(rows.GetItem(index));
        } else if ((mode & 15) == kModeIntersectMarks) {
          FUserBookmarks.IntersectWithBitArray(BitsOf(rows, count));
        } else {
          // For example, kept {3,5} and removed {3} leave {5}. Both arrays have the same size
          // because they share `count`.
          std::vector<uint8_t> kept = BitsOf(FUserBookmarks, count);
          const std::vector<uint8_t> removed = BitsOf(rows, count);
          for (size_t byte = 0; byte < kept.size(); ++byte) kept[byte] &= static_cast<uint8_t>(~removed[byte]);
          FUserBookmarks.IntersectWithBitArray(kept);
        }
        FUserBookmarks.Compress();
        break;
      }
      default:
        break;
    }
  } catch (...) {
    // For the filter modes, a failure removes the active filter and, in the background, the
    // pending one as well. In the mark modes, the changes already made to the marks stay.
    if ((mode & 15) == kModeStatic || (mode & 15) == kModeIncremental) {
      if (background) ClearUserFilter();
      RemoveActiveFilter(false);
    }
    throw;
  }
  return 0;
}

int16_t TTdbCursor::ActivateFilter() {
  try {
    RemoveActiveFilter(false);
    FActiveFilterKind = FUserFilterKind;
    // The condition must be moved before ClearUserFilter, which would reset it. For kind none, the
    // active filter simply becomes none.
    if (FUserFilterKind == TTdbFilterKind::tfkIncremental) FAccessor->SetFilter(std::move(FUserCondition));
    if (IsListKind(FUserFilterKind)) {
      // The pending list goes into the accessor, and the accessor's empty list comes back into
      // FUserBookmarks.
      FAccessor->ExchangeBookmarks(FUserBookmarks);
      // A static filter keeps its condition to rebuild the list after changes.
      FActiveCondition = std::move(FUserCondition);
    }
    ClearUserFilter();
    ApplyOrder();
    Reposition();
  } catch (const ETdbEngine& error) {
    ReportError(error);
    // The engine error's code is returned negated as the result.
    return static_cast<int16_t>(-error.Code());
  }
  return 0;
}

void TTdbCursor::DeactivateFilter() {
  try {
    // The active filter replaces the pending one, and the cursor shows every row again in the
    // sorting's order.
    RemoveActiveFilter(true);
    ApplyOrder();
    Reposition();
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
}

// --- Searching and refreshing -----------------------------------------------------------------

int16_t TTdbCursor::Locate(const std::u16string& text, TTdbExpressionSyntax syntax, int mode) {
  std::unique_ptr<TTdbCondition> condition;
  if (!CompileOrReport(text, syntax, mode, condition)) return cursorresult::kInvalidCondition;
  // A walk of its own, so the cursor keeps its place unless asked to move; in the cursor's
  // index order, so the row found first is the first the cursor shows.
  TTdbAccessor search(Relation(), FRltnIdx, u"Locate", FCatalog.Settings(), FCatalog.Services());
  search.SetFilter(std::move(condition));
  if (FAccessor->AccessType() == TTdbAccessType::tatIndex)
    search.SetAccess(FAccessor->CurrentIndexNo(), FAccessor->Reverse());
  int32_t found = 0;
  try {
    const TTdbRelationReadLock lock(Relation());
    found = search.FindFirstCommonRecord(*FAccessor);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kReadError;
  }
  // When nothing is found, 0 is returned and the cursor stays, even in mode kModeLocateAndGo.
  if (found <= 0) return 0;
  if ((mode & 15) == kModeLocateAndGo) FAccessor->GotoRecord(found);
  return 1;
}

void TTdbCursor::CheckModifications() {
  // Taking a relation's read lock takes in what other sessions changed; the relation then
  // tells its accessors, which makes this cursor dirty.
  TTdbRltnSet relations = FCatalog.DirectLinkSet(FRltnIdx);
  relations.set(FRltnIdx);
  // Slot 0 is skipped. An error on one relation is reported and the loop goes on to the others.
  for (size_t rltnIdx = 1; rltnIdx < relations.size(); ++rltnIdx) {
    if (!relations.test(rltnIdx)) continue;
    TTdbRelation* relation = FCatalog.GetRelation(static_cast<TTdbRltnIdx>(rltnIdx));
    if (!relation) continue;
    try {
      const TTdbRelationReadLock lock(*relation);
    } catch (const ETdbEngine& error) {
      ReportError(error);
    }
  }
}

int16_t TTdbCursor::Refresh(bool checkNet) {
  if (checkNet) CheckModifications();
  // The record buffer is invalidated on every call, whether or not the cursor is dirty.
  FAccessor->InvalidateRecBuf();
  if (!FDirtyFlag) return 0;
  // Rebuild errors are reported, yet the flag is cleared and 1 is returned. Order and position are
  // not reapplied here.
  try {
    if (FUserFilterKind == TTdbFilterKind::tfkStatic) RebuildUserList();
    if (FActiveFilterKind == TTdbFilterKind::tfkStatic) RebuildActiveList();
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
  FDirtyFlag = false;
  return 1;
}

}  // namespace tdb

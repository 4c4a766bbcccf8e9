// Cursor: creation, navigation with the interface's result codes, records, order and key range.
#include "TdbCursor.h"

#include <algorithm>

#include "TdbBaseTable.h"
#include "TdbFieldAccess.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"

namespace tdb {

namespace {
constexpr int kNoSuitableIndex = 6;
}  // namespace

// The cursor gets its own accessor on the relation in rltnIdx, beside the catalogue's default one,
// so the catalogue counts the relation as in use while the cursor lives. The relation must already
// be open in that slot, since GetRelation's result is dereferenced. FDFNo is the session-wide
// relation handle of that slot.
TTdbCursor::TTdbCursor(int16_t tableHdl, TTdbCatalog& catalog, TTdbRltnIdx rltnIdx, const std::u16string& name)
    : FTableHdl(tableHdl),
      FCatalog(catalog),
      FRltnIdx(rltnIdx),
      FDFNo(catalog.CalcRltnHdl(rltnIdx)),
      FAccessor(std::make_unique<TTdbAccessor>(*catalog.GetRelation(rltnIdx), rltnIdx, name, catalog.Settings(),
                                               catalog.Services())) {
  FUserBookmarks.SetCapacity(10000);
  // These callbacks capture this; that holds because the accessor is a unique_ptr member and is
  // destroyed with the cursor.
  FAccessor->OnRecordDeleted = [this](TTdbAccessor&, int32_t deleted, int32_t moved) { RecordDeleted(deleted, moved); };
  FAccessor->OnRelationChanged = [this](TTdbAccessor&) { FDirtyFlag = true; };
  FAccessor->OnRelationEmptied = [this](TTdbAccessor&) { RelationEmptied(); };
}

TTdbCursor::~TTdbCursor() = default;

// The filter kind is reset before Attach. An engine error goes to the session's error handler
// instead of leaving Open.
void TTdbCursor::Open() {
  FActiveFilterKind = TTdbFilterKind::tfkNone;
  try {
    Attach();
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
}

void TTdbCursor::Close() {
  // An unfinished insert or edit is cancelled, not posted, before the filters are removed.
  if (FAccessor->EditState() != TTdbEditState::esBrowse) FAccessor->Cancel();
  RemoveActiveFilter(true);
  ClearUserFilter();
}

bool TTdbCursor::CanModify() const {
  // Any one of the append, edit or delete rights is enough.
  return (Relation().Rights() & (tdbright::kAppend | tdbright::kEdit | tdbright::kDelete)) != 0;
}

void TTdbCursor::ReportError(const ETdbEngine& error) const {
  // With no OnError handler set, the error is dropped.
  if (FCatalog.Services().OnError) FCatalog.Services().OnError(error);
}

// Any non-negative accessor result means success (0). kMissingRow becomes kNoRecord, and every
// other negative result becomes kReadError.
int16_t TTdbCursor::NavigationResult(int32_t accessorResult) {
  if (accessorResult >= 0) return 0;
  return accessorResult == kMissingRow ? cursorresult::kNoRecord : cursorresult::kReadError;
}

// --- Navigation -------------------------------------------------------------------------------

int16_t TTdbCursor::First() {
  Refresh(true);
  const int16_t result = NavigationResult(FAccessor->First());
  // First and Last answer 1 on success, while MoveBy answers 0.
  return result == 0 ? 1 : result;
}

int16_t TTdbCursor::Last() {
  Refresh(true);
  const int16_t accessorResult = FAccessor->Last();
  // Other failures reached the last error already.
  if (accessorResult == kMissingRow) ReportError(ETdbEngine(-kMissingRow));
  const int16_t result = NavigationResult(accessorResult);
  return result == 0 ? 1 : result;
}

int16_t TTdbCursor::MoveBy(int32_t delta) { return NavigationResult(FAccessor->MoveBy(delta)); }

// -1 places the cursor before the first row and answers 0. Any value below -1 answers kNoRecord.
// Otherwise the answer is the row number the accessor reports after the jump.
int32_t TTdbCursor::SetRecordNo(int32_t recordNo) {
  if (recordNo == -1) {
    FAccessor->ToBoT();
    return 0;
  }
  if (recordNo < -1) return cursorresult::kNoRecord;
  // After the last row is a place only a record being appended may take.
  if (recordNo == 0) return FAccessor->EditState() == TTdbEditState::esAppend ? 0 : cursorresult::kNoRecord;
  if (FAccessor->GotoRecord(recordNo) != 0) return cursorresult::kNoRecord;
  return FAccessor->RecordNo();
}

int32_t TTdbCursor::SetSequenceNo(int32_t sequenceNo) {
  const int16_t result = FAccessor->GotoSequenceNo(sequenceNo);
  // A negative accessor result means the row could not be reached. A result of kOutsideSequence
  // means the accessor stopped on the first or last row.
  if (result < 0) return cursorresult::kNoRecord;
  // On the first or last row instead of a row that is not there: that row's own number.
  return result == kOutsideSequence ? FAccessor->SequenceNo() : sequenceNo;
}

int16_t TTdbCursor::GetRecord(uint8_t* record) {
  FAccessor->GetRecord(record);
  // While browsing, the record goes out exactly as the accessor filled it. Only while editing or
  // appending are pending blob references adjusted.
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return 0;
  // A value set but not yet written shows as reference -1, so the caller knows it is there.
  TTdbRelation& relation = Relation();
  for (const TTdbPendingBlob& blob : FAccessor->PendingBlobs()) {
    if (blob.Transient) continue;
    const TTdbFieldPlace place = relation.FieldPlace(blob.FieldNo);
    int32_t reference = 0;
    // A reference that cannot be read, or is below 1, is overwritten. For example, a memo set but
    // not yet written with reference 0 reads back as -1.
    if (!ReadInt32Field(record, place, reference) || reference < 1) WriteInt32Field(record, place, -1, false);
  }
  return 0;
}

int16_t TTdbCursor::SetRecord(const uint8_t* record) {
  // The work is done on a copy of RecordSize bytes, so the caller's buffer stays unchanged.
  std::vector<uint8_t> copy(record, record + RecordSize());
  TTdbRelation& relation = Relation();
  for (int fieldNo = 1; fieldNo <= relation.ColumnDefs().Count(); ++fieldNo) {
    const int16_t type = relation.GetDataType(fieldNo);
    if (type != ctMemo && type != ctBlob && type != ctWideMemo) continue;
    const TTdbFieldPlace place = relation.FieldPlace(fieldNo);
    int32_t reference = 0;
    // Negative memo and blob references, such as the -1 that GetRecord writes, are reset to 0
    // before the accessor sees the record. A record read during an edit can therefore be passed
    // straight back.
    if (ReadInt32Field(copy.data(), place, reference) && reference < 0) WriteInt32Field(copy.data(), place, 0, false);
  }
  return FAccessor->SetRecord(copy.data());
}

// --- Order and range ------------------------------------------------------------------------

int TTdbCursor::FindIndexNo(const std::u16string& indexName) const {
  // Only base tables have named indexes. The answer is also -1 when the named index has no open
  // index file.
  const auto* table = dynamic_cast<const TTdbBaseTable*>(&Relation());
  const int indexNo = table ? table->FindIndexByName(indexName) : -1;
  return indexNo >= 0 && Relation().GetIndexFile(indexNo) ? indexNo : -1;
}

int TTdbCursor::SortIndexNo() const {
  const int indexNo = FindIndexNo(FSorting.IndexName);
  // This throws rather than answering -1, so the caller is expected to catch ETdbEngine.
  if (indexNo < 0) throw ETdbEngine(kNoSuitableIndex, {Utf16ToUtf8(FSorting.IndexName)});
  return indexNo;
}

int16_t TTdbCursor::SetIndex(const std::u16string& indexName, bool reverse) {
  TSorting sorting;
  // An empty name leaves the default sorting: no index, not reversed.
  if (!indexName.empty()) {
    const int indexNo = FindIndexNo(indexName);
    if (indexNo < 0) return cursorresult::kNoIndex;
    // The name the table knows it by, so that equal names compare equal.
    sorting.IndexName = static_cast<const TTdbBaseTable&>(Relation()).GetIndexName(indexNo);
    sorting.Reverse = reverse;
  }
  // An unchanged sorting keeps the range and skips Attach.
  if (sorting == FSorting) return 0;
  // Range keys are keys of one index: another index drops them.
  if (sorting.IndexName != FSorting.IndexName) {
    FUserRangeLower = TTdbLongIndexInfo();
    FUserRangeUpper = TTdbLongIndexInfo();
  }
  FSorting = std::move(sorting);
  try {
    // If Attach fails, FSorting already holds the new sorting and any range dropped above stays
    // dropped. Only the error code is answered.
    Attach();
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return static_cast<int16_t>(-error.Code());
  }
  return 0;
}

int TTdbCursor::SortOrderIndexNo(const std::u16string& sortOrder) {
  TTdbRelation& relation = Relation();
  const TTdbRelationServices& services = FCatalog.Services();
  // CalcIndexDefinition may throw; SetSortOrder catches that.
  const std::unique_ptr<TTdbSortDef> wanted = CalcIndexDefinition(
      sortOrder, false, relation.KeyColumns(), relation.GetLevel(), services.CaseSensitive, services.CalculationFactory);
  for (int indexNo = 0; indexNo <= relation.GetLastIndexNo(); ++indexNo) {
    const TTdbIndexFile* file = relation.GetIndexFile(indexNo);
    if (!file) continue;
    // A unique index orders the rows as a non-unique one on the same key does.
    wanted->IsUnique = file->IndexDef()->IsUnique;
    bool reverse = false;
    // Only a forward match counts; an index that gives the order only in reverse is passed over.
    if (file->IndexDef()->Equals(*wanted, false, reverse) && !reverse) return indexNo;
  }
  return -1;
}

int16_t TTdbCursor::SetSortOrder(const std::u16string& sortOrder) {
  if (sortOrder.empty()) return SetIndex(u"", false);
  const auto* table = dynamic_cast<const TTdbBaseTable*>(&Relation());
  // Only base tables can name an index to sort by.
  if (!table) return cursorresult::kNoSortIndex;
  int indexNo = -1;
  try {
    indexNo = SortOrderIndexNo(sortOrder);
  } catch (const ETdbEngine& error) {
    // A sort order that cannot be parsed is reported, and then it falls through to kNoSortIndex
    // like an order with no matching index.
    ReportError(error);
  }
  if (indexNo < 0) return cursorresult::kNoSortIndex;
  return SetIndex(table->GetIndexName(indexNo), false) < 0 ? cursorresult::kNoSortIndex : 0;
}

int16_t TTdbCursor::SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper, int fieldCountStart,
                                 int fieldCountEnd) {
  // A range needs index access, because its keys are keys of the current index.
  if (FAccessor->AccessType() != TTdbAccessType::tatIndex) return cursorresult::kInvalidAccess;
  TTdbIndexFile* file = Relation().GetIndexFile(FAccessor->CurrentIndexNo());
  if (!file) return cursorresult::kInvalidAccess;
  TTdbSortDef& definition = *file->IndexDef();
  const int levels = static_cast<int>(definition.Items.size());
  // A count of 0 or less means all key items, and larger counts are capped. For example, with 3
  // items: 2 gives 2, 0 gives 3, and 5 gives 3.
  const auto cut = [&](int count) { return count <= 0 ? levels : std::min(count, levels); };
  try {
    TTdbLongIndexInfo lower(definition);
    TTdbLongIndexInfo upper(definition);
    // The lower key takes record number 1 and the upper key takes kLastRecordNo, so rows that tie
    // with a bound key fall inside the range at both ends.
    CalcIndexInfo(rangeLower, definition, 1, lower);
    CompleteIndexInfo(lower, definition, cut(fieldCountStart), false);
    CalcIndexInfo(rangeUpper, definition, kLastRecordNo, upper);
    CompleteIndexInfo(upper, definition, cut(fieldCountEnd), true);
    // The stored range changes only after both keys are built, so a failure leaves the previous
    // range in force.
    FUserRangeLower = std::move(lower);
    FUserRangeUpper = std::move(upper);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return static_cast<int16_t>(-error.Code());
  }
  FAccessor->SetRange(FUserRangeLower, FUserRangeUpper);
  // The result of First is not checked, so an empty range still answers 0.
  FAccessor->First();
  return 0;
}

void TTdbCursor::ClearUserRange() {
  FUserRangeLower = TTdbLongIndexInfo();
  FUserRangeUpper = TTdbLongIndexInfo();
  FAccessor->ClearRange();
  // Only a static filter's list is rebuilt once the range is gone. A rebuild error is reported,
  // not answered.
  if (FActiveFilterKind != TTdbFilterKind::tfkStatic) return;
  try {
    RebuildActiveList();
  } catch (const ETdbEngine& error) {
    ReportError(error);
  }
}

int32_t TTdbCursor::SearchResult(int32_t found) {
  // The accessor answers a failure with the negated engine error, already the last error.
  return found < 0 ? cursorresult::kEngineError : found;
}

int32_t TTdbCursor::LocateRec2(const std::u16string& indexName, const uint8_t* record, int indexItemCount,
                               bool& exactMatch) {
  const int indexNo = FindIndexNo(indexName);
  if (indexNo < 0) return cursorresult::kNoIndex;
  TTdbSortDef& definition = *Relation().GetIndexFile(indexNo)->IndexDef();
  TTdbLongIndexInfo search(definition);
  try {
    // The search key takes record number 0. A key that cannot be built answers kEngineError, just
    // as a failed search does.
    CalcIndexInfo(record, definition, 0, search);
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  return SearchResult(FAccessor->LocateRecord2(indexNo, search, indexItemCount, exactMatch));
}

}  // namespace tdb

/*
 * Implements the relation machinery on top of the storage hooks that subclasses supply. Public
 * reading operations wrap their body in Guarded, which turns a raised engine error into its
 * negated number. They take a TTdbRelationReadLock and resolve the index slot through
 * RequireIndexFile. They then work on a copy of the caller's item, widened by FullItem to the
 * definition's item size. Listeners live in a vector guarded by FListenerLock and are copied
 * before each call. FRecBuffer is scratch space shared by ItemOfRecord and its callers, which size
 * it first. Field access maps a 1-based column number through GetColumnDef and hands its
 * FieldPlace to the free field readers and writers.
 */
#include "TdbRelation.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "TdbColumnDataTypes.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

// Engine error numbers raised here; through Guarded each surfaces as its negation, e.g.
// kNotADataField as -14.
constexpr int kNotADataField = 14;
constexpr int kNoSuitableIndex = 6;
constexpr int kNotANumber = 46;
constexpr int kIndexCorrupt = 95;
constexpr int kNoRecordIdColumn = 64;
constexpr int kTypeMismatch = 44;

// The item bytes widened to the definition's item size, so the trees may copy a whole item.
std::vector<uint8_t> FullItem(const TTdbLongIndexInfo& item, const TTdbSortDef& definition) {
  // Pads with zeros up to FSize, e.g. a 12-byte item under FSize 20 gains 8 zero bytes; resize
  // also cuts a longer item down to FSize.
  std::vector<uint8_t> bytes = item.Bytes();
  bytes.resize(static_cast<size_t>(definition.FSize), 0);
  return bytes;
}

// The definition's first `levels` levels (a calculated definition has one).
TTdbSortDef LeadingLevels(const TTdbSortDef& definition, int levels) {
  // FSize stays the full definition's size, so items built for the whole definition can be
  // compared under the shorter one; `levels` must not exceed Items.size().
  TTdbSortDef part;
  part.IsVarSize = definition.IsVarSize;
  part.IsCalculated = definition.IsCalculated;
  part.FSize = definition.FSize;
  part.FTableLevel = definition.FTableLevel;
  part.Items.assign(definition.Items.begin(), definition.Items.begin() + levels);
  part.LevelCount = static_cast<int16_t>(levels);
  return part;
}

}  // namespace

TTdbRelation::TTdbRelation(const TTdbRelationServices* services) : FServices(services) {}

TTdbRelation::~TTdbRelation() = default;

void TTdbRelation::ReportError(const ETdbEngine& error) const {
  // Services and their error sink are optional; without them the error is dropped here.
  if (FServices && FServices->OnError) FServices->OnError(error);
}

// Must run after FColumnDefs changes, since index definitions are built from FKeyColumns.
void TTdbRelation::UpdateKeyColumns() { FKeyColumns = KeyColumnsOf(FColumnDefs); }

// --- Listeners ------------------------------------------------------------------------------

void TTdbRelation::AddAccessor(IRelationListener* accessor) {
  // A listener already present is not added again, so it is told once and one RemoveAccessor takes
  // it out.
  std::lock_guard guard(FListenerLock);
  if (std::find(FClientAccessors.begin(), FClientAccessors.end(), accessor) == FClientAccessors.end())
    FClientAccessors.push_back(accessor);
}

void TTdbRelation::RemoveAccessor(IRelationListener* accessor) {
  std::lock_guard guard(FListenerLock);
  std::erase(FClientAccessors, accessor);
}

IRelationListener* TTdbRelation::GetClientAccessor(int index) const {
  std::lock_guard guard(FListenerLock);
  // An index outside 0 to count - 1 answers null rather than raising.
  return index >= 0 && static_cast<size_t>(index) < FClientAccessors.size() ? FClientAccessors[static_cast<size_t>(index)]
                                                                           : nullptr;
}

int TTdbRelation::GetCountAccessors() const {
  std::lock_guard guard(FListenerLock);
  return static_cast<int>(FClientAccessors.size());
}

std::vector<IRelationListener*> TTdbRelation::Listeners() const {
  std::lock_guard guard(FListenerLock);
  // A copy taken under the lock, so notification loops run without holding it.
  return FClientAccessors;
}

template <class TCall>
void TTdbRelation::Notify(TCall&& call) {
  // While disabled, notifications are dropped, not queued; the catch-up is the single
  // RelationChanged sent by EnableNotifications.
  if (FNotificationDisableCount > 0) return;
  for (IRelationListener* listener : Listeners()) call(*listener);
}

void TTdbRelation::EnableNotifications(bool enabled) {
  if (!enabled) {
    ++FNotificationDisableCount;
    return;
  }
  // An enable at count 0 is ignored, so the count never goes negative: disable, disable, enable,
  // enable sends exactly one RelationChanged, at the last call.
  if (FNotificationDisableCount == 0) return;
  if (--FNotificationDisableCount == 0) NotifyRelationChanged();
}

void TTdbRelation::NotifyRecordMoved(int32_t recNo, int32_t fromRecNo) {
  Notify([&](IRelationListener& l) { l.RecordMoved(recNo, fromRecNo); });
}

void TTdbRelation::NotifyRecordChanged(int32_t recNo) {
  Notify([&](IRelationListener& l) { l.RecordChanged(recNo); });
}

void TTdbRelation::NotifyRelationChanged() {
  Notify([](IRelationListener& l) { l.RelationChanged(); });
}

void TTdbRelation::NotifyRelationEmptied() {
  Notify([](IRelationListener& l) { l.RelationEmptied(); });
}

bool TTdbRelation::CanRemoveIndex(int indexNo) {
  // Every listener is asked, even after one refuses; each sees the answer so far in `allowed` and
  // the last value stands. This and NotifyIndexRemoved bypass Notify, so they ignore the disable
  // count.
  bool allowed = true;
  for (IRelationListener* listener : Listeners()) listener->CanRemoveIndex(indexNo, allowed);
  return allowed;
}

void TTdbRelation::NotifyIndexRemoved(int indexNo) {
  for (IRelationListener* listener : Listeners()) listener->IndexRemoved(indexNo);
}

bool TTdbRelation::IsEditedByListener(int32_t recNo, const IRelationListener* excluded) {
  // Stops at the first listener other than `excluded` that edits the record.
  for (IRelationListener* listener : Listeners())
    if (listener != excluded && listener->IsEditing(recNo)) return true;
  return false;
}

// --- Index navigation -----------------------------------------------------------------------

TTdbIndexFile& TTdbRelation::RequireIndexFile(int indexNo) {
  // A slot beyond FLastIndexNo and an empty or unopenable slot both give error 95 naming the
  // slot's index.
  TTdbIndexFile* file = indexNo >= 0 && indexNo <= FLastIndexNo ? GetIndexFile(indexNo) : nullptr;
  if (!file) throw ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(IndexNameOf(indexNo))});
  return *file;
}

int16_t TTdbRelation::FindFirstIndexInfo(int indexNo, TTdbLongIndexInfo& value) {
  return StepIndex(indexNo, value, &TTdbIndexFile::Erster_Index);
}

int16_t TTdbRelation::FindLastIndexInfo(int indexNo, TTdbLongIndexInfo& value) {
  return StepIndex(indexNo, value, &TTdbIndexFile::Letzter_Index);
}

int16_t TTdbRelation::FindNextIndexInfo(int indexNo, TTdbLongIndexInfo& value) {
  return StepIndex(indexNo, value, &TTdbIndexFile::Naechster_Index);
}

int16_t TTdbRelation::FindPrevIndexInfo(int indexNo, TTdbLongIndexInfo& value) {
  return StepIndex(indexNo, value, &TTdbIndexFile::Vorheriger_Index);
}

int16_t TTdbRelation::StepIndex(int indexNo, TTdbLongIndexInfo& value, int16_t (TTdbIndexFile::*step)(uint8_t*)) {
  return Guarded([&]() -> int16_t {
    TTdbRelationReadLock lock(*this);
    TTdbIndexFile& file = RequireIndexFile(indexNo);
    std::vector<uint8_t> item = FullItem(value, *file.IndexDef());
    // The index file steps on the widened copy in place.
    const int16_t result = (file.*step)(item.data());
    // `value` changes only on result 0, so at the end or on an error it keeps its old bytes.
    if (result == 0) value.Bytes() = std::move(item);
    return result;
  });
}

int16_t TTdbRelation::FindSortInfo(int accessId, const TTdbLongIndexInfo& searchInfo, TTdbLongIndexInfo& foundInfo) {
  return Guarded([&]() -> int16_t {
    // Checked before the lock is taken; ids 100 and up name no index and give -6 through Guarded.
    if (accessId < 0 || accessId >= kMaxAccessId)
      throw ETdbEngine(kNoSuitableIndex, {"Index#" + std::to_string(accessId)});
    TTdbRelationReadLock lock(*this);
    TTdbIndexFile& file = RequireIndexFile(accessId);
    const TTdbSortDef& definition = *file.IndexDef();
    std::vector<uint8_t> item = FullItem(searchInfo, definition);
    // Kept because Suche_Index overwrites `item` with the item it finds.
    const std::vector<uint8_t> searched = item;
    const int16_t result = file.Suche_Index(item.data());
    // Error codes below -1 pass through; -1 and any other nonzero result mean no item is not
    // smaller and answer 0.
    if (result < -1) return result;
    if (result != 0) return 0;
    foundInfo.Bytes() = std::move(item);
    // 3 needs equal keys on all levels and a nonzero searched record number. A search with record
    // number 0 answers 1 even when the found key equals it.
    return IsSameIndexInfo(foundInfo.Data(), searched.data(), definition) ? 3 : 1;
  });
}

// --- Key comparison -------------------------------------------------------------------------

int TTdbRelation::FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef) {
  // Tries prefixes of 1, 2, … levels; IndexLess clears `unique` when the prefix compares equal.
  // Example: keys equal on level 1 and differing on level 2 give count 1 equal, count 2 still
  // unique, result 1.
  const int levels = static_cast<int>(sortDef.Items.size());
  for (int count = 1; count <= levels; ++count) {
    const TTdbSortDef leading = LeadingLevels(sortDef, count);
    bool unique = true;
    IndexLess(value1, value2, leading, 0, unique);
    if (unique) return count - 1;
  }
  return levels;
}

bool TTdbRelation::IsSameIndexKey(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef) {
  bool unique = true;
  IndexLess(value1, value2, sortDef, 0, unique);
  return !unique;
}

bool TTdbRelation::IsSameIndexInfo(const uint8_t* value1, const uint8_t* value2, const TTdbSortDef& sortDef) {
  // The record number is the item's first Int32; a searched item with record number 0 never counts
  // as the same.
  return IsSameIndexKey(value1, value2, sortDef) && TdwMemory::ReadInt32(value2, 0) != 0;
}

int32_t TTdbRelation::LocateRecord(const uint8_t* recBuffer, int indexNo) {
  return Guarded([&]() -> int32_t {
    TTdbRelationReadLock lock(*this);
    TTdbIndexFile& file = RequireIndexFile(indexNo);
    TTdbSortDef& definition = *file.IndexDef();
    TTdbLongIndexInfo search(definition);
    // CalcIndexInfo builds the key from the buffer; record number 1 is then replaced by 0 so the
    // search targets the first item of that key.
    CalcIndexInfo(recBuffer, definition, 1, search);
    search.SetRecordNo(0);
    std::vector<uint8_t> item = FullItem(search, definition);
    // Any nonzero search result answers 0, error codes included.
    if (file.Suche_Index(item.data()) != 0) return 0;
    // Only the keys are compared; the found item's record number is read from its first four
    // bytes.
    return IsSameIndexKey(item.data(), search.Data(), definition) ? TdwMemory::ReadInt32(item.data(), 0) : 0;
  });
}

// --- Record ids -----------------------------------------------------------------------------

int32_t TTdbRelation::FindRecordId(int32_t recordId) {
  // Ids below 1 are stored as null by SetRecordId, so they cannot be found.
  if (recordId < 1 || FInrIndexNo == kNoIndexNo || FRecordIdFieldNo == 0) return 0;
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()), 0);
  // A zeroed buffer with only the id set is searched through FInrIndexNo.
  SetRecordId(record.data(), recordId);
  // A damaged index may name a record the relation does not hold.
  const int32_t recNo = LocateRecord(record.data(), FInrIndexNo);
  return recNo >= 1 && recNo <= GetRecordCount() ? recNo : 0;
}

int32_t TTdbRelation::ReadRecordId(int32_t recordNo) {
  // Returned as a negative value, not raised; a ReadRecord failure below is passed on the same
  // way.
  if (FRecordIdFieldNo == 0) return -kNoRecordIdColumn;
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()), 0);
  if (const int16_t result = ReadRecord(recordNo, record.data()); result < 0) return result;
  int32_t recordId = 0;
  GetRecordId(record.data(), recordId);
  return recordId;
}

int16_t TTdbRelation::GetRecordId(const uint8_t* buffer, int32_t& recordId) const {
  if (FRecordIdFieldNo == 0) {
    // INT32_MIN marks "no id" alongside the -1 result.
    recordId = INT32_MIN;
    return -1;
  }
  recordId = TdwMemory::ReadInt32(buffer, static_cast<size_t>(GetFieldPos(FRecordIdFieldNo)));
  return 0;
}

void TTdbRelation::SetRecordId(uint8_t* buffer, int32_t recordId) const {
  if (FRecordIdFieldNo == 0) return;
  // recordId < 1 passes undefined = true, so 0 or a negative id stores null.
  WriteRecordIdField(buffer, FieldPlace(FRecordIdFieldNo), recordId, recordId < 1);
}

// --- Ranges ---------------------------------------------------------------------------------

int16_t TTdbRelation::CalcRangeInfo(TTdbAccessType accessType, int indexNo, std::u16string_view indStr,
                                    TTdbLongIndexInfo& indexInfo, char16_t separator, bool first) {
  return Guarded([&]() -> int16_t {
    if (accessType == TTdbAccessType::tatIndex) {
      TTdbRelationReadLock lock(*this);
      TTdbIndexFile& file = RequireIndexFile(indexNo);
      // The lower bound gets record number 1 and the upper kLastRecordNo, so every item whose key
      // equals a bound falls inside the range.
      StringToIndex(*file.IndexDef(), indStr, first ? 1 : kLastRecordNo, separator, indexInfo);
      return 0;
    }
    // Every access type other than tatIndex parses a number. Text that is not an integer within
    // Int32 range raises 46, e.g. "3000000000" or "abc".
    const std::optional<int64_t> number = TextToInt(indStr);
    if (!number || *number < INT32_MIN || *number > INT32_MAX)
      throw ETdbEngine(kNotANumber, {Utf16ToUtf8(indStr)});
    indexInfo.SetRecordNo(static_cast<int32_t>(*number));
    return 0;
  });
}

int TTdbRelation::TestFilterRange(int indexNo, const TTdbLongIndexInfo* lower, const TTdbLongIndexInfo* upper,
                                  const TTdbLongIndexInfo& test, TStrCmpOptions options) {
  // Unlike RequireIndexFile, a missing index answers 0 (inside) without raising.
  TTdbIndexFile* file = indexNo >= 0 && indexNo <= FLastIndexNo ? GetIndexFile(indexNo) : nullptr;
  if (!file) return 0;
  const TTdbSortDef& definition = *file->IndexDef();
  const std::vector<uint8_t> item = FullItem(test, definition);
  bool unique = true;
  // A bound equal to the test item is not Less in either direction, so it counts as inside. The
  // `unique` flag is shared by both comparisons and only their Less results decide.
  if (upper && IndexLess(FullItem(*upper, definition).data(), item.data(), definition, options, unique)) return 1;
  if (lower && IndexLess(item.data(), FullItem(*lower, definition).data(), definition, options, unique)) return 1;
  return 0;
}

// --- Bookmark lists in key order ------------------------------------------------------------

void TTdbRelation::ItemOfRecord(int32_t recNo, TTdbSortDef& definition, TTdbLongIndexInfo& item) {
  // A read failure is raised with the relation's name; callers run inside Guarded, which turns it
  // into a negative code.
  if (const int16_t result = ReadRecord(recNo, FRecBuffer.data()); result < 0)
    TdbRaiseResult(result, {Utf16ToUtf8(GetName())});
  CalcIndexInfo(FRecBuffer.data(), definition, recNo, item);
  // Padded to FSize so IndexLess compares full-width items.
  item.Bytes().resize(static_cast<size_t>(definition.FSize), 0);
}

int16_t TTdbRelation::InsertRecordIntoBookmarks(int32_t recNo, TTdbBookmarkList& bookmarks, int indexNo) {
  return Guarded([&]() -> int16_t {
    TTdbRelationReadLock lock(*this);
    TTdbIndexFile& file = RequireIndexFile(indexNo);
    TTdbSortDef& definition = *file.IndexDef();
    // ItemOfRecord reads into FRecBuffer, so it must hold a whole record first.
    FRecBuffer.resize(static_cast<size_t>(GetRecordSize()));
    bookmarks.Compress();
    TTdbLongIndexInfo inserted(definition);
    TTdbLongIndexInfo listed(definition);
    ItemOfRecord(recNo, definition, inserted);
    // The first position whose item sorts after the inserted one, comparing keys only.
    int32_t low = 0;
    int32_t high = bookmarks.Size();
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      ItemOfRecord(bookmarks.GetItem(middle), definition, listed);
      bool unique = true;
      // Moves left only when the inserted item sorts strictly before the listed one. Equal keys
      // move right, so recNo lands after them: keys 1, 2, 2, 3 with an inserted 2 end with low =
      // 3. Each probe reads one record.
      if (IndexLess(inserted.Data(), listed.Data(), definition, 0, unique) && unique)
        high = middle;
      else
        low = middle + 1;
    }
    bookmarks.InsertAt(low, recNo);
    return 0;
  });
}

int16_t TTdbRelation::SortBookmarks(std::u16string_view indexExpression, TTdbBookmarkList& bookmarks) {
  return Guarded([&]() -> int16_t {
    TTdbRelationReadLock lock(*this);
    // A definition made for this call only from the relation's key columns and level; without
    // services it is case-insensitive and has no calculation factory.
    std::unique_ptr<TTdbSortDef> definition =
        CalcIndexDefinition(indexExpression, false, FKeyColumns, GetLevel(), FServices && FServices->CaseSensitive,
                            FServices ? FServices->CalculationFactory : nullptr);
    FRecBuffer.resize(static_cast<size_t>(GetRecordSize()));
    bookmarks.Compress();
    // Each listed record's item is computed once before sorting, not on each comparison.
    std::vector<TTdbLongIndexInfo> items(static_cast<size_t>(bookmarks.Size()), TTdbLongIndexInfo(*definition));
    for (int32_t i = 0; i < bookmarks.Size(); ++i)
      ItemOfRecord(bookmarks.GetItem(i), *definition, items[static_cast<size_t>(i)]);
    // std::sort is not stable, so records with equal keys may end in any order among themselves.
    std::sort(items.begin(), items.end(), [&](const TTdbLongIndexInfo& a, const TTdbLongIndexInfo& b) {
      bool unique = true;
      return IndexLess(a.Data(), b.Data(), *definition, 0, unique);
    });
    // Writes the record numbers back in the sorted order, position by position.
    for (int32_t i = 0; i < bookmarks.Size(); ++i) bookmarks.SetItem(i, items[static_cast<size_t>(i)].RecordNo());
    return 0;
  });
}

// --- Field access ---------------------------------------------------------------------------

const TTdbColumnDef& TTdbRelation::GetColumnDef(int fieldNo) const {
  // Raises 14 for 0, negatives and numbers past the count; FColumnDefs is 0-based, hence fieldNo -
  // 1.
  if (fieldNo < 1 || fieldNo > FColumnDefs.Count()) throw ETdbEngine(kNotADataField, {std::to_string(fieldNo)});
  return FColumnDefs[fieldNo - 1];
}

int TTdbRelation::FindColumn(std::u16string_view name, bool caseSensitive) const {
  for (int i = 0; i < FColumnDefs.Count(); ++i) {
    const std::u16string& columnName = FColumnDefs[i].Name();
    // Names are compared exactly or through SameName; the first match gives its 1-based number.
    if (caseSensitive ? columnName == name : SameName(columnName, std::u16string(name))) return i + 1;
  }
  return 0;
}

TTdbFieldPlace TTdbRelation::FieldPlace(int fieldNo) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  // Bundles position, size, table level and the null-indicator option for the free field
  // functions.
  return {column.Position(), column.Size(), GetLevel(), (column.Options() & colopt::kNullIndicator) != 0};
}

bool TTdbRelation::IsNull(const uint8_t* record, int fieldNo) const {
  return IsNullField(record, FieldPlace(fieldNo), GetDataType(fieldNo));
}

bool TTdbRelation::GetInt16(const uint8_t* record, int fieldNo, int16_t& value) const {
  return ReadInt16Field(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetInt32(const uint8_t* record, int fieldNo, int32_t& value) const {
  return ReadInt32Field(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetInt64(const uint8_t* record, int fieldNo, int64_t& value) const {
  return ReadInt64Field(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetUInt8(const uint8_t* record, int fieldNo, uint8_t& value) const {
  // Enum columns pass a flag to the byte reader.
  return ReadByteField(record, FieldPlace(fieldNo), value, GetDataType(fieldNo) == ctEnum);
}
bool TTdbRelation::GetBoolean(const uint8_t* record, int fieldNo, bool& value) const {
  // The byte starts at 0, so the value reads false if the reader leaves it untouched; any nonzero
  // byte reads true.
  uint8_t byte = 0;
  const bool present = ReadByteField(record, FieldPlace(fieldNo), byte);
  value = byte != 0;
  return present;
}
bool TTdbRelation::GetDouble(const uint8_t* record, int fieldNo, double& value) const {
  return ReadDoubleField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetTicks(const uint8_t* record, int fieldNo, int64_t& value) const {
  return ReadTimeField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetTimeStamp(const uint8_t* record, int fieldNo, TTdbTimeStamp& value) const {
  return ReadTimeStampField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetGuid(const uint8_t* record, int fieldNo, TTdbGuid& value) const {
  return ReadGuidField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetLink(const uint8_t* record, int fieldNo, int32_t& value) const {
  return ReadRecordIdField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetAnsiString(const uint8_t* record, int fieldNo, std::string& value) const {
  return ReadAnsiStringField(record, FieldPlace(fieldNo), value);
}
bool TTdbRelation::GetWideString(const uint8_t* record, int fieldNo, std::u16string& value) const {
  return ReadWideStringField(record, FieldPlace(fieldNo), value);
}

bool TTdbRelation::GetAsStringW(const uint8_t* record, int fieldNo, std::u16string& value) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  const TTdbDataType& type = *column.DataType();
  // Null is judged by the column's type at the value's position, and the text is cleared for it.
  if (type.IsNullAt(record + column.Position())) {
    value.clear();
    return false;
  }
  value = type.TextAt(record + column.Position());
  return true;
}

bool TTdbRelation::GetAsStringA(const uint8_t* record, int fieldNo, std::string& value) const {
  std::u16string text;
  const bool present = GetAsStringW(record, fieldNo, text);
  // Converted to UTF-8 even for null, which gives an empty string.
  value = Utf16ToUtf8(text);
  return present;
}

void TTdbRelation::GetValue(uint8_t* record, int fieldNo, TTdbDataValue& value) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  // The cell refers into `record`, so writes through it change the record itself.
  column.DataType()->SetReference(value, record + column.Position());
}

void TTdbRelation::SetInt16(uint8_t* record, int fieldNo, int16_t value, bool undefined) const {
  WriteInt16Field(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetInt32(uint8_t* record, int fieldNo, int32_t value, bool undefined) const {
  WriteInt32Field(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetInt64(uint8_t* record, int fieldNo, int64_t value, bool undefined) const {
  WriteInt64Field(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetUInt8(uint8_t* record, int fieldNo, uint8_t value, bool undefined) const {
  WriteByteField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetBoolean(uint8_t* record, int fieldNo, bool value, bool undefined) const {
  WriteByteField(record, FieldPlace(fieldNo), value ? 1 : 0, undefined);
}
void TTdbRelation::SetDouble(uint8_t* record, int fieldNo, double value, bool undefined) const {
  WriteDoubleField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetTicks(uint8_t* record, int fieldNo, int64_t value, bool undefined) const {
  WriteTimeField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetTimeStamp(uint8_t* record, int fieldNo, const TTdbTimeStamp& value, bool undefined) const {
  WriteTimeStampField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetGuid(uint8_t* record, int fieldNo, const TTdbGuid& value, bool undefined) const {
  WriteGuidField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetLink(uint8_t* record, int fieldNo, int32_t value, bool undefined) const {
  WriteRecordIdField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetAnsiString(uint8_t* record, int fieldNo, std::string_view value, bool undefined) const {
  WriteAnsiStringField(record, FieldPlace(fieldNo), value, undefined);
}
void TTdbRelation::SetWideString(uint8_t* record, int fieldNo, std::u16string_view value, bool undefined) const {
  WriteWideStringField(record, FieldPlace(fieldNo), value, undefined);
}

void TTdbRelation::SetAsStringW(uint8_t* record, int fieldNo, std::u16string_view value, bool undefined) const {
  TTdbDataValue cell;
  // The cell points into the record, so SetNull and ConvertFromString write the value in place.
  GetValue(record, fieldNo, cell);
  const TTdbDataType& type = *GetColumnDef(fieldNo).DataType();
  if (undefined)
    type.SetNull(cell);
  else
    type.ConvertFromString(cell, value);
}

void TTdbRelation::PutValue(uint8_t* record, int fieldNo, const TTdbDataValue& value,
                            const TTdbDataType& valueType) const {
  const TTdbDataType& type = *GetColumnDef(fieldNo).DataType();
  // Checked before any write, so on error 44 the record is left unchanged.
  if (!TTdbDataType::CanConvert(valueType, type, true))
    throw ETdbEngine(kTypeMismatch, {TTdbDataType::MismatchText(valueType, type)});
  TTdbDataValue cell;
  GetValue(record, fieldNo, cell);
  TTdbDataType::Convert(value, cell, valueType, type, true);
}

void TTdbRelation::SetNull(uint8_t* record, int fieldNo) const {
  SetNullField(record, FieldPlace(fieldNo), GetDataType(fieldNo));
}

void TTdbRelation::CopyField(const uint8_t* from, uint8_t* to, int fieldNo) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  // Copies the column's raw bytes, whatever null or value representation they hold.
  std::memcpy(to + column.Position(), from + column.Position(), static_cast<size_t>(column.Size()));
}

bool TTdbRelation::RecordFieldsEqual(const uint8_t* record1, const uint8_t* record2, int fieldNo) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  // Compares raw bytes, not values through the column's type as CompareFields does.
  return std::memcmp(record1 + column.Position(), record2 + column.Position(), static_cast<size_t>(column.Size())) == 0;
}

int TTdbRelation::CompareFields(const uint8_t* record1, const uint8_t* record2, int fieldNo) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  const TTdbDataType& type = *column.DataType();
  // Both sides use the column's own type, with comparison options 0.
  return type.CompareAt(record1 + column.Position(), record2 + column.Position(), type, 0);
}

}  // namespace tdb

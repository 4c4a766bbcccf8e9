/*
 * Implements the table component over one engine relation and one cursor on it. Opening puts the
 * table into the database catalogue to get FRltnHdl, creates the cursor, and then loads table
 * info, index definitions, check constraints and the chosen order. Key searches and ranges share
 * one pattern: values go through the fields into one of the FKeyBuffers while the dataset is
 * temporarily in dsSetKey, and then the engine is asked to locate the record or set the range from
 * those buffers. FIndexName and FIndexFieldNames exclude each other, and setting one clears the
 * other. Index definitions come from parsing the engine's index descriptions.
 */
#include "TdbTable.h"

#include <algorithm>

#include "TdbText.h"

namespace tdb::da {

namespace {

// The engine answer for a missing index, which gets its own message in ApplyIndexName.
constexpr int32_t kIndexDoesNotExist = -16;
// Passed as the key-part count when every part of the key is to be used.
constexpr int16_t kAllKeyParts = 256;

// Removes one .ind or .tdbi suffix, ignoring case, e.g. "Main.IND" becomes "Main". A name that is
// only the extension is returned unchanged.
std::u16string WithoutIndexExtension(const std::u16string& name) {
  for (std::u16string_view extension : {std::u16string_view(u".ind"), std::u16string_view(u".tdbi")}) {
    if (name.size() > extension.size() &&
        SameTextIgnoringCase(std::u16string_view(name).substr(name.size() - extension.size()), extension))
      return name.substr(0, name.size() - extension.size());
  }
  return name;
}

std::string Quoted(std::string_view format, const std::u16string& argument) {
  return FormatMessage(format, {ToUtf8(argument)});
}

}  // namespace

TTdbTable::TTdbTable() = default;

// Close may fail in the engine, but a destructor must not throw, so every exception is dropped
// here.
TTdbTable::~TTdbTable() {
  try {
    Close();
  } catch (...) {
    // Closing in a destructor: the cursor goes with the component whatever the engine says.
  }
}

// ---- Properties -----------------------------------------------------------------------------

void TTdbTable::SetTableName(const std::u16string& name) {
  if (name == FTableName) return;
  // The name can change only while the table is closed, unless it is the same name, which returns
  // early.
  CheckInactive();
  FTableName = name;
  DataEvent(TDataEvent::dePropertyChange);
}

void TTdbTable::SetTableLevel(int32_t level) {
  // Only levels 1 to 6 are accepted, the range whose layouts LocateColumn handles.
  if (level < 1 || level > 6) throw EDatabaseError("Invalid table level " + std::to_string(level));
  StoreTableLevel(level);
}

void TTdbTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

void TTdbTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

// ---- Opening and closing --------------------------------------------------------------------

int16_t TTdbTable::OpenTableHandle() {
  TTdbDatabase& database = Database();
  if (FTableName.empty()) throw EDatabaseError(Quoted("No table name defined for \"%s\".", Name()));
  const bool force = FOpenMode == TTdbTableOpenMode::tomForce;
  // The first attempt asks for all access rights.
  int32_t rltnHdl = database.OpenTableIntoCatalogue(
      FTableName, FPassword, database.UsageFlags(FExclusive, kAllAccessRights, FFlushMode), force);
  // On -1, if neither the table nor the database is read-only, the open is retried with access
  // rights 0.
  if (rltnHdl == -1 && !FReadOnly && !database.ReadOnly())
    rltnHdl = database.OpenTableIntoCatalogue(FTableName, FPassword, database.UsageFlags(FExclusive, 0, FFlushMode), force);
  // A relation handle must be at least 1, and any other answer raises with the database's error
  // text.
  if (rltnHdl < 1) RaiseEngineError(database.Handle(), Quoted("Opening table \"%s\"", FTableName), rltnHdl);
  FRltnHdl = static_cast<int16_t>(rltnHdl);
  // The cursor name comes from the component name, or from the table name when the component has
  // none.
  const std::u16string cursorName = Name().empty() ? u"VCLTable_For_" + FTableName : u"VCLTable_" + Name();
  const int32_t tableHdl = TdbTableCreate(FRltnHdl, EngineText(cursorName).data());
  if (tableHdl <= 0) RaiseEngineError(database.Handle(), Quoted("Opening ZorudIV table %s", FTableName), tableHdl);
  return static_cast<int16_t>(tableHdl);
}

// The order matters. Table info and field data must exist before the key buffers are sized with
// RecBufSize and initialised, and index definitions before an index is applied. A field-name order
// takes precedence over an index name, and InternalFirst then positions on the first record in
// that order.
void TTdbTable::AfterCursorOpen() {
  ReadTableInfo();
  SetCanModify(GetCanModify() && !FReadOnly);
  for (auto& buffer : FKeyBuffers) {
    buffer.assign(static_cast<size_t>(RecBufSize()), 0);
    InitRecordBuffer(buffer.data());
  }
  RefreshIndexDefs();
  RefreshCheckConstraints();
  if (!FIndexFieldNames.empty()) ApplyIndexFieldNames();
  else if (!FIndexName.empty()) ApplyIndexName();
  InternalFirst();
}

// Key buffers are freed and emptied so KeyBuffer returns null while the table is closed. FRltnHdl
// 0 stops GetIndexNames from querying a closed relation.
void TTdbTable::BeforeCursorClose() {
  for (auto& buffer : FKeyBuffers) {
    if (!buffer.empty()) FreeRecordBuffer(buffer.data());
    buffer.clear();
  }
  FRltnHdl = 0;
}

// ---- Indexes --------------------------------------------------------------------------------

void TTdbTable::RefreshIndexDefs() {
  FIndexDefs.clear();
  int32_t result = 0;
  // The engine returns a comma list of index names, such as A,B.
  const std::u16string names = ReadEngineText(1023, [&](TTdbChar* text, int32_t maxLen) {
    return TdbRltnGetIndexNames(FRltnHdl, text, maxLen);
  }, &result);
  for (const std::u16string& name : SplitList(names, u',')) {
    TTdbIndexDef def;
    def.Name = name;
    int32_t answer = 0;
    const std::u16string description = ReadEngineText(1023, [&](TTdbChar* text, int32_t maxLen) {
      return TdbRltnGetIndexDesc(FRltnHdl, EngineText(name).data(), text, maxLen, 1, 0);
    }, &answer);
    // A negative answer marks the index as unreadable, and the warning text becomes its
    // expression.
    if (answer < 0) {
      def.Expression = u"CORRUPT: DELETE AND RECREATE";
    } else if (!description.empty() && description.front() == u'(') {
      const size_t close = description.rfind(u')');
      def.Expression = description.substr(1, close == std::u16string::npos || close == 0 ? std::u16string::npos : close - 1);
      def.Options |= static_cast<uint32_t>(TIndexOption::ixExpression);
    } else {
      // Otherwise it is a field list in which '-' marks descending order. "A,-B" gives Fields
      // "A;B" and DescendingFields "B".
      for (std::u16string item : SplitList(description, u',')) {
        if (!item.empty() && item.front() == u'-') {
          item.erase(0, 1);
          def.DescendingFields += (def.DescendingFields.empty() ? u"" : u";") + item;
        }
        def.Fields += (def.Fields.empty() ? u"" : u";") + item;
      }
    }
    // The answer also reports the index kind: 2 marks it primary and unique, 1 unique only.
    if (answer == 2) def.Options |= static_cast<uint32_t>(TIndexOption::ixPrimary) | static_cast<uint32_t>(TIndexOption::ixUnique);
    else if (answer == 1) def.Options |= static_cast<uint32_t>(TIndexOption::ixUnique);
    FIndexDefs.push_back(std::move(def));
  }
}

void TTdbTable::ReadTableInfo() {
  TTdbTableInfo info{};
  // When the info cannot be read, the previous collation, encryption and capacity values are kept.
  if (TdbRltnGetTableInfo(FRltnHdl, &info) < 0) return;
  FCollation = FromEngine(info.Language, 41);
  // An encryption code beyond the known methods leaves FEncryptionMethod unchanged instead of
  // casting an unknown value.
  if (info.EncryptionMethod <= static_cast<uint8_t>(TTdbEncryptionMethod::temRijndael))
    FEncryptionMethod = static_cast<TTdbEncryptionMethod>(info.EncryptionMethod);
  FCapacity = info.Capacity;
}

void TTdbTable::RefreshCheckConstraints() {
  FCheckConstraints.clear();
  const int32_t count = TdbRltnGetCheckCount(FRltnHdl);
  for (int32_t i = 0; i < count; ++i) {
    TTdbCheckSpec spec{};
    // Checks whose spec cannot be read are skipped, so the list may hold fewer entries than the
    // engine's count.
    if (TdbRltnGetCheckSpec(FRltnHdl, i, &spec) < 0) continue;
    FCheckConstraints.push_back({FromEngine(spec.Name, 41), FromEngine(spec.SearchCondition, 256)});
  }
}

std::vector<std::u16string> TTdbTable::GetIndexNames() {
  // Refreshes from the engine only while the relation is open. Otherwise it lists the definitions
  // from the last open.
  if (FRltnHdl > 0) RefreshIndexDefs();
  std::vector<std::u16string> names;
  for (const TTdbIndexDef& def : FIndexDefs) names.push_back(def.Name);
  return names;
}

void TTdbTable::ApplyIndexName() {
  // The suffix is stripped from the stored name too, so later comparisons and ActiveIndexName use
  // the bare name.
  FIndexName = WithoutIndexExtension(FIndexName);
  const int32_t answer = TdbTableSetIndex(Handle(), EngineText(FIndexName).data(), 0);
  const std::string message = Quoted("The index %s does not exist", FIndexName);
  if (answer == kIndexDoesNotExist) throw EDatabaseError(message);
  if (answer != 0) RaiseEngine(answer, message);
}

void TTdbTable::ApplyIndexFieldNames() {
  std::u16string list = FIndexFieldNames;
  // Field names are kept ';'-separated but the engine wants commas, so "A;B" is sent as "A,B".
  std::replace(list.begin(), list.end(), u';', u',');
  const int32_t answer = TdbTableSetSortOrder(Handle(), EngineText(list).data());
  if (answer != 0) RaiseEngine(answer, "Setting index field names");
}

// The active record stays current, now in the new order.
void TTdbTable::StayOnRecordAfterOrderChange() {
  // The position is marked changed and, when records are buffered, the cursor is synced to the
  // active record before Resync rebuilds the buffers in the new order.
  CursorPosChanged();
  if (BufferedRecordCount() > 0) UpdateCursorPos();
  Resync(false, true);
}

void TTdbTable::SetIndexName(const std::u16string& name) {
  if (name == FIndexName) return;
  // While open, a change needs browse state. While closed, the name is only stored and is applied
  // at the next open.
  if (Active()) CheckBrowseState();
  FIndexFieldNames.clear();
  FIndexName = name;
  if (!Active()) return;
  ApplyIndexName();
  StayOnRecordAfterOrderChange();
}

void TTdbTable::SetIndexFieldNames(const std::u16string& names) {
  if (names == FIndexFieldNames) return;
  if (Active()) CheckBrowseState();
  FIndexName.clear();
  FIndexFieldNames = names;
  if (!Active()) return;
  ApplyIndexFieldNames();
  StayOnRecordAfterOrderChange();
}

std::u16string TTdbTable::ActiveIndexName() {
  if (!FIndexName.empty()) return WithoutIndexExtension(FIndexName);
  int32_t answer = 0;
  const std::u16string name = ReadEngineText(44, [&](TTdbChar* text, int32_t maxLen) {
    return TdbTableGetAccess(Handle(), text, maxLen);
  }, &answer);
  // Only the field-name order reaches this engine call, because an index name returns early above.
  if (answer < 0) RaiseEngine(answer, "Retrieven active index name");
  return name;
}

std::vector<TField*> TTdbTable::IndexFields() {
  // Needs either an index name or field names. Which one is set decides how the key fields are
  // found.
  if (FIndexName.empty() && FIndexFieldNames.empty()) throw EDatabaseError("This operation requires an active index.");
  const TTdbIndexDef* found = nullptr;
  auto byName = [&](const std::u16string& name) -> const TTdbIndexDef* {
    for (const TTdbIndexDef& def : FIndexDefs)
      if (SameTextIgnoringCase(def.Name, name)) return &def;
    return nullptr;
  };
  std::u16string fields;
  if (!FIndexName.empty()) {
    const std::u16string name = WithoutIndexExtension(FIndexName);
    found = byName(name);
    // When no definition has the given name, the engine's real name for it is tried once. If
    // neither matches, the result is an empty field list.
    if (found == nullptr) {
      const std::u16string real = ReadEngineText(44, [&](TTdbChar* text, int32_t maxLen) {
        return TdbRltnGetRealIndexName(FRltnHdl, EngineText(name).data(), text, maxLen);
      });
      found = byName(real);
    }
    if (found != nullptr) fields = found->Fields;
  } else {
    const std::u16string active = ActiveIndexName();
    const std::u16string description = ReadEngineText(1023, [&](TTdbChar* text, int32_t maxLen) {
      return TdbRltnGetIndexDesc(FRltnHdl, EngineText(active).data(), text, maxLen, 1, 0);
    });
    // The descending markers are dropped, since only the field names matter here.
    for (std::u16string item : SplitList(description, u',')) {
      if (!item.empty() && item.front() == u'-') item.erase(0, 1);
      fields += (fields.empty() ? u"" : u";") + item;
    }
  }
  std::vector<TField*> result;
  for (const std::u16string& name : SplitList(fields, u';')) result.push_back(&FieldByName(name));
  return result;
}

// ---- Key buffers ----------------------------------------------------------------------------

uint8_t* TTdbTable::KeyBuffer() {
  // FCurrentKeyIndex decides which of the key buffers the key-state field writes go to.
  auto& buffer = FKeyBuffers[static_cast<size_t>(FCurrentKeyIndex)];
  return buffer.empty() ? nullptr : buffer.data();
}

void TTdbTable::EditKeyBuffer(TKeyIndex index, bool clear) {
  CheckBrowseState();
  FCurrentKeyIndex = index;
  // Clearing resets the whole key buffer, and without it earlier key values stay in place.
  if (clear) InternalInitRecord(KeyBuffer());
  SetState(TDataSetState::dsSetKey);
  DataEvent(TDataEvent::deDataSetChange);
}

void TTdbTable::EndKeyEditing() {
  // deCheckBrowseMode is sent before the state returns to browse, so linked controls can finish
  // pending key edits.
  DataEvent(TDataEvent::deCheckBrowseMode);
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TTdbTable::Post() {
  // In dsSetKey, Post and Cancel both simply leave key editing, since the key buffer is not a
  // record to save.
  if (State() == TDataSetState::dsSetKey) EndKeyEditing();
  else TTdbDataSet::Post();
}

void TTdbTable::Cancel() {
  if (State() == TDataSetState::dsSetKey) EndKeyEditing();
  else TTdbDataSet::Cancel();
}

// The values go into the index fields in order; the fields after them keep what they held.
void TTdbTable::SetKeyFields(TKeyIndex index, const std::vector<TFieldValue>& values) {
  // Values are written in the order of the index fields.
  const std::vector<TField*> fields = IndexFields();
  FCurrentKeyIndex = index;
  // While the temporary dsSetKey state is active, each SetValue takes SetFieldData's key branch,
  // where read-only fields are allowed.
  const TSavedState saved = SetTempState(TDataSetState::dsSetKey, nullptr);
  try {
    for (size_t i = 0; i < values.size(); ++i) {
      // More values than index fields raise. The state is restored, but the values written before
      // the error stay in the key buffer.
      if (i >= fields.size())
        throw EDatabaseError(FormatMessage("Active index has only %d fields", {std::to_string(fields.size())}));
      fields[i]->SetValue(values[i]);
    }
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

// ---- Key search -----------------------------------------------------------------------------

bool TTdbTable::KeySearch(int16_t keyParts, bool exact, const std::string& context) {
  CheckBrowseState();
  DoBeforeScroll();
  UpdateCursorPos();
  // The engine's record number is saved so a failed exact search can put the cursor back.
  const int32_t before = TdbTableGetRecNo(Handle());
  CursorPosChanged();
  TTdbBool exactMatch = exact ? 1 : 0;
  // The search always uses the lookup key buffer and the active index's name. keyParts limits how
  // many leading key fields must agree.
  const int32_t found = TdbTableLocateRec2(Handle(), EngineText(ActiveIndexName()).data(),
                                           FKeyBuffers[static_cast<size_t>(TKeyIndex::kiLookup)].data(), keyParts,
                                           &exactMatch);
  if (found < 0) RaiseEngine(found, context);
  // An exact search takes only an entry that agrees in the given parts; the cursor stays
  // where it was otherwise.
  if (found == 0 || (exact && exactMatch == 0)) {
    // A non-exact hit during an exact search has already moved the engine cursor, so it is reset
    // to `before`.
    if (found > 0) TdbTableSetRecNo(Handle(), before);
    if (exact) return false;
    // A nearest search that finds nothing moves to the last record.
    Last();
    return false;
  }
  SetOutOfTableState(TOutOfTableState::ootNone);
  // The dataset's buffers are rebuilt around the record the engine found.
  Resync(exact, true);
  DoAfterScroll();
  return true;
}

bool TTdbTable::GotoKey() {
  // Only an index name qualifies, so a field-name order does not satisfy GotoKey or FindKey.
  if (FIndexName.empty()) throw EDatabaseError("GotoKey needs an active index");
  return KeySearch(kAllKeyParts, true, "Searching record by key");
}

bool TTdbTable::FindKey(const std::vector<TFieldValue>& keyValues) {
  if (FIndexName.empty()) throw EDatabaseError("GotoKey needs an active index");
  CheckBrowseState();
  SetKeyFields(TKeyIndex::kiLookup, keyValues);
  // Only as many key parts as values are compared. Two values on a three-field index match on the
  // first two fields.
  return KeySearch(static_cast<int16_t>(keyValues.size()), true, "Searching record by key");
}

void TTdbTable::GotoNearest() { KeySearch(kAllKeyParts, false, "Searching nearest record"); }

void TTdbTable::FindNearest(const std::vector<TFieldValue>& keyValues) {
  CheckBrowseState();
  SetKeyFields(TKeyIndex::kiLookup, keyValues);
  KeySearch(kAllKeyParts, false, "Searching nearest record");
}

// ---- Ranges ---------------------------------------------------------------------------------

void TTdbTable::ApplyRangeWith(int16_t startCount, int16_t endCount) {
  // The range comes from the start and end key buffers. The counts say how many leading key fields
  // each end uses.
  const int32_t answer = TdbTableSetRange(Handle(), FKeyBuffers[static_cast<size_t>(TKeyIndex::kiRangeStart)].data(),
                                          FKeyBuffers[static_cast<size_t>(TKeyIndex::kiRangeEnd)].data(), RecordSize(),
                                          startCount, endCount);
  if (answer < 0) RaiseEngine(answer, "Setting range");
  // Answer 0 moves to the first record. A positive answer leaves positioning as it is.
  if (answer == 0) First();
}

void TTdbTable::SetRange(const std::vector<TFieldValue>& startValues, const std::vector<TFieldValue>& endValues) {
  CheckBrowseState();
  SetKeyFields(TKeyIndex::kiRangeStart, startValues);
  SetKeyFields(TKeyIndex::kiRangeEnd, endValues);
  // The counts come from the number of values given for each end.
  ApplyRangeWith(static_cast<int16_t>(startValues.size()), static_cast<int16_t>(endValues.size()));
}

void TTdbTable::ApplyRange() {
  CheckBrowseState();
  // Applies the key buffers as they are, with 0 for both counts.
  ApplyRangeWith(0, 0);
}

void TTdbTable::CancelRange() {
  CheckBrowseState();
  // The cursor is synced to the active record before the range is cleared, so the dataset can stay
  // on that record afterwards.
  UpdateCursorPos();
  TdbTableClearRange(Handle());
  CursorPosChanged();
  Resync(false, true);
}

// ---- Word filter ----------------------------------------------------------------------------

void TTdbTable::HandWordFilter(const std::u16string& words, const std::u16string& condition) {
  // Word filtering is available only from table level 4 upward.
  if (TableLevel() < 4) throw EDatabaseError("Keyword table must be defined and active for keyword filtering");
  const int32_t answer = TdbTableSetWordFilter(Handle(), EngineText(FFulltextIndexName).data(), EngineText(words).data(),
                                               static_cast<int16_t>(condition.empty() ? 1 : 6));
  if (answer < 0) RaiseEngine(answer, "Setting word filter");
}

}  // namespace tdb::da

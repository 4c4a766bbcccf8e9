// Filtering of TTdbDataSet: the engine's condition filter, the event filter's interplay, the
// find operations, locating by field values and selections.
#include <cmath>
#include <cstdio>

#include "TdbDataSet.h"
#include "TdbText.h"

namespace tdb::da {

namespace {

constexpr uint32_t kCaseInsensitive = static_cast<uint32_t>(TFilterOption::foCaseInsensitive);
constexpr uint32_t kNoPartialCompare = static_cast<uint32_t>(TFilterOption::foNoPartialCompare);

}  // namespace

// Bits 0..3: 1 static, 15 incremental; 16 case-insensitive; 32 wildcards; 64 local formats.
uint16_t TTdbDataSet::FilterModeWord(uint32_t options) const {
  // Example: incremental, case-insensitive and partial compare allowed gives 15|16|32|64 = 127. A
  // default-method filter with foNoPartialCompare set and case-sensitive compare gives 1|64 = 65.
  uint16_t mode = FFilterMethod == TTdbFilterMethod::tfeIncremental ? 15 : 1;
  if ((options & kCaseInsensitive) != 0) mode |= 16;
  if ((options & kNoPartialCompare) == 0) mode |= 32;
  return static_cast<uint16_t>(mode | 64);
}

// On failure the engine keeps its previous condition, and a filter that was on is switched on
// again before the error is raised.
void TTdbDataSet::HandFilterToEngine(const std::u16string& text, const std::u16string& words, uint32_t options) {
  const uint16_t mode = FilterModeWord(options);
  // The engine filter is switched off only when it is on and holds a condition or a word filter.
  if (Filtered() && (!FFilterW.empty() || !FWordFilter.empty())) TdbTableActivateFilter(FTableHdl, 0);
  const int32_t answer = TdbTableSetSQLFilter(FTableHdl, EngineText(text).data(), mode, 1);
  // With an empty condition and no words, the engine filter stays off even though Filtered() is
  // true.
  if (Filtered() && (!text.empty() || !words.empty())) TdbTableActivateFilter(FTableHdl, 1);
  CheckEngineResult(answer, "Setting filter");
  // The word filter is handed over only after the condition was accepted; the base class ignores
  // it.
  if (!words.empty()) HandWordFilter(words, text);
  // FFilterUpdated tells SetFiltered and FindRecord that the engine already holds the current
  // condition, so they need not hand it over again.
  FFilterUpdated = true;
}

// A changed condition, word filter or option reaches the engine at once while filtering is on,
// and at the next switch-on otherwise; an open filtered dataset then goes to its first record.
bool TTdbDataSet::ChangeFilter(const std::u16string& text, const std::u16string& words, uint32_t options) {
  // For an inactive dataset the setters only store the value, and the caller sees false, so
  // nothing moves to the first record.
  if (!Active()) return false;
  CheckBrowseState();
  // The comparison needs the old values, so each setter calls this before storing its new value.
  if (text != FFilterW || words != FWordFilter || options != FilterOptions()) {
    // When filtering is off, the change only marks the engine's condition as stale (FFilterUpdated
    // false).
    if (Filtered()) HandFilterToEngine(text, words, options);
    else FFilterUpdated = false;
  }
  // The count is dropped even when nothing changed.
  FFilteredRecordCount = -1;
  return Filtered();
}

void TTdbDataSet::SetFilterText(const std::u16string& text) {
  // The new text is stored only after ChangeFilter, whose comparison with FFilterW needs the old
  // text.
  const bool restart = ChangeFilter(text, FWordFilter, FilterOptions());
  FFilterW = text;
  StoreFilterText(text);
  if (restart) First();
}

void TTdbDataSet::SetWordFilter(const std::u16string& words) {
  const bool restart = ChangeFilter(FFilterW, words, FilterOptions());
  FWordFilter = words;
  if (restart) First();
}

void TTdbDataSet::SetFilterOptions(uint32_t options) {
  const bool restart = ChangeFilter(FFilterW, FWordFilter, options);
  // The options are stored after ChangeFilter, because it compares the new options with
  // FilterOptions().
  StoreFilterOptions(options);
  if (restart) First();
}

void TTdbDataSet::SetFiltered(bool value) {
  if (!Active()) {
    StoreFiltered(value);
    return;
  }
  CheckBrowseState();
  if (value == Filtered()) return;
  if (value) {
    FFilteredRecordCount = -1;
    // A condition changed while filtering was off is handed over now, before the engine filter is
    // switched on.
    if (!FFilterUpdated) HandFilterToEngine(FFilterW, FWordFilter, FilterOptions());
    CheckEngineResult(TdbTableActivateFilter(FTableHdl, 1), "Setting filter");
  } else {
    CheckEngineResult(TdbTableActivateFilter(FTableHdl, 0), "Setting filter");
  }
  StoreFiltered(value);
  // Switching the filter on or off always moves to the first record of the new record set.
  First();
}

void TTdbDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!Active()) {
    StoreOnFilterRecord(std::move(handler));
    return;
  }
  CheckBrowseState();
  StoreOnFilterRecord(std::move(handler));
  // A new handler changes which records show only while filtering is on; then the count is dropped
  // and the dataset restarts at the first record.
  if (Filtered()) {
    FFilteredRecordCount = -1;
    First();
  }
}

// Find first / last / next / prior: with the filter on, plain moves in the filtered order;
// with it off, the engine steps to the next record that satisfies the condition.
bool TTdbDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseState();
  DoBeforeScroll();
  // The condition is handed over even when filtering is off, because TdbTableGotoMark below steps
  // by it.
  if (!FFilterUpdated) HandFilterToEngine(FFilterW, FWordFilter, FilterOptions());
  UpdateCursorPos();
  CursorPosChanged();
  // With the filter on, the engine's moves already skip non-matching rows; with no condition at
  // all, every row matches. Either way, plain moves are enough.
  const bool plainMoves = Filtered() || (FFilterW.empty() && FWordFilter.empty());
  bool found = false;
  // The event filter judges each candidate in a scratch buffer, so the dataset's own buffers stay
  // untouched until the search succeeds.
  std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
  InitRecordBuffer(scratch.data());
  for (bool first = true;; first = false) {
    int32_t answer = 0;
    if (plainMoves) {
      if (restart && first) answer = goForward ? TdbTableFirst(FTableHdl) : TdbTableLast(FTableHdl);
      else answer = TdbTableMoveBy(FTableHdl, goForward ? 1 : -1);
    } else {
      // The third argument restarts the search only on the first pass; later passes continue from
      // the current match.
      answer = TdbTableGotoMark(FTableHdl, goForward ? 1 : -1, restart && first);
    }
    if (answer < 0) {
      // Running out of rows leaves the cursor outside the table in the direction of the search.
      FOutOfTableState = goForward ? TOutOfTableState::ootEOT : TOutOfTableState::ootBOT;
      break;
    }
    if (!EventFilterActive()) {
      found = true;
      break;
    }
    FillBuffer(scratch.data());
    const bool accepted = AcceptedByEventFilter(scratch.data());
    if (accepted) {
      found = true;
      break;
    }
  }
  // The scratch buffer's slots are released on both paths, found or not.
  ReleaseSlots(scratch.data());
  if (found) {
    FOutOfTableState = TOutOfTableState::ootNone;
    // On success the buffers are rebuilt around the engine's cursor.
    Resync(true, true);
  } else {
    UpdateCursorPos();
  }
  DoAfterScroll();
  return found;
}

// ---- Locating by field values ---------------------------------------------------------------

namespace {

// Doubles each quote inside the text: O'Neil becomes 'O''Neil'.
std::u16string QuotedLiteral(const std::u16string& text) {
  std::u16string literal = u"'";
  for (char16_t c : text) {
    literal += c;
    if (c == u'\'') literal += c;
  }
  return literal + u"'";
}

// Pads to two digits: 7 gives "07".
std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::u16string TTdbDataSet::LocateCondition(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues,
                                            uint32_t options) {
  std::u16string condition;
  const std::vector<std::u16string> names = SplitList(keyFields, u';');
  for (size_t i = 0; i < names.size(); ++i) {
    TField& field = FieldByName(names[i]);
    // Names beyond the given values get an empty value; the others are converted to the field's
    // own type first.
    const TFieldValue value = i < keyValues.size() ? field.Convert(keyValues[i]) : TFieldValue{};
    if (!condition.empty()) condition += u" and ";
    if (IsNull(value)) {
      condition += u" " + names[i] + u" is null";
      continue;
    }
    // Fields with a field number of 1 or more take the engine type from their field definition;
    // the rest map their data type.
    const TTdbDataType type = field.FieldNo() >= 1 ? DefOf(field).FDataTypeTdb : DataTypeOfField(field.DataType());
    const std::u16string text = field.FormatValue(value);
    if (type == TTdbDataType::dtEnum) {
      // Enum values compare the field name, without the $ prefix, against the formatted text in
      // quotes, with no quote doubling.
      condition += u" " + names[i] + u" = '" + text + u"'";
      continue;
    }
    const bool isText = type == TTdbDataType::dtString || type == TTdbDataType::dtWideString;
    if (isText && (options & kLocatePartialKey) != 0) {
      std::u16string literal = QuotedLiteral(text);
      // The % goes before the closing quote: "Ab" becomes $Name like 'Ab%'.
      literal.insert(literal.size() - 1, u"%");
      condition += u"$" + names[i] + u" like " + literal;
      continue;
    }
    std::u16string literal;
    switch (type) {
      case TTdbDataType::dtString: case TTdbDataType::dtMemo: case TTdbDataType::dtWideString:
      case TTdbDataType::dtWideMemo: case TTdbDataType::dtGuid:
        literal = QuotedLiteral(text);
        break;
      case TTdbDataType::dtBoolean:
        literal = field.AsBoolean() ? u"True" : u"False";
        break;
      case TTdbDataType::dtDate: {
        // The value counts days: day 5 and month 7 of a year give "05.07." followed by the year.
        const TDateParts d = DaysToDate(std::get<int64_t>(value));
        literal = FromUtf8(TwoDigits(d.Day) + "." + TwoDigits(d.Month) + "." + std::to_string(d.Year));
        break;
      }
      case TTdbDataType::dtTime: {
        const int64_t ms = std::get<int64_t>(value);
        char text8[32];
        // For example, 45296789 ms gives 45296789/3600000 = 12 hours, 45296789/60000 % 60 = 34
        // minutes, 45296789/1000 % 60 = 56 seconds, and 789 ms, so "12:34:56.789".
        std::snprintf(text8, sizeof text8, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                      static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
        const int32_t precision = field.FieldNo() >= 1 ? DefOf(field).Precision : 4;
        static constexpr size_t kCut[5] = {12, 2, 5, 8, 12};
        // The text is cut to the field's precision: 1 keeps "12", 2 keeps "12:34", 3 keeps
        // "12:34:56", and 4 or any other value keeps all 12 characters. Fields without a field
        // number use 4.
        literal = FromUtf8(std::string(text8).substr(0, kCut[precision >= 1 && precision <= 4 ? precision : 0]));
        break;
      }
      case TTdbDataType::dtDateTime: {
        // The double holds milliseconds, split into whole days for the date and the remainder for
        // the time of day, joined by "_".
        const auto ms = static_cast<int64_t>(std::get<double>(value));
        const TDateParts d = DaysToDate(ms / kMillisecondsPerDay);
        const int64_t t = ms % kMillisecondsPerDay;
        char text8[64];
        std::snprintf(text8, sizeof text8, "%02d.%02d.%04d_%02d:%02d:%02d.%03d", d.Day, d.Month, d.Year,
                      static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60),
                      static_cast<int>(t % 1000));
        literal = FromUtf8(text8);
        break;
      }
      default:
        literal = text;
        break;
    }
    condition += u"$" + names[i] + u"=" + literal;
  }
  return condition;
}

bool TTdbDataSet::Locate(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues, uint32_t options) {
  CheckBrowseState();
  CursorPosChanged();
  DoBeforeScroll();
  const std::u16string condition = LocateCondition(keyFields, keyValues, options);
  const std::string context = FormatMessage("Locating in dataset %s", {NameForMessages()});
  // The partial (0x20) and case-insensitive (0x10) bits match the 32 and 16 of FilterModeWord.
  int32_t mode = 5;
  if ((options & kLocatePartialKey) != 0) mode |= 0x20;
  if ((options & kLocateCaseInsensitive) != 0) mode |= 0x10;
  bool found = false;
  if (EventFilterActive()) {
    // The condition becomes the cursor's filter condition; the event filter judges each record.
    CheckEngineResult(TdbTableSetSQLFilter(FTableHdl, EngineText(condition).data(), (mode & ~0x0F) | 1, 1), context);
    // The engine no longer holds the dataset's own condition, so the next filter use hands it over
    // again.
    FFilterUpdated = false;
    std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
    InitRecordBuffer(scratch.data());
    for (int32_t answer = TdbTableGotoMark(FTableHdl, 1, 1); answer >= 0 && !found;
         answer = TdbTableGotoMark(FTableHdl, 1, 0)) {
      FillBuffer(scratch.data());
      found = AcceptedByEventFilter(scratch.data());
    }
    ReleaseSlots(scratch.data());
  } else {
    const int32_t answer = TdbTableLocateRec3(FTableHdl, EngineText(condition).data(), mode);
    CheckEngineResult(answer, context);
    // A positive answer means a record was found; negative answers have already raised through
    // CheckEngineResult.
    found = answer > 0;
  }
  if (found) {
    FOutOfTableState = TOutOfTableState::ootNone;
    Resync(true, true);
    DoAfterScroll();
  } else {
    // Unlike the found path, no DoAfterScroll follows here, although DoBeforeScroll ran.
    UpdateCursorPos();
  }
  return found;
}

std::vector<TFieldValue> TTdbDataSet::Lookup(const std::u16string& keyFields, const std::vector<TFieldValue>& keyValues,
                                             const std::u16string& resultFields) {
  CheckBrowseState();
  CursorPosChanged();
  const std::u16string condition = LocateCondition(keyFields, keyValues, 0);
  // Mode 5 without the 0x10 and 0x20 bits: exact, case-sensitive matching.
  const int32_t answer = TdbTableLocateRec3(FTableHdl, EngineText(condition).data(), 5);
  CheckEngineResult(answer, FormatMessage("Locating in dataset %s", {NameForMessages()}));
  if (answer <= 0) return {};
  // The found record is read into a calculation buffer, with its calculated fields.
  std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
  InitRecordBuffer(scratch.data());
  std::vector<TFieldValue> values;
  try {
    FillBuffer(scratch.data());
    // In the temporary calculation state, fields read from the scratch buffer, including its
    // calculated fields.
    const TSavedState saved = SetTempState(TDataSetState::dsCalcFields, scratch.data());
    for (const std::u16string& name : SplitList(resultFields, u';')) {
      try {
        values.push_back(FieldByName(name).Value());
      } catch (...) {
        // The temporary state is restored before the error leaves, so the dataset does not stay in
        // dsCalcFields.
        RestoreState(saved);
        throw;
      }
    }
    RestoreState(saved);
  } catch (...) {
    ReleaseSlots(scratch.data());
    throw;
  }
  ReleaseSlots(scratch.data());
  return values;
}

// ---- Selections -----------------------------------------------------------------------------

void TTdbDataSet::CheckSelectionOpen() const { CheckActive(); }

void TTdbDataSet::AddToSelection(int32_t recordNo) {
  // The selection methods need only an active dataset (CheckActive), not the browse state that the
  // filter setters check.
  CheckSelectionOpen();
  CheckEngineResult(TdbTableAddMark(FTableHdl, recordNo), "Adding to selection");
}

void TTdbDataSet::AddToSelection(const std::u16string& filter) {
  CheckSelectionOpen();
  // The same condition call as filtering, with mode 7 for adding; intersecting passes 6 and
  // removing passes 3.
  CheckEngineResult(TdbTableSetSQLFilter(FTableHdl, EngineText(filter).data(), 7, 1), "Adding to selection");
}

void TTdbDataSet::IntersectSelection(const std::u16string& filter) {
  CheckSelectionOpen();
  CheckEngineResult(TdbTableSetSQLFilter(FTableHdl, EngineText(filter).data(), 6, 1), "Intersecting selection");
}

void TTdbDataSet::RemoveFromSelection(int32_t recordNo) {
  CheckSelectionOpen();
  CheckEngineResult(TdbTableRemoveMark(FTableHdl, recordNo), "Removing record from selection");
}

void TTdbDataSet::RemoveFromSelection(const std::u16string& filter) {
  CheckSelectionOpen();
  CheckEngineResult(TdbTableSetSQLFilter(FTableHdl, EngineText(filter).data(), 3, 1), "Removing from selection");
}

void TTdbDataSet::ClearSelection() {
  CheckSelectionOpen();
  CheckEngineResult(TdbTableUnmark(FTableHdl), "Clearing selection");
}

bool TTdbDataSet::IsSelected(int32_t recordNo) {
  CheckSelectionOpen();
  // A negative answer raises; a positive one means the record is selected, and zero means it is
  // not.
  const int32_t answer = TdbTableIsMarked(FTableHdl, recordNo);
  CheckEngineResult(answer, "Testing selection");
  return answer > 0;
}

void TTdbDataSet::ActivateSelection() {
  CheckSelectionOpen();
  if (Filtered()) {
    // When filtering is already on, the engine filter is switched on again and the cursor goes to
    // the first record.
    CheckEngineResult(TdbTableActivateFilter(FTableHdl, 1), "Activating selection");
    First();
  } else {
    SetFilteredValue(true);
  }
}

}  // namespace tdb::da

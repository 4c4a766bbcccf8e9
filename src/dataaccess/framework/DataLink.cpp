/*
 * Keeps the links between datasets, sources and links consistent. A source enters its dataset's
 * FDataSources, links enter a source's FLinks, and every attach or detach asks the dataset to
 * recompute its buffer count. Dataset events travel through NotifyDataLinks to each link's
 * DataEvent, which moves the link's window with UpdateWindow and calls its virtual notifications.
 * Link lists are iterated over copies because notifications may attach or detach links.
 */
#include "DataLink.h"

#include <algorithm>

#include "DataSet.h"

namespace tdb::da {

// ---- TDataSource ----------------------------------------------------------------------------

TDataSource::~TDataSource() {
  // The source leaves its dataset's list first; the copy is needed because each
  // SetDataSource(nullptr) erases that link from FLinks.
  SetDataSet(nullptr);
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet != nullptr) {
    auto& sources = FDataSet->FDataSources;
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    TDataSet* old = FDataSet;
    FDataSet = nullptr;
    // An inactive old dataset is not asked to resize its ring.
    if (old->Active()) old->UpdateBufferCount();
  }
  FDataSet = dataSet;
  if (FDataSet != nullptr) {
    FDataSet->FDataSources.push_back(this);
    FDataSet->UpdateBufferCount();
  }
  // Links and OnStateChange learn the new state even when the new dataset is null.
  NotifyActive();
}

void TDataSource::DetachFromDataSet() {
  // Unlike SetDataSet, it neither touches the dataset's source list nor asks it to resize; only
  // the pointer is cleared and links are told.
  FDataSet = nullptr;
  NotifyActive();
}

void TDataSource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  NotifyActive();
}

TDataSetState TDataSource::State() const {
  // A disabled or detached source reports dsInactive, which makes its links inactive in
  // UpdateActive.
  return FDataSet != nullptr && FEnabled ? FDataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::AddLink(TDataLink* link) {
  FLinks.push_back(link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyActive() {
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->UpdateActive();
  // OnStateChange fires only when the state differs from the last one reported.
  if (State() != FLastState) {
    FLastState = State();
    if (OnStateChange) OnStateChange(*this);
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // While disabled, events are dropped and FLastState is not updated; NotifyActive after
  // re-enabling catches up.
  if (!FEnabled) return;
  if (event == TDataEvent::deUpdateState && State() != FLastState) {
    FLastState = State();
    if (OnStateChange) OnStateChange(*this);
  }
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->DataEvent(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

// ---- TDataLink ------------------------------------------------------------------------------

TDataLink::~TDataLink() {
  // Unregistering prevents the source from keeping a dangling pointer.
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
  FDataSource = source;
  if (FDataSource != nullptr) FDataSource->AddLink(this);
  UpdateActive();
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int32_t count) {
  // Counts below one become one, e.g. 0 becomes 1.
  count = std::max(count, 1);
  if (count == FBufferCount) return;
  FBufferCount = count;
  if (FDataSource != nullptr && FDataSource->DataSet() != nullptr) FDataSource->DataSet()->UpdateBufferCount();
}

int32_t TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  // In set-key state the link shows only the key buffer, so its index is 0 and RecordCount is 1.
  if (!FActive || dataSet == nullptr || dataSet->State() == TDataSetState::dsSetKey) return 0;
  // E.g. dataset active record 7 with FFirstRecord 5 gives 2.
  return dataSet->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int32_t index) {
  TDataSet* dataSet = DataSet();
  if (FActive && dataSet != nullptr && dataSet->State() != TDataSetState::dsSetKey)
    dataSet->SetLinkActiveRecord(index + FFirstRecord);
}

int32_t TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  if (dataSet->State() == TDataSetState::dsSetKey) return 1;
  return std::clamp(dataSet->BufferedRecordCount() - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return false;
  // FEditing is updated by the state event that Edit sends, so the result is true only if the
  // dataset reached an edit state.
  if (!FEditing) dataSet->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, RecordChanged is suppressed so the link is not told about the fields it is writing;
  // the flag is also reset when UpdateData throws.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataSetScrolled(int32_t distance) {
  (void)distance;
  DataSetChanged();
}

void TDataLink::UpdateActive() {
  const bool active = FDataSource != nullptr && FDataSource->State() != TDataSetState::dsInactive;
  if (active != FActive) {
    FActive = active;
    // A link that becomes active starts its window again from the ring's start.
    FFirstRecord = 0;
    if (active) UpdateWindow(0);
    ActiveChanged();
  }
  UpdateEditing();
}

void TDataLink::UpdateEditing() {
  const bool editing = FDataSource != nullptr && IsEditState(FDataSource->State());
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

// Keeps the active record inside the window, the window inside the buffered records, and
// follows the ring's rotation (`shift`).
void TDataLink::UpdateWindow(intptr_t shift) {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  int32_t first = FFirstRecord + static_cast<int32_t>(shift);
  const int32_t active = dataSet->ActiveRecord();
  // E.g. FFirstRecord 0, BufferCount 3, active 5, six buffered records: first becomes 3; min with
  // 6 - 3 = 3 keeps 3, so the window is 3..5.
  if (active > first + FBufferCount - 1) first = active - FBufferCount + 1;
  if (active < first) first = active;
  first = std::min(first, std::max(dataSet->BufferedRecordCount() - FBufferCount, 0));
  // The window never starts after the active record or below zero; an active record of -1 gives 0.
  first = std::clamp(first, 0, std::max(active, 0));
  FFirstRecord = first;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case TDataEvent::deUpdateState:
      UpdateActive();
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (FActive && !FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange: {
      if (!FActive) break;
      const int32_t before = FFirstRecord;
      UpdateWindow(event == TDataEvent::deDataSetScroll ? info : 0);
      // The distance is zero when the window simply followed the rotation; otherwise it is the
      // clamping: before 0, shift -1 clamped back to 0 gives -1.
      if (event == TDataEvent::deDataSetScroll) DataSetScrolled(before - FFirstRecord + static_cast<int32_t>(info));
      else if (event == TDataEvent::deLayoutChange) LayoutChanged();
      else DataSetChanged();
      break;
    }
    case TDataEvent::deUpdateRecord:
      if (FActive) UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      if (FActive) CheckBrowseMode();
      break;
    case TDataEvent::dePropertyChange:
      // Property changes need nothing from the link.
      break;
  }
}

}  // namespace tdb::da

// TDataSource and TDataLink: how controls follow a dataset.
//
// A control owns a TDataLink (usually a subclass overriding the notifications) and points it at
// a TDataSource; the source points at a dataset. The dataset tells every link of every source
// what happened (TDataEvent); the link turns that into the notifications below. A link sees a
// window of BufferCount records of the dataset's buffer ring starting at its first record; it
// asks for that many buffers, and the ring is as large as the largest request. ActiveRecord is
// the active record's place inside the window; setting it moves the dataset's active record for
// the moment (a grid reads the row it paints that way and restores the old value).
//
// Thread: the dataset's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "DataSetState.h"

namespace tdb::da {

class TDataSet;
class TDataLink;
class TField;

class TDataSource {
 public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source tells its links nothing, as if no dataset were attached.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TDataSetState State() const;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void NotifyActive();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void DetachFromDataSet();

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FLinks;
  bool FEnabled = true;
  TDataSetState FLastState = TDataSetState::dsInactive;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }

  int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(int32_t count);
  // The active record's index inside this link's window.
  int32_t ActiveRecord() const;
  void SetActiveRecord(int32_t index);
  // Records inside the window (at most BufferCount).
  int32_t RecordCount() const;
  // Index of the window's first record in the dataset's ring.
  int32_t FirstRecord() const { return FFirstRecord; }

  // Puts the dataset into edit mode (or keeps it there); false when it cannot be edited.
  bool Edit();
  // Asks this link (through the dataset) to write its pending value into the fields.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t distance);
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void EditingChanged() {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateActive();
  void UpdateEditing();
  void UpdateWindow(intptr_t shift);

  TDataSource* FDataSource = nullptr;
  int32_t FBufferCount = 1;
  int32_t FFirstRecord = 0;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
};

}  // namespace tdb::da

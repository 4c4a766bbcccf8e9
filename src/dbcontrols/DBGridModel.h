// TDBGridModel: the rows a grid shows, read from the dataset's buffer ring through a data link.
//
// The model never holds records. Its rows are the link's window of the ring: as many buffers as
// the grid has visible rows (SetVisibleRows asks the dataset for that many), so a table of any
// size costs one page of record buffers. Row r's cells are read by making buffer r the dataset's
// active record for the moment of the read (TDataLink::SetActiveRecord) and restoring it after.
// The grid's scroll bar, not the model's row count, stands for the whole table.
//
// Editing: setData puts the dataset into edit state (TDataLink::Edit) and sets the field's
// text; revert() (an editor closed with Esc) cancels an edit that changed nothing. The model
// never posts: the grid posts on Enter, and the dataset posts itself when it leaves the row.
// Every dataset failure goes to the error report; data() never throws.
//
// Columns: the ones set with SetColumns, or, when none are set, every visible field with its
// own title, width and alignment. A column whose field the dataset lacks shows nothing.
// Thread: the GUI thread (the dataset's thread).
#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "ControlSupport.h"
#include "DataLink.h"
#include "DataSet.h"

namespace tdb::dbc {

struct TDBGridColumn {
  QString FieldName;
  QString Title;                  // empty: the field's display name
  int Width = 0;                  // pixels; 0: from the field's display width
  Qt::Alignment Alignment = {};   // of the values; none: the field's own alignment
  Qt::Alignment TitleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDBGridModel(QObject* parent = nullptr);
  ~TDBGridModel() override;

  void SetDataSource(da::TDataSource* source);
  da::TDataSource* DataSource() const;
  // The dataset while the link is active, else null.
  da::TDataSet* DataSet() const;

  // Asks the dataset for `rows` buffers. The ring is re-read when its size changes, which would
  // lose the record being edited, so during an edit the new size waits for the edit to end.
  void SetVisibleRows(int rows);
  // The row of the dataset's active record.
  int ActiveRow() const;
  void SetEditable(bool editable);
  void SetErrorReport(TErrorReport report) { FErrorReport = std::move(report); }

  const std::vector<TDBGridColumn>& Columns() const { return FColumns; }
  void SetColumns(std::vector<TDBGridColumn> columns);
  // The columns shown: the set ones, or one per visible field.
  const std::vector<TDBGridColumn>& ShownColumns() const { return FShown; }
  da::TField* ColumnField(int column) const;

  // The row's values as shown, tab-separated.
  QString RowText(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void revert() override;

 signals:
  // The rows were re-read or the active record moved; `pageMoved`: other records fill the rows.
  void Synchronized(bool pageMoved);
  // The dataset leaves edit mode: a pending editor value must go into the field now.
  void UpdateDataRequested();
  // The shown columns were rebuilt (opening, closing, new fields or new column settings).
  void ColumnsReset();

 private:
  class TLink;
  friend class TLink;

  void Rebuild();
  void SyncRows(bool pageMoved);
  void ActiveRecordChanged();
  void EditingChanged();
  void ApplyVisibleRows();
  QString CellText(int row, int column, bool forEditing) const;
  bool Report(const std::function<void()>& action);

  std::unique_ptr<TLink> FLink;
  std::vector<TDBGridColumn> FColumns;
  std::vector<TDBGridColumn> FShown;
  std::vector<da::TField*> FFields;  // per shown column; null when the dataset lacks it
  int FRowCount = 0;
  int FVisibleRows = 1;
  bool FEditable = true;
  TErrorReport FErrorReport;
};

}  // namespace tdb::dbc

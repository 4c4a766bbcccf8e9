// TDBGrid: a data-aware grid: a QTableView over TDBGridModel beside a vertical scroll bar of the
// grid's own.
//
// The view shows one page of the dataset's buffer ring (as many records as fit); the vertical
// scroll bar beside it stands for the whole table: its range is the record count, its value the
// active record's sequence number (RecNo), and moving it moves the dataset. The view's current
// row is the dataset's active record both ways: the dataset moving moves the current row, and
// choosing a row (mouse, arrows, page keys, wheel) moves the dataset; past the page's edges the
// dataset scrolls its ring, and Tab past a record's last cell goes on at the next record.
//
// Editing (option Editing, a dataset that can modify): typing in a cell (or F2, a double click)
// puts the dataset into edit state and opens the cell's editor; leaving the row or Enter posts,
// Esc cancels. Ctrl+Delete deletes the active record after the grid's own question "Delete
// record?" (option ConfirmDelete); Ctrl+C copies the selected rows (or the active one) as
// tab-separated text, one line per row. Cells and titles reach assistive technology through the
// model (Qt::AccessibleTextRole).
// Thread: the GUI thread (the dataset's thread).
#pragma once

#include <QAbstractSlider>
#include <QItemSelectionModel>
#include <QWidget>
#include <functional>
#include <vector>

#include "ControlSupport.h"
#include "DBGridModel.h"

class QKeyEvent;
class QScrollBar;
class QTableView;

namespace tdb::dbc {

struct TDBGridOptions {
  bool Editing = true;        // cells can be edited, Ctrl+Delete deletes
  bool Titles = true;         // column titles shown
  bool Indicator = true;      // the row indicator column shown
  bool ColumnResize = true;   // the user can resize columns
  bool Lines = true;          // column and row lines drawn
  bool Tabs = true;           // Tab moves between cells instead of leaving the grid
  bool ConfirmDelete = true;  // Ctrl+Delete asks "Delete record?" first
  bool CancelOnExit = true;   // leaving the grid cancels an insert that changed nothing
};

class TDBGridView;

class TDBGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  void SetDataSource(da::TDataSource* source);
  da::TDataSource* DataSource() const { return FModel->DataSource(); }
  const TDBGridOptions& Options() const { return FOptions; }
  void SetOptions(const TDBGridOptions& options);

  const std::vector<TDBGridColumn>& Columns() const { return FModel->Columns(); }
  void SetColumns(std::vector<TDBGridColumn> columns) { FModel->SetColumns(std::move(columns)); }

  void SetConfirmPrompt(TConfirmPrompt prompt) { FConfirmPrompt = std::move(prompt); }
  void SetErrorReport(TErrorReport report) { FErrorReport = std::move(report); }

  QTableView& View() const;
  QScrollBar& ScrollBar() const { return *FScrollBar; }
  TDBGridModel& Model() const { return *FModel; }
  // Records that fit into the view.
  int VisibleRows() const;

  // The selected rows (the active one when none is selected) as Ctrl+C copies them.
  QString SelectedRowsText() const;
  void CopySelectedRows() const;
  // Ctrl+Delete: asks when ConfirmDelete is set, then deletes the active record.
  void DeleteRecord();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class TDBGridView;

  // ---- Called by the view
  bool HandleKey(const QKeyEvent& event);
  bool BeginEditing();
  void RowChosen(int row);
  void Wheel(int notches);
  void ViewResized();
  void FocusLeft();
  void CommitEditor();

  void Synchronized(bool pageMoved);
  // Makes the active record's row current, in `column` (-1: the current column).
  void FollowDataSet(QItemSelectionModel::SelectionFlags selection, int column = -1);
  bool TabAcrossRecords(bool backwards);
  void UpdateScrollBar();
  void Scroll(QAbstractSlider::SliderAction action);
  void ScrollBarAction(int action);
  void ScrollBarMoved(int value);
  void ApplyColumns();
  void MoveDataSet(const std::function<void(da::TDataSet&)>& move);

  TDBGridView* FView;     // child widget
  TDBGridModel* FModel;   // child object, destroyed after the view
  QScrollBar* FScrollBar;
  TDBGridOptions FOptions;
  TConfirmPrompt FConfirmPrompt = AskInMessageBox;
  TErrorReport FErrorReport = ShowInMessageBox;
  bool FFollowing = false;  // the view is being moved to the dataset's record
  bool FMovingFromView = false;
};

}  // namespace tdb::dbc

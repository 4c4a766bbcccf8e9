#include "DBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <set>

namespace tdb::dbc {

namespace {

// A column without a width of its own gets its field's display width, within reason.
constexpr int kMaxDefaultColumnWidth = 400;
constexpr int kWheelNotch = 120;
constexpr int kRowPadding = 6;  // pixels above and below a row's line of text

}  // namespace

// The table view of the grid: it hands keys, row choices, editing and its size to the grid.
// Qt deletes the view in ~QWidget, after ~TDBGrid: the grid detaches itself first, and the events
// of the view's own end (a focus leaving it) reach no grid.
class TDBGridView : public QTableView {
 public:
  explicit TDBGridView(TDBGrid& grid) : QTableView(&grid), FGrid(&grid) {}

  void Detach() { FGrid = nullptr; }

  // Writes an open editor's text into the model and closes it.
  void CommitAndCloseEditor() {
    QWidget* editor = state() == EditingState ? indexWidget(currentIndex()) : nullptr;
    if (editor == nullptr) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (FGrid != nullptr && FGrid->HandleKey(*event)) event->accept();
    else QTableView::keyPressEvent(event);
  }

  // The dataset enters edit state before an editor opens; no editor opens when it cannot.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    const bool opensEditor = index.isValid() && (model()->flags(index) & Qt::ItemIsEditable) &&
                             state() != EditingState && indexWidget(index) == nullptr &&
                             trigger != SelectedClicked && (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opensEditor && (FGrid == nullptr || !FGrid->BeginEditing())) return false;
    return QTableView::edit(index, trigger, event);
  }

  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableView::currentChanged(current, previous);
    if (FGrid != nullptr && current.isValid()) FGrid->RowChosen(current.row());
  }

  void wheelEvent(QWheelEvent* event) override {
    FWheelDelta += event->angleDelta().y();
    const int notches = FWheelDelta / kWheelNotch;
    FWheelDelta -= notches * kWheelNotch;
    if (FGrid != nullptr && notches != 0) FGrid->Wheel(-notches);
    event->accept();
  }

  // Also called for the viewport's resizes (a horizontal scroll bar coming or going).
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    if (FGrid != nullptr) FGrid->ViewResized();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QTableView::focusOutEvent(event);
    if (FGrid != nullptr) FGrid->FocusLeft();
  }

 private:
  TDBGrid* FGrid;
  int FWheelDelta = 0;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QWidget(parent), FView(new TDBGridView(*this)), FModel(new TDBGridModel(this)),
      FScrollBar(new QScrollBar(Qt::Vertical, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FView);
  layout->addWidget(FScrollBar);
  setFocusProxy(FView);

  FView->setModel(FModel);
  // The view never scrolls vertically: its rows are the page, the grid's scroll bar the table.
  FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FView->setWordWrap(false);  // one line per record, as many records as rows
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + kRowPadding);
  FView->verticalHeader()->setMinimumWidth(FView->fontMetrics().horizontalAdvance(u'W') * 2);
  FScrollBar->setTracking(false);  // a dragged thumb moves the dataset once, where it is let go

  connect(FScrollBar, &QScrollBar::actionTriggered, this, &TDBGrid::ScrollBarAction);
  connect(FScrollBar, &QScrollBar::valueChanged, this, &TDBGrid::ScrollBarMoved);
  connect(FModel, &TDBGridModel::Synchronized, this, &TDBGrid::Synchronized);
  connect(FModel, &TDBGridModel::UpdateDataRequested, this, &TDBGrid::CommitEditor);
  connect(FModel, &TDBGridModel::ColumnsReset, this, &TDBGrid::ApplyColumns);
  FModel->SetErrorReport([this](QWidget*, const std::exception& error) {
    if (FErrorReport) FErrorReport(this, error);
  });
  SetOptions(FOptions);
}

// Detached while the view still stands, so the last notifications find everything alive.
TDBGrid::~TDBGrid() {
  FModel->SetDataSource(nullptr);
  FView->Detach();
}

void TDBGrid::SetDataSource(da::TDataSource* source) {
  FModel->SetDataSource(source);
  ViewResized();
}

QTableView& TDBGrid::View() const { return *FView; }

void TDBGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateScrollBar();
}

void TDBGrid::SetOptions(const TDBGridOptions& options) {
  FOptions = options;
  FModel->SetEditable(options.Editing);
  FView->setEditTriggers(options.Editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
  FView->horizontalHeader()->setVisible(options.Titles);
  FView->verticalHeader()->setVisible(options.Indicator);
  FView->horizontalHeader()->setSectionResizeMode(options.ColumnResize ? QHeaderView::Interactive
                                                                       : QHeaderView::Fixed);
  FView->setShowGrid(options.Lines);
  FView->setTabKeyNavigation(options.Tabs);
}

int TDBGrid::VisibleRows() const {
  const int rowHeight = std::max(FView->verticalHeader()->defaultSectionSize(), 1);
  return std::max(FView->viewport()->height() / rowHeight, 1);
}

void TDBGrid::ViewResized() {
  FModel->SetVisibleRows(VisibleRows());
  UpdateScrollBar();
}

// ---- The dataset moves the view ---------------------------------------------------------------

void TDBGrid::Synchronized(bool pageMoved) {
  if (!FMovingFromView) {
    // Other records fill the rows: a selection of rows no longer names the same records.
    if (pageMoved) FView->selectionModel()->clearSelection();
    FollowDataSet(QItemSelectionModel::ClearAndSelect);
  }
  UpdateScrollBar();
}

void TDBGrid::FollowDataSet(QItemSelectionModel::SelectionFlags selection, int column) {
  if (FModel->rowCount() == 0 || FModel->columnCount() == 0) return;
  if (column < 0) column = std::max(FView->currentIndex().column(), 0);
  FFollowing = true;
  FView->selectionModel()->setCurrentIndex(FModel->index(FModel->ActiveRow(), column), selection);
  FFollowing = false;
}

// A hidden grid (a window between uses) asks the dataset nothing; showing it catches up.
void TDBGrid::UpdateScrollBar() {
  if (!isVisible()) return;
  const QSignalBlocker blocker(FScrollBar);
  da::TDataSet* dataSet = FModel->DataSet();
  int count = 0;
  int position = 0;
  if (dataSet != nullptr) {
    try {
      count = dataSet->RecordCount();
      position = dataSet->RecNo();
    } catch (const std::exception&) {
      return;  // the next move reports what is wrong
    }
  }
  FScrollBar->setRange(count > 0 ? 1 : 0, std::max(count, 0));
  FScrollBar->setPageStep(VisibleRows());
  // A new record has no place in the order yet: the thumb stays where it was.
  if (position >= 1) FScrollBar->setValue(position);
}

// ---- The view and the scroll bar move the dataset ---------------------------------------------

void TDBGrid::MoveDataSet(const std::function<void(da::TDataSet&)>& move) {
  da::TDataSet* dataSet = FModel->DataSet();
  if (dataSet != nullptr) RunReported(this, FErrorReport, [&] { move(*dataSet); });
}

void TDBGrid::RowChosen(int row) {
  if (FFollowing) return;
  const int distance = row - FModel->ActiveRow();
  if (distance == 0) return;
  FMovingFromView = true;
  MoveDataSet([&](da::TDataSet& dataSet) { dataSet.MoveBy(distance); });
  FMovingFromView = false;
  // The view keeps the selection it made; the current row returns to the record reached.
  FollowDataSet(QItemSelectionModel::NoUpdate);
}

void TDBGrid::Wheel(int notches) {
  MoveDataSet([&](da::TDataSet& dataSet) { dataSet.MoveBy(notches); });
}

bool TDBGrid::HandleKey(const QKeyEvent& event) {
  da::TDataSet* dataSet = FModel->DataSet();
  if (dataSet == nullptr) return false;
  if (event.matches(QKeySequence::Copy)) {
    CopySelectedRows();
    return true;
  }
  const bool control = event.modifiers().testFlag(Qt::ControlModifier);
  const bool editing = da::IsEditState(dataSet->State());
  switch (event.key()) {
    case Qt::Key_Up:
      Scroll(QAbstractSlider::SliderSingleStepSub);
      return true;
    case Qt::Key_Down:
      Scroll(QAbstractSlider::SliderSingleStepAdd);
      return true;
    case Qt::Key_PageUp:
      Scroll(QAbstractSlider::SliderPageStepSub);
      return true;
    case Qt::Key_PageDown:
      Scroll(QAbstractSlider::SliderPageStepAdd);
      return true;
    case Qt::Key_Home:
      if (!control) return false;
      Scroll(QAbstractSlider::SliderToMinimum);
      return true;
    case Qt::Key_End:
      if (!control) return false;
      Scroll(QAbstractSlider::SliderToMaximum);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return FOptions.Tabs && TabAcrossRecords(event.key() == Qt::Key_Backtab ||
                                               event.modifiers().testFlag(Qt::ShiftModifier));
    case Qt::Key_Delete:
      if (!control) return false;
      DeleteRecord();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!editing) return false;
      MoveDataSet([](da::TDataSet& d) { d.Post(); });
      return true;
    case Qt::Key_Escape:
      if (!editing) return false;
      MoveDataSet([](da::TDataSet& d) { d.Cancel(); });
      return true;
    default:
      return false;
  }
}

// Tab past a record's last cell goes on at the next record's first (Shift+Tab the other way),
// scrolling the ring at the page's edge; within a record the view moves between cells.
bool TDBGrid::TabAcrossRecords(bool backwards) {
  const int column = FView->currentIndex().column();
  const int last = FModel->columnCount() - 1;
  if (backwards ? column > 0 : column < last) return false;
  Scroll(backwards ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  FollowDataSet(QItemSelectionModel::ClearAndSelect, backwards ? last : 0);
  return true;
}

// Arrow and page keys scroll as the scroll bar's buttons and groove do.
void TDBGrid::Scroll(QAbstractSlider::SliderAction action) {
  const int page = VisibleRows();
  MoveDataSet([&](da::TDataSet& d) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: d.MoveBy(1); break;
      case QAbstractSlider::SliderSingleStepSub: d.MoveBy(-1); break;
      case QAbstractSlider::SliderPageStepAdd: d.MoveBy(page); break;
      case QAbstractSlider::SliderPageStepSub: d.MoveBy(-page); break;
      case QAbstractSlider::SliderToMinimum: d.First(); break;
      case QAbstractSlider::SliderToMaximum: d.Last(); break;
      default: break;
    }
  });
}

void TDBGrid::ScrollBarAction(int action) {
  // A thumb let go or a wheel turn arrives as a new value instead.
  if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
  Scroll(static_cast<QAbstractSlider::SliderAction>(action));
  // The slider takes this position as its value once the action returns.
  UpdateScrollBar();
}

void TDBGrid::ScrollBarMoved(int value) {
  const int first = FScrollBar->minimum();
  const int last = FScrollBar->maximum();
  MoveDataSet([&](da::TDataSet& d) {
    if (value <= first) d.First();
    else if (value >= last) d.Last();
    else d.SetRecNo(value);
  });
  UpdateScrollBar();
}

// ---- Editing, deleting, copying ---------------------------------------------------------------

bool TDBGrid::BeginEditing() {
  da::TDataSet* dataSet = FModel->DataSet();
  if (dataSet == nullptr) return false;
  if (!da::IsEditState(dataSet->State())) MoveDataSet([](da::TDataSet& d) { d.Edit(); });
  return da::IsEditState(dataSet->State());
}

void TDBGrid::CommitEditor() { FView->CommitAndCloseEditor(); }

void TDBGrid::FocusLeft() {
  const QWidget* focus = QApplication::focusWidget();
  if (!FOptions.CancelOnExit || (focus != nullptr && FView->isAncestorOf(focus))) return;
  da::TDataSet* dataSet = FModel->DataSet();
  if (dataSet != nullptr && dataSet->State() == da::TDataSetState::dsInsert && !dataSet->Modified())
    MoveDataSet([](da::TDataSet& d) { d.Cancel(); });
}

void TDBGrid::DeleteRecord() {
  da::TDataSet* dataSet = FModel->DataSet();
  if (dataSet == nullptr || !FOptions.Editing || !dataSet->CanModify() || dataSet->IsEmpty()) return;
  if (FOptions.ConfirmDelete && FConfirmPrompt && !FConfirmPrompt(this, kDeleteRecordQuestion)) return;
  MoveDataSet([](da::TDataSet& d) { d.Delete(); });
}

QString TDBGrid::SelectedRowsText() const {
  std::set<int> rows;
  for (const QModelIndex& index : FView->selectionModel()->selectedIndexes()) rows.insert(index.row());
  if (rows.empty() && FModel->rowCount() > 0) rows.insert(FModel->ActiveRow());
  QString text;
  for (int row : rows) text += FModel->RowText(row) + u'\n';
  return text;
}

void TDBGrid::CopySelectedRows() const { QApplication::clipboard()->setText(SelectedRowsText()); }

void TDBGrid::ApplyColumns() {
  const std::vector<TDBGridColumn>& columns = FModel->ShownColumns();
  const int charWidth = FView->fontMetrics().averageCharWidth();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    int width = columns[static_cast<size_t>(i)].Width;
    if (width <= 0) {
      const da::TField* field = FModel->ColumnField(i);
      const int characters = field != nullptr ? field->DisplayWidth() : 10;
      width = std::min(characters * charWidth + charWidth, kMaxDefaultColumnWidth);
    }
    FView->setColumnWidth(i, width);
  }
}

}  // namespace tdb::dbc

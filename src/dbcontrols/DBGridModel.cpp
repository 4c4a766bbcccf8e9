/*
 * Adapts a dataset's buffer ring to a Qt table model. The private TLink receives the data link's
 * notifications and turns them into a model reset (Rebuild), row inserts or removals and
 * dataChanged signals (SyncRows, ActiveRecordChanged), each path ending in a signal the grid
 * follows. Every cell read goes through CellText, which borrows the link's active record for one
 * field read and then restores it. Edits arrive through setData and revert, both wrapped in Report
 * so dataset exceptions reach the error report instead of the view. The link is created in the
 * constructor and released first in the destructor.
 */
#include "DBGridModel.h"

#include "Field.h"

namespace tdb::dbc {

namespace {

// Taking left-justify out of the switch and returning after it also covers any value the switch
// does not name, which ends up as AlignLeft.
Qt::Alignment AlignmentOf(da::TAlignment alignment) {
  switch (alignment) {
    case da::TAlignment::taRightJustify:
      return Qt::AlignRight;
    case da::TAlignment::taCenter:
      return Qt::AlignHCenter;
    case da::TAlignment::taLeftJustify:
      break;
  }
  return Qt::AlignLeft;
}

// A cell's text on one line of the tab-separated copy.
QString OnOneLine(QString text) {
  // Each tab, LF and CR becomes a space, so one cell cannot split the copied row or line; "a\tb"
  // becomes "a b".
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

}  // namespace

// Turns the dataset's notifications into model changes.
class TDBGridModel::TLink : public da::TDataLink {
 public:
  explicit TLink(TDBGridModel& model) : FModel(model) {}

 protected:
  // Opening, closing or a new field layout can change the field list, so the columns and rows are
  // rebuilt from scratch.
  void ActiveChanged() override { FModel.Rebuild(); }
  void LayoutChanged() override { FModel.Rebuild(); }
  void DataSetChanged() override { FModel.SyncRows(true); }
  // A distance of 0 means the active record moved within the page, so pageMoved is false and the
  // grid only moves its current row.
  void DataSetScrolled(int32_t distance) override { FModel.SyncRows(distance != 0); }
  void RecordChanged(da::TField* field) override {
    (void)field;
    FModel.ActiveRecordChanged();
  }
  void EditingChanged() override { FModel.EditingChanged(); }
  void UpdateData() override { emit FModel.UpdateDataRequested(); }

 private:
  TDBGridModel& FModel;
};

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent), FLink(std::make_unique<TLink>(*this)) {}

// The link goes first, so no notification reaches a half-destroyed model.
TDBGridModel::~TDBGridModel() { FLink.reset(); }

void TDBGridModel::SetDataSource(da::TDataSource* source) { FLink->SetDataSource(source); }

da::TDataSource* TDBGridModel::DataSource() const { return FLink->DataSource(); }

da::TDataSet* TDBGridModel::DataSet() const { return FLink->Active() ? FLink->DataSet() : nullptr; }

void TDBGridModel::SetVisibleRows(int rows) {
  // A view too small for one row still asks for one buffer: 0 or a negative height gives 1.
  FVisibleRows = std::max(rows, 1);
  ApplyVisibleRows();
}

// The page stays as it is while a record is edited (the edited row included) and takes its new
// height when the edit ends.
void TDBGridModel::ApplyVisibleRows() {
  const da::TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || !da::IsEditState(dataSet->State())) FLink->SetBufferCount(FVisibleRows);
}

int TDBGridModel::ActiveRow() const { return FLink->ActiveRecord(); }

void TDBGridModel::SetEditable(bool editable) { FEditable = editable; }

void TDBGridModel::SetColumns(std::vector<TDBGridColumn> columns) {
  FColumns = std::move(columns);
  Rebuild();
}

da::TField* TDBGridModel::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(FFields.size()) ? FFields[static_cast<size_t>(column)] : nullptr;
}

// The reset copies the set columns, or, when none are set and the dataset is active, adds one
// default column per visible field in field order. Fields are looked up by name once here, so each
// later cell read only indexes FFields.
void TDBGridModel::Rebuild() {
  beginResetModel();
  FShown = FColumns;
  da::TDataSet* dataSet = DataSet();
  if (FShown.empty() && dataSet != nullptr)
    for (da::TField* field : dataSet->Fields())
      if (field->Visible()) {
        TDBGridColumn column;
        column.FieldName = QString::fromStdU16String(field->FieldName());
        FShown.push_back(column);
      }
  FFields.clear();
  for (const TDBGridColumn& column : FShown)
    FFields.push_back(dataSet != nullptr ? dataSet->FindField(column.FieldName.toStdU16String()) : nullptr);
  FRowCount = FLink->RecordCount();
  endResetModel();
  emit ColumnsReset();
  emit Synchronized(true);
}

// Growing or shrinking by the difference at the end, instead of a reset, keeps the view's
// selection and editor; FRowCount 10 and rows 7 removes rows 7 to 9. All remaining rows are then
// marked changed, because a scroll may have put other records in them.
void TDBGridModel::SyncRows(bool pageMoved) {
  const int rows = FLink->RecordCount();
  if (rows > FRowCount) {
    beginInsertRows({}, FRowCount, rows - 1);
    FRowCount = rows;
    endInsertRows();
  } else if (rows < FRowCount) {
    beginRemoveRows({}, rows, FRowCount - 1);
    FRowCount = rows;
    endRemoveRows();
  }
  if (rows > 0) {
    // With no shown columns, index(…, columnCount() - 1) would be invalid, so only the header is
    // refreshed.
    if (!FShown.empty()) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows - 1);
  }
  emit Synchronized(pageMoved);
}

// Only the active row is repainted, together with its indicator; a row outside the current rows is
// ignored.
void TDBGridModel::ActiveRecordChanged() {
  const int row = ActiveRow();
  if (row < 0 || row >= FRowCount) return;
  if (!FShown.empty()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  emit headerDataChanged(Qt::Vertical, row, row);
}

void TDBGridModel::EditingChanged() {
  // Entering or leaving edit state changes the indicator of the active row, so that row is
  // repainted.
  ActiveRecordChanged();
  // Once the post or cancel has re-read the ring, a size that waited takes effect.
  if (!FLink->Editing() && FLink->BufferCount() != FVisibleRows)
    QMetaObject::invokeMethod(this, &TDBGridModel::ApplyVisibleRows, Qt::QueuedConnection);
}

// The read goes through the dataset's active record, so the link's active record is pointed at
// `row` and put back afterwards; forEditing chooses Text over DisplayText.
QString TDBGridModel::CellText(int row, int column, bool forEditing) const {
  da::TField* field = ColumnField(column);
  if (field == nullptr || row < 0 || row >= FLink->RecordCount()) return {};
  const int active = FLink->ActiveRecord();
  FLink->SetActiveRecord(row);
  QString text;
  try {
    text = QString::fromStdU16String(forEditing ? field->Text() : field->DisplayText());
  } catch (const std::exception&) {
    // A value that cannot be read (a damaged blob, a lost connection) shows as an empty cell;
    // the operation that needs it reports the error.
  }
  FLink->SetActiveRecord(active);
  return text;
}

// Each shown cell's display text, flattened by OnOneLine, joined by tabs: cells "1" and "a\tb"
// give "1\ta b".
QString TDBGridModel::RowText(int row) const {
  QStringList cells;
  for (int column = 0; column < columnCount(); ++column) cells << OnOneLine(CellText(row, column, false));
  return cells.join(u'\t');
}

// The model is flat: a valid parent has no children.
int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

// Display and accessible text are the same; a column's own alignment overrides the field's, and
// vertical centering is always added.
QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return CellText(index.row(), index.column(), false);
    case Qt::EditRole:
      return CellText(index.row(), index.column(), true);
    case Qt::TextAlignmentRole: {
      Qt::Alignment alignment = FShown[static_cast<size_t>(index.column())].Alignment;
      if (alignment == Qt::Alignment{}) {
        const da::TField* field = ColumnField(index.column());
        alignment = field != nullptr ? AlignmentOf(field->Alignment()) : Qt::AlignLeft;
      }
      return static_cast<int>(alignment | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the active row's header has text: "I" in edit state, "*" in insert state, an arrow
  // otherwise.
  if (orientation == Qt::Vertical) {
    // The indicator: the active record, and whether it is being edited or inserted.
    if ((role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || section != ActiveRow()) return {};
    const da::TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || FRowCount == 0) return {};
    switch (dataSet->State()) {
      case da::TDataSetState::dsEdit:
        return QStringLiteral("I");
      case da::TDataSetState::dsInsert:
        return QStringLiteral("*");
      default:
        return QStringLiteral("\u25B6");
    }
  }
  if (section < 0 || section >= columnCount()) return {};
  const TDBGridColumn& column = FShown[static_cast<size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      // A set title wins, then the field's display name, then the column's field name when the
      // dataset lacks the field.
      if (!column.Title.isEmpty()) return column.Title;
      const da::TField* field = ColumnField(section);
      return field != nullptr ? QString::fromStdU16String(field->DisplayName()) : column.FieldName;
    }
    case Qt::TextAlignmentRole:
      return static_cast<int>(column.TitleAlignment);
    default:
      return {};
  }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  da::TField* field = ColumnField(index.column());
  da::TDataSet* dataSet = DataSet();
  // A cell is editable only when the model allows editing, the field exists, is neither read-only
  // nor calculated, and the dataset can modify.
  if (FEditable && field != nullptr && !field->ReadOnly() && !field->IsCalculated() && dataSet->CanModify())
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  da::TField* field = ColumnField(index.column());
  // Writing goes to the dataset's current record, so an edit aimed at any row but the active one
  // is refused.
  if (role != Qt::EditRole || field == nullptr || index.row() != ActiveRow()) return false;
  const std::u16string text = value.toString().toStdU16String();
  bool stored = false;
  Report([&] {
    // An editor that changed nothing leaves the record unmodified (leaving the row cancels).
    if (IsEditState(DataSet()->State()) && field->Text() == text) {
      stored = true;
    } else if (FLink->Edit()) {
      field->SetText(text);
      stored = true;
    }
  });
  return stored;
}

void TDBGridModel::revert() {
  da::TDataSet* dataSet = DataSet();
  // Only an unmodified edit or insert is cancelled; a modified record stays for posting or an
  // explicit cancel.
  if (dataSet != nullptr && IsEditState(dataSet->State()) && !dataSet->Modified()) Report([&] { dataSet->Cancel(); });
}

// Failures go to FErrorReport with no parent widget; the result of RunReported is passed through.
bool TDBGridModel::Report(const std::function<void()>& action) { return RunReported(nullptr, FErrorReport, action); }

}  // namespace tdb::dbc

// The grid over the 100,000-record table: one page of buffers, the scroll bar over the whole
// table, the current row and the dataset following each other, the edit cycle, Ctrl+Delete
// with both answers, Ctrl+C, the column settings and what assistive technology reads.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "DBGrid.h"
#include "Field.h"
#include "DBControlsTests.h"

namespace tdb::dbc::test {

namespace {

QString Text(const da::TDataSet& dataSet, const char16_t* field) {
  return QString::fromStdU16String(dataSet.FieldByName(field).AsString());
}

}  // namespace

class DBGridTest : public QObject {
  Q_OBJECT

 public:
  explicit DBGridTest(TQelTable& qel) : FQel(qel) {}

 private slots:
  void init() {
    FTable = FQel.NewTable();
    FSource = std::make_unique<da::TDataSource>();
    FSource->SetDataSet(FTable.get());
    FGrid = std::make_unique<TDBGrid>();
    FGrid->resize(760, 300);
    FGrid->SetConfirmPrompt([this](QWidget*, const QString& question) {
      FQuestions << question;
      return FAnswer;
    });
    FGrid->SetErrorReport([this](QWidget*, const std::exception& error) { FErrors << QString::fromUtf8(error.what()); });
    FGrid->SetDataSource(FSource.get());
    FGrid->show();
    QVERIFY(QTest::qWaitForWindowExposed(FGrid.get()));
    FTable->Open();
    FQuestions.clear();
    FErrors.clear();
  }

  void cleanup() {
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(u'\n')));
    FGrid.reset();
    FSource.reset();
    FTable.reset();
  }

  void ShowsOnePageAndTheScrollBarStandsForTheTable() {
    const int rows = FGrid->VisibleRows();
    QVERIFY(rows > 3 && rows < 50);
    QCOMPARE(FGrid->Model().rowCount(), rows);
    QCOMPARE(FTable->BufferCount(), rows);  // the ring holds one page, whatever the table's size
    QCOMPARE(Cell(0, 0), FQel.SortedCodes()[0]);
    QCOMPARE(Cell(rows - 1, 0), FQel.SortedCodes()[static_cast<size_t>(rows - 1)]);
    QCOMPARE(Bar().minimum(), 1);
    QCOMPARE(Bar().maximum(), FTable->RecordCount());
    QCOMPARE(Bar().value(), 1);
  }

  // Keys, the wheel and the scroll bar move the dataset; the thumb, the current row and the
  // page follow it: RecNo r shows the r-th code in index order.
  void KeysWheelAndScrollBarScrollTheTable() {
    const int rows = FGrid->VisibleRows();
    const int count = FTable->RecordCount();
    struct TStep {
      const char* Name;
      std::function<void()> Act;
      int RecNo;
    };
    const std::vector<TStep> steps = {
        {"page down", [&] { Key(Qt::Key_PageDown); }, 1 + rows},
        {"down", [&] { Key(Qt::Key_Down); }, 2 + rows},
        {"wheel down 2 notches", [&] { Wheel(-240); }, 4 + rows},
        {"up", [&] { Key(Qt::Key_Up); }, 3 + rows},
        {"ctrl+end", [&] { Key(Qt::Key_End, Qt::ControlModifier); }, count},
        {"page up", [&] { Key(Qt::Key_PageUp); }, count - rows},
        {"bar: to the first", [&] { Bar().triggerAction(QAbstractSlider::SliderToMinimum); }, 1},
        {"bar: page down", [&] { Bar().triggerAction(QAbstractSlider::SliderPageStepAdd); }, 1 + rows},
        {"bar: thumb let go in the middle", [&] { DragThumbTo(count / 2); }, count / 2},
        {"bar: line up", [&] { Bar().triggerAction(QAbstractSlider::SliderSingleStepSub); }, count / 2 - 1},
        {"bar: thumb let go at the end", [&] { DragThumbTo(count); }, count},
        {"ctrl+home", [&] { Key(Qt::Key_Home, Qt::ControlModifier); }, 1},
    };
    for (const TStep& step : steps) {
      step.Act();
      QVERIFY2(FTable->RecNo() == step.RecNo, step.Name);
      QVERIFY2(Bar().value() == step.RecNo, step.Name);
      QVERIFY2(Text(*FTable, u"KOD") == FQel.SortedCodes()[static_cast<size_t>(step.RecNo - 1)], step.Name);
      QVERIFY2(CurrentCell() == Text(*FTable, u"KOD"), step.Name);
      QVERIFY2(FGrid->Model().rowCount() == rows, step.Name);
    }
  }

  // A hidden grid's scroll bar waits; showing the grid brings it to the dataset's place.
  void HiddenGridCatchesUpWhenShown() {
    FGrid->hide();
    FTable->MoveBy(40);
    QCOMPARE(Bar().value(), 1);
    FGrid->show();
    QCOMPARE(Bar().value(), 41);
    QCOMPARE(CurrentCell(), FQel.SortedCodes()[40]);
  }

  void CurrentRowFollowsTheDataSetAndBack() {
    FTable->MoveBy(3);
    QCOMPARE(FGrid->View().currentIndex().row(), 3);
    QCOMPARE(CurrentCell(), Text(*FTable, u"KOD"));

    // A click on a row makes its record the active one.
    Click(6, 1);
    QCOMPARE(FTable->RecNo(), 7);
    QCOMPARE(Text(*FTable, u"KOD"), Cell(6, 0));
    QCOMPARE(FGrid->View().currentIndex(), FGrid->Model().index(6, 1));

    // Past the page's last row the dataset scrolls and the current row stays at the bottom.
    const int last = FGrid->VisibleRows() - 1;
    Click(last, 0);
    const QString firstBefore = Cell(0, 0);
    Key(Qt::Key_Down);
    QCOMPARE(FGrid->View().currentIndex().row(), last);
    QCOMPARE(FTable->RecNo(), last + 2);
    QCOMPARE(Cell(0, 0), FQel.SortedCodes()[1]);
    QVERIFY(Cell(0, 0) != firstBefore);

    // Tab moves through a record's cells, then on to the next record, scrolling at the bottom.
    const int lastColumn = FGrid->Model().columnCount() - 1;
    const int recNo = FTable->RecNo();
    Key(Qt::Key_Tab);
    QCOMPARE(FGrid->View().currentIndex(), FGrid->Model().index(last, 1));
    Click(last, lastColumn);
    Key(Qt::Key_Tab);
    QCOMPARE(FTable->RecNo(), recNo + 1);
    QCOMPARE(FGrid->View().currentIndex(), FGrid->Model().index(last, 0));
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FTable->RecNo(), recNo);
    QCOMPARE(FGrid->View().currentIndex(), FGrid->Model().index(last - 1, lastColumn));
  }

  // Typing edits, Enter posts; leaving the row posts; Esc cancels.
  void EditingACellRunsTheEditCycle() {
    const int megnev = 1;
    Click(2, megnev);
    const QString kod = Text(*FTable, u"KOD");
    Type(u"Új név a rácsból"_qs);
    QCOMPARE(FTable->State(), da::TDataSetState::dsEdit);
    QCOMPARE(FGrid->Model().headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), u"I"_qs);
    KeyToEditor(Qt::Key_Return);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(StoredName(kod), u"Új név a rácsból"_qs);
    QCOMPARE(Cell(2, megnev), u"Új név a rácsból"_qs);

    Click(4, megnev);
    const QString otherKod = Text(*FTable, u"KOD");
    Type(u"Másik"_qs);
    KeyToEditor(Qt::Key_Down);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(FTable->RecNo(), 6);
    QCOMPARE(StoredName(otherKod), u"Másik"_qs);

    const QString before = Cell(5, megnev);
    Type(u"Elvetendo"_qs);
    KeyToEditor(Qt::Key_Escape);  // closes the editor
    Key(Qt::Key_Escape);          // cancels the record
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(Cell(5, megnev), before);
    QCOMPARE(StoredName(Text(*FTable, u"KOD")), before);
  }

  // A new height during an edit keeps the page as it is (the record being edited included);
  // the new number of rows follows once the edit ends.
  void ResizingDuringAnEditWaitsForItsEnd() {
    Click(2, 1);
    Type(u"Átméretezés közben"_qs);
    const QStringList page = Column(0);
    const int rows = FGrid->VisibleRows();
    FGrid->resize(760, 200);
    QCoreApplication::processEvents();
    QVERIFY(FGrid->VisibleRows() < rows);
    QCOMPARE(Column(0), page);
    KeyToEditor(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QTRY_COMPARE(FGrid->Model().rowCount(), FGrid->VisibleRows());
    QCOMPARE(FTable->BufferCount(), FGrid->VisibleRows());
    const QStringList shorter = Column(0);
    QCOMPARE(QSet<QString>(shorter.begin(), shorter.end()).size(), shorter.size());
    QVERIFY(shorter.contains(Text(*FTable, u"KOD")));
  }

  // A duplicate code refused by the unique index: the error is reported, the dataset stays in
  // edit state on the record, and Esc then restores the stored code.
  void RefusedPostIsReportedAndTheRowStays() {
    Click(3, 0);
    const QString kod = Text(*FTable, u"KOD");
    Type(FQel.SortedCodes()[0]);
    KeyToEditor(Qt::Key_Down);
    QCOMPARE(FErrors.size(), 1);
    FErrors.clear();
    QCOMPARE(FTable->State(), da::TDataSetState::dsEdit);
    QCOMPARE(FGrid->View().currentIndex().row(), 3);
    QCOMPARE(Bar().value(), 4);
    Key(Qt::Key_Escape);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(Cell(3, 0), kod);
  }

  // Leaving the grid drops a new record nobody typed into, and keeps one with values.
  void LeavingTheGridCancelsAnUntouchedInsert() {
    QWidget window;
    auto* grid = new TDBGrid(&window);
    auto* elsewhere = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(elsewhere);
    grid->SetDataSource(FSource.get());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const bool typed : {false, true}) {
      grid->setFocus();
      FTable->Insert();
      if (typed) FTable->FieldByName(u"MEGNEV").SetAsString(u"Begépelt");
      elsewhere->setFocus();
      QCOMPARE(FTable->State(), typed ? da::TDataSetState::dsInsert : da::TDataSetState::dsBrowse);
    }
    FTable->Cancel();
  }

  void ReadOnlyGridOpensNoEditorAndDeletesNothing() {
    TDBGridOptions options;
    options.Editing = false;
    FGrid->SetOptions(options);
    const int count = FTable->RecordCount();
    Type(u"x"_qs);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(FTable->RecordCount(), count);
    QVERIFY(FQuestions.isEmpty());
  }

  void CtrlDeleteAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("no keeps the record") << false;
    QTest::newRow("yes deletes it") << true;
  }
  void CtrlDeleteAsksFirst() {
    QFETCH(bool, answer);
    FAnswer = answer;
    Click(1, 0);
    const std::vector<da::TFieldValue> record = ActiveValues();
    const QString next = Cell(2, 0);
    const int count = FTable->RecordCount();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FQuestions, QStringList{u"Delete record?"_qs});
    QCOMPARE(FTable->RecordCount(), answer ? count - 1 : count);
    QCOMPARE(FTable->FindKey({record[0]}), !answer);
    if (answer) {
      QCOMPARE(Cell(1, 0), next);
      QCOMPARE(Bar().maximum(), count - 1);
      Restore(record);
    }
  }

  // Under a filter that leaves fewer records than rows, a deletion removes a row; the current
  // row moves with the active record and the dataset is not moved by the row's removal.
  void DeletingFromAShortListRemovesARow() {
    const QString third = FQel.SortedCodes()[2];
    FTable->SetFilter((u"KOD <= '"_qs + third + u"'"_qs).toStdU16String());
    FTable->SetFilteredValue(true);
    QCOMPARE(FGrid->Model().rowCount(), 3);
    QCOMPARE(Bar().maximum(), 3);
    Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(FGrid->View().currentIndex().row(), 2);
    QCOMPARE(Bar().value(), 3);
    const std::vector<da::TFieldValue> record = ActiveValues();
    FAnswer = true;
    Key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FGrid->Model().rowCount(), 2);
    QCOMPARE(FTable->RecordCount(), 2);
    QCOMPARE(Bar().maximum(), 2);
    QCOMPARE(FGrid->View().currentIndex().row(), FGrid->Model().ActiveRow());
    QCOMPARE(CurrentCell(), Text(*FTable, u"KOD"));
    QCOMPARE(Bar().value(), FTable->RecNo());
    Restore(record);
  }

  void CtrlCCopiesTheSelectedRowsAsTabSeparatedText() {
    QItemSelection selection(FGrid->Model().index(1, 0), FGrid->Model().index(3, 0));
    FGrid->View().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    Key(Qt::Key_C, Qt::ControlModifier);
    QString expected;
    for (int row = 1; row <= 3; ++row) expected += Cell(row, 0) + u'\t' + Cell(row, 1) + u'\t' + Cell(row, 2) + u'\n';
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QVERIFY(expected.count(u'\t') == 6 && expected.count(u'\n') == 3);

    // With no selection the active record is copied.
    FGrid->View().selectionModel()->clearSelection();
    QCOMPARE(FGrid->SelectedRowsText(), Cell(FGrid->View().currentIndex().row(), 0) + u'\t' +
                                            Cell(FGrid->View().currentIndex().row(), 1) + u'\t' +
                                            Cell(FGrid->View().currentIndex().row(), 2) + u'\n');
  }

  // The maintenance window's columns: titles, widths, alignments; what a screen reader reads.
  void ColumnSettingsAndAccessibleTexts() {
    TDBGridColumn kod{u"KOD"_qs, u"Kód"_qs, 100, {}, Qt::AlignCenter};
    TDBGridColumn megnev{u"MEGNEV"_qs, u"Megnevezés"_qs, 600, {}, Qt::AlignLeft | Qt::AlignVCenter};
    TDBGridColumn megys{u"MEGYS"_qs, u"M. egys."_qs, 60, Qt::AlignHCenter, Qt::AlignCenter};
    FGrid->SetColumns({kod, megnev, megys});
    const TDBGridModel& model = FGrid->Model();
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Megnevezés"_qs);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(FGrid->View().columnWidth(0), 100);
    QCOMPARE(FGrid->View().columnWidth(1), 600);
    QCOMPARE(FGrid->View().columnWidth(2), 60);
    QCOMPARE(Cell(0, 0), FQel.SortedCodes()[0]);

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&FGrid->View());
    QVERIFY(table != nullptr && table->tableInterface() != nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
    QVERIFY(cell != nullptr);
    QCOMPARE(cell->text(QAccessible::Name), FQel.SortedCodes()[0]);
    QCOMPARE(table->tableInterface()->columnDescription(1), u"Megnevezés"_qs);
  }

  // A column naming a field the dataset lacks stays empty instead of failing.
  void ColumnOfAMissingFieldShowsNothing() {
    TDBGridColumn ghost;
    ghost.FieldName = u"NINCS"_qs;
    TDBGridColumn kod;
    kod.FieldName = u"KOD"_qs;
    FGrid->SetColumns({ghost, kod});
    QCOMPARE(Cell(0, 0), QString());
    QCOMPARE(Cell(0, 1), FQel.SortedCodes()[0]);
    QCOMPARE(FGrid->Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"NINCS"_qs);
    QVERIFY(!(FGrid->Model().flags(FGrid->Model().index(0, 0)) & Qt::ItemIsEditable));
  }

  // A filter that passes nothing: no rows, nothing to delete or copy; a new record is a row.
  void EmptyListShowsNoRowsUntilAnInsert() {
    FTable->SetFilter(u"KOD < ''");
    FTable->SetFilteredValue(true);
    QCOMPARE(FGrid->Model().rowCount(), 0);
    QCOMPARE(Bar().maximum(), 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Key(Qt::Key_Down);
    QVERIFY(FQuestions.isEmpty());
    QCOMPARE(FGrid->SelectedRowsText(), QString());
    FTable->Insert();
    QCOMPARE(FGrid->Model().rowCount(), 1);
    QCOMPARE(FGrid->Model().headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), u"*"_qs);
    FTable->Cancel();
    QCOMPARE(FGrid->Model().rowCount(), 0);
  }

  void ClosingEmptiesTheGridAndOpeningRefillsIt() {
    FTable->Close();
    QCOMPARE(FGrid->Model().rowCount(), 0);
    QCOMPARE(FGrid->Model().columnCount(), 0);
    QCOMPARE(Bar().maximum(), 0);
    FTable->Open();
    QCOMPARE(FGrid->Model().rowCount(), FGrid->VisibleRows());
    QCOMPARE(Cell(0, 0), FQel.SortedCodes()[0]);
  }

 private:
  QScrollBar& Bar() const { return FGrid->ScrollBar(); }
  QString Cell(int row, int column) const {
    return FGrid->Model().data(FGrid->Model().index(row, column), Qt::DisplayRole).toString();
  }
  QStringList Column(int column) const {
    QStringList cells;
    for (int row = 0; row < FGrid->Model().rowCount(); ++row) cells << Cell(row, column);
    return cells;
  }
  QString CurrentCell() const {
    return FGrid->Model().data(FGrid->Model().index(FGrid->View().currentIndex().row(), 0), Qt::DisplayRole).toString();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&FGrid->View(), key, modifiers);
  }
  QWidget* Editor() const { return FGrid->View().indexWidget(FGrid->View().currentIndex()); }
  // The first character opens the editor; the rest go into it.
  void Type(const QString& text) {
    QTest::keyClick(&FGrid->View(), 'x');
    if (QWidget* editor = Editor()) {
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      // Character by character with its text: the key codes of QTest cover ASCII only.
      for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
    }
  }
  void KeyToEditor(Qt::Key key) {
    QWidget* editor = Editor();
    QVERIFY(editor != nullptr);
    QTest::keyClick(editor, key);
  }
  void Click(int row, int column) {
    const QRect rect = FGrid->View().visualRect(FGrid->Model().index(row, column));
    QTest::mouseClick(FGrid->View().viewport(), Qt::LeftButton, {}, rect.center());
  }
  void Wheel(int delta) {
    QWheelEvent event(QPointF(10, 10), FGrid->View().mapToGlobal(QPointF(10, 10)), {}, {0, delta}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FGrid->View().viewport(), &event);
  }
  void DragThumbTo(int value) {
    Bar().setSliderDown(true);
    Bar().setSliderPosition(value);
    Bar().setSliderDown(false);
  }
  std::vector<da::TFieldValue> ActiveValues() const {
    std::vector<da::TFieldValue> values;
    for (const char16_t* name : {u"KOD", u"MEGNEV", u"MEGYS"}) values.emplace_back(FTable->FieldByName(name).AsString());
    return values;
  }
  // Puts a deleted record back, so that every test sees the table as it was made.
  void Restore(const std::vector<da::TFieldValue>& record) {
    auto writer = FQel.NewTable();
    writer->Open();
    writer->AppendRecord(record);
  }
  QString StoredName(const QString& kod) {
    auto reader = FQel.NewTable();
    reader->Open();
    if (!reader->FindKey({kod.toStdU16String()})) return u"(missing)"_qs;
    return Text(*reader, u"MEGNEV");
  }

  TQelTable& FQel;
  std::unique_ptr<da::TTdbTable> FTable;
  std::unique_ptr<da::TDataSource> FSource;
  std::unique_ptr<TDBGrid> FGrid;
  QStringList FQuestions;
  QStringList FErrors;
  bool FAnswer = false;
};

int RunDBGridTest(TQelTable& table, int argc, char** argv) {
  DBGridTest test(table);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace tdb::dbc::test

#include "DBGridTest.moc"

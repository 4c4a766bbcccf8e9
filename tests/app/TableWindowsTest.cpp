// The maintenance window (Form2) and the search window (Form5) on the demo table: texts, the
// incremental search by code and by name, the context menu with the index and the box length,
// the opening order of effects, Enter, "Befejezés", the search error message, the grids and
// editing through the maintenance window's navigator with the count after each step.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "AppTestSupport.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "QelTable.h"
#include "SearchBox.h"

using namespace vilkora;
using namespace vilkora::test;

// Each test gets a new program on the demo table. Neither window is shown until Shown is called,
// so the tests that only read texts and sizes work on hidden windows.
class TableWindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramOnTable> FProgram;
  TTableWindow* Window(const QString& name) {
    // Any name other than "Form2" yields Form5.
    if (name == QLatin1String("Form2")) return FProgram->Forms.Form2.get();
    return FProgram->Forms.Form5.get();
  }
  TTableWindow* Shown(const QString& name) {
    TTableWindow* window = Window(name);
    window->show();
    // QVERIFY cannot be used in a function that returns a value, so a failed exposure only warns
    // and the test continues.
    if (!QTest::qWaitForWindowExposed(window)) qWarning("window not shown");
    return window;
  }
  QString Index() { return QString::fromStdU16String(FProgram->Table().IndexName()); }
  // The first record of name order, as the table's own First gives it.
  QString FirstName() {
    // The index is switched to INDMN to read the first name and then set back to KOD, leaving the
    // table in code order before the window under test opens.
    auto& table = FProgram->Table();
    table.SetIndexName(u"INDMN");
    table.First();
    const QString name = FProgram->Megnev();
    table.SetIndexName(u"KOD");
    return name;
  }
  static void AddWindowRows() {
    // This shared data function runs a test once for each window.
    QTest::addColumn<QString>("window");
    QTest::newRow("Form2") << "Form2";
    QTest::newRow("Form5") << "Form5";
  }

 private slots:
  void init() { FProgram = std::make_unique<TProgramOnTable>(); }
  void cleanup() { FProgram.reset(); }

  void WindowsHaveTheirTexts() {
    TTableWindow* form2 = Window("Form2");
    TTableWindow* form5 = Window("Form5");
    QCOMPARE(form2->windowTitle(), QStringLiteral(" Adatok Karbantartása:"));
    QCOMPARE(form2->size(), QSize(761, 295));
    QCOMPARE(form5->windowTitle(), QStringLiteral(" Adatok keresése:"));
    QCOMPARE(form5->size(), QSize(752, 295));
    for (TTableWindow* window : {form2, form5}) {
      QCOMPARE(window->findChild<QLabel*>("Label1")->text(), QStringLiteral("Tárolt rekordok száma"));
      QCOMPARE(window->findChild<QPushButton*>("BitBtn1")->text(), QStringLiteral("Befejezés"));
      QCOMPARE(window->findChild<QPushButton*>("BitBtn1")->toolTip(), QStringLiteral("Befejezés !"));
      QCOMPARE(window->Edit1()->toolTip(), QStringLiteral("Keresendő kifejezés"));
      QCOMPARE(window->Edit1()->statusTip(),
               QStringLiteral("Jobb egérgomb: Keresés tárgyának és az adatok rendezettségének "
                              "megváltoztatása !"));
      QStringList items;
      // A separator is listed as "-", so the check covers both the order and the position of the
      // separator between the two choices.
      for (QAction* item : window->Edit1()->PopupMenu1()->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
      QCOMPARE(items, (QStringList{"Kód", "-", "Megnevezés"}));
      // Kd1 is checkable and starts checked, so a newly built box searches by code.
      QVERIFY(window->Edit1()->Kd1()->isCheckable() && window->Edit1()->Kd1()->isChecked());
    }
    QCOMPARE(form2->findChild<QToolButton*>("SpeedButton1")->statusTip(),
             QStringLiteral("Megjelenített adatok körének szűrése !"));
    QCOMPARE(form5->findChild<QToolButton*>("SpeedButton1")->statusTip(),
             QStringLiteral("Megjelenített adatok szűrése !"));
    QCOMPARE(form5->findChild<QToolButton*>("SpeedButton2")->toolTip(), QStringLiteral("Nyomtatás"));
    QCOMPARE(form5->findChild<QToolButton*>("SpeedButton2")->statusTip(),
             QStringLiteral("Kiválasztott rekord adatainak nyomtatása !"));
  }

  void GridsHaveTheirColumns_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("nameWidth");
    QTest::addColumn<bool>("editing");
    // Only Form2's grid edits, and the name column's width differs between the windows by 10.
    QTest::newRow("Form2") << "Form2" << 600 << true;
    QTest::newRow("Form5") << "Form5" << 590 << false;
  }
  void GridsHaveTheirColumns() {
    QFETCH(QString, window);
    QFETCH(int, nameWidth);
    QFETCH(bool, editing);
    tdb::dbc::TDBGrid* grid = Shown(window)->DBGrid1();
    // Both grids take their data through Form1's DataSource1, so a move in the table shows in
    // either grid.
    QCOMPARE(grid->DataSource(), &FProgram->Forms.Form1->DataSource1);
    QCOMPARE(grid->Options().Editing, editing);
    QVERIFY(grid->Options().Titles && grid->Options().Indicator && grid->Options().ConfirmDelete);
    const QAbstractItemModel& model = grid->Model();
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
      titles << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, (QStringList{"Kód", "Megnevezés", "M. egys."}));
    const QHeaderView* header = grid->View().horizontalHeader();
    QCOMPARE(header->sectionSize(0), 100);
    QCOMPARE(header->sectionSize(1), nameWidth);
    QCOMPARE(header->sectionSize(2), 60);
    // A role of -1, or any role other than DisplayRole, reads the header's alignment, while
    // DisplayRole reads the alignment of the cell in row 0. The mask keeps vertical flags out of
    // the comparison.
    const auto alignment = [&](int column, int role) {
      const QVariant value = role == Qt::DisplayRole ? model.data(model.index(0, column), Qt::TextAlignmentRole)
                                                     : model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
      return Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(0, -1), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(alignment(2, -1), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(alignment(2, Qt::DisplayRole), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(alignment(1, Qt::DisplayRole), Qt::Alignment(Qt::AlignLeft));
    // The first row holds the first demo code, so the grid opens in code order.
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), DemoCodes().first());
  }

  // The grid's selected row follows the search.
  void GridShowsTheFoundRow() {
    TTableWindow* form5 = Shown("Form5");
    // setText starts the search without key events. The found code is read from the table, and the
    // view's current row must reach it, which the QTRY form waits for.
    form5->Edit1()->setText(QStringLiteral("25"));
    const QString found = FProgram->Kod();
    const QTableView& view = form5->DBGrid1()->View();
    QTRY_COMPARE(view.model()->data(view.currentIndex().siblingAtColumn(0)).toString(), found);
  }

  // Inserting and posting, cancelling, and deleting with No and with Yes through the
  // navigator; the count label after each.
  void NavigatorEditsAndCountFollows() {
    using tdb::dbc::TNavigateBtn;
    TTableWindow* form2 = Shown("Form2");
    auto* navigator = form2->findChild<tdb::dbc::TDBNavigator*>("DBNavigator1");
    // The navigator does not ask for confirmation itself, so the single question counted below
    // comes from the table.
    QVERIFY(!navigator->ConfirmDelete());
    QCOMPARE(navigator->Button(TNavigateBtn::nbInsert).toolTip(), QStringLiteral("Új rekord"));
    QCOMPARE(navigator->Button(TNavigateBtn::nbRefresh).statusTip(), QStringLiteral("Frissítés !"));
    auto& table = FProgram->Table();

    navigator->BtnClick(TNavigateBtn::nbInsert);
    table.FieldByName(u"KOD").SetAsString(u"00000001");
    table.FieldByName(u"MEGNEV").SetAsString(u"Próba termék");
    table.FieldByName(u"MEGYS").SetAsString(u"db");
    navigator->BtnClick(TNavigateBtn::nbPost);
    // A post raises the count from 1402 to 1403 at once.
    QCOMPARE(form2->Label2()->text(), QStringLiteral("1403"));

    navigator->BtnClick(TNavigateBtn::nbEdit);
    table.FieldByName(u"MEGNEV").SetAsString(u"Elvetett név");
    navigator->BtnClick(TNavigateBtn::nbCancel);
    // Cancel discards the edited name and keeps the posted one, and the count does not change.
    QCOMPARE(FProgram->Megnev(), QStringLiteral("Próba termék"));
    QCOMPARE(form2->Label2()->text(), QStringLiteral("1403"));

    {
      TModalAnswerer answerer{QMessageBox::No};
      navigator->BtnClick(TNavigateBtn::nbDelete);
      QCOMPARE(answerer.Seen.size(), size_t{1});  // the table's question only, and silence on No
      QCOMPARE(answerer.Seen[0].Text, QStringLiteral("Biztosan törölhető ?"));
      QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Törlés jóváhagyás:"));
      QCOMPARE(answerer.Seen[0].ButtonTexts, (QStringList{QStringLiteral("&Igen"), QStringLiteral("&Nem")}));
    }
    // After No the new record is still current and the count is still 1403.
    QCOMPARE(FProgram->Kod(), QStringLiteral("00000001"));
    QCOMPARE(table.RecordCount(), 1403);
    {
      TModalAnswerer answerer{QMessageBox::Yes};
      navigator->BtnClick(TNavigateBtn::nbDelete);
      QCOMPARE(answerer.Seen.size(), size_t{1});
    }
    QCOMPARE(table.RecordCount(), 1402);
    QCOMPARE(form2->Label2()->text(), QStringLiteral("1402"));
    // After the delete the current record has moved to another one.
    QVERIFY(FProgram->Kod() != QStringLiteral("00000001"));
  }

  // Under a filter the count after a post is the filtered count; the search window's label is
  // not touched by a post.
  void CountUnderFilterAfterPost() {
    auto& table = FProgram->Table();
    // Form5 is shown once while the table is unfiltered, so its label holds 1402 before it is
    // hidden.
    TTableWindow* form5 = Shown("Form5");
    form5->hide();
    table.SetFilter(u"KOD < '0102'");
    table.SetFilteredValue(true);
    const int filtered = table.RecordCount();
    TTableWindow* form2 = Shown("Form2");
    // Form2 opens after filtering and shows the filtered count.
    QCOMPARE(form2->Label2()->text(), QString::number(filtered));
    table.Append();
    // "01019999" sorts below "0102", so the appended record passes the filter and the count rises
    // by one.
    table.FieldByName(u"KOD").SetAsString(u"01019999");
    table.Post();
    QCOMPARE(form2->Label2()->text(), QString::number(filtered + 1));
    QCOMPARE(form5->Label2()->text(), QStringLiteral("1402"));
  }

  // Typed code prefixes find the first code not smaller; text past the last key the last
  // record; the empty text the first.
  void CodeSearch_data() { AddWindowRows(); }
  // Each prefix is typed one key at a time, so the search runs on every intermediate text and the
  // last one decides the result.
  void CodeSearch() {
    QFETCH(QString, window);
    TSearchBox* box = Shown(window)->Edit1();
    const QStringList codes = DemoCodes();
    for (const QString& prefix : {QStringLiteral("0102"), QStringLiteral("25"), QStringLiteral("0101699")}) {
      box->clear();
      QTest::keyClicks(box, prefix);
      // std::lower_bound needs the codes in ascending order, and every prefix here has a code that
      // is not smaller than it.
      const QString expected = *std::lower_bound(codes.begin(), codes.end(), prefix);
      QCOMPARE(FProgram->Kod(), expected);
    }
    // Seventeen nines, the box's full length in code mode, sort above every code and so reach the
    // last record.
    box->setText(QStringLiteral("99999999999999999"));
    QCOMPARE(FProgram->Kod(), codes.last());
    box->clear();
    QCOMPARE(FProgram->Kod(), codes.first());
    QCOMPARE(box->maxLength(), 17);
  }

  // "Megnevezés" searches in name order with accents, in a box of 40 characters; "Kód" goes
  // back to code order and 17.
  void NameSearch_data() { AddWindowRows(); }
  // Magyar1 switches the search to name order.
  void NameSearch() {
    QFETCH(QString, window);
    TSearchBox* box = Shown(window)->Edit1();
    box->Magyar1()->trigger();
    QCOMPARE(Index(), QStringLiteral("INDMN"));
    QCOMPARE(box->maxLength(), 40);
    QVERIFY(box->Magyar1()->isChecked() && !box->Kd1()->isChecked());
    // Each prefix must land on a record that starts with it while the previous record does not, so
    // the search finds the first match in name order.
    for (const QString& prefix : {QStringLiteral("Szamár"), QStringLiteral("Ló, élő"), QStringLiteral("Ö")}) {
      box->setText(prefix);  // non-ASCII text cannot be typed with synthesized key clicks
      QVERIFY2(FProgram->Megnev().startsWith(prefix), qPrintable(FProgram->Megnev()));
      FProgram->Table().Prior();
      QVERIFY2(!FProgram->Megnev().startsWith(prefix), qPrintable(FProgram->Megnev()));
    }
    // Forty characters are accepted in full, which matches the name mode's maxLength.
    box->setText(QString(40, QLatin1Char('z')));
    QCOMPARE(box->text().size(), 40);
    box->Kd1()->trigger();
    QCOMPARE(Index(), QStringLiteral("KOD"));
    QCOMPARE(box->maxLength(), 17);
  }

  // Form2 sets code order, then clears the box (first record by code); its box keeps 40.
  // Form5 clears the box first (in name order: first record by name), then code order and 17.
  void OpeningOrderOfEffects_data() {
    // The rows give the record expected after reopening, by code for Form2 and by name for Form5,
    // and the box length each window keeps.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("firstByCode");
    QTest::addColumn<int>("maxLength");
    QTest::newRow("Form2") << "Form2" << true << 40;
    QTest::newRow("Form5") << "Form5" << false << 17;
  }
  void OpeningOrderOfEffects() {
    QFETCH(QString, window);
    QFETCH(bool, firstByCode);
    QFETCH(int, maxLength);
    // The first name is read before the window opens, while the table is in code order with
    // nothing searched.
    const QString firstName = FirstName();
    TTableWindow* shown = Shown(window);
    // Name order and the text "Sz" are set before the window is hidden, so reopening has both to
    // undo.
    shown->Edit1()->Magyar1()->trigger();
    shown->Edit1()->setText(QStringLiteral("Sz"));
    shown->hide();
    shown->show();
    QCOMPARE(Index(), QStringLiteral("KOD"));
    QCOMPARE(shown->Edit1()->text(), QString());
    QVERIFY(shown->Edit1()->Kd1()->isChecked());
    QCOMPARE(shown->Edit1()->maxLength(), maxLength);
    if (firstByCode)
      QCOMPARE(FProgram->Kod(), DemoCodes().first());
    else
      QCOMPARE(FProgram->Megnev(), firstName);
    // After reopening the label shows the full count again.
    QCOMPARE(shown->Label2()->text(), QStringLiteral("1402"));
  }

  void EnterMovesFocusAndKeepsText_data() { AddWindowRows(); }
  void EnterMovesFocusAndKeepsText() {
    QFETCH(QString, window);
    TTableWindow* shown = Shown(window);
    shown->activateWindow();
    shown->Edit1()->setFocus();
    QTRY_VERIFY(shown->Edit1()->hasFocus());
    QTest::keyClicks(shown->Edit1(), QStringLiteral("01"));
    // Return moves the focus away but keeps the text and does not close the window.
    QTest::keyClick(shown->Edit1(), Qt::Key_Return);
    QTRY_VERIFY(!shown->Edit1()->hasFocus());
    QCOMPARE(shown->Edit1()->text(), QStringLiteral("01"));
    QVERIFY(shown->isVisible());
  }

  // A data-access error of the search is shown with its own message.
  void SearchErrorIsShown() {
    TSearchBox* box = Shown("Form5")->Edit1();
    // A closed table makes the next search fail inside the data access, which produces the
    // message.
    FProgram->Table().Close();
    TModalAnswerer answerer{QMessageBox::Ok};
    box->setText(QStringLiteral("01"));
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Text, QStringLiteral("Hiba történt !!!"));
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Adatok keresése:"));
    // The error box is shown without an icon.
    QCOMPARE(answerer.Seen[0].Icon, QMessageBox::NoIcon);
  }

  // Form5's "Befejezés" puts back code order; its close button keeps the order chosen.
  void Form5BefejezesResetsIndex() {
    TTableWindow* form5 = Shown("Form5");
    form5->Edit1()->Magyar1()->trigger();
    // Clicking "Befejezés" hides the window and restores code order, while close() below leaves
    // the name order in place.
    form5->findChild<QPushButton*>("BitBtn1")->click();
    QVERIFY(!form5->isVisible());
    QCOMPARE(Index(), QStringLiteral("KOD"));
    form5 = Shown("Form5");
    form5->Edit1()->Magyar1()->trigger();
    form5->close();
    QCOMPARE(Index(), QStringLiteral("INDMN"));
  }
};

VILKORA_APP_TEST_MAIN(TableWindowsTest)
#include "TableWindowsTest.moc"

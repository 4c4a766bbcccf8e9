// Every control of the data windows has a name for assistive technology (its caption, or the
// short text of its hint), and the grids expose their rows and cells.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include "AppTestSupport.h"
#include "DBGrid.h"
#include "QelTable.h"
#include "SearchBox.h"

using namespace vilkora;
using namespace vilkora::test;

// A fresh program is built before each test and destroyed after it, so windows shown by one test
// do not carry into the next.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramOnTable> FProgram;

  // Only the listed widget kinds count. Anything with a combo box as its direct parent, or with a
  // table view among its ancestors, is excluded, though a table view itself counts.
  static bool IsControl(QWidget* widget) {
    // The combo box's own editor and the table view's inner parts (headers, corner) belong to
    // the control that holds them.
    if (qobject_cast<QComboBox*>(widget->parentWidget())) return false;
    // Walks all ancestors, not only the parent, because the view's inner parts can sit several
    // levels down.
    for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget())
      if (qobject_cast<QTableView*>(outer)) return false;
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QTableView*>(widget) || qobject_cast<QLabel*>(widget) ||
           qobject_cast<tdb::dbc::TDBGrid*>(widget);
  }

 private slots:
  void init() { FProgram = std::make_unique<TProgramOnTable>(); }
  void cleanup() { FProgram.reset(); }

  void EveryControlHasAName_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Form2") << "Form2";
    QTest::newRow("Form5") << "Form5";
    QTest::newRow("Form6") << "Form6";
  }
  void EveryControlHasAName() {
    QFETCH(QString, window);
    // Picks the form by the row name; any name other than Form2 or Form5 falls to Form6.
    QWidget* shown = window == QLatin1String("Form2")   ? static_cast<QWidget*>(FProgram->Forms.Form2.get())
                     : window == QLatin1String("Form5") ? static_cast<QWidget*>(FProgram->Forms.Form5.get())
                                                        : static_cast<QWidget*>(FProgram->Forms.Form6.get());
    shown->show();
    // Waits for the window to be exposed so that isVisible and the accessible names reflect the
    // window as shown.
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    int controls = 0;
    for (QWidget* widget : shown->findChildren<QWidget*>()) {
      // Hidden controls are skipped, so only what the user can reach is checked.
      if (!IsControl(widget) || !widget->isVisible()) continue;
      ++controls;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY(accessible);
      // On failure the message carries the object name and class, which identify the widget that
      // lacks a name.
      QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
               qPrintable(widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className()));
    }
    // The lower bound keeps the test from passing when the filter matches nothing.
    QVERIFY(controls >= 8);
  }

  void SearchBoxIsNamedByItsHint() {
    // The name is compared in full, the description only by its beginning.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(FProgram->Forms.Form5->Edit1());
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Keresendő kifejezés"));
    QVERIFY(box->text(QAccessible::Description).startsWith(QStringLiteral("Jobb egérgomb")));
  }

  // A screen reader reads the grid's titles and cells.
  void GridExposesRowsAndCells() {
    FProgram->Forms.Form5->show();
    QVERIFY(QTest::qWaitForWindowExposed(FProgram->Forms.Form5.get()));
    // Queries the grid's inner view, because that view is what exposes the table interface.
    QTableView& view = FProgram->Forms.Form5->DBGrid1()->View();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(grid);
    QAccessibleTableInterface* table = grid->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 3);
    QVERIFY(table->rowCount() > 1);
    QCOMPARE(table->columnDescription(0), QStringLiteral("Kód"));
    QAccessibleInterface* cell = table->cellAt(0, 0);
    QVERIFY(cell);
    // The first cell must show the first demo code, so the rows come from the demo data the
    // program opens.
    QCOMPARE(cell->text(QAccessible::Name), DemoCodes().first());
  }
};

// Builds main so the application starts as the program does before the test class runs.
VILKORA_APP_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"

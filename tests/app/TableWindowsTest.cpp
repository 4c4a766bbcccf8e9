// The maintenance window (Form2) and the search window (Form5) on the demo table: texts, the
// incremental search by code and by name, the context menu with the index and the box length,
// the opening order of effects, Enter, "Befejezés", the search error message and the counts.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "AppTestSupport.h"
#include "QelTable.h"
#include "SearchBox.h"

using namespace vilkora;
using namespace vilkora::test;

class TableWindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramOnTable> FProgram;
  TTableWindow* Window(const QString& name) {
    if (name == QLatin1String("Form2")) return FProgram->Forms.Form2.get();
    return FProgram->Forms.Form5.get();
  }
  TTableWindow* Shown(const QString& name) {
    TTableWindow* window = Window(name);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) qWarning("window not shown");
    return window;
  }
  QString Index() { return QString::fromStdU16String(FProgram->Table().IndexName()); }
  // The first record of name order, as the table's own First gives it.
  QString FirstName() {
    auto& table = FProgram->Table();
    table.SetIndexName(u"INDMN");
    table.First();
    const QString name = FProgram->Megnev();
    table.SetIndexName(u"KOD");
    return name;
  }
  static void AddWindowRows() {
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
      for (QAction* item : window->Edit1()->PopupMenu1()->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
      QCOMPARE(items, (QStringList{"Kód", "-", "Megnevezés"}));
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

  // Typed code prefixes find the first code not smaller; text past the last key the last
  // record; the empty text the first.
  void CodeSearch_data() { AddWindowRows(); }
  void CodeSearch() {
    QFETCH(QString, window);
    TSearchBox* box = Shown(window)->Edit1();
    const QStringList codes = DemoCodes();
    for (const QString& prefix : {QStringLiteral("0102"), QStringLiteral("25"), QStringLiteral("0101699")}) {
      box->clear();
      QTest::keyClicks(box, prefix);
      const QString expected = *std::lower_bound(codes.begin(), codes.end(), prefix);
      QCOMPARE(FProgram->Kod(), expected);
    }
    box->setText(QStringLiteral("99999999999999999"));
    QCOMPARE(FProgram->Kod(), codes.last());
    box->clear();
    QCOMPARE(FProgram->Kod(), codes.first());
    QCOMPARE(box->maxLength(), 17);
  }

  // "Megnevezés" searches in name order with accents, in a box of 40 characters; "Kód" goes
  // back to code order and 17.
  void NameSearch_data() { AddWindowRows(); }
  void NameSearch() {
    QFETCH(QString, window);
    TSearchBox* box = Shown(window)->Edit1();
    box->Magyar1()->trigger();
    QCOMPARE(Index(), QStringLiteral("INDMN"));
    QCOMPARE(box->maxLength(), 40);
    QVERIFY(box->Magyar1()->isChecked() && !box->Kd1()->isChecked());
    for (const QString& prefix : {QStringLiteral("Szamár"), QStringLiteral("Ló, élő"), QStringLiteral("Ö")}) {
      box->setText(prefix);  // non-ASCII text cannot be typed with synthesized key clicks
      QVERIFY2(FProgram->Megnev().startsWith(prefix), qPrintable(FProgram->Megnev()));
      FProgram->Table().Prior();
      QVERIFY2(!FProgram->Megnev().startsWith(prefix), qPrintable(FProgram->Megnev()));
    }
    box->setText(QString(40, QLatin1Char('z')));
    QCOMPARE(box->text().size(), 40);
    box->Kd1()->trigger();
    QCOMPARE(Index(), QStringLiteral("KOD"));
    QCOMPARE(box->maxLength(), 17);
  }

  // Form2 sets code order, then clears the box (first record by code); its box keeps 40.
  // Form5 clears the box first (in name order: first record by name), then code order and 17.
  void OpeningOrderOfEffects_data() {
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
    const QString firstName = FirstName();
    TTableWindow* shown = Shown(window);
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
    QTest::keyClick(shown->Edit1(), Qt::Key_Return);
    QTRY_VERIFY(!shown->Edit1()->hasFocus());
    QCOMPARE(shown->Edit1()->text(), QStringLiteral("01"));
    QVERIFY(shown->isVisible());
  }

  // A data-access error of the search is shown with its own message.
  void SearchErrorIsShown() {
    TSearchBox* box = Shown("Form5")->Edit1();
    FProgram->Table().Close();
    TModalAnswerer answerer{QMessageBox::Ok};
    box->setText(QStringLiteral("01"));
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Text, QStringLiteral("Hiba történt !!!"));
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Adatok keresése:"));
    QCOMPARE(answerer.Seen[0].Icon, QMessageBox::NoIcon);
  }

  // Form5's "Befejezés" puts back code order; its close button keeps the order chosen.
  void Form5BefejezesResetsIndex() {
    TTableWindow* form5 = Shown("Form5");
    form5->Edit1()->Magyar1()->trigger();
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

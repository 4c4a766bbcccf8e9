// The filter builder on the demo table: composing on focus changes, applying good and bad
// conditions with both radio buttons (labels, table state and the count labels of the
// maintenance and search windows after each), "Alaphelyzet", and the state shown at opening.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "AppTestSupport.h"
#include "QelTable.h"
#include "SearchBox.h"

using namespace vilkora;
using namespace vilkora::test;

// Every test gets a new program on the demo table from init, with Form6 shown and exposed before
// the slot runs. The helpers below reach the window's widgets by object name, so they depend on
// those names staying as they are.
class TForm6Test : public QObject {
  Q_OBJECT

 private:
  // Created in init and reset in cleanup, so no filter, index, typed text or radio state carries
  // over from one test into the next.
  std::unique_ptr<TProgramOnTable> FProgram;
  TForm6* Form6() { return FProgram->Forms.Form6.get(); }
  template <class T>
  T* Child(const char* name) {
    return Form6()->findChild<T*>(QString::fromLatin1(name));
  }
  QString Memo() { return Child<QPlainTextEdit>("Memo1")->toPlainText(); }
  // The assertions expect this label to read either "Bekapcsolva" or "Kikapcsolva", and it is
  // compared independently of the table's real Filtered state.
  QString FilterState() { return Child<QLabel>("Label2")->text(); }
  // The count labels of the maintenance and search windows.
  QStringList Counts() {
    // The order is Form2 and then Form5, and every expected two-element list in the tests follows
    // that order.
    return {FProgram->Forms.Form2->Label2()->text(), FProgram->Forms.Form5->Label2()->text()};
  }
  void Fill(int row, const QString& field, const QString& op, const QString& value,
            const QString& connective) {
    // Row 1 uses ComboBox1 to ComboBox3 and Edit1, and any other row uses ComboBox4 to ComboBox6
    // and Edit2. For example, row 2 gives first = 4, so the field goes to ComboBox4, the operator
    // to ComboBox5 and the connective to ComboBox6. Only the texts are set and no focus moves, so
    // Memo1 is not recomposed until TabThroughRows runs.
    const int first = row == 1 ? 1 : 4;
    Child<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(first)))->setEditText(field);
    Child<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(first + 1)))->setEditText(op);
    Child<QLineEdit>(row == 1 ? "Edit1" : "Edit2")->setText(value);
    Child<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(first + 2)))->setEditText(connective);
  }
  // Moves the focus through every row box, as a user tabbing through them.
  void TabThroughRows() {
    for (const char* name : {"ComboBox1", "ComboBox2", "Edit1", "ComboBox3", "ComboBox4",
                             "ComboBox5", "Edit2", "ComboBox6"}) {
      QWidget* box = Child<QWidget>(name);
      box->setFocus();
      // An editable QComboBox passes its focus to its inner line edit, so the box itself may not
      // report focus and its descendant is accepted instead. QTRY_VERIFY polls because focus
      // changes can arrive through the event loop.
      QTRY_VERIFY(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()));
    }
    // The final move onto BitBtn2 makes ComboBox6 lose focus too, so the last box also triggers a
    // recompose before Apply.
    Child<QPushButton>("BitBtn2")->setFocus();
  }
  // Applies with the given radio button; answers the message boxes seen.
  std::vector<TSeenBox> Apply(bool on) {
    // The radio button is checked before the click: RadioButton1 applies the filter and
    // RadioButton2 switches it off.
    Child<QRadioButton>(on ? "RadioButton1" : "RadioButton2")->setChecked(true);
    // The answerer exists before the click, so any message box the click opens is answered with
    // Ok. An empty Seen means that no box appeared.
    TModalAnswerer answerer{QMessageBox::Ok};
    Child<QPushButton>("BitBtn2")->click();
    return answerer.Seen;
  }
  int CountOf(const QString& prefixBelow) {
    // DemoCodes supplies the reference data, and QString's operator< compares UTF-16 code units.
    // For example, "0199…" is below "02", while "02" and "020…" are not. This matches the table
    // filter KOD < '02' that the counts are checked against.
    const QStringList codes = DemoCodes();
    return static_cast<int>(std::count_if(codes.begin(), codes.end(),
                                          [&](const QString& c) { return c < prefixBelow; }));
  }

 private slots:
  void init() {
    FProgram = std::make_unique<TProgramOnTable>();
    Form6()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form6()));
  }
  void cleanup() { FProgram.reset(); }

  void WindowHasItsTextsAndLists() {
    QCOMPARE(Form6()->windowTitle(), QStringLiteral(" Megjelenítendő adatok szűrése:"));
    QCOMPARE(Form6()->size(), QSize(541, 225));
    QCOMPARE(Child<QPushButton>("BitBtn2")->text(), QStringLiteral("Beállít"));
    QCOMPARE(Child<QPushButton>("BitBtn2")->toolTip(), QStringLiteral("Megadott szűrési feltétel beállítása !"));
    QCOMPARE(Child<QPushButton>("BitBtn3")->text(), QStringLiteral("Alaphelyzet"));
    QCOMPARE(Child<QPushButton>("BitBtn3")->toolTip(), QStringLiteral("Értékek alaphelyzetbe állítása !"));
    QCOMPARE(Child<QPushButton>("BitBtn1")->text(), QStringLiteral("Befejezés"));
    QCOMPARE(Child<QLabel>("Label1")->text(), QStringLiteral("Szűrés"));
    QCOMPARE(Child<QLabel>("Label3")->text(), QStringLiteral("1."));
    QCOMPARE(Child<QLabel>("Label4")->text(), QStringLiteral("2."));
    QCOMPARE(Child<QGroupBox>("GroupBox1")->title(), QStringLiteral(" Szűrési feltétel "));
    // The "(not editable)" marker makes a non-editable box fail the comparison below, because none
    // of the expected lists contain it. All six boxes must therefore be editable.
    auto items = [this](const char* name) {
      QStringList list;
      auto* box = Child<QComboBox>(name);
      for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
      if (!box->isEditable()) list << QStringLiteral("(not editable)");
      return list;
    };
    const QStringList fields{"Kód", "Megnevezés", "Mértékegység"};
    const QStringList operators{"<", ">", "=", "<=", ">=", "<>"};
    const QStringList connectives{"And", "Or"};
    QCOMPARE(items("ComboBox1"), fields);
    QCOMPARE(items("ComboBox4"), fields);
    QCOMPARE(items("ComboBox2"), operators);
    QCOMPARE(items("ComboBox5"), operators);
    QCOMPARE(items("ComboBox3"), connectives);
    QCOMPARE(items("ComboBox6"), connectives);
    // At opening the label reads "Kikapcsolva" and RadioButton2 is checked, because the table
    // starts unfiltered.
    QCOMPARE(FilterState(), QStringLiteral("Kikapcsolva"));
    QVERIFY(Child<QRadioButton>("RadioButton2")->isChecked());
  }

  // The condition box follows the row boxes at focus changes and replaces typed text.
  void FocusChangesCompose() {
    // Each field name becomes its column name, each value is quoted even when empty, and a row
    // with no connective ends in a blank. The memo therefore holds one line per row, and the
    // hand-typed text is gone once the focus has passed through the rows.
    Fill(1, "Kód", "<", "12", "And");
    Fill(2, "Megnevezés", "=", "", "");
    Child<QPlainTextEdit>("Memo1")->setPlainText("typed by hand");
    TabThroughRows();
    QCOMPARE(Memo(), QStringLiteral("KOD < '12' And\nMEGNEV = '' "));
  }

  // Setting the focus needs an exposed window, which init provides. The QTRY form waits for the
  // focus to settle before text is set and Return is sent.
  void EnterMovesToNextBox() {
    Child<QComboBox>("ComboBox1")->setFocus();
    QTRY_VERIFY(Child<QComboBox>("ComboBox1")->hasFocus());
    Child<QComboBox>("ComboBox1")->setEditText("Kód");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(Child<QComboBox>("ComboBox2")->hasFocus());
    QCOMPARE(Child<QComboBox>("ComboBox1")->count(), 3);  // nothing added to the list
    // Only the field box is filled, so the memo holds the column name followed by the separators
    // of the three empty parts.
    QCOMPARE(Memo(), QStringLiteral("KOD   "));
  }

  // Good and bad conditions with both radio buttons: label, table, counts.
  void ApplyingSetsFilterLabelAndCounts() {
    // 1402 is the full row count of the demo table, the same literal that the later tests compare
    // the labels against.
    const int all = 1402;
    const int below02 = CountOf("02");
    // If no code, or every code, were below "02", the filtered and unfiltered counts would be
    // equal and the checks could not tell the two states apart.
    QVERIFY(below02 > 0 && below02 < all);

    Fill(1, "Kód", "<", "02", "");
    TabThroughRows();
    QVERIFY(Apply(true).empty());
    QCOMPARE(FilterState(), QStringLiteral("Bekapcsolva"));
    QVERIFY(FProgram->Table().Filtered());
    // The memo held "KOD < '02' " with a trailing blank, while the table's filter text has none,
    // so the blank is dropped when the filter is applied.
    QCOMPARE(FProgram->Table().Filter(), std::u16string(u"KOD < '02'"));
    QCOMPARE(Counts(), (QStringList{QString::number(below02), QString::number(below02)}));

    // Off keeps the text on the table.
    QVERIFY(Apply(false).empty());
    QCOMPARE(FilterState(), QStringLiteral("Kikapcsolva"));
    QVERIFY(!FProgram->Table().Filtered());
    QCOMPARE(FProgram->Table().Filter(), std::u16string(u"KOD < '02'"));
    QCOMPARE(Counts(), (QStringList{QString::number(all), QString::number(all)}));

    // On again, then a value with a quote: the engine refuses it; the label keeps its text,
    // filtering is off and the counts show the whole table.
    QVERIFY(Apply(true).empty());
    Fill(1, "Megnevezés", "=", "Ló'", "");
    TabThroughRows();
    const std::vector<TSeenBox> seen = Apply(true);
    QCOMPARE(seen.size(), size_t{1});
    QCOMPARE(seen[0].Text, QStringLiteral("Hibás a szűrési feltétel !!!"));
    QCOMPARE(seen[0].Caption, QStringLiteral("Szűrő beállítása:"));
    QCOMPARE(seen[0].ButtonTexts, QStringList{QStringLiteral("OK")});
    // The label keeps the text from the previous good apply, while the table ends unfiltered. The
    // label and the table state disagree here, and the assertions pin that down.
    QCOMPARE(FilterState(), QStringLiteral("Bekapcsolva"));
    QVERIFY(!FProgram->Table().Filtered());
    QCOMPARE(Counts(), (QStringList{QString::number(all), QString::number(all)}));
  }

  // Two conditions joined by And; an unlisted field name compares a text constant.
  void TwoRowsAndUnlistedField() {
    // Row 1's connective joins the two rows with single blanks into one line, although the memo
    // puts them on two lines.
    Fill(1, "Kód", ">=", "01", "And");
    Fill(2, "Kód", "<", "02", "");
    TabThroughRows();
    QVERIFY(Apply(true).empty());
    QCOMPARE(FProgram->Table().Filter(), std::u16string(u"KOD >= '01' And KOD < '02'"));
    // This equals the count below "02" only because no demo code sorts below "01".
    QCOMPARE(FProgram->Table().RecordCount(), CountOf("02"));

    // A field name outside the list is not mapped to a column and is quoted like a value. The
    // condition 'MEGYS' = 'MEGYS' is true for every record, so the counts are the full 1402.
    Fill(1, "MEGYS", "=", "MEGYS", "");
    // Row 2 is emptied so that it adds nothing to the condition after row 1.
    Fill(2, "", "", "", "");
    TabThroughRows();
    QVERIFY(Apply(true).empty());
    QCOMPARE(FProgram->Table().Filter(), std::u16string(u"'MEGYS' = 'MEGYS'"));
    QCOMPARE(Counts(), (QStringList{"1402", "1402"}));
  }

  void EmptyConditionOnShowsEverything() {
    // With no condition at all, applying still sets Filtered with an empty filter text, and every
    // row stays visible.
    QVERIFY(Apply(true).empty());
    QVERIFY(FProgram->Table().Filtered());
    QCOMPARE(FProgram->Table().Filter(), std::u16string());
    QCOMPARE(FilterState(), QStringLiteral("Bekapcsolva"));
    QCOMPARE(Counts(), (QStringList{"1402", "1402"}));
  }

  // The Or connective with two rows gives "KOD < '02' Or KOD > '99'". This text must survive the
  // reset below, since the reset touches only the boxes, the memo and the radio buttons.
  void AlaphelyzetEmptiesBoxesOnly() {
    Fill(1, "Kód", "<", "02", "Or");
    Fill(2, "Kód", ">", "99", "");
    TabThroughRows();
    QVERIFY(Apply(true).empty());
    Child<QPushButton>("BitBtn3")->click();
    for (const char* name : {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6"})
      QCOMPARE(Child<QComboBox>(name)->currentText(), QString());
    QCOMPARE(Child<QLineEdit>("Edit1")->text(), QString());
    QCOMPARE(Child<QLineEdit>("Edit2")->text(), QString());
    QCOMPARE(Memo(), QString());
    QVERIFY(Child<QRadioButton>("RadioButton2")->isChecked());
    QVERIFY(FProgram->Table().Filtered());
    QCOMPARE(FProgram->Table().Filter(), std::u16string(u"KOD < '02' Or KOD > '99'"));
  }

  // Shown again, the radio buttons and the label follow the table; the boxes keep their texts.
  void ShowingFollowsTableState() {
    Fill(1, "Kód", "<", "02", "");
    TabThroughRows();
    QVERIFY(Apply(true).empty());
    // The window is hidden, the table state is changed behind it, and the window is shown again,
    // so the label and the radio buttons are set from the table each time the window is shown, not
    // when it is applied.
    Form6()->hide();
    FProgram->Table().SetFilteredValue(false);
    Form6()->show();
    QCOMPARE(FilterState(), QStringLiteral("Kikapcsolva"));
    QVERIFY(Child<QRadioButton>("RadioButton2")->isChecked());
    // The memo keeps its composed text, including the trailing blank of a row without a
    // connective.
    QCOMPARE(Memo(), QStringLiteral("KOD < '02' "));
    Form6()->hide();
    FProgram->Table().SetFilteredValue(true);
    Form6()->show();
    QCOMPARE(FilterState(), QStringLiteral("Bekapcsolva"));
    QVERIFY(Child<QRadioButton>("RadioButton1")->isChecked());
  }
};

VILKORA_APP_TEST_MAIN(TForm6Test)
#include "TForm6Test.moc"

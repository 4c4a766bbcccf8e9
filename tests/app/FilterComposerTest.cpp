// The filter builder's composing of condition lines from the row boxes, and the joining of the
// condition box's lines into the filter handed to the table.
#include <QTest>

#include "FilterComposer.h"

using namespace vilkora;

// Checks ComposeFilterLines and JoinFilterLines as pure functions on text, with no window
// involved.
class FilterComposerTest : public QObject {
  Q_OBJECT

 private slots:
  // One row's line (or none) for the box texts.
  void ComposesOneRow_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("connective");
    QTest::addColumn<QStringList>("lines");
    // A listed display name becomes its field name (Kód to KOD), the value is quoted, and the
    // connective follows after a blank.
    QTest::newRow("listed field, connective") << "Kód" << "<" << "12" << "And" << QStringList{"KOD < '12' And"};
    // With no connective, the line still ends in the blank that would come before it.
    QTest::newRow("name, empty value, no connective")
        << "Megnevezés" << "=" << "" << "" << QStringList{"MEGNEV = '' "};
    QTest::newRow("unit, Or") << "Mértékegység" << "<>" << "db" << "Or" << QStringList{"MEGYS <> 'db' Or"};
    // A field that is not a listed display name is quoted like a value, even when it equals a
    // field name.
    QTest::newRow("unlisted field name is quoted")
        << "MEGYS" << "=" << "kg" << "" << QStringList{"'MEGYS' = 'kg' "};
    QTest::newRow("blanks around the texts are dropped")
        << "  Kód " << " >= " << "  05 " << " And  " << QStringList{"KOD >= '05' And"};
    // Quotes in the value are passed through as typed.
    QTest::newRow("quote in the value is not doubled")
        << "Megnevezés" << "=" << "Ló's" << "" << QStringList{"MEGNEV = 'Ló's' "};
    QTest::newRow("unlisted connective is quoted")
        << "Kód" << "=" << "1" << "Xor" << QStringList{"KOD = '1' 'Xor'"};
    QTest::newRow("any operator text") << "Kód" << "like" << "1" << "" << QStringList{"KOD like '1' "};
    // Empty parts stay empty but their separating blanks remain: "KOD", blank, "", blank, "",
    // blank, "And".
    QTest::newRow("empty value without operator stays empty: double blanks")
        << "Kód" << "" << "" << "And" << QStringList{"KOD   And"};
    // The blank value here stays untrimmed and unquoted, so the line is a blank, "=", and five
    // blanks.
    QTest::newRow("blank value without field is kept as typed")
        << "" << "=" << "   " << "" << QStringList{" =     "};
    // Empty field and operator give two leading blanks, and the missing connective a trailing one:
    // "  'x' ".
    QTest::newRow("only a value") << "" << "" << "x" << "" << QStringList{"  'x' "};
    QTest::newRow("empty row gives no line") << "" << "" << "" << "" << QStringList{};
    // A field of only blanks and a tab counts as empty, so the row gives no line at all.
    QTest::newRow("blank-only field gives no part") << " \t" << "" << "" << "" << QStringList{};
  }
  void ComposesOneRow() {
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QString, connective);
    QFETCH(QStringList, lines);
    QCOMPARE(ComposeFilterLines({{field, op, value, connective}}), lines);
  }

  // An empty first row leaves the second row's line as the only one.
  void EmptyRowsAreSkipped() {
    // The empty first row gives no line and leaves no gap in the result.
    const QList<TFilterRowTexts> rows{{"", "", "", ""}, {"Kód", ">", "3", ""}};
    QCOMPARE(ComposeFilterLines(rows), QStringList{"KOD > '3' "});
    // Each row's connective stays at the end of its own line.
    const QList<TFilterRowTexts> both{{"Kód", ">", "3", "And"}, {"Megnevezés", "<", "B", ""}};
    QCOMPARE(ComposeFilterLines(both), (QStringList{"KOD > '3' And", "MEGNEV < 'B' "}));
  }

  void JoinsLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("filter");
    QTest::newRow("two rows") << QStringList{"KOD > '3' And", "MEGNEV < 'B' "}
                              << "KOD > '3' And MEGNEV < 'B'";
    // The expected filter keeps two blanks between '1' and Or, while the outer blanks of the whole
    // text and the empty line leave no trace.
    QTest::newRow("typed lines with blanks") << QStringList{"  KOD = '1'  ", "", " Or MEGYS = 'db'"}
                                             << "KOD = '1'  Or MEGYS = 'db'";
    // Blanks inside a line are not collapsed.
    QTest::newRow("inner double blanks stay") << QStringList{"KOD   And"} << "KOD   And";
    QTest::newRow("nothing") << QStringList{} << "";
    // Lines holding only blanks give an empty filter.
    QTest::newRow("blank lines only") << QStringList{" ", ""} << "";
  }
  void JoinsLines() {
    QFETCH(QStringList, lines);
    QFETCH(QString, filter);
    QCOMPARE(JoinFilterLines(lines), filter);
  }
};

// QTEST_APPLESS_MAIN creates no QApplication, which is enough for text-only functions.
QTEST_APPLESS_MAIN(FilterComposerTest)
#include "FilterComposerTest.moc"

// The printed manual: no heading is left at the bottom of a page without its text, and the
// source's words survive printing. Reads the PDF back with pdftotext.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class ManualTest : public QObject {
  Q_OBJECT

 private:
  static QStringList Pages() {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral(VILKORA_MANUAL_PDF), QStringLiteral("-")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) return {};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\f'));
  }

  // The headings of the source, as their text is printed.
  static QStringList Headings() {
    QFile source(QStringLiteral(VILKORA_MANUAL_SOURCE));
    if (!source.open(QIODevice::ReadOnly)) return {};
    QStringList headings;
    static const QRegularExpression heading(QStringLiteral("^#+\\s+(.*)$"));
    for (const QString& line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n')))
      if (const auto match = heading.match(line); match.hasMatch())
        headings << match.captured(1).trimmed();
    return headings;
  }

 private slots:
  void NoHeadingEndsAPage() {
    const QStringList headings = Headings();
    QVERIFY(headings.size() > 10);
    const QStringList pages = Pages();
    QVERIFY(pages.size() > 2);
    for (const QString& page : pages) {
      QStringList lines;
      for (const QString& line : page.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
      if (lines.size() < 2) continue;
      // The last line holds the page number; the one before it is the page's last text.
      const QString last = lines[lines.size() - 2];
      QVERIFY2(!headings.contains(last), qPrintable(last));
    }
  }

  void CompoundWordsKeepTheirHyphen() {
    const QString text = Pages().join(QLatin1Char(' '));
    QVERIFY(text.contains(QStringLiteral("szűrőfeltétel-összeállító")));
    QVERIFY(!text.contains(QStringLiteral("szűrőfeltétel összeállító")));
  }
};

QTEST_GUILESS_MAIN(ManualTest)
#include "ManualTest.moc"

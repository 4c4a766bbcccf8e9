// The record print of the search window: the table filtered to the selected code while the
// preview is up (the code quoted with quotes doubled), the filter and filtering restored after,
// and the report's page read back from a PDF with pdftotext: texts and their positions in
// millimetres on A4.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>

#include "AppTestSupport.h"
#include "QelTable.h"
#include "SearchBox.h"

using namespace vilkora;
using namespace vilkora::test;

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

struct TWord {
  QString Text;
  double Left, Top, Right;  // millimetres from the paper's corner
};

struct TPdfPages {
  int Count = 0;
  QList<TWord> Words;  // of every page, in reading order
  const TWord* Find(const QString& text) const {
    for (const TWord& word : Words)
      if (word.Text == text) return &word;
    return nullptr;
  }
};

TPdfPages ReadPdf(const QString& path) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  TPdfPages pages;
  if (!tool.waitForFinished(30000)) return pages;
  const QString html = QString::fromUtf8(tool.readAllStandardOutput());
  pages.Count = static_cast<int>(html.count(QStringLiteral("<page ")));
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
  for (const QRegularExpressionMatch& match : word.globalMatch(html)) {
    QString text = match.captured(4);
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    pages.Words << TWord{text, match.captured(1).toDouble() / kPointsPerMm,
                         match.captured(2).toDouble() / kPointsPerMm,
                         match.captured(3).toDouble() / kPointsPerMm};
  }
  return pages;
}

}  // namespace

class RecordPrintTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramOnTable> FProgram;
  QTemporaryDir FOutput;
  // What the table was like while the preview was up.
  struct TDuringPreview {
    QString Filter;
    bool Filtered = false;
    int RecordCount = -1;
  } FDuring;

  tdb::da::TTdbTable& Table() { return FProgram->Table(); }
  void Start(TQelDirectory::TContent content) {
    FProgram = std::make_unique<TProgramOnTable>(content);
    FProgram->Forms.Form5->show();
    FProgram->Forms.QuickReport9->SetPreview([this](TQuickReport9& report) {
      FDuring = {QString::fromStdU16String(Table().Filter()), Table().Filtered(), Table().RecordCount()};
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(PdfPath());
      report.Print(printer);
    });
  }
  QString PdfPath() const { return FOutput.filePath(QStringLiteral("record.pdf")); }
  void Print() { FProgram->Forms.Form5->SpeedButton2Click(); }
  static void CheckAt(const TPdfPages& pages, const QString& text, double left, double top) {
    const TWord* word = pages.Find(text);
    QVERIFY2(word, qPrintable(text));
    QVERIFY2(std::abs(word->Left - left) < 0.5, qPrintable(QStringLiteral("%1 left %2").arg(text).arg(word->Left)));
    QVERIFY2(std::abs(word->Top - top) < 1.0, qPrintable(QStringLiteral("%1 top %2").arg(text).arg(word->Top)));
  }

 private slots:
  void cleanup() { FProgram.reset(); }

  // An unfiltered table: only the selected code during the preview; afterwards filtering is off
  // again and the table stands on the first record. The page as the bands lay it out.
  void PrintsSelectedRecordOnItsPage() {
    Start(TQelDirectory::qdFilled);
    FProgram->Forms.Form5->Edit1()->setText(QStringLiteral("0101693"));
    const QString code = FProgram->Kod();
    const QString name = FProgram->Megnev();
    const QString unit = QString::fromStdU16String(Table().FieldByName(u"MEGYS").AsString());
    Print();
    QCOMPARE(FDuring.Filter, QStringLiteral("KOD = '") + code + QLatin1Char('\''));
    QVERIFY(FDuring.Filtered);
    QCOMPARE(FDuring.RecordCount, 1);
    QCOMPARE(Table().Filter(), std::u16string());
    QVERIFY(!Table().Filtered());
    QCOMPARE(FProgram->Kod(), DemoCodes().first());

    const TPdfPages pages = ReadPdf(PdfPath());
    QCOMPARE(pages.Count, 1);
    CheckAt(pages, QStringLiteral("Kód:"), 12.1, 25.6);
    CheckAt(pages, code, 35.4, 25.6);
    CheckAt(pages, QStringLiteral("Megnevezés:"), 12.1, 32.0);
    CheckAt(pages, name.section(QLatin1Char(' '), 0, 0), 35.4, 32.0);
    CheckAt(pages, QStringLiteral("Mértékegység:"), 12.1, 53.2);
    CheckAt(pages, unit, 37.5, 53.2);
    // The header, centred over the band (10 + 2.6 + 184.4 / 2 = 104.8 mm).
    const TWord* first = pages.Find(QStringLiteral("Tárolt"));
    const TWord* last = pages.Find(QStringLiteral("adat"));
    QVERIFY(first && last);
    QVERIFY2(std::abs((first->Left + last->Right) / 2 - 104.8) < 1.0, qPrintable(QString::number(first->Left)));
    QVERIFY(std::abs(first->Top - 12.1) < 1.0);
    // The footer: date at the left, name centred, page number and ". oldal" right-aligned.
    const QRegularExpression datePattern(QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2}\.$)"));
    const TWord* date = nullptr;
    for (const TWord& word : pages.Words)
      if (datePattern.match(word.Text).hasMatch()) date = &word;
    QVERIFY(date && std::abs(date->Left - 12.1) < 0.5 && std::abs(date->Top - 278.5) < 1.0);
    const TWord* version = pages.Find(QStringLiteral("V1.0.0.0"));
    const TWord* program = nullptr;
    for (const TWord& word : pages.Words)
      if (word.Text == QStringLiteral("Vilkora") && word.Top > 270) program = &word;
    QVERIFY(version && program);
    QVERIFY(std::abs((program->Left + version->Right) / 2 - 105.0) < 1.0);
    // The number ends at 189.9 mm, where ". oldal" begins (a text reader joins them).
    const TWord* number = pages.Find(QStringLiteral("1."));
    QVERIFY(number && number->Top > 270);
    QVERIFY2(number->Left > 187.0 && number->Left < 189.9, qPrintable(QString::number(number->Left)));
    const TWord* page = pages.Find(QStringLiteral("oldal"));
    QVERIFY(page && std::abs(page->Right - 198.9) < 0.6);
  }

  // A filter of the filter builder is active again after printing.
  void FilterIsRestored() {
    Start(TQelDirectory::qdFilled);
    Table().SetFilter(u"KOD < '02'");
    Table().SetFilteredValue(true);
    const int count = Table().RecordCount();
    Table().Last();
    Print();
    QCOMPARE(FDuring.RecordCount, 1);
    QCOMPARE(Table().Filter(), std::u16string(u"KOD < '02'"));
    QVERIFY(Table().Filtered());
    QCOMPARE(Table().RecordCount(), count);
    QCOMPARE(FProgram->Kod(), DemoCodes().first());
  }

  void QuoteInCodeIsDoubled() {
    Start(TQelDirectory::qdFilled);
    Table().AppendRecord({std::u16string(u"12'34"), std::u16string(u"Idézőjeles kód"), std::u16string(u"kg")});
    FProgram->Forms.Form5->Edit1()->setText(QStringLiteral("12'34"));
    QCOMPARE(FProgram->Kod(), QStringLiteral("12'34"));
    Print();
    QCOMPARE(FDuring.Filter, QStringLiteral("KOD = '12''34'"));
    QCOMPARE(FDuring.RecordCount, 1);
    const TPdfPages pages = ReadPdf(PdfPath());
    QCOMPARE(pages.Count, 1);
    CheckAt(pages, QStringLiteral("12'34"), 35.4, 25.6);
    QVERIFY(pages.Find(QStringLiteral("Idézőjeles")));
  }

  // An empty table prints the page with its labels and empty data texts.
  void EmptyTablePrintsOnePage() {
    Start(TQelDirectory::qdEmpty);
    Print();
    QCOMPARE(FDuring.Filter, QStringLiteral("KOD = ''"));
    QCOMPARE(FDuring.RecordCount, 0);
    QVERIFY(!Table().Filtered());
    const TPdfPages pages = ReadPdf(PdfPath());
    QCOMPARE(pages.Count, 1);
    CheckAt(pages, QStringLiteral("Kód:"), 12.1, 25.6);
    CheckAt(pages, QStringLiteral("Mértékegység:"), 12.1, 53.2);
    for (const TWord& word : pages.Words) QVERIFY2(word.Left < 30 || word.Top > 270 || word.Top < 20, qPrintable(word.Text));
  }

  // The real preview: modal, with its caption; closing it restores the table.
  void PreviewIsModalWithItsCaption() {
    Start(TQelDirectory::qdFilled);
    FProgram->Forms.QuickReport9->SetPreview({});
    QString caption;
    bool isPreview = false;
    QTimer::singleShot(300, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      caption = modal->windowTitle();
      isPreview = qobject_cast<QPrintPreviewDialog*>(modal) != nullptr;
      modal->close();
    });
    Print();
    QVERIFY(isPreview);
    QCOMPARE(caption, QStringLiteral("Nyomtatási kép:"));
    QVERIFY(!Table().Filtered());
    QCOMPARE(Table().Filter(), std::u16string());
  }
};

VILKORA_APP_TEST_MAIN(RecordPrintTest)
#include "RecordPrintTest.moc"

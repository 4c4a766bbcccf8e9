// Prints the user manual to PDF at build time: the Markdown source (data/manual/Leiras.md) is
// laid out by QTextDocument on A4 pages with page numbers and written with QPdfWriter.
// Usage: vilkora_manual SOURCE.md OUTPUT.pdf   (run with QT_QPA_PLATFORM=offscreen)
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextStream>
#include <QTextTable>

namespace {

const QColor kHeadingColour(22, 62, 112);
const QColor kHeaderCellColour(214, 230, 244);

// Markdown gives the text; the look (full-width tables with air in their cells, a shaded header
// row, blue headings) is set here.
void Style(QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0) continue;
    QTextCursor cursor(block);
    cursor.select(QTextCursor::BlockUnderCursor);
    QTextCharFormat heading;
    heading.setForeground(kHeadingColour);
    cursor.mergeCharFormat(heading);
  }
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    QTextTableFormat format = table->format();
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setCellPadding(4);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderBrush(QColor(150, 170, 190));
    format.setBorderCollapse(true);
    table->setFormat(format);
    for (int column = 0; column < table->columns(); ++column) {
      QTextTableCell cell = table->cellAt(0, column);
      QTextCharFormat header = cell.format();
      header.setBackground(kHeaderCellColour);
      cell.setFormat(header);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    QTextStream(stderr) << "usage: vilkora_manual SOURCE.md OUTPUT.pdf\n";
    return 2;
  }
  const QString sourcePath = QString::fromLocal8Bit(argv[1]);
  const QString outputPath = QString::fromLocal8Bit(argv[2]);
  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly)) {
    QTextStream(stderr) << "vilkora_manual: cannot read " << sourcePath << '\n';
    return 1;
  }

  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
  document.setMarkdown(QString::fromUtf8(source.readAll()));
  Style(document);
  document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Vilkora – Leírás"));

  QPdfWriter writer(outputPath);
  writer.setTitle(QStringLiteral("Vilkora – Felhasználói leírás"));
  writer.setCreator(QStringLiteral("Vilkora"));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
  // QTextDocument::print paginates a copy of the document and numbers its pages.
  document.print(&writer);
  return QFile::exists(outputPath) ? 0 : 1;
}

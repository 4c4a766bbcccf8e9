// Prints the user manual to PDF at build time: the Markdown source (data/manual/Leiras.md) is
// laid out by QTextDocument on A4 pages with page numbers and written with QPdfWriter.
// QTextDocument knows no "keep with next", so the generator lays the pages out first and moves
// a heading that would end a page to the top of the next one.
// Usage: vilkora_manual SOURCE.md OUTPUT.pdf   (run with QT_QPA_PLATFORM=offscreen)
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QScreen>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextStream>
#include <QTextTable>
#include <cmath>
#include <memory>

namespace {

const QColor kHeadingColour(22, 62, 112);
const QColor kHeaderCellColour(214, 230, 244);

// Markdown gives the text; the look (full-width tables with air in their cells, a shaded header
// row, blue headings, filled bullets at the first level and hollow ones below) is set here.
void Style(QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (QTextList* list = block.textList()) {
      QTextListFormat format = list->format();
      if (format.style() == QTextListFormat::ListDisc ||
          format.style() == QTextListFormat::ListCircle ||
          format.style() == QTextListFormat::ListSquare) {
        format.setStyle(format.indent() <= 1 ? QTextListFormat::ListDisc
                                             : QTextListFormat::ListCircle);
        list->setFormat(format);
      }
    }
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

// A copy of the document laid out as QTextDocument::print lays out its own copy: on the
// writer's pages at the writer's resolution, with a 2 cm margin inside every page.
std::unique_ptr<QTextDocument> PrintLayout(const QTextDocument& document, QPdfWriter& writer) {
  std::unique_ptr<QTextDocument> copy(document.clone());
  copy->documentLayout()->setPaintDevice(&writer);
  const int screenDpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
  const int margin = int((2 / 2.54) * screenDpi);
  QTextFrameFormat frame = copy->rootFrame()->frameFormat();
  frame.setMargin(margin);
  copy->rootFrame()->setFrameFormat(frame);
  copy->setPageSize(QSizeF(writer.width(), writer.height()));
  return copy;
}

// The page a block's first line is on (a block that starts in the bottom margin has its first
// line moved to the next page).
int PageOf(const QTextDocument& layout, int blockNumber) {
  const QTextBlock block = layout.findBlockByNumber(blockNumber);
  qreal top = layout.documentLayout()->blockBoundingRect(block).top();
  if (block.layout()->lineCount() > 0) top += block.layout()->lineAt(0).y();
  return static_cast<int>(std::floor(top / layout.pageSize().height()));
}

bool IsHeading(const QTextBlock& block) {
  return block.isValid() && block.blockFormat().headingLevel() > 0;
}

// Starts a new page before every heading that would stay at the bottom of a page while its
// text begins on the next; headings directly above it on the same page ("5." above "5.1.") go
// with it. One break shifts what follows, so the pages are laid out again after each.
void KeepHeadingsWithNext(QTextDocument& document, QPdfWriter& writer) {
  for (bool moved = true; moved;) {
    moved = false;
    const std::unique_ptr<QTextDocument> layout = PrintLayout(document, writer);
    for (QTextBlock block = document.begin(); block.isValid() && !moved; block = block.next()) {
      const int page = PageOf(*layout, block.blockNumber());
      if (!IsHeading(block) || IsHeading(block.next()) || !block.next().isValid() ||
          PageOf(*layout, block.blockNumber() + 1) == page)
        continue;
      QTextBlock first = block;
      while (IsHeading(first.previous()) &&
             PageOf(*layout, first.previous().blockNumber()) == page)
        first = first.previous();
      QTextBlockFormat breaking = first.blockFormat();
      breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      QTextCursor(first).setBlockFormat(breaking);
      moved = true;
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
  KeepHeadingsWithNext(document, writer);
  // QTextDocument::print paginates a copy of the document and numbers its pages.
  document.print(&writer);
  return QFile::exists(outputPath) ? 0 : 1;
}

// Prints the user manual to PDF at build time: the Markdown source (data/manual/Leiras.md) is
// laid out by QTextDocument on A4 pages with page numbers and written with QPdfWriter.
// Usage: vilkora_manual SOURCE.md OUTPUT.pdf   (run with QT_QPA_PLATFORM=offscreen)
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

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

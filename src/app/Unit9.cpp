/*
 * Prints the records of the table it was given as a report, one A4 page per record, and shows it
 * in a print preview. Preview hands the report to a callback installed with SetPreview, or else
 * opens a modal QPrintPreviewDialog whose paintRequested signal runs Print through RunGuarded.
 * Print fixes the page layout and takes one timestamp for all pages. It wraps the printer's
 * QPainter in a TPageCanvas that turns millimetres into device dots, disables the table's controls
 * for its whole run, and walks the table from First to Eof, calling DrawPage with each record's
 * texts at fixed millimetre positions.
 */
#include "Unit9.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "Application.h"
#include "TdbTable.h"

namespace vilkora {

namespace {

// Band geometry in millimetres: the page's margins, the bands' width, their tops on the page.
constexpr double kMargin = 10.0;
constexpr double kPageHeight = 297.0;
constexpr double kBandWidth = 190.0;
constexpr double kHeaderTop = kMargin;
constexpr double kHeaderHeight = 11.4;
// The detail band starts where the header ends: 10 + 11.4 = 21.4 mm from the top of the paper.
constexpr double kDetailTop = kHeaderTop + kHeaderHeight;
constexpr double kFooterHeight = 10.6;
// The footer is anchored to the bottom of the sheet: 297 − 10 − 10.6 = 276.4 mm, which leaves the
// 10 mm margin below it.
constexpr double kFooterTop = kPageHeight - kMargin - kFooterHeight;

struct TRecordTexts {
  QString Kod;
  QString Megnev;
  QString Megys;
};

QFont ArialFont(double points, bool bold, bool italic = false, bool underline = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

// Draws on one page, positions in millimetres from the paper's corner.
class TPageCanvas {
 public:
  // Every millimetre argument is multiplied by dotsPerMm; the painter is held by reference, so the
  // canvas must not outlive it.
  TPageCanvas(QPainter& painter, double dotsPerMm) : FPainter(painter), FDotsPerMm(dotsPerMm) {}

  // A text box of one line (height 0) or of the given height, word-wrapped when wrap.
  void Text(const QFont& font, double left, double top, double width, double height,
            Qt::Alignment alignment, const QString& text, bool wrap = false) {
    FPainter.setFont(font);
    const double lineHeight = FPainter.fontMetrics().height();
    // With height 0 the box is one line of the current font tall, measured in device units, so it
    // fits the font at any printer resolution.
    const QRectF box(Dots(left), Dots(top), Dots(width), height > 0 ? Dots(height) : lineHeight);
    // The clip keeps overflowing or wrapped text inside its box, and save/restore stop that clip
    // from reaching the next call.
    FPainter.save();
    FPainter.setClipRect(box);
    // Callers pass only a horizontal alignment; the added AlignTop makes the text start at the
    // box's top edge.
    FPainter.drawText(box, static_cast<int>(alignment | Qt::AlignTop) | (wrap ? Qt::TextWordWrap : 0),
                      text);
    FPainter.restore();
  }
  void HorizontalLine(double left, double top, double width) {
    FPainter.drawLine(QPointF(Dots(left), Dots(top)), QPointF(Dots(left + width), Dots(top)));
  }

 private:
  double Dots(double mm) const { return mm * FDotsPerMm; }

  QPainter& FPainter;
  double FDotsPerMm;
};

void DrawPage(TPageCanvas& page, const TRecordTexts& record, int pageNumber, const QString& now) {
  page.Text(ArialFont(14, true, false, true), kMargin + 2.6, kHeaderTop + 2.1, 184.4, 0,
            Qt::AlignHCenter, QStringLiteral("Tárolt Vilkora adat"));

  const double left = kMargin;
  const QFont label = ArialFont(10, true);
  const QFont data = ArialFont(10, false);
  page.Text(label, left + 2.1, kDetailTop + 4.2, 23.0, 0, Qt::AlignLeft, QStringLiteral("Kód:"));
  page.Text(data, left + 25.4, kDetailTop + 4.2, 161.0, 0, Qt::AlignLeft, record.Kod);
  page.Text(label, left + 2.1, kDetailTop + 10.6, 23.0, 0, Qt::AlignLeft,
            QStringLiteral("Megnevezés:"));
  // The name wraps inside a 17.2 mm box, from 32.0 to 49.2 mm on the page, and anything beyond it
  // is clipped before the unit label at 53.2 mm.
  page.Text(data, left + 25.4, kDetailTop + 10.6, 161.0, 17.2, Qt::AlignLeft, record.Megnev, true);
  page.Text(label, left + 2.1, kDetailTop + 31.8, 25.0, 0, Qt::AlignLeft,
            QStringLiteral("Mértékegység:"));
  // Sized to its content: as wide as the band leaves.
  page.Text(data, left + 27.5, kDetailTop + 31.8, kBandWidth - 27.5, 0, Qt::AlignLeft, record.Megys);

  page.HorizontalLine(left, kFooterTop, kBandWidth);
  const QFont footer = ArialFont(9, true, true);
  const double top = kFooterTop + 2.1;
  page.Text(footer, left + 2.1, top, 31.8, 0, Qt::AlignLeft, now);
  // Centred in the band: 10 + (190 − 135.7) / 2 = 37.15 mm from the paper's left edge.
  page.Text(ArialFont(9, true), left + (kBandWidth - 135.7) / 2, top, 135.7, 0, Qt::AlignHCenter,
            QStringLiteral("Vilkora - V1.0.0.0"));
  // The number is right-aligned in a 7.9 mm box that ends 189.9 mm from the left edge, just before
  // the text that follows it.
  page.Text(footer, left + 172.0, top, 179.9 - 172.0, 0, Qt::AlignRight, QString::number(pageNumber));
  page.Text(footer, left + 179.7, top, 188.9 - 179.7, 0, Qt::AlignRight, QStringLiteral(". oldal"));
}

// Reads the display texts of the fields KOD, MEGNEV and MEGYS of the record the table currently
// stands on and converts the UTF-16 strings to QString.
TRecordTexts CurrentRecord(tdb::da::TTdbTable& table) {
  auto text = [&](const char16_t* name) {
    return QString::fromStdU16String(table.FieldByName(name).DisplayText());
  };
  return {text(u"KOD"), text(u"MEGNEV"), text(u"MEGYS")};
}

// The grid must not follow the report through the records.
class TControlsDisabled {
 public:
  // The destructor re-enables the controls on every exit from Print, including the early return
  // for an empty table and an exception.
  explicit TControlsDisabled(tdb::da::TTdbTable& table) : FTable(table) { FTable.DisableControls(); }
  ~TControlsDisabled() { FTable.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  tdb::da::TTdbTable& FTable;
};

}  // namespace

TQuickReport9::TQuickReport9(tdb::da::TTdbTable& table, QWidget* parent)
    : QObject(parent), FTable(table), FParent(parent) {
  setObjectName(QStringLiteral("QuickReport9"));
}

// When a callback is installed, neither the dialog nor Print runs here; the callback receives the
// report and decides what happens.
void TQuickReport9::Preview() {
  if (FPreview)
    FPreview(*this);
  else
    ShowPreviewDialog();
}

void TQuickReport9::ShowPreviewDialog() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, FParent);
  dialog.setObjectName(QStringLiteral("PreviewDialog"));
  dialog.setWindowTitle(QStringLiteral("Nyomtatási kép:"));
  // The dialog can emit paintRequested more than once, for instance after a page setup change, and
  // each emission lays out the whole report again from the first record.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* target) { RunGuarded([&] { Print(*target); }); });
  dialog.exec();
}

void TQuickReport9::Print(QPrinter& printer) {
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                    QPageLayout::Millimeter));
  // Full-page mode puts the painter's origin at the paper's corner rather than at the printable
  // area's corner, which DrawPage's millimetre positions assume.
  printer.setFullPage(true);
  // Taken once, so every page of one run shows the same time.
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd. hh:mm:ss"));
  QPainter painter(&printer);
  // resolution() is in dots per inch, and dividing by 25.4 gives dots per millimetre: at 1200 dpi
  // that is about 47.2, so the 10 mm margin is about 472 dots.
  TPageCanvas page(painter, printer.resolution() / 25.4);
  TControlsDisabled disabled(FTable);
  FTable.First();
  // An empty table still yields one page, drawn from default-constructed empty texts.
  if (FTable.IsEmpty()) {
    DrawPage(page, {}, 1, now);
    return;
  }
  for (int number = 1; !FTable.Eof(); ++number) {
    // The painter already stands on the first page once it begins, so a new page is started only
    // before the second and each later record.
    if (number > 1) printer.newPage();
    DrawPage(page, CurrentRecord(FTable), number, now);
    FTable.Next();
  }
}

}  // namespace vilkora

/*
 * A frameless dialog of fixed size that paints its own frame. It fills the background, draws a
 * raised bevel on the outer edge and a lowered one inset by the border width, and centres the
 * picture in between. A left click accepts the dialog and so closes it.
 */
#include "Unit8.h"

#include <QMouseEvent>
#include <QPainter>

#include "WindowPlacement.h"

namespace vilkora {

namespace {

constexpr int kBorderWidth = 4;
const QSize kPictureSize(129, 137);

// Draws a one-pixel bevel: light at the top and left, dark at the bottom and right when raised.
void DrawBevel(QPainter& painter, const QRect& rect, bool raised, const QPalette& palette) {
  const QColor topLeft = palette.color(raised ? QPalette::Light : QPalette::Dark);
  const QColor bottomRight = palette.color(raised ? QPalette::Dark : QPalette::Light);
  painter.setPen(topLeft);
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace

TForm8::TForm8(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FPicture(QStringLiteral(":/art/portrait.jpg")) {
  setObjectName(QStringLiteral("Form8"));
  setFixedSize(145, 153);
}

void TForm8::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(this);
}

void TForm8::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect outer = rect();
  DrawBevel(painter, outer, true, palette());
  // Example: the 145 x 153 window spans (0,0)-(144,152). The inset of 1 + 4 gives the inner bevel
  // (5,5)-(139,147).
  const QRect inner =
      outer.adjusted(1 + kBorderWidth, 1 + kBorderWidth, -1 - kBorderWidth, -1 - kBorderWidth);
  DrawBevel(painter, inner, false, palette());
  QRect picture(QPoint(0, 0), kPictureSize);
  // Example: the 129 x 137 rectangle is centred on (72,76) and lands at (8,8)-(136,144), three
  // pixels inside the inner bevel on every side.
  picture.moveCenter(rect().center());
  painter.drawPixmap(picture, FPicture);
}

void TForm8::mousePressEvent(QMouseEvent* event) {
  // Other mouse buttons are ignored and leave the window open.
  if (event->button() == Qt::LeftButton) accept();
}

}  // namespace vilkora

/*
 * Emits Clicked and DoubleClicked for the left button after QLabel's own handling.
 */
#include "ClickableLabel.h"

#include <QMouseEvent>

namespace vilkora {

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release dragged outside the label is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked();
}

void TClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

}  // namespace vilkora

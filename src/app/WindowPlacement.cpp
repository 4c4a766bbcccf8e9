#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vilkora {

namespace {

QMargins KnownFrame(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

// A window shown for the first time has no frame yet: it was centred by its client area, and
// the frame the window system then puts around it would leave it off centre. This centres it
// again as soon as its frame is known, and goes away after the first paint, because a window
// system that draws no frames never reports one.
class TRecentreWhenFramed : public QObject {
 public:
  explicit TRecentreWhenFramed(QWidget* window) : QObject(window), FWindow(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Move && event->type() != QEvent::Paint) return false;
    const bool framed = !KnownFrame(FWindow).isNull();
    if (framed || event->type() == QEvent::Paint) deleteLater();
    if (framed) CentreOnScreen(FWindow);
    return false;
  }

 private:
  QWidget* FWindow;
};

}  // namespace

void SetFixedSingleBorder(QWidget* window, Qt::WindowFlags buttons) {
  const Qt::WindowFlags type = window->windowFlags() & Qt::WindowType_Mask;
  window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint | buttons);
  window->setFixedSize(window->size());
}

QPoint CentredFramePosition(const QSize& client, const QMargins& frame, const QRect& available) {
  const QSize outer = client.grownBy(frame);
  return available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                      (available.height() - outer.height()) / 2);
}

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QMargins frame = KnownFrame(window);
  if (frame.isNull() &&
      !window->findChild<TRecentreWhenFramed*>(QString(), Qt::FindDirectChildrenOnly))
    new TRecentreWhenFramed(window);
  const QPoint target = CentredFramePosition(window->size(), frame, screen->availableGeometry());
  // A top-level window's position is that of its frame; moving it to where it is already
  // would still cost a round trip to the window system.
  if (window->pos() != target) window->move(target);
}

}  // namespace vilkora

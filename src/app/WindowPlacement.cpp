#include "WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace vilkora {

namespace {

QMargins KnownFrame(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

// The frame of another shown window of the program; the window system frames them all alike.
QMargins FrameOfAnotherWindow(const QWidget* window) {
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != window)
      if (const QMargins frame = KnownFrame(other); !frame.isNull()) return frame;
  return {};
}

// The first window of the program has no other to learn the frame from: it is centred again
// once the window system has framed it, which happens just after it is mapped (a window system
// that draws no frames never does, so the watch gives up after a second).
void RecentreWhenFramed(QWidget* window) {
  auto* watch = new QTimer(window);
  auto tries = std::make_shared<int>(40);
  QObject::connect(watch, &QTimer::timeout, window, [window, watch, tries] {
    if (!KnownFrame(window).isNull()) CentreOnScreen(window);
    if (!KnownFrame(window).isNull() || --*tries == 0) watch->deleteLater();
  });
  watch->start(25);
}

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
  // The client area is placed, not the frame: what a requested frame position means differs
  // between window managers and between a window's first and later showings.
  const QMargins known = KnownFrame(window);
  const QMargins frame = known.isNull() ? FrameOfAnotherWindow(window) : known;
  if (frame.isNull()) RecentreWhenFramed(window);
  const QPoint client = CentredFramePosition(window->size(), frame, screen->availableGeometry()) +
                        QPoint(frame.left(), frame.top());
  if (QWindow* handle = window->windowHandle())
    handle->setPosition(client);
  else
    window->move(client);
}

}  // namespace vilkora

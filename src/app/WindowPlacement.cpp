#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vilkora {

void SetFixedSingleBorder(QWidget* window, Qt::WindowFlags buttons) {
  const Qt::WindowFlags type = window->windowFlags() & Qt::WindowType_Mask;
  window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint | buttons);
  window->setFixedSize(window->size());
}

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace vilkora

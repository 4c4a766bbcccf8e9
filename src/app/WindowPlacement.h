// Window frames and placement of the windows: a fixed single border (the size cannot change,
// no maximise button) with the given title-bar buttons, and centring on the screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vilkora {

// Fixes the window at its current size. buttons: any of Qt::WindowMinimizeButtonHint and
// Qt::WindowCloseButtonHint; the title and the system menu are always there.
void SetFixedSingleBorder(QWidget* window, Qt::WindowFlags buttons);

// Centres the window, frame included, on the available area of its screen. A window not yet
// framed by the window system is placed as if it had the frame of the program's other windows,
// so it stands at its first showing where it stands later.
void CentreOnScreen(QWidget* window);

// Where the frame of a window with the given client size and frame goes to be centred.
QPoint CentredFramePosition(const QSize& client, const QMargins& frame, const QRect& available);

}  // namespace vilkora

// Window frames and placement of the windows: a fixed single border (the size cannot change,
// no maximise button) with the given title-bar buttons, and centring on the screen.
#pragma once

#include <Qt>

class QWidget;

namespace vilkora {

// Fixes the window at its current size. buttons: any of Qt::WindowMinimizeButtonHint and
// Qt::WindowCloseButtonHint; the title and the system menu are always there.
void SetFixedSingleBorder(QWidget* window, Qt::WindowFlags buttons);
void CentreOnScreen(QWidget* window);

}  // namespace vilkora

// Hints have the form short text "|" long text: the short text is the tool tip, the long text
// is shown in the main window's status bar while the item or control has the user's attention.
// A hint without "|" serves as both.
#pragma once

#include <QString>

class QAction;
class QWidget;

namespace vilkora {

QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

void SetHint(QAction* action, const QString& hint);
void SetHint(QWidget* widget, const QString& hint);

}  // namespace vilkora

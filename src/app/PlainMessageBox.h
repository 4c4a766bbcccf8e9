// The windows' own dialog boxes: plain message boxes without icon, with the given text and a
// caption ending in ":", and either Yes/No or OK (Hungarian through Qt's translation).
#pragma once

#include <QString>

class QWidget;

namespace vilkora {

// True when the user answers Yes.
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption);
void ShowMessage(QWidget* parent, const QString& text, const QString& caption);

}  // namespace vilkora

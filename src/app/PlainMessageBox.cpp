/*
 * Thin wrappers that build a modal QMessageBox on the stack and run it with exec. For the
 * question, the pressed button is turned into a bool.
 */
#include "PlainMessageBox.h"

#include <QMessageBox>

namespace vilkora {

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter answers Yes.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void ShowMessage(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace vilkora

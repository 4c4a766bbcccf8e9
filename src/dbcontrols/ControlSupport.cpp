/*
 * Qt message boxes for the controls' questions and errors, plus a wrapper that runs a dataset
 * action and reports its failure.
 */
#include "ControlSupport.h"

#include <QApplication>
#include <QMessageBox>

#include "DatabaseError.h"

namespace tdb::dbc {

bool AskInMessageBox(QWidget* parent, const QString& question) {
  // Titled with the application's display name; No is the default button, so Enter declines.
  return QMessageBox::question(parent, QApplication::applicationDisplayName(), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void ShowInMessageBox(QWidget* parent, const std::exception& error) {
  QMessageBox::critical(parent, QApplication::applicationDisplayName(), QString::fromUtf8(error.what()));
}

bool RunReported(QWidget* parent, const TErrorReport& report, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const da::EAbort&) {
    return false;
  } catch (const std::exception& error) {
    // With an empty report the failure is swallowed, and only the false result tells the caller.
    if (report) report(parent, error);
    return false;
  }
}

}  // namespace tdb::dbc

// Start-up services shared by the program and its window tests: the Hungarian texts of Qt's
// own dialogs, the fonts of the windows, the "Iceberg Classico" look and the application title,
// and the default display of errors that no window handles itself.
#pragma once

#include <QApplication>
#include <exception>
#include <utility>

#include "DatabaseError.h"

namespace vilkora {

// Steps 1 to 3 of the start-up: initialises the application (Hungarian standard buttons from
// qtbase_hu, the windows' font names mapped onto installed fonts of the same metrics), applies
// the "Iceberg Classico" look and sets the application title to "Vilkora".
void StartUp(QApplication& application);

// The default exception display: a message box with the application title and the error text.
void ShowException(const std::exception& error);

// Runs action; an exception escaping it goes to the default exception display instead of
// unwinding through Qt's event dispatch, which is not built to carry exceptions. The silent
// abort of a declined confirmation ends the action without a message.
template <class Action>
void RunGuarded(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const tdb::da::EAbort&) {
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace vilkora

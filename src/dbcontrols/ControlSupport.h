// What the data-aware controls share: how they ask the user a question and how they show a
// failed dataset operation.
//
// Both are injectable so that a window can route them (and a test can answer them without a
// modal dialog). A declined confirmation raised by the dataset (the silent abort) is never shown.
// Thread: the GUI thread.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace tdb::dbc {

// Asks a yes/no question; true for yes.
using TConfirmPrompt = std::function<bool(QWidget* parent, const QString& question)>;
// Shows the message of a failed operation.
using TErrorReport = std::function<void(QWidget* parent, const std::exception& error)>;

// The grid's and the navigator's own question before a deletion.
inline const QString kDeleteRecordQuestion = QStringLiteral("Delete record?");

// A message box with Yes and No (No the default).
bool AskInMessageBox(QWidget* parent, const QString& question);
// A message box with the exception's (UTF-8) message.
void ShowInMessageBox(QWidget* parent, const std::exception& error);

// Runs `action`. The silent abort ends it quietly; any other exception goes to `report`.
// Answers whether the action ran to its end.
bool RunReported(QWidget* parent, const TErrorReport& report, const std::function<void()>& action);

}  // namespace tdb::dbc

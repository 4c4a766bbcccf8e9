// TDBNavigator: the ten buttons that move and edit a dataset.
//
// Buttons in order: first, prior, next, last, insert, delete, edit, post, cancel, refresh. Which
// are enabled follows the dataset: none while it is closed; first and prior not at its start,
// next and last not at its end; insert, delete (on a record) and edit (in browse state) when it
// can modify; post and cancel while it edits or inserts; refresh when it does not.
//
// Each button's hint has the form short text "|" long text: the short text is its tool tip and
// its accessible name, the long text its status tip (for a window's status bar) and accessible
// description. With ConfirmDelete the delete button asks "Delete record?" first. A failed
// operation goes to the error report; a declined confirmation of the dataset is silent.
// Thread: the GUI thread (the dataset's thread).
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

#include "ControlSupport.h"
#include "DataLink.h"

class QToolButton;

namespace tdb::dbc {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

inline constexpr int kNavigateButtonCount = 10;

class TDBNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  void SetDataSource(da::TDataSource* source);
  da::TDataSource* DataSource() const;
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }
  // One "short|long" hint per button, in button order.
  const QStringList& Hints() const { return FHints; }
  void SetHints(const QStringList& hints);
  void SetConfirmPrompt(TConfirmPrompt prompt) { FConfirmPrompt = std::move(prompt); }
  void SetErrorReport(TErrorReport report) { FErrorReport = std::move(report); }

  QToolButton& Button(TNavigateBtn button) const { return *FButtons[static_cast<size_t>(button)]; }
  // What clicking the button does.
  void BtnClick(TNavigateBtn button);

 private:
  class TLink;
  friend class TLink;

  void UpdateButtons();

  std::unique_ptr<TLink> FLink;
  std::array<QToolButton*, kNavigateButtonCount> FButtons{};
  QStringList FHints;
  bool FConfirmDelete = true;
  TConfirmPrompt FConfirmPrompt = AskInMessageBox;
  TErrorReport FErrorReport = ShowInMessageBox;
};

}  // namespace tdb::dbc

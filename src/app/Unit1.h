// The main window Form1: the background picture with the program's name and version, the main
// menu from which every other window is opened, and the status bar that shows the long part of
// the hint of whatever has the user's attention, in this window or in any other of the program.
// Closing the window asks for confirmation; "Befejezés" ends the program after the same
// question without closing the window first; "Leírás" opens the manual "Leírás.pdf" (of the
// current directory, or the one installed with the program); F10 opens the menu;
// "Frissítés" / "Keresés" hands over to the updater and ends the program.
//
// Form1 owns the program's one database component, table component and data source: the
// database is the current directory, the table "Qel" in code order ("KOD"). The table opens when
// the window is first shown and closes when the window closes; every other window reaches it
// through Form1. The table's handlers ask before a deletion and keep the maintenance window's
// record count up to date.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "DataLink.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

class QAction;
class QMenu;

namespace vilkora {

class TDocumentOpener;
struct TForms;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(TForms& forms);
  ~TForm1() override;

  tdb::da::TTdbDatabase TdbDatabase1;
  tdb::da::TTdbTable Table1;
  tdb::da::TDataSource DataSource1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPicture();
  void BuildMenu();
  void BuildTable();
  void ShowRecordCount();
  void ShowModal(QDialog* window);
  void Lers1Click();
  void Keress3Click();
  void Befejezs1Click();
  bool ConfirmEnd();

  TForms& FForms;
  TDocumentOpener* FManualOpener;
  // The widget whose hint the status bar shows, and that hint.
  QPointer<QWidget> FHintSource;
  QString FHint;
  bool FShown = false;
};

}  // namespace vilkora

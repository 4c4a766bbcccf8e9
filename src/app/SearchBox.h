// The search box of the maintenance and search windows (Edit1 with its context menu
// PopupMenu1): every change of its text moves Form1.Table1 to the first record, in the active
// index's order, whose key is equal to or greater than the whole text (FindNearest; past the
// last key, the last record). The context menu switches the search between the code ("Kód":
// index "KOD", 17 characters) and the name ("Megnevezés": index "INDMN", 40 characters). Enter
// moves the focus to the next control.
#pragma once

#include <QLineEdit>

class QAction;
class QMenu;

namespace tdb::da {
class TTdbTable;
}

namespace vilkora {

class TSearchBox : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kCodeLength = 17;
  static constexpr int kNameLength = 40;

  TSearchBox(tdb::da::TTdbTable& table, QWidget* parent);

  QMenu* PopupMenu1() const { return FPopupMenu1; }
  QAction* Kd1() const { return FKd1; }
  QAction* Magyar1() const { return FMagyar1; }

  // "Kód" and "Megnevezés" of the context menu.
  void Kd1Click();
  void Magyar1Click();
  // Marks "Kód" as the chosen item without applying it (the windows do so when shown).
  void CheckKd1();
  // Sets the table's index (the table stays on its record); a failure goes to the default
  // exception display.
  void SetIndex(const std::u16string& name);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Search(const QString& text);

  tdb::da::TTdbTable& FTable;
  QMenu* FPopupMenu1;
  QAction* FKd1;
  QAction* FMagyar1;
};

}  // namespace vilkora

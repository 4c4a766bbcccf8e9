/*
 * A line edit that searches Form1's table as the user types. Its context menu switches between two
 * indexes and their key lengths. Each text change asks the table for the nearest key, and database
 * errors are shown in a message box.
 */
#include "SearchBox.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>

#include "Application.h"
#include "Hint.h"
#include "PlainMessageBox.h"
#include "TdbTable.h"

namespace vilkora {

namespace {

// The hint holds a short part and a long part. The long part becomes the accessible description.
const QString kHint = QStringLiteral(
    "Keresendő kifejezés|Jobb egérgomb: Keresés tárgyának és az adatok rendezettségének "
    "megváltoztatása !");

// Items in the same QActionGroup are exclusive, so checking one clears the other.
QAction* AddRadioItem(QMenu* menu, QActionGroup* group, const char* name, const QString& caption) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(true);
  group->addAction(item);
  return item;
}

}  // namespace

TSearchBox::TSearchBox(tdb::da::TTdbTable& table, QWidget* parent)
    : QLineEdit(parent), FTable(table), FPopupMenu1(new QMenu(this)) {
  setObjectName(QStringLiteral("Edit1"));
  // The box starts in code mode, matching the "Kód" item that is checked below.
  setMaxLength(kCodeLength);
  SetHint(this, kHint);
  setAccessibleName(ShortHint(kHint));
  setAccessibleDescription(LongHint(kHint));

  FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto* group = new QActionGroup(FPopupMenu1);
  FKd1 = AddRadioItem(FPopupMenu1, group, "Kd1", QStringLiteral("Kód"));
  FPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
  FMagyar1 = AddRadioItem(FPopupMenu1, group, "Magyar1", QStringLiteral("Megnevezés"));
  FKd1->setChecked(true);
  connect(FKd1, &QAction::triggered, this, &TSearchBox::Kd1Click);
  connect(FMagyar1, &QAction::triggered, this, &TSearchBox::Magyar1Click);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The custom policy replaces QLineEdit's own edit menu with the index menu, popped up where the
  // mouse was clicked.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopupMenu1->popup(mapToGlobal(at)); });

  // Every edit, each typed or deleted character included, runs a search.
  connect(this, &QLineEdit::textChanged, this, &TSearchBox::Search);
}

void TSearchBox::Search(const QString& text) {
  // A database error is caught here and shown as a message. Any other exception goes on to
  // RunGuarded.
  RunGuarded([&] {
    try {
      // The key has a single field, the box's whole text.
      FTable.FindNearest({tdb::da::TFieldValue(text.toStdU16String())});
    } catch (const tdb::da::EDatabaseError&) {
      ShowMessage(this, QStringLiteral("Hiba történt !!!"), QStringLiteral("Adatok keresése:"));
    }
  });
}

void TSearchBox::SetIndex(const std::u16string& name) {
  RunGuarded([&] { FTable.SetIndexName(name); });
}

void TSearchBox::Kd1Click() {
  FKd1->setChecked(true);
  SetIndex(u"KOD");
  setMaxLength(kCodeLength);
}

void TSearchBox::Magyar1Click() {
  FMagyar1->setChecked(true);
  // The index changes before the limit is raised, so the name search allows up to 40 characters.
  SetIndex(u"INDMN");
  setMaxLength(kNameLength);
}

void TSearchBox::CheckKd1() {
  FKd1->setChecked(true);
}

void TSearchBox::keyPressEvent(QKeyEvent* event) {
  // Both Return keys move the focus and never reach QLineEdit, so returnPressed is not emitted
  // from this box.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace vilkora

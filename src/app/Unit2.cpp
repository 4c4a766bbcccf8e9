#include "Unit2.h"

#include <QFrame>
#include <QPushButton>
#include <QShowEvent>

#include "Application.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Forms.h"
#include "SearchBox.h"
#include "WindowControls.h"

namespace vilkora {

namespace {

constexpr int kPanelHeight = 41;

}  // namespace

TForm2::TForm2(TForms& forms)
    : TTableWindow(forms, "Form2", QStringLiteral(" Adatok Karbantartása:"), QSize(761, 295)) {
  QFrame* top = MakePanel(this, "Panel1", QRect(0, 0, 761, kPanelHeight));
  auto* navigator = new tdb::dbc::TDBNavigator(top);
  navigator->setObjectName(QStringLiteral("DBNavigator1"));
  navigator->setGeometry(4, 8, 240, 25);
  // The table's BeforeDelete asks; the navigator's own question would be a second one. The
  // navigator's default hints are this window's ("Első rekord|Első rekord !" ...).
  navigator->SetConfirmDelete(false);
  navigator->SetErrorReport([](QWidget*, const std::exception& error) { ShowException(error); });
  navigator->SetDataSource(&FForms.Form1->DataSource1);
  MakeSeparator(top, "Panel3", 250, kPanelHeight);
  MakeFilterButton(top, QStringLiteral("Szűrés|Megjelenített adatok körének szűrése !"),
                   QRect(258, 8, 25, 25));
  MakeSeparator(top, "Panel4", 290, kPanelHeight);
  MakeCountLabels(top, QPoint(296, 4), 140);
  MakeSeparator(top, "Panel5", 441, kPanelHeight);
  MakeSearchBox(top, QRect(449, 10, 196, 21), kTeal);
  connect(MakeBitBtn1(top, QRect(655, 6, 98, 30)), &QPushButton::clicked, this, &QDialog::reject);
  MakeGrid(kPanelHeight, tdb::dbc::TDBGridOptions{}, 600);
}

void TForm2::showEvent(QShowEvent* event) {
  TTableWindow::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not opened
  Edit1()->SetIndex(u"KOD");
  ShowRecordCount();
  Edit1()->clear();
  Edit1()->CheckKd1();
}

}  // namespace vilkora

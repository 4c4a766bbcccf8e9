/*
 * Builds the search window on Form1's table from the TTableWindow helpers: a top panel with the
 * search box, the filter and print buttons, the count labels and "Befejezés", above a read-only
 * grid. The print button narrows the table to the current record's code around the report preview,
 * then sets the table's own filter and filtering back.
 */
#include "Unit5.h"

#include <QFrame>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include "Application.h"
#include "DBGrid.h"
#include "Forms.h"
#include "SearchBox.h"
#include "TdbTable.h"
#include "Unit9.h"
#include "WindowControls.h"

namespace vilkora {

TForm5::TForm5(TForms& forms)
    : TTableWindow(forms, "Form5", QStringLiteral(" Adatok keresése:"), QSize(752, 295)) {
  QFrame* top = MakePanel(this, "Panel1", QRect(0, 0, 752, 41));
  MakeSearchBox(top, QRect(8, 10, 337, 21), kBlue);
  MakeFilterButton(top, QStringLiteral("Szűrés|Megjelenített adatok szűrése !"),
                   QRect(353, 8, 25, 25));
  QToolButton* print =
      MakeSpeedButton(top, "SpeedButton2", QStyle::SP_FileIcon,
                      QStringLiteral("Nyomtatás|Kiválasztott rekord adatainak nyomtatása !"),
                      QRect(381, 8, 25, 25));
  connect(print, &QToolButton::clicked, this, &TForm5::SpeedButton2Click);
  MakeCountLabels(top, QPoint(420, 4), 150);
  connect(MakeBitBtn1(top, QRect(646, 6, 98, 30)), &QPushButton::clicked, this,
          &TForm5::BitBtn1Click);
  tdb::dbc::TDBGridOptions options;
  // Editing switched off makes this grid read-only; Form2 passes default options and keeps its
  // grid editable.
  options.Editing = false;
  MakeGrid(41, options, 590);
}

void TForm5::showEvent(QShowEvent* event) {
  TTableWindow::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not opened
  Edit1()->clear();
  Edit1()->setMaxLength(TSearchBox::kCodeLength);
  Edit1()->SetIndex(u"KOD");
  ShowRecordCount();
  Edit1()->CheckKd1();
}

// Only this button puts the table back into code order before closing, because reject alone leaves
// the order as it is.
void TForm5::BitBtn1Click() {
  Edit1()->SetIndex(u"KOD");
  reject();
}

// Example: the text ab'c becomes 'ab''c'.
QString QuotedFilterString(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void TForm5::SpeedButton2Click() {
  auto& table = Table();
  RunGuarded([&] {
    // The table's filter text and filtering flag are saved first, so the last two lines can put
    // them back after the preview.
    const std::u16string filter = table.Filter();
    const bool filtered = table.Filtered();
    const QString code = QString::fromStdU16String(table.FieldByName(u"KOD").AsString());
    // Example: the code 12'3 gives the filter KOD = '12''3'.
    table.SetFilter(u"KOD = " + QuotedFilterString(code).toStdU16String());
    table.SetFilteredValue(true);
    FForms.QuickReport9->Preview();
    table.SetFilter(filter);
    table.SetFilteredValue(filtered);
  });
}

}  // namespace vilkora

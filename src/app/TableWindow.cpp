/*
 * Base dialog for the two table windows. It builds the shared controls on request: search box,
 * count labels, filter and close buttons, separators and the data grid. Derived windows call the
 * Make helpers with their own geometry, in an order where MakeGrid comes after the window has its
 * size. Every control works on Form1's single table and data source, reached through TForms. The
 * count label is refreshed through ShowRecordCount, and the window recentres itself whenever the
 * program shows it.
 */
#include "TableWindow.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "Application.h"
#include "DBGrid.h"
#include "Forms.h"
#include "SearchBox.h"
#include "WindowControls.h"
#include "WindowPlacement.h"

namespace vilkora {

TTableWindow::TTableWindow(TForms& forms, const char* name, const QString& caption,
                           const QSize& clientSize)
    : QDialog(forms.Form1.get()), FForms(forms) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(caption);
  resize(clientSize);
  // The size set just above stays fixed; only minimize and close buttons are offered.
  SetFixedSingleBorder(this, Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

tdb::da::TTdbTable& TTableWindow::Table() const {
  // Both windows work on the same table, so a search or filter in one moves the other too.
  return FForms.Form1->Table1;
}

void TTableWindow::MakeSearchBox(QWidget* parent, const QRect& geometry, const QColor& colour) {
  // The box is owned by parent through Qt's object tree.
  FEdit1 = new TSearchBox(Table(), parent);
  FEdit1->setGeometry(geometry);
  SetTextColour(FEdit1, colour);
}

void TTableWindow::MakeCountLabels(QWidget* parent, const QPoint& at, int width) {
  const QString title = QStringLiteral("Tárolt rekordok száma");
  auto* label1 = MakeLabel<QLabel>(parent, "Label1", title, QRect(at, QSize(width, 16)), kNavy,
                                   Qt::AlignHCenter);
  label1->setAccessibleName(title);
  // Placed 17 pixels below the title in the same column. It reads "0" until ShowRecordCount writes
  // the real count.
  FLabel2 = MakeLabel<QLabel>(parent, "Label2", QStringLiteral("0"),
                              QRect(at + QPoint(0, 17), QSize(width, 16)), kBlue, Qt::AlignHCenter);
  FLabel2->setAccessibleDescription(title);
}

QToolButton* TTableWindow::MakeFilterButton(QWidget* parent, const QString& hint,
                                            const QRect& geometry) {
  QToolButton* button =
      MakeSpeedButton(parent, "SpeedButton1", QStyle::SP_FileDialogContentsView, hint, geometry);
  // exec runs the filter builder modally, nested inside this dialog's own loop.
  connect(button, &QToolButton::clicked, this, [this] { FForms.Form6->exec(); });
  return button;
}

QPushButton* TTableWindow::MakeBitBtn1(QWidget* parent, const QRect& geometry) {
  return MakeBitBtn(parent, "BitBtn1", QStyle::SP_DialogCloseButton, QStringLiteral("Befejezés"),
                    QStringLiteral("Befejezés !"), geometry);
}

void TTableWindow::MakeSeparator(QWidget* parent, const char* name, int left, int height) {
  // The separator is 3 pixels wide, at the top edge, spanning the given height.
  MakePanel(parent, name, QRect(left, 0, 3, height));
}

void TTableWindow::MakeGrid(int top, const tdb::dbc::TDBGridOptions& options, int nameWidth) {
  using tdb::dbc::TDBGridColumn;
  // The panel covers the window from top to the bottom edge at its current size, so the window
  // must already be resized.
  QFrame* panel = MakePanel(this, "Panel2", QRect(0, top, width(), height() - top));
  FDBGrid1 = new tdb::dbc::TDBGrid(panel);
  FDBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  // The grid has no caption; screen readers name it and its table view "Adatok".
  FDBGrid1->setAccessibleName(QStringLiteral("Adatok"));
  FDBGrid1->View().setAccessibleName(FDBGrid1->accessibleName());
  auto* layout = new QVBoxLayout(panel);
  // A 2-pixel margin keeps the panel's frame visible around the grid.
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(FDBGrid1);
  FDBGrid1->SetOptions(options);
  // Grid errors go to the program's common exception display instead of a grid-specific one.
  FDBGrid1->SetErrorReport([](QWidget*, const std::exception& error) { ShowException(error); });
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  FDBGrid1->SetColumns({
      TDBGridColumn{QStringLiteral("KOD"), QStringLiteral("Kód"), 100, {}, centred},
      TDBGridColumn{QStringLiteral("MEGNEV"), QStringLiteral("Megnevezés"), nameWidth, left, left},
      TDBGridColumn{QStringLiteral("MEGYS"), QStringLiteral("M. egys."), 60, centred, centred},
  });
  SetTextColour(&FDBGrid1->View(), kBlue);
  QHeaderView* titles = FDBGrid1->View().horizontalHeader();
  SetTextColour(titles, kNavy);
  // Header sections paint their labels with the ButtonText role, so that role is set to navy as
  // well.
  QPalette palette = titles->palette();
  palette.setColor(QPalette::ButtonText, kNavy);
  titles->setPalette(palette);
  SetFont(titles, {}, 0, true);
  // The data source is bound last, once options and columns are in place.
  FDBGrid1->SetDataSource(&FForms.Form1->DataSource1);
}

void TTableWindow::ShowRecordCount() {
  // The table may be closed or fail to count; RunGuarded reports that and the label keeps its old
  // text.
  RunGuarded([this] { FLabel2->setText(QString::number(Table().RecordCount())); });
}

void TTableWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only program-initiated shows are centred, so a window restored by the window system keeps its
  // place.
  if (!event->spontaneous()) CentreOnScreen(this);
}

}  // namespace vilkora

#include "TableWindow.h"

#include <QFrame>
#include <QPushButton>
#include <QToolButton>

#include "Application.h"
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
  SetFixedSingleBorder(this, Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

tdb::da::TTdbTable& TTableWindow::Table() const {
  return FForms.Form1->Table1;
}

void TTableWindow::MakeSearchBox(QWidget* parent, const QRect& geometry, const QColor& colour) {
  FEdit1 = new TSearchBox(Table(), parent);
  FEdit1->setGeometry(geometry);
  SetTextColour(FEdit1, colour);
}

void TTableWindow::MakeCountLabels(QWidget* parent, const QPoint& at, int width) {
  const QString title = QStringLiteral("Tárolt rekordok száma");
  auto* label1 = MakeLabel<QLabel>(parent, "Label1", title, QRect(at, QSize(width, 16)), kNavy,
                                   Qt::AlignHCenter);
  label1->setAccessibleName(title);
  FLabel2 = MakeLabel<QLabel>(parent, "Label2", QStringLiteral("0"),
                              QRect(at + QPoint(0, 17), QSize(width, 16)), kBlue, Qt::AlignHCenter);
  FLabel2->setAccessibleDescription(title);
}

QToolButton* TTableWindow::MakeFilterButton(QWidget* parent, const QString& hint,
                                            const QRect& geometry) {
  QToolButton* button =
      MakeSpeedButton(parent, "SpeedButton1", QStyle::SP_FileDialogContentsView, hint, geometry);
  connect(button, &QToolButton::clicked, this, [this] { FForms.Form6->exec(); });
  return button;
}

QPushButton* TTableWindow::MakeBitBtn1(QWidget* parent, const QRect& geometry) {
  return MakeBitBtn(parent, "BitBtn1", QStyle::SP_DialogCloseButton, QStringLiteral("Befejezés"),
                    QStringLiteral("Befejezés !"), geometry);
}

void TTableWindow::MakeSeparator(QWidget* parent, const char* name, int left, int height) {
  MakePanel(parent, name, QRect(left, 0, 3, height));
}

void TTableWindow::ShowRecordCount() {
  RunGuarded([this] { FLabel2->setText(QString::number(Table().RecordCount())); });
}

void TTableWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(this);
}

}  // namespace vilkora

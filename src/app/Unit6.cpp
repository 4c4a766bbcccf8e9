/*
 * Builds the filter dialog: a top panel with the buttons and the state label, two condition rows,
 * and a group holding the condition text and the on/off radio buttons. The dialog watches every
 * row box, and the line edit inside each combo, through eventFilter. Gaining or losing focus
 * rebuilds the condition text from the rows, and Enter moves to the next box. BitBtn2Click hands
 * the condition text, hand edits included, to Form1.Table1 as its filter. It sets filtering from
 * the radio buttons and reports a rejected condition in a message box.
 */
#include "Unit6.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "Application.h"
#include "Forms.h"
#include "PlainMessageBox.h"
#include "WindowControls.h"
#include "WindowPlacement.h"

namespace vilkora {

namespace {

// These captions are shared by the state label and the two radio buttons, so both always show the
// same two words.
const QString kOn = QStringLiteral("Bekapcsolva");
const QString kOff = QStringLiteral("Kikapcsolva");

QComboBox* MakeComboBox(QWidget* parent, const char* name, const QStringList& items,
                        const QRect& geometry, const QString& accessibleName) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The box is editable, so the user can type a field, operator or connective that is not in the
  // list.
  box->setEditable(true);
  // Enter moves on; it must not add the typed text to the list.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(items);
  // Index -1 leaves the box with no selection, so currentText starts empty.
  box->setCurrentIndex(-1);
  box->setGeometry(geometry);
  box->setAccessibleName(accessibleName);
  SetTextColour(box, kBlue);
  // An editable combo shows its text in its own line edit, so that gets the colour as well.
  SetTextColour(box->lineEdit(), kBlue);
  return box;
}

QRadioButton* MakeRadioButton(QWidget* parent, const char* name, const QString& caption, int top) {
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(8, top, 100, 22);
  button->setAccessibleName(caption);
  SetTextColour(button, kPurple);
  SetFont(button, {}, 0, true);
  return button;
}

}  // namespace

TForm6::TForm6(TForms& forms, QWidget* parent) : QDialog(parent), FForms(forms) {
  setObjectName(QStringLiteral("Form6"));
  setWindowTitle(QStringLiteral(" Megjelenítendő adatok szűrése:"));
  resize(541, 225);
  SetFixedSingleBorder(this, Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildTopPanel();
  // The names are given in the order BuildRow reads them: label, field, operator, value,
  // connective. The rows are 28 pixels apart.
  FRows[0] = BuildRow(1, 56, {"Label3", "ComboBox1", "ComboBox2", "Edit1", "ComboBox3"});
  FRows[1] = BuildRow(2, 84, {"Label4", "ComboBox4", "ComboBox5", "Edit2", "ComboBox6"});
  BuildConditionBox();
}

void TForm6::BuildTopPanel() {
  QFrame* panel = MakePanel(this, "Panel1", QRect(0, 0, 541, 44));
  auto* set = MakeBitBtn(panel, "BitBtn2", QStyle::SP_DialogApplyButton, QStringLiteral("Beállít"),
                         QStringLiteral("Megadott szűrési feltétel beállítása !"),
                         QRect(8, 7, 96, 30));
  connect(set, &QPushButton::clicked, this, &TForm6::BitBtn2Click);
  auto* reset = MakeBitBtn(panel, "BitBtn3", QStyle::SP_DialogResetButton,
                           QStringLiteral("Alaphelyzet"),
                           QStringLiteral("Értékek alaphelyzetbe állítása !"), QRect(110, 7, 110, 30));
  connect(reset, &QPushButton::clicked, this, &TForm6::BitBtn3Click);
  auto* title = MakeLabel<QLabel>(panel, "Label1", QStringLiteral("Szűrés"), QRect(230, 4, 180, 17),
                                  kNavy, Qt::AlignHCenter);
  title->setAccessibleName(title->text());
  // FLabel2 is kept because showEvent and BitBtn2Click rewrite it. Its accessible description ties
  // it to the title above it.
  FLabel2 = MakeLabel<QLabel>(panel, "Label2", kOff, QRect(230, 22, 180, 17), kBlue, Qt::AlignHCenter);
  FLabel2->setAccessibleDescription(title->text());
  auto* finish = MakeBitBtn(panel, "BitBtn1", QStyle::SP_DialogCloseButton, QStringLiteral("Befejezés"),
                            QStringLiteral("Befejezés !"), QRect(435, 7, 98, 30));
  connect(finish, &QPushButton::clicked, this, &QDialog::reject);
}

TForm6::TRow TForm6::BuildRow(int number, int top, const std::array<const char*, 5>& names) {
  const QString prefix = QString::number(number) + QLatin1Char('.');
  auto* label = MakeLabel<QLabel>(this, names[0], prefix, QRect(8, top, 20, 22), kPurple, Qt::AlignLeft);
  SetFont(label, {}, 0, true);
  label->setAccessibleName(prefix);
  TRow row{};
  row.Field = MakeComboBox(this, names[1],
                           {QStringLiteral("Kód"), QStringLiteral("Megnevezés"),
                            QStringLiteral("Mértékegység")},
                           QRect(30, top, 130, 22), prefix + QStringLiteral(" mező"));
  row.Operator = MakeComboBox(this, names[2],
                              {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("="),
                               QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")},
                              QRect(166, top, 60, 22), prefix + QStringLiteral(" reláció"));
  row.Value = new QLineEdit(this);
  row.Value->setObjectName(QString::fromLatin1(names[3]));
  row.Value->setGeometry(232, top, 220, 22);
  row.Value->setAccessibleName(prefix + QStringLiteral(" érték"));
  SetTextColour(row.Value, kBlue);
  row.Connective = MakeComboBox(this, names[4], {QStringLiteral("And"), QStringLiteral("Or")},
                                QRect(458, top, 75, 22), prefix + QStringLiteral(" kapcsolat"));
  for (QWidget* box : {static_cast<QWidget*>(row.Field), static_cast<QWidget*>(row.Operator),
                       static_cast<QWidget*>(row.Value), static_cast<QWidget*>(row.Connective)})
    box->installEventFilter(this);
  // Focus and key presses of an editable combo reach its line edit, so the filter must sit there
  // too for Compose and the Enter handling to work.
  for (QComboBox* box : {row.Field, row.Operator, row.Connective})
    box->lineEdit()->installEventFilter(this);
  return row;
}

void TForm6::BuildConditionBox() {
  auto* group = new QGroupBox(QStringLiteral(" Szűrési feltétel "), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(8, 114, 525, 104);
  group->setAccessibleName(TrimBlanks(group->title()));
  SetTextColour(group, kNavy);
  SetFont(group, {}, 0, true);

  FMemo1 = new QPlainTextEdit(group);
  FMemo1->setObjectName(QStringLiteral("Memo1"));
  FMemo1->setGeometry(8, 20, 396, 76);
  FMemo1->setFrameStyle(QFrame::NoFrame);
  FMemo1->setAccessibleName(TrimBlanks(group->title()));
  QPalette palette = FMemo1->palette();
  palette.setColor(QPalette::Base, kInfoBackground);
  palette.setColor(QPalette::Text, kBlue);
  FMemo1->setPalette(palette);
  SetFont(FMemo1, {}, 0, true);

  QFrame* panel = MakePanel(group, "Panel2", QRect(410, 20, 107, 76));
  FRadioButton1 = MakeRadioButton(panel, "RadioButton1", kOn, 12);
  FRadioButton2 = MakeRadioButton(panel, "RadioButton2", kOff, 42);
  // The window starts with "off" selected, matching Label2's initial kOff.
  FRadioButton2->setChecked(true);
}

void TForm6::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not opened
  CentreOnScreen(this);
  // Shows the table's actual filtering state on each opening, not the radio choice last left in
  // the window.
  ShowFilterState(FForms.Form1->Table1.Filtered());
}

void TForm6::ShowFilterState(bool on) {
  FLabel2->setText(on ? kOn : kOff);
  (on ? FRadioButton1 : FRadioButton2)->setChecked(true);
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // Compose replaces the whole condition text, so a hand edit of the condition box is lost as
      // soon as any row box gains or loses focus.
      Compose();
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        focusNextChild();
        // Returning true consumes Enter, so neither the box nor the dialog's default-button
        // handling sees it.
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

TFilterRowTexts TForm6::Texts(const TRow& row) const {
  return {row.Field->currentText(), row.Operator->currentText(), row.Value->text(),
          row.Connective->currentText()};
}

void TForm6::Compose() {
  // The rows are composed in order, one line each. BitBtn2Click splits the text on the same
  // newline.
  FMemo1->setPlainText(ComposeFilterLines({Texts(FRows[0]), Texts(FRows[1])}).join(QLatin1Char('\n')));
}

void TForm6::BitBtn2Click() {
  auto& table = FForms.Form1->Table1;
  RunGuarded([&] {
    // Filtering goes off before the new condition is set, so if the table rejects the condition it
    // is left unfiltered, not filtered by the old one.
    table.SetFilteredValue(false);
    const QString condition = JoinFilterLines(FMemo1->toPlainText().split(QLatin1Char('\n')));
    try {
      table.SetFilter(condition.toStdU16String());
      const bool on = FRadioButton1->isChecked();
      table.SetFilteredValue(on);
      FLabel2->setText(on ? kOn : kOff);
    } catch (const std::exception&) {
      ShowMessage(this, QStringLiteral("Hibás a szűrési feltétel !!!"),
                  QStringLiteral("Szűrő beállítása:"));
    }
  });
  // The counts are refreshed after RunGuarded, so they also run when the condition was rejected.
  FForms.Form2->ShowRecordCount();
  FForms.Form5->ShowRecordCount();
}

// Empties the boxes, the condition text and the radio choice without touching the table or Label2.
void TForm6::BitBtn3Click() {
  for (const TRow& row : FRows) {
    // setEditText with an empty string clears the shown text but keeps the list items.
    for (QComboBox* box : {row.Field, row.Operator, row.Connective}) box->setEditText(QString());
    row.Value->clear();
  }
  FMemo1->clear();
  FRadioButton2->setChecked(true);
}

}  // namespace vilkora

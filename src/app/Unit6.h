// The filter builder Form6: two rows of field, operator, value and connective boxes compose a
// condition text (FilterComposer) into the editable condition box on every focus change of a
// row box; "Beállít" hands the condition box's text to Form1.Table1 as its filter and switches
// filtering on or off after the radio buttons, "Alaphelyzet" empties the boxes without
// touching the table. The filter stays on the table after the window closes. After every
// apply the record counts of the maintenance and search windows are brought up to date.
#pragma once

#include <QDialog>
#include <array>

#include "FilterComposer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace vilkora {

struct TForms;

class TForm6 : public QDialog {
  Q_OBJECT
 public:
  TForm6(TForms& forms, QWidget* parent);

  // "Beállít".
  void BitBtn2Click();
  // "Alaphelyzet".
  void BitBtn3Click();
  // Composes the condition box's text from the row boxes.
  void Compose();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TRow {
    QComboBox* Field;
    QComboBox* Operator;
    QLineEdit* Value;
    QComboBox* Connective;
  };
  void BuildTopPanel();
  TRow BuildRow(int number, int top, const std::array<const char*, 5>& names);
  void BuildConditionBox();
  TFilterRowTexts Texts(const TRow& row) const;
  void ShowFilterState(bool on);

  TForms& FForms;
  std::array<TRow, 2> FRows{};
  QLabel* FLabel2 = nullptr;
  QPlainTextEdit* FMemo1 = nullptr;
  QRadioButton* FRadioButton1 = nullptr;
  QRadioButton* FRadioButton2 = nullptr;
};

}  // namespace vilkora

// The search window Form5: the read-only grid on Form1.Table1, the search box, the filter
// button, the print button (the selected record on one A4 page, QuickReport9) and the record
// count. Shown, it clears the search box first (searching with the empty text in the order
// then active), then resets the box to code length and the table to code order. "Befejezés"
// puts the table back into code order; the window's close button leaves the order as it is.
#pragma once

#include "TableWindow.h"

namespace vilkora {

class TForm5 : public TTableWindow {
  Q_OBJECT
 public:
  explicit TForm5(TForms& forms);

  // The print button: the table is filtered to the selected code while the report's preview
  // is shown, then its filter and filtering are set back.
  void SpeedButton2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BitBtn1Click();
};

// text as a string literal of the filter language: in single quotes, inner quotes doubled.
QString QuotedFilterString(const QString& text);

}  // namespace vilkora

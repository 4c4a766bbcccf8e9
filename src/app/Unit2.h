// The maintenance window Form2: the navigator and the editable grid on Form1.Table1, the
// search box, the filter button and the record count. Shown, it puts the table into code order
// and then clears the search box (which searches with the empty text in that order); the
// search box keeps the length of the last chosen search (17 or 40 characters).
#pragma once

#include "TableWindow.h"

namespace vilkora {

class TForm2 : public TTableWindow {
  Q_OBJECT
 public:
  explicit TForm2(TForms& forms);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vilkora

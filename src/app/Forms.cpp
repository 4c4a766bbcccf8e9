#include "Forms.h"

namespace vilkora {

void TForms::Create() {
  Form1 = std::make_unique<TForm1>(*this);
  Form2 = std::make_unique<TForm2>(*this);
  Form5 = std::make_unique<TForm5>(*this);
  Form6 = std::make_unique<TForm6>(*this, Form1.get());
  Form7 = std::make_unique<TForm7>(Form1.get());
  Form8 = std::make_unique<TForm8>(Form7.get());
  QuickReport9 = std::make_unique<TQuickReport9>(Form1->Table1, Form5.get());
  QObject::connect(Form7.get(), &TForm7::PictureRequested, Form8.get(), &QDialog::exec);
}

// Explicitly in reverse order of creation: the report and the windows bound to the table go
// before the main window that owns it.
TForms::~TForms() {
  QuickReport9.reset();
  Form8.reset();
  Form7.reset();
  Form6.reset();
  Form5.reset();
  Form2.reset();
  Form1.reset();
}

}  // namespace vilkora

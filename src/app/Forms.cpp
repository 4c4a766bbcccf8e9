#include "Forms.h"

namespace vilkora {

void TForms::Create() {
  Form1 = std::make_unique<TForm1>(*this);
  Form7 = std::make_unique<TForm7>(Form1.get());
  Form8 = std::make_unique<TForm8>(Form7.get());
  QObject::connect(Form7.get(), &TForm7::PictureRequested, Form8.get(), &QDialog::exec);
}

}  // namespace vilkora

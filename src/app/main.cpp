// Vilkora: start-up in its fixed order. The program takes no arguments and no configuration;
// it works on the table files of the directory it is started in.
#include <QApplication>

#include "Application.h"
#include "Forms.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vilkora::StartUp(application);
  vilkora::TForms forms;
  forms.Create();
  forms.Form1->show();
  return QApplication::exec();
}

// Vilkora: start-up in its fixed order. The program takes no arguments and no configuration;
// it works on the table files of the directory it is started in.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "Forms.h"

namespace {

void NoDisplay() {
  std::fputs("Vilkora: a program futtatásához grafikus megjelenítő szükséges "
             "(X11 vagy Wayland); a DISPLAY vagy a WAYLAND_DISPLAY környezeti változó "
             "jelöli ki.\n",
             stderr);
  std::exit(1);
}

// Before the application object exists, a fatal message can only come from connecting to the
// window system; Qt would abort with its own English text.
void StartUpMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) NoDisplay();
  if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
  if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    NoDisplay();
  const QtMessageHandler previous = qInstallMessageHandler(StartUpMessages);
  QApplication application(argc, argv);
  qInstallMessageHandler(previous);
  vilkora::StartUp(application);
  vilkora::TForms forms;
  forms.Create();
  forms.Form1->show();
  return QApplication::exec();
}

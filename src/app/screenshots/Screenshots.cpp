// Renders every window of the program to PNG files so that a person can look at them:
//   form1.png                main window
//   menu-<name>.png          main window with each menu open and its first item highlighted
//                            (the item's hint in the status bar)
//   form7.png, form8.png     About window (after the speed measurement) and picture window
//   close-question.png       the question asked when the main window is closed
//   manual-missing.png       the message when "Leírás.pdf" is missing
// Usage: vilkora_screenshots OUTPUT_DIR. On a real display (or Xvfb) each picture is taken from
// the screen; with the offscreen platform it is the widget's own rendering.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <functional>

#include "Application.h"
#include "Forms.h"

namespace {

using vilkora::TForms;

QDir gOutput;
bool gAllSaved = true;

QPixmap Picture(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    if (QScreen* screen = window->screen()) {
      const QRect frame = window->frameGeometry();
      const QPixmap shot =
          screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
      if (!shot.isNull()) return shot;
    }
  }
  return window->grab();
}

void Save(const QPixmap& picture, const QString& name) {
  const QString path = gOutput.filePath(name + QStringLiteral(".png"));
  const bool saved = picture.save(path);
  gAllSaved = gAllSaved && saved;
  QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << path << '\n';
}

// Waits until the window's content has settled (the About window's measurement takes ~0.5 s).
void Settle(int milliseconds) {
  QTest::qWait(milliseconds);
}

// Starts show (which opens a modal window), takes a picture of the modal window once it is up,
// then closes it with Escape.
void CaptureModal(const QString& name, const std::function<void()>& show, int settleMs = 200,
                  const std::function<void(QWidget*)>& whileOpen = {}) {
  QTimer::singleShot(settleMs, [name, whileOpen] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      QTextStream(stdout) << "FAILED no window for " << name << '\n';
      gAllSaved = false;
      return;
    }
    Save(Picture(modal), name);
    if (whileOpen) whileOpen(modal);
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  show();
}

void CaptureMenus(vilkora::TForm1* form1) {
  QMenuBar* bar = form1->menuBar();
  for (QAction* top : bar->actions()) {
    bar->setActiveAction(top);
    Settle(150);
    QMenu* menu = top->menu();
    QTest::keyClick(menu, Qt::Key_Down);
    Settle(100);
    QPixmap canvas = Picture(form1);
    QPixmap menuPicture = menu->grab();
    QPainter painter(&canvas);
    const QPoint at = menu->pos() - form1->geometry().topLeft() +
                      (form1->geometry().topLeft() - form1->frameGeometry().topLeft());
    painter.drawPixmap(at, menuPicture);
    painter.end();
    Save(canvas, QStringLiteral("menu-") + top->objectName().remove(QStringLiteral("Action")));
    menu->close();
    Settle(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: vilkora_screenshots OUTPUT_DIR\n";
    return 2;
  }
  gOutput = QDir(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  gOutput.mkpath(QStringLiteral("."));
  vilkora::StartUp(application);

  // An empty working directory, so that the manual is missing.
  QTemporaryDir workDir;
  QDir::setCurrent(workDir.path());

  TForms forms;
  forms.Create();
  forms.Form1->show();
  if (!QTest::qWaitForWindowExposed(forms.Form1.get())) return 1;
  Settle(300);
  Save(Picture(forms.Form1.get()), QStringLiteral("form1"));
  CaptureMenus(forms.Form1.get());

  CaptureModal(
      QStringLiteral("form7"), [&] { forms.Form7->exec(); }, 1200,
      [&](QWidget*) { CaptureModal(QStringLiteral("form8"), [&] { forms.Form8->exec(); }); });
  CaptureModal(QStringLiteral("close-question"), [&] { forms.Form1->close(); });
  CaptureModal(QStringLiteral("manual-missing"),
               [&] { forms.Form1->findChild<QAction*>(QStringLiteral("Lers1"))->trigger(); });
  return gAllSaved ? 0 : 1;
}

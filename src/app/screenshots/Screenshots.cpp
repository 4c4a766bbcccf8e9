// Renders every window of the program to PNG files so that a person can look at them:
//   form1.png                main window
//   menu-<name>.png          main window with each menu open and its first item highlighted
//                            (the item's hint in the status bar)
//   form7.png, form8.png     About window (after the speed measurement) and picture window
//   close-question.png       the question asked when the main window is closed
//   manual-missing.png       the message when "Leírás.pdf" is missing
//   form2.png                maintenance window, a code searched
//   form5.png                search window, a name searched in name order
//   form6.png                filter builder with a composed condition
//   preview.png              the record print's preview
// Usage: vilkora_screenshots OUTPUT_DIR DATABASE_DIR. The table files of DATABASE_DIR (the demo
// classification) are copied into an empty working directory, so the table windows show data
// and the manual is missing. On a real display (or Xvfb) each picture is taken from the screen;
// with the offscreen platform it is the widget's own rendering.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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
#include "SearchBox.h"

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

// Shows a table window modally after prepare has run in it (a search typed, boxes filled).
void CaptureTableWindow(const QString& name, QDialog* window, const std::function<void()>& prepare,
                        int settleMs = 400) {
  QTimer::singleShot(settleMs / 2, prepare);
  CaptureModal(name, [window] { window->exec(); }, settleMs);
}

void CaptureTableWindows(TForms& forms) {
  CaptureTableWindow(QStringLiteral("form2"), forms.Form2.get(),
                     [&] { forms.Form2->Edit1()->setText(QStringLiteral("0102")); });
  CaptureTableWindow(QStringLiteral("form5"), forms.Form5.get(), [&] {
    forms.Form5->Edit1()->Magyar1()->trigger();
    forms.Form5->Edit1()->setText(QStringLiteral("Szamár"));
  });
  CaptureTableWindow(QStringLiteral("form6"), forms.Form6.get(), [&] {
    auto box = [&](const char* name) {
      return forms.Form6->findChild<QComboBox*>(QString::fromLatin1(name));
    };
    box("ComboBox1")->setEditText(QStringLiteral("Kód"));
    box("ComboBox2")->setEditText(QStringLiteral(">="));
    forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("01"));
    box("ComboBox3")->setEditText(QStringLiteral("And"));
    box("ComboBox4")->setEditText(QStringLiteral("Megnevezés"));
    box("ComboBox5")->setEditText(QStringLiteral("<"));
    forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("M"));
    forms.Form6->Compose();
  });
  // Left with its close key, the search window kept name order.
  forms.Form5->Edit1()->Kd1()->trigger();
  forms.Form5->Edit1()->setText(QStringLiteral("01016"));
  CaptureModal(QStringLiteral("preview"), [&] { forms.Form5->SpeedButton2Click(); }, 1200);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    QTextStream(stderr) << "usage: vilkora_screenshots OUTPUT_DIR DATABASE_DIR\n";
    return 2;
  }
  gOutput = QDir(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  gOutput.mkpath(QStringLiteral("."));
  vilkora::StartUp(application);

  // A working directory with the table files only, so that the manual is missing.
  QTemporaryDir workDir;
  const QDir database(QString::fromLocal8Bit(argv[2]));
  for (const QString& name : database.entryList({QStringLiteral("Qel*")}, QDir::Files))
    QFile::copy(database.filePath(name), QDir(workDir.path()).filePath(name));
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
  CaptureTableWindows(forms);
  return gAllSaved ? 0 : 1;
}

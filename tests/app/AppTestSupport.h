// Support for the window tests: a test main that starts the application as the program does,
// an answerer for the modal message boxes the windows open (an unanswered one would hang the
// test), and a way to run the program's event loop until it ends.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>

#include "Application.h"

namespace vilkora::test {

// What a message box showed.
struct TSeenBox {
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList ButtonTexts;
};

// Watches for modal message boxes and answers each with the next queued button. A box that
// comes when no answer is queued is recorded and closed with Escape, so the test fails on its
// checks instead of hanging.
class TModalAnswerer {
 public:
  explicit TModalAnswerer(std::initializer_list<QMessageBox::StandardButton> answers = {})
      : FAnswers(answers) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(10);
  }

  std::vector<TSeenBox> Seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == FLastBox || !box->isVisible()) return;
    FLastBox = box;
    TSeenBox seen{box->text(), box->windowTitle(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) seen.ButtonTexts << button->text();
    Seen.push_back(seen);
    if (FAnswers.empty()) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    QAbstractButton* button = box->button(FAnswers.front());
    FAnswers.pop_front();
    if (button)
      button->click();
    else
      QTest::keyClick(box, Qt::Key_Escape);
  }

  QTimer FTimer;
  std::deque<QMessageBox::StandardButton> FAnswers;
  QMessageBox* FLastBox = nullptr;
};

// Runs the application's event loop, starting it with start, until the program ends or
// timeoutMs passes. Returns the loop's exit code, or kTimedOut.
constexpr int kTimedOut = 99;
inline int RunUntilEnd(const std::function<void()>& start, int timeoutMs = 10000) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kTimedOut); });
  guard.start(timeoutMs);
  QTimer::singleShot(0, start);
  return QApplication::exec();
}

// A fresh empty directory made the current one for the lifetime of the object.
class TWorkingDirectory {
 public:
  TWorkingDirectory() : FPrevious(QDir::currentPath()) { QDir::setCurrent(FDir.path()); }
  ~TWorkingDirectory() { QDir::setCurrent(FPrevious); }
  QString Path() const { return FDir.path(); }
  QString FilePath(const QString& name) const { return FDir.filePath(name); }

 private:
  QTemporaryDir FDir;
  QString FPrevious;
};

// Sets an environment variable for the lifetime of the object.
class TEnvironmentVariable {
 public:
  TEnvironmentVariable(const char* name, const QByteArray& value)
      : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    qputenv(FName, value);
  }
  ~TEnvironmentVariable() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};

// A PATH of one fresh directory for the lifetime of the object, into which a test puts the
// programs the windows start (shell scripts standing in for the desktop's tools).
class TProgramsOnPath {
 public:
  TProgramsOnPath() : FPath("PATH", FDir.path().toLocal8Bit()) {}
  void Add(const QString& name, const QByteArray& script) {
    QFile program(FDir.filePath(name));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n" + script + "\n");
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
  }

 private:
  QTemporaryDir FDir;
  TEnvironmentVariable FPath;
};

// Receives what the windows ask the desktop to open (installed with
// QDesktopServices::setUrlHandler(scheme, &recorder, "Open")).
class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url; }
};

}  // namespace vilkora::test

// The test main: the application starts up as the program does (Hungarian buttons, fonts,
// theme, title) before the test class runs.
#define VILKORA_APP_TEST_MAIN(TestClass)         \
  int main(int argc, char** argv) {              \
    QApplication application(argc, argv);        \
    vilkora::StartUp(application);               \
    application.setQuitOnLastWindowClosed(true); \
    TestClass test;                              \
    return QTest::qExec(&test, argc, argv);      \
  }

// The main window: menu texts and hints, closing and ending, the manual, the menu items that
// show the other windows, the table it owns, and the update request as the menu runs it.
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>

#include "AppTestSupport.h"
#include "Forms.h"
#include "QelTable.h"
#include "Manual.h"
#include "WindowPlacement.h"

using namespace vilkora;
using namespace vilkora::test;

namespace {

// Shown as the hint of the Kilépés menu and of its Befejezés item, and it stays in the status bar
// after a refused close; a close that goes through leaves the status bar empty instead.
const QString kEndHint = QStringLiteral("Program használatának befejezése !");
const QString kEndQuestion = QStringLiteral("Biztosan be kívánja fejezni a program használatát ?");

}  // namespace

// Each test starts on its own copy of the filled table and a newly created set of windows with the
// main window shown. Each test ends with both discarded.
class TForm1Test : public QObject {
  Q_OBJECT

 private:
  // Declared before the forms; cleanup resets the forms first, so the windows are gone before this
  // object restores the previous current directory and its temporary directory is deleted.
  std::unique_ptr<TQelDirectory> FDirectory;
  std::unique_ptr<TForms> FForms;
  TForm1* Form1() { return FForms->Form1.get(); }
  // Looks an action up by its object name, such as "Befejezs1" or "Keress3", not by its visible
  // caption.
  QAction* Action(const char* name) {
    return Form1()->findChild<QAction*>(QString::fromLatin1(name));
  }
  QString StatusText() { return Form1()->statusBar()->currentMessage(); }

  // Opens a top-level menu the way a user does, by clicking its title in the menu bar.
  QMenu* OpenFromMenuBar(const char* menuName) {
    // Clicking the centre of the title's rectangle in the bar opens the menu the way a mouse user
    // would, so the hint the menu shows is checked along the real path.
    QMenuBar* bar = Form1()->menuBar();
    auto* menu = Form1()->findChild<QMenu*>(QString::fromLatin1(menuName));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // QTRY_VERIFY returns from the enclosing function with no value on failure, which a function
    // returning QMenu* cannot do; the void lambda gives it a function it can return from.
    [&] { QTRY_VERIFY(menu->isVisible()); }();
    return menu;
  }

 private slots:
  // Showing the main window is what opens the table, so every test waits until the window is
  // exposed before it touches the table or the menus.
  void init() {
    FDirectory = std::make_unique<TQelDirectory>();
    FForms = std::make_unique<TForms>();
    FForms->Create();
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  void cleanup() {
    FForms.reset();
    FDirectory.reset();
  }

  void WindowHasItsTitleAndSize() {
    QCOMPARE(Form1()->windowTitle(), QStringLiteral("Vilkora - V2.0.0.0"));
    QCOMPARE(Form1()->centralWidget()->size(), QSize(537, 313));
    // The central area is 313 pixels high, so this holds only when the status bar is exactly 20
    // pixels high (313 + 20 = 333).
    QCOMPARE(Form1()->centralWidget()->size().height() + Form1()->statusBar()->height(), 333);
    QVERIFY(!(Form1()->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Form1()->minimumSize(), Form1()->maximumSize());
    QCOMPARE(Form1()->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
             QStringLiteral("Vilkora"));
    QCOMPARE(Form1()->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
             QStringLiteral("V2.0.0.0"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Vilkora"));
  }

  void MenuHasItsCaptionsInOrder() {
    QStringList titles;
    for (QAction* action : Form1()->menuBar()->actions()) titles << action->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("Műveletek"), QStringLiteral("Információ"),
                                  QStringLiteral("Kilépés")}));
    // Each separator is written as "-" so that the positions of the separators are compared along
    // with the captions.
    auto captions = [this](const char* menu) {
      QStringList list;
      for (QAction* action : Form1()->findChild<QMenu*>(QString::fromLatin1(menu))->actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
      return list;
    };
    QCOMPARE(captions("Mveletek1"), (QStringList{QStringLiteral("Adatkarbantartás"),
                                                 QStringLiteral("-"), QStringLiteral("Keresés"),
                                                 QStringLiteral("-"), QStringLiteral("Szűrés")}));
    QCOMPARE(captions("Informci1"), (QStringList{QStringLiteral("Leírás"), QStringLiteral("-"),
                                                 QStringLiteral("Frissítés"), QStringLiteral("-"),
                                                 QStringLiteral("Névjegy")}));
    // The Frissítés submenu holds a single Keresés item, and the Kilépés menu holds a single
    // Befejezés item.
    QCOMPARE(captions("Frissts1"), QStringList{QStringLiteral("Keresés")});
    QCOMPARE(captions("Keress2"), QStringList{QStringLiteral("Befejezés")});
  }

  // Each menu opened through the menu bar: its own hint, then the hint of every item reached
  // with the arrow keys (separators are skipped), the submenu's item after Right.
  void MenuHintsReachStatusBar_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("hints");
    QTest::newRow("Műveletek") << "Mveletek1"
                               << QStringList{"Program eljárásai !", "Adatok karbantartása !",
                                              "Adatok keresése !",
                                              "Megjelenítendő adatok szűrése !"};
    QTest::newRow("Információ") << "Informci1"
                                << QStringList{
                                       "Programmal kapcsolatos információk !",
                                       "Program használatának leírása !",
                                       "Frissítés keresése (internet kapcsolat szükséges) !",
                                       "Program bemutatkozása !"};
    // The menu's own hint and the hint of its only item are both kEndHint, so two equal entries
    // are expected.
    QTest::newRow("Kilépés") << "Keress2" << QStringList{kEndHint, kEndHint};
  }
  void MenuHintsReachStatusBar() {
    QFETCH(QString, menu);
    QFETCH(QStringList, hints);
    QMenu* popup = OpenFromMenuBar(menu.toLatin1().constData());
    QStringList shown{StatusText()};
    // Starts at 1 because the first hint is already shown when the menu opens. Each Down press
    // then adds the hint of the next item; separators are skipped, so four hints cover five
    // entries.
    for (qsizetype i = 1; i < hints.size(); ++i) {
      QTest::keyClick(popup, Qt::Key_Down);
      shown << StatusText();
    }
    QCOMPARE(shown, hints);
    QTest::keyClick(popup, Qt::Key_Escape);
  }

  void SubmenuHintReachesStatusBar() {
    QMenu* information = OpenFromMenuBar("Informci1");
    // The second Down press lands on Frissítés, and Right opens its submenu. The status bar must
    // then show the submenu item's hint instead of the hint of Frissítés.
    QTest::keyClick(information, Qt::Key_Down);  // Leírás
    QTest::keyClick(information, Qt::Key_Down);  // Frissítés
    QTest::keyClick(information, Qt::Key_Right);
    auto* update = Form1()->findChild<QMenu*>(QStringLiteral("Frissts1"));
    QTRY_VERIFY(update->isVisible());
    QCOMPARE(StatusText(), QStringLiteral("Újabb verzió keresése, frissítés végrehajtása !"));
    QTest::keyClick(update, Qt::Key_Escape);
    QTest::keyClick(information, Qt::Key_Escape);
  }

  void ClosingAnsweredNoKeepsWindowAndStatusText() {
    // Exactly one question is expected, with German-free Hungarian "&Igen"/"&Nem" buttons and no
    // icon. Answering No must leave the window open with the end hint still shown.
    TModalAnswerer answerer{QMessageBox::No};
    QVERIFY(!Form1()->close());
    QVERIFY(Form1()->isVisible());
    QCOMPARE(StatusText(), kEndHint);
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Text, kEndQuestion);
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Program vége:"));
    QCOMPARE(answerer.Seen[0].Icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.Seen[0].ButtonTexts,
             (QStringList{QStringLiteral("&Igen"), QStringLiteral("&Nem")}));
  }

  void ClosingAnsweredYesEndsProgram() {
    TModalAnswerer answerer{QMessageBox::Yes};
    // The return value is the event loop's exit status; 0 means the program ended normally after
    // the Yes answer.
    QCOMPARE(RunUntilEnd([this] { Form1()->close(); }), 0);
    QVERIFY(!Form1()->isVisible());
    QCOMPARE(StatusText(), QString());
    QCOMPARE(answerer.Seen.size(), size_t{1});
  }

  void BefejezesAnsweredYesEndsWithoutSecondQuestion() {
    // A second Yes is supplied so that a second question would be answered rather than block; the
    // single entry in Seen then shows that it was never asked.
    TModalAnswerer answerer{QMessageBox::Yes, QMessageBox::Yes};
    QCOMPARE(RunUntilEnd([this] { Action("Befejezs1")->trigger(); }), 0);
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Text, kEndQuestion);
    QVERIFY(Form1()->isVisible());  // the close handler did not run
    QCOMPARE(StatusText(), QString());
  }

  void BefejezesAnsweredNoGoesOn() {
    TModalAnswerer answerer{QMessageBox::No};
    Action("Befejezs1")->trigger();
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QVERIFY(Form1()->isVisible());
    QCOMPARE(StatusText(), QString());
  }

  void MissingManualShowsMessage() {
    // No Leírás.pdf exists in this working directory, so the not-found message is expected, with a
    // single OK button.
    TWorkingDirectory directory;
    TModalAnswerer answerer{QMessageBox::Ok};
    Action("Lers1")->trigger();
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Text,
             QStringLiteral("Leírás.pdf állomány nem található vagy nincs telepítve Acrobat olvasó "
                            "program !!!"));
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Hiba történt:"));
    QCOMPARE(answerer.Seen[0].Icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.Seen[0].ButtonTexts, QStringList{QStringLiteral("OK")});
  }

  // The manual is handed to the desktop's opener; only the opener's answer tells whether a
  // program could show it.
  void PresentManualIsOpenedByTheDesktop_data() {
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<bool>("failureShown");
    QTest::newRow("xdg-open shows it") << QByteArray("xdg-open") << false;
    QTest::newRow("gio shows it") << QByteArray("gio") << false;
    // Same opener as the first row, but the fake script exits with 3, and this nonzero exit must
    // bring up the error message.
    QTest::newRow("no viewer for PDF") << QByteArray("xdg-open") << true;
  }
  void PresentManualIsOpenedByTheDesktop() {
    QFETCH(QByteArray, opener);
    QFETCH(bool, failureShown);
    TWorkingDirectory directory;
    QFile manual(directory.FilePath(QStringLiteral("Leírás.pdf")));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    TProgramsOnPath programs;
    // The fake opener writes each of its arguments on its own line to "opened" in its working
    // directory, which the test reads back from the directory's path, and then exits with the
    // chosen status.
    programs.Add(QString::fromLatin1(opener),
                 "printf '%s\\n' \"$@\" > \"$PWD/opened\"; exit " + QByteArray(failureShown ? "3" : "0"));
    TModalAnswerer answerer{QMessageBox::Ok};
    Action("Lers1")->trigger();
    QFile opened(directory.FilePath(QStringLiteral("opened")));
    QTRY_VERIFY_WITH_TIMEOUT(opened.exists(), 10000);
    QTest::qWait(300);  // the answer arrives when the opener has ended
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(opened.readAll()).split(QLatin1Char('\n'),
                                                                           Qt::SkipEmptyParts);
    // gio receives "open" as a subcommand before the file name, while xdg-open receives only the
    // file name.
    const QStringList expected =
        opener == "gio" ? QStringList{QStringLiteral("open"), manual.fileName()}
                        : QStringList{manual.fileName()};
    QCOMPARE(arguments, expected);
    QCOMPARE(answerer.Seen.size(), size_t{failureShown ? 1u : 0u});
    if (failureShown) QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Hiba történt:"));
  }

  // Without any opener installed the manual cannot be shown either.
  void ManualWithoutOpenerShowsMessage() {
    TWorkingDirectory directory;
    QFile manual(directory.FilePath(QStringLiteral("Leírás.pdf")));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    // Nothing is added, so no opener is available. The message may come only after the failed
    // launch, hence the retrying compare.
    TProgramsOnPath programs;
    TModalAnswerer answerer{QMessageBox::Ok};
    Action("Lers1")->trigger();
    QTRY_COMPARE(answerer.Seen.size(), size_t{1});
  }

  // The manual beside the table files comes first; an installed program finds its own in the
  // documentation directory beside its bin directory.
  void ManualPlacesStartInTheCurrentDirectory() {
    // Worked order: the table directory "/data/db" comes first, then the bin directory
    // "/opt/v/bin", then "share/doc/vilkora" under the bin directory's parent "/opt/v".
    const QStringList places = ManualPlaces(QStringLiteral("/data/db"), QStringLiteral("/opt/v/bin"));
    QCOMPARE(places, (QStringList{QStringLiteral("/data/db/Leírás.pdf"),
                                  QStringLiteral("/opt/v/bin/Leírás.pdf"),
                                  QStringLiteral("/opt/v/share/doc/vilkora/Leírás.pdf")}));
  }

  // A window is centred with its frame (checked by hand under a window manager: the About
  // window stands at the same place at its first and later showings).
  void CentringCountsTheFrame() {
    const QRect screen(0, 0, 1024, 768);
    // Worked example: (1024 − 298) / 2 = 363 and (768 − 412) / 2 = 178. With the frame, the outer
    // size is 306 × 430, giving 359 and 169. Shifting the screen by (100, 50) gives 459 and 219.
    QCOMPARE(CentredFramePosition(QSize(298, 412), QMargins(), screen), QPoint(363, 178));
    QCOMPARE(CentredFramePosition(QSize(298, 412), QMargins(4, 18, 4, 0), screen),
             QPoint(359, 169));
    QCOMPARE(CentredFramePosition(QSize(298, 412), QMargins(4, 18, 4, 0), screen.translated(100, 50)),
             QPoint(459, 219));
  }

  // F10 takes the keyboard to the menu bar, and the item reached with the keyboard is
  // highlighted while its hint shows.
  void KeyboardShowsWhereItIs() {
    QTest::keyClick(Form1(), Qt::Key_F10);
    auto* operations = Form1()->findChild<QMenu*>(QStringLiteral("Mveletek1"));
    QTRY_VERIFY(operations->isVisible());
    QCOMPARE(Form1()->menuBar()->activeAction(), operations->menuAction());
    const QRect item = operations->actionGeometry(Action("Keress1"));
    // The pixel is sampled three pixels inside the Keresés row's left edge at its vertical centre,
    // before the row is highlighted, so it can be compared with the same pixel after the keyboard
    // reaches the row.
    const QColor idle = operations->grab().toImage().pixelColor(item.left() + 3, item.center().y());
    QTest::keyClick(operations, Qt::Key_Down);
    QTest::keyClick(operations, Qt::Key_Down);
    QCOMPARE(operations->activeAction(), Action("Keress1"));
    QCOMPARE(StatusText(), QStringLiteral("Adatok keresése !"));
    const QColor active =
        operations->grab().toImage().pixelColor(item.left() + 3, item.center().y());
    QVERIFY2(active != idle, qPrintable(active.name()));
    operations->close();
  }

  // Each table window's item is enabled and shows its window modally.
  void TableWindowItemsShowTheirWindows_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("Adatkarbantartás") << "Adatkarbantarts1" << "Form2";
    QTest::newRow("Keresés") << "Keress1" << "Form5";
    QTest::newRow("Szűrés") << "Szrs1" << "Form6";
  }
  void TableWindowItemsShowTheirWindows() {
    QFETCH(QString, item);
    QFETCH(QString, window);
    QAction* action = Action(item.toLatin1().constData());
    QVERIFY(action->isEnabled());
    QString shownModal;
    // trigger does not return while the modal window is up. The timer fires inside that window's
    // event loop, records its object name and rejects it so that trigger can return.
    QTimer::singleShot(50, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      shownModal = modal->objectName();
      static_cast<QDialog*>(modal)->reject();
    });
    action->trigger();
    QCOMPARE(shownModal, window);
  }

  // The table opens at the first showing, in code order, with its stored settings.
  void TableOpensWhenShown() {
    const auto& database = Form1()->TdbDatabase1;
    QCOMPARE(database.DatabaseName(), std::u16string(u"TdbDatabase1"));
    // The database location is the test's fresh directory, which TQelDirectory made the current
    // directory.
    QCOMPARE(QString::fromStdU16String(database.Location()), FDirectory->Path());
    QCOMPARE(database.IndexPageSize(), 4096);
    QCOMPARE(database.BlobBlockSize(), 512);
    QVERIFY(!database.Exclusive() && !database.ReadOnly());
    auto& table = Form1()->Table1;
    QVERIFY(table.Active());
    QCOMPARE(table.TableName(), std::u16string(u"Qel"));
    QCOMPARE(table.IndexName(), std::u16string(u"KOD"));
    // 1402 is the number of rows imported from the demo CSV. The first record in KOD order is
    // expected to be "01012999".
    QCOMPARE(table.RecordCount(), 1402);
    QCOMPARE(Form1()->DataSource1.DataSet(), &table);
    QCOMPARE(table.FieldByName(u"KOD").AsString(), std::u16string(u"01012999"));
  }

  void ClosingAnsweredYesClosesTable() {
    TModalAnswerer answerer{QMessageBox::Yes};
    QCOMPARE(RunUntilEnd([this] { Form1()->close(); }), 0);
    QVERIFY(!Form1()->Table1.Active());
  }

  void ClosingAnsweredNoKeepsTableOpen() {
    TModalAnswerer answerer{QMessageBox::No};
    QVERIFY(!Form1()->close());
    QVERIFY(Form1()->Table1.Active());
  }

  // Without the table files the data-access error is shown by the default display and the
  // program goes on with the table closed.
  void StartWithoutTableShowsErrorAndGoesOn() {
    // Discards the windows and table copy that init made, then starts again in a directory without
    // any table files.
    cleanup();
    FDirectory = std::make_unique<TQelDirectory>(TQelDirectory::qdNone);
    FForms = std::make_unique<TForms>();
    FForms->Create();
    // Created before show because the data-access error comes up while the window is being shown.
    TModalAnswerer answerer;
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Vilkora"));
    QVERIFY2(answerer.Seen[0].Text.contains(QStringLiteral("Qel")), qPrintable(answerer.Seen[0].Text));
    QVERIFY(!Form1()->Table1.Active());
    QVERIFY(Form1()->isVisible());
  }

  void NevjegyShowsAboutWindowModally() {
    QWidget* shownModal = nullptr;
    QTimer::singleShot(50, [&] {
      shownModal = QApplication::activeModalWidget();
      if (shownModal) static_cast<QDialog*>(shownModal)->reject();
    });
    Action("Nvjegy1")->trigger();
    QCOMPARE(shownModal, FForms->Form7.get());
  }

  // No updater beside the test program: the request is written and the program still ends.
  void UpdateWithoutUpdaterWritesRequestAndEnds() {
    // Makes sure no updater sits beside the test program, since this test relies on there being
    // none.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Update.exe")));
    TWorkingDirectory directory;
    TModalAnswerer answerer;
    QCOMPARE(RunUntilEnd([this] { Action("Keress3")->trigger(); }), 0);
    QFile request(directory.FilePath(QStringLiteral("update.nfo")));
    QVERIFY(request.open(QIODevice::ReadOnly));
    // The request file is expected to hold twelve CRLF line endings.
    QCOMPARE(request.readAll().count("\r\n"), 12);
    QVERIFY(answerer.Seen.empty());
  }

  // A request that cannot be written is shown as an error, and the program goes on.
  void UpdateWriteFailureIsShownAndProgramGoesOn() {
    TWorkingDirectory directory;
    // A directory named update.nfo stands where the request file would go, so writing the request
    // has to fail.
    QVERIFY(QDir(directory.Path()).mkdir(QStringLiteral("update.nfo")));
    TModalAnswerer answerer{QMessageBox::Ok};
    constexpr int kStillRunning = 7;
    const int ended = RunUntilEnd([this] {
      Action("Keress3")->trigger();
      // The zero-delay timer ends the loop with 7. Getting 7 instead of 0 shows that the failed
      // update did not end the program by itself.
      QTimer::singleShot(0, [] { QCoreApplication::exit(kStillRunning); });
    });
    QCOMPARE(ended, kStillRunning);
    QCOMPARE(answerer.Seen.size(), size_t{1});
    QCOMPARE(answerer.Seen[0].Caption, QStringLiteral("Vilkora"));
    QVERIFY(answerer.Seen[0].Text.contains(QStringLiteral("update.nfo")));
  }
};

// Expands to the test program's main function, which runs the slots of this class.
VILKORA_APP_TEST_MAIN(TForm1Test)
#include "TForm1Test.moc"

/*
 * Main window: the picture, the menu bar, the status bar, and the directory database with its one
 * table, which every other window shares. The constructor sets up the table, then the picture and
 * the menu, then fixes the window's size. On the first show the window is centred and the table
 * opened; closing asks for confirmation and then closes the table. Menu items open the other
 * windows modally, open the manual, or hand over to the updater. An application-wide event filter
 * mirrors the hints of the other windows in this status bar and clears a hint whose source is
 * hidden.
 */
#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

#include "Application.h"
#include "DatabaseError.h"
#include "DocumentOpener.h"
#include "Forms.h"
#include "Hint.h"
#include "Manual.h"
#include "PlainMessageBox.h"
#include "UpdateRequest.h"
#include "WindowPlacement.h"

namespace vilkora {

namespace {

// The picture's size sets the window's size through sizeHint, and the corner labels are placed
// from it.
const QSize kPictureSize(537, 313);
constexpr int kStatusBarHeight = 20;

const QString kEndHint = QStringLiteral("Program használatának befejezése !");
const QString kEndQuestion = QStringLiteral("Biztosan be kívánja fejezni a program használatát ?");
const QString kEndCaption = QStringLiteral("Program vége:");
// The same name is given to the database and to the table, which ties the table to this database.
const std::u16string kDatabaseName = u"TdbDatabase1";

QMenu* AddMenu(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* menu = new QMenu(caption, parent);
  menu->setObjectName(QString::fromLatin1(name));
  // The submenu's action gets its own name, since the menu bar and parent menus work through that
  // action.
  menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
  SetHint(menu->menuAction(), hint);
  return menu;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QString& hint) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  SetHint(action, hint);
  return action;
}

QLabel* AddCornerLabel(QWidget* parent, const char* name, const QString& text, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setPixelSize(7);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::yellow);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAlignment(Qt::AlignCenter);
  // Right-aligned in the picture: left edge 537-56 = 481, 48 wide, ending 8 pixels from the right
  // edge.
  label->setGeometry(kPictureSize.width() - 56, top, 48, 9);
  return label;
}

}  // namespace

TForm1::TForm1(TForms& forms)
    : TdbDatabase1(this, kDatabaseName), FForms(forms), FManualOpener(new TDocumentOpener(this)) {
  setObjectName(QStringLiteral("Form1"));
  BuildTable();
  setWindowTitle(QStringLiteral("Vilkora - V2.0.0.0"));
  setWindowIcon(QIcon(QStringLiteral(":/art/vilkora-256.png")));
  BuildPicture();
  BuildMenu();
  QStatusBar* status = statusBar();
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  status->setFixedHeight(kStatusBarHeight);
  // The size is taken from the contents (picture plus menu and status bars) before it is fixed.
  resize(sizeHint());
  SetFixedSingleBorder(this, Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Hints of the other windows (which have no status bar of their own) are shown here too.
  qApp->installEventFilter(this);
}

// The windows bound to the data source are destroyed before the form (TForms), so the table
// closes with no control left listening.
TForm1::~TForm1() = default;

void TForm1::BuildTable() {
  using namespace tdb::da;
  TdbDatabase1.SetDatabaseName(kDatabaseName);
  TdbDatabase1.SetDatabaseType(TTdbDatabaseType::dbtDirectory);
  TdbDatabase1.SetExclusive(false);
  TdbDatabase1.SetReadOnly(false);
  TdbDatabase1.SetFlushMode(TTdbFlushMode::tfmDefault);
  TdbDatabase1.SetIndexPageSize(4096);
  TdbDatabase1.SetBlobBlockSize(512);
  // The table files are looked up in the current directory at the time the form is built.
  TdbDatabase1.SetLocation(QDir::currentPath().toStdU16String());

  Table1.SetName(u"Table1");
  Table1.SetDatabaseName(kDatabaseName);
  Table1.SetTableName(u"Qel");
  Table1.SetIndexName(u"KOD");
  // The active window is the parent, so the question appears over whichever window is deleting. A
  // No answer calls Abort before the deletion goes ahead.
  Table1.BeforeDelete = [](TDataSet&) {
    if (!AskYesNo(QApplication::activeWindow(), QStringLiteral("Biztosan törölhető ?"),
                  QStringLiteral("Törlés jóváhagyás:")))
      Abort();
  };
  // Posting and deleting change the count, so the maintenance window's label is refreshed.
  Table1.AfterPost = [this](TDataSet&) { ShowRecordCount(); };
  Table1.AfterDelete = [this](TDataSet&) { ShowRecordCount(); };
  DataSource1.SetDataSet(&Table1);
}

void TForm1::ShowRecordCount() {
  // Form2 may not exist yet, or may already be gone, while the table is in use.
  if (FForms.Form2) FForms.Form2->ShowRecordCount();
}

void TForm1::BuildPicture() {
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(QPixmap(QStringLiteral(":/art/background.jpg")));
  picture->setScaledContents(true);
  picture->setFixedSize(kPictureSize);
  AddCornerLabel(picture, "Label1", QStringLiteral("Vilkora"), kPictureSize.height() - 22);
  AddCornerLabel(picture, "Label2", QStringLiteral("V2.0.0.0"), kPictureSize.height() - 12);
  setCentralWidget(picture);
}

void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  QMenu* operations = AddMenu(this, "Mveletek1", QStringLiteral("Műveletek"),
                              QStringLiteral("Program eljárásai !"));
  QAction* maintenance = AddItem(operations, "Adatkarbantarts1", QStringLiteral("Adatkarbantartás"),
                              QStringLiteral("Adatok karbantartása !"));
  operations->addSeparator()->setObjectName(QStringLiteral("N2"));
  QAction* search = AddItem(operations, "Keress1", QStringLiteral("Keresés"),
                     QStringLiteral("Adatok keresése !"));
  operations->addSeparator()->setObjectName(QStringLiteral("N3"));
  QAction* filter = AddItem(operations, "Szrs1", QStringLiteral("Szűrés"),
                   QStringLiteral("Megjelenítendő adatok szűrése !"));
  // Each window opens modally through ShowModal, which skips a window that does not exist.
  connect(maintenance, &QAction::triggered, this, [this] { ShowModal(FForms.Form2.get()); });
  connect(search, &QAction::triggered, this, [this] { ShowModal(FForms.Form5.get()); });
  connect(filter, &QAction::triggered, this, [this] { ShowModal(FForms.Form6.get()); });

  QMenu* information = AddMenu(this, "Informci1", QStringLiteral("Információ"),
                               QStringLiteral("Programmal kapcsolatos információk !"));
  QAction* manual = AddItem(information, "Lers1", QStringLiteral("Leírás"),
                            QStringLiteral("Program használatának leírása !"));
  connect(manual, &QAction::triggered, this, &TForm1::Lers1Click);
  information->addSeparator()->setObjectName(QStringLiteral("N5"));
  QMenu* update = AddMenu(information, "Frissts1", QStringLiteral("Frissítés"),
                          QStringLiteral("Frissítés keresése (internet kapcsolat szükséges) !"));
  // The submenu is added as a nested menu under "Információ".
  information->addMenu(update);
  QAction* request = AddItem(update, "Keress3", QStringLiteral("Keresés"),
                            QStringLiteral("Újabb verzió keresése, frissítés végrehajtása !"));
  connect(request, &QAction::triggered, this, &TForm1::Keress3Click);
  information->addSeparator()->setObjectName(QStringLiteral("N4"));
  QAction* about = AddItem(information, "Nvjegy1", QStringLiteral("Névjegy"),
                           QStringLiteral("Program bemutatkozása !"));
  connect(about, &QAction::triggered, this, [this] { ShowModal(FForms.Form7.get()); });

  QMenu* exit = AddMenu(this, "Keress2", QStringLiteral("Kilépés"), kEndHint);
  QAction* finish = AddItem(exit, "Befejezs1", QStringLiteral("Befejezés"), kEndHint);
  connect(finish, &QAction::triggered, this, &TForm1::Befejezs1Click);

  bar->addMenu(operations);
  bar->addMenu(information);
  bar->addMenu(exit);
  // F10 takes the keyboard to the menu bar, as on the desktop the program was designed for.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  // The first action of the bar is "Műveletek", which is highlighted so the arrow keys can move
  // through the bar.
  connect(f10, &QShortcut::activated, bar,
          [bar] { bar->setActiveAction(bar->actions().constFirst()); });
}

void TForm1::ShowModal(QDialog* window) {
  if (window) window->exec();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later shows, such as a restore from minimized, skip centring and reopening.
  if (FShown) return;
  FShown = true;
  CentreOnScreen(this);
  // A table that cannot be opened (its files missing from the directory) is reported, and the
  // program goes on without it.
  RunGuarded([this] { Table1.Open(); });
}

bool TForm1::ConfirmEnd() {
  // The hint stays in the status bar while the question is open. The callers clear it afterwards.
  statusBar()->showMessage(kEndHint);
  return AskYesNo(this, kEndQuestion, kEndCaption);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!ConfirmEnd()) {
    // Ignoring the event keeps the window open and the table untouched.
    event->ignore();
    return;
  }
  statusBar()->clearMessage();
  // The table is closed before the window accepts, and a close failure is reported without
  // stopping the exit.
  RunGuarded([this] { Table1.Close(); });
  event->accept();
}

void TForm1::Befejezs1Click() {
  // Ends the message loop without closing the window, so the close question is not asked again.
  if (ConfirmEnd()) QCoreApplication::exit(0);
  // This runs on both answers, because QCoreApplication::exit returns and the loop ends only
  // afterwards.
  statusBar()->clearMessage();
}

void TForm1::Lers1Click() {
  // A missing document fails as well as one that no viewer takes; the answer comes when the
  // opener has tried.
  FManualOpener->Open(FindManual(), [this] {
    // This callback runs only when the opener reports that it failed.
    ShowMessage(this,
                QStringLiteral("Leírás.pdf állomány nem található vagy nincs telepítve Acrobat "
                               "olvasó program !!!"),
                QStringLiteral("Hiba történt:"));
  });
}

void TForm1::Keress3Click() {
  // The request is written to the database directory and the updater is started from the
  // executable's directory. A failure in either step skips the exit, and the program goes on.
  RunGuarded([] {
    WriteUpdateRequest(QDir::currentPath());
    StartUpdater(QCoreApplication::applicationDirPath());
    QCoreApplication::exit(0);
  });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Non-widget objects such as actions are passed straight on.
  if (!widget) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    // A tip travels up from the widget that has the attention through its parents; the first
    // receiver is its source.
    const bool travelling = FHintSource && widget->isAncestorOf(FHintSource) && tip == FHint;
    if (!travelling) {
      FHintSource = widget;
      FHint = tip;
    }
    // QMainWindow already shows tips from its own widgets, so only other windows' tips are copied
    // here.
    if (widget->window() != this) statusBar()->showMessage(tip);
  } else if (event->type() == QEvent::Hide && FHintSource &&
             (widget == FHintSource || widget->isAncestorOf(FHintSource))) {
    // A widget that goes away (a window closed by its own button) gets no leave event, so its
    // hint would stay behind, shown for whatever the mouse meets next.
    if (statusBar()->currentMessage() == FHint) statusBar()->clearMessage();
    FHintSource = nullptr;
  }
  // Events are never consumed here; they go on to their targets and to the normal processing of
  // tips.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vilkora

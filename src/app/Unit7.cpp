/*
 * Builds the About dialog from three panels. Each showing refills the computer lines: the
 * operating system, processor type and memory are read at once, and the processor speed comes from
 * a worker thread. The running threads are owned by FMeasurements and joined in the destructor.
 * The FShowing counter lets only the latest showing's result reach the label.
 */
#include "Unit7.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "ClickableLabel.h"
#include "Hint.h"
#include "SystemInfo.h"
#include "WindowControls.h"
#include "WindowPlacement.h"

namespace vilkora {

TForm7::TForm7(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form7"));
  setWindowTitle(QStringLiteral(" Névjegy:"));
  resize(298, 412);
  SetFixedSingleBorder(this, Qt::WindowCloseButtonHint);
  BuildTopPanel();
  BuildSystemPanel();
  BuildButtons();
}

TForm7::~TForm7() {
  // A QThread must not be destroyed while it runs, so each remaining measurement is waited for
  // before the unique_ptrs delete them.
  for (const auto& measurement : FMeasurements) measurement->wait();
}

void TForm7::BuildTopPanel() {
  QFrame* panel = MakePanel(this, "Panel1", QRect(8, 8, 282, 212));
  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setGeometry(10, 10, 32, 32);
  icon->setPixmap(QPixmap(QStringLiteral(":/art/vilkora-32.png")));

  const Qt::Alignment centred = Qt::AlignHCenter;
  auto* name = MakeLabel<QLabel>(panel, "Label1", QStringLiteral("Vilkora"), QRect(44, 10, 194, 26),
                                 kBlue, centred);
  SetFont(name, QStringLiteral("Arial"), 13, true);
  auto* version = MakeLabel<QLabel>(panel, "Label2", QStringLiteral("V2.0.0.0"),
                                    QRect(44, 36, 194, 16), kBlue, centred);
  SetFont(version, {}, 0, true);

  auto* maker =
      MakeLabel<TClickableLabel>(panel, "Label3", QStringLiteral("Vilkora Fejlesztői Csoport"),
                                 QRect(4, 68, 274, 22), kPurple, centred);
  SetFont(maker, QStringLiteral("Times New Roman"), 11, true);
  // The double-click is only forwarded as a signal; this window does not create the picture window
  // itself.
  connect(maker, &TClickableLabel::DoubleClicked, this, &TForm7::PictureRequested);
  MakeLabel<QLabel>(panel, "Label4", QStringLiteral("Termékosztályozási kereső program"),
                    QRect(4, 94, 274, 16), kNavy, centred);
  MakeLabel<QLabel>(panel, "Label5", QStringLiteral("H-1000 Budapest"), QRect(4, 112, 274, 16),
                    kNavy, centred);
  MakeLabel<QLabel>(panel, "Label6", QStringLiteral("Magyarország"), QRect(4, 130, 274, 16), kNavy,
                    centred);

  auto* mail =
      MakeLabel<TClickableLabel>(panel, "Label7", QStringLiteral("E-mail: ") + kMakerMailAddress,
                                 QRect(4, 158, 274, 18), kNavy, centred);
  mail->setCursor(Qt::PointingHandCursor);
  SetHint(mail, QStringLiteral("E-mail küldése|E-mail küldése a szerzőnek !"));
  connect(mail, &TClickableLabel::Clicked, this,
          [] { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + kMakerMailAddress)); });
  auto* web = MakeLabel<TClickableLabel>(panel, "Label18", kMakerWebAddress, QRect(4, 180, 274, 18),
                                         kNavy, centred);
  web->setCursor(Qt::PointingHandCursor);
  SetHint(web, QStringLiteral("Cím behívása|Cím behívása böngésző programba !"));
  // The address carries no scheme; the browser is asked for it as a user would type it.
  connect(web, &TClickableLabel::Clicked, this,
          [] { QDesktopServices::openUrl(QUrl::fromUserInput(kMakerWebAddress)); });
}

void TForm7::BuildSystemPanel() {
  QFrame* panel = MakePanel(this, "Panel2", QRect(8, 228, 282, 136));
  const QString captions[] = {
      QStringLiteral("Operációs rendszer:"), QStringLiteral("Processzor típusa:"),
      QStringLiteral("Processzor sebessége:"), QStringLiteral("Fizikai memória:"),
      QStringLiteral("Memória használatban:")};
  const char* captionNames[] = {"Label8", "Label9", "Label10", "Label11", "Label12"};
  const char* valueNames[] = {"Label13", "Label14", "Label15", "Label16", "Label17"};
  for (int row = 0; row < 5; ++row) {
    const int top = 12 + row * 24;
    MakeLabel<QLabel>(panel, captionNames[row], captions[row], QRect(8, top, 124, 18), kNavy,
                      Qt::AlignLeft);
    FValueLabels.push_back(MakeLabel<QLabel>(panel, valueNames[row], QString(),
                                             QRect(129, top, 145, 18), kBlue, Qt::AlignRight));
  }
}

void TForm7::BuildButtons() {
  FBitBtn2 = MakeBitBtn(this, "BitBtn2", QStyle::SP_MessageBoxInformation, QStringLiteral("MS Info"),
                        QStringLiteral("Rendszerinformáció megjelenítése !"), QRect(8, 374, 100, 30));
  connect(FBitBtn2, &QPushButton::clicked, this, &TForm7::BitBtn2Click);

  FBitBtn1 = MakeBitBtn(this, "BitBtn1", QStyle::SP_DialogCloseButton, QStringLiteral("Befejezés"),
                        QStringLiteral("Befejezés !"), QRect(190, 374, 100, 30));
  // Enter closes the window; it must never start another program.
  FBitBtn1->setDefault(true);
  connect(FBitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm7::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(this);
  FillSystemInformation();
  // The tool is looked up on PATH at every showing, so an installation made while the program runs
  // is noticed the next time.
  FBitBtn2->setEnabled(!QStandardPaths::findExecutable(kSystemInformationTool).isEmpty());
  FBitBtn1->setFocus();
}

void TForm7::FillSystemInformation() {
  FValueLabels[0]->setText(OperatingSystemText());
  const std::optional<TMemoryStatus> memory = ReadMemoryStatus();
  // When ReadMemoryStatus yields nothing, both memory lines are left blank.
  FValueLabels[3]->setText(memory ? PhysicalMemoryText(*memory, QLocale()) : QString());
  FValueLabels[4]->setText(memory ? MemoryLoadText(*memory) : QString());
  // The speed label is emptied so a previous showing's value does not stay visible while the new
  // measurement runs.
  FValueLabels[2]->clear();
  // The measurement is started before the processor type is read, so the two overlap.
  MeasureProcessorSpeedInBackground();
  FValueLabels[1]->setText(ProcessorTypeText());
}

void TForm7::MeasureProcessorSpeedInBackground() {
  // Each showing gets a new number. Example: shown twice quickly, the first thread carries 1 and
  // the second 2. When the first finishes FShowing is already 2, so its result is dropped and only
  // the second is displayed.
  const quint64 showing = ++FShowing;
  // The result is shared by the thread's function and the finished handler, so it lives until both
  // copies are gone.
  auto megahertz = std::make_shared<double>(0.0);
  std::unique_ptr<QThread> thread(
      QThread::create([megahertz] { *megahertz = MeasureProcessorSpeed(); }));
  QThread* running = thread.get();
  // With this window as the context, the handler runs in the window's thread even though finished
  // is emitted from the worker.
  connect(running, &QThread::finished, this, [this, running, showing, megahertz] {
    if (showing == FShowing) FValueLabels[2]->setText(ProcessorSpeedText(*megahertz, QLocale()));
    const auto done = std::find_if(FMeasurements.begin(), FMeasurements.end(),
                                   [running](const auto& t) { return t.get() == running; });
    if (done != FMeasurements.end()) {
      (*done)->wait();
      FMeasurements.erase(done);
    }
  });
  // The thread is stored before it starts, so the finished handler always finds it in
  // FMeasurements.
  FMeasurements.push_back(std::move(thread));
  running->start();
}

void TForm7::BitBtn2Click() {
  // The tool is started detached with no arguments, from the path found by a fresh lookup.
  QProcess::startDetached(QStandardPaths::findExecutable(kSystemInformationTool), {});
}

}  // namespace vilkora

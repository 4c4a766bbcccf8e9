// The About window: its five lines about the computer in their formats, the readers behind
// them, "MS Info" following the system-information tool, the contact lines and the picture
// window.
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QUrl>

#include "AppTestSupport.h"
#include "QelTable.h"
#include "Forms.h"
#include "SystemInfo.h"

using namespace vilkora;
using namespace vilkora::test;

// Each test builds its own TForm7 or TForms on the stack. The default locale and the URL handlers
// are changed only inside a test and set back before it ends.
class TForm7Test : public QObject {
  Q_OBJECT

 private:
  // findChild returns nullptr when no label has that name, and the result is dereferenced
  // directly.
  static QString Text(QWidget* window, const char* label) {
    return window->findChild<QLabel*>(QString::fromLatin1(label))->text();
  }

 private slots:
  void CaptionsAreExact() {
    TForm7 form;
    QCOMPARE(form.windowTitle(), QStringLiteral(" Névjegy:"));
    QCOMPARE(form.size(), QSize(298, 412));
    const std::pair<const char*, QString> texts[] = {{"Label1", "Vilkora"},
                                                     {"Label2", "V2.0.0.0"},
                                                     {"Label8", "Operációs rendszer:"},
                                                     {"Label9", "Processzor típusa:"},
                                                     {"Label10", "Processzor sebessége:"},
                                                     {"Label11", "Fizikai memória:"},
                                                     {"Label12", "Memória használatban:"}};
    // Each pair holds an object name and the exact text its label must show.
    for (const auto& [name, text] : texts) QCOMPARE(Text(&form, name), text);
    auto* msInfo = form.findChild<QPushButton*>(QStringLiteral("BitBtn2"));
    auto* finish = form.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(msInfo->text(), QStringLiteral("MS Info"));
    QCOMPARE(msInfo->statusTip(), QStringLiteral("Rendszerinformáció megjelenítése !"));
    QCOMPARE(finish->text(), QStringLiteral("Befejezés"));
    QCOMPARE(finish->statusTip(), QStringLiteral("Befejezés !"));
    auto* mail = form.findChild<QLabel*>(QStringLiteral("Label7"));
    QCOMPARE(mail->toolTip(), QStringLiteral("E-mail küldése"));
    QCOMPARE(mail->statusTip(), QStringLiteral("E-mail küldése a szerzőnek !"));
    auto* web = form.findChild<QLabel*>(QStringLiteral("Label18"));
    QCOMPARE(web->toolTip(), QStringLiteral("Cím behívása"));
    QCOMPARE(web->statusTip(), QStringLiteral("Cím behívása böngésző programba !"));
  }

  // The windows name Arial, Times New Roman and MS Sans Serif; each must land on an installed
  // font of the same metrics, or texts change width or vanish.
  void FontsMapOntoInstalledMetricFonts() {
    // QFontInfo reports the family actually resolved, not the one requested, so these checks see
    // which installed font replaced the named one.
    TForm7 form;
    const auto family = [&form](const char* label) {
      return QFontInfo(form.findChild<QLabel*>(QString::fromLatin1(label))->font()).family();
    };
    QCOMPARE(family("Label1"), QStringLiteral("Liberation Sans"));
    QVERIFY(QFontInfo(form.findChild<QLabel*>(QStringLiteral("Label1"))->font()).bold());
    QCOMPARE(family("Label3"), QStringLiteral("Liberation Serif"));
    // The application's default font must also resolve to Liberation Sans, so labels that inherit
    // the default keep the same widths.
    QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Liberation Sans"));
  }

  // The five lines as shown, under the C locale and the Hungarian one (whose separators differ).
  void FiveLinesHaveTheirFormats_data() {
    // Each row names a locale. The C and Hungarian locales differ in their decimal point and their
    // group separator.
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("hu_HU") << "hu_HU";
  }
  void FiveLinesHaveTheirFormats() {
    QFETCH(QString, locale);
    const QLocale shown(locale);
    // The default is set before the form is built so that its number formats use this locale. It
    // is set back to C below so later rows and tests do not inherit it.
    QLocale::setDefault(shown);
    TForm7 form;
    form.show();
    QVERIFY(Text(&form, "Label15").isEmpty());  // measured in the background, not yet done
    // The speed is measured in the background, so the test waits up to 10 s for the label to fill.
    QTRY_VERIFY_WITH_TIMEOUT(!Text(&form, "Label15").isEmpty(), 10000);
    QLocale::setDefault(QLocale::c());

    // The expected form is "Linux", two blanks, and the three kernel numbers in parentheses, as
    // KernelVersionNumbers produces them, for example "Linux  (6.1.0)".
    QVERIFY(QRegularExpression(QStringLiteral(R"(^Linux  \(\d+\.\d+\.\d+\)$)"))
                .match(Text(&form, "Label13"))
                .hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d+  Rev\. \d+$)"))
                .match(Text(&form, "Label14"))
                .hasMatch());
    const QString speed = Text(&form, "Label15");
    // The pattern requires an integer part, the locale's own decimal point and exactly two
    // decimals before " MHz". The decimal point is escaped because the C locale's '.' is a regex
    // metacharacter.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d+)") +
                                QRegularExpression::escape(shown.decimalPoint()) +
                                QStringLiteral(R"(\d\d MHz$)"))
                 .match(speed)
                 .hasMatch(),
             qPrintable(speed));
    // chopped(4) removes " MHz", and the rest must parse in the same locale as a value above 1.0.
    QVERIFY(shown.toDouble(speed.chopped(4)) > 1.0);

    // Memory: the total of /proc/meminfo, grouped by the locale, and the load in percent.
    QFile memInfo(QStringLiteral("/proc/meminfo"));
    QVERIFY(memInfo.open(QIODevice::ReadOnly));
    // The first line of /proc/meminfo must be MemTotal. simplified collapses the runs of blanks,
    // so section 1 is the number, for example "MemTotal: 16000000 kB" gives "16000000".
    const QString totalLine = QString::fromLatin1(memInfo.readLine()).simplified();
    QVERIFY(totalLine.startsWith(QStringLiteral("MemTotal:")));
    const qulonglong totalKb = totalLine.section(QLatin1Char(' '), 1, 1).toULongLong();
    QString grouped = QString::number(totalKb);
    // Separators are inserted every three digits from the right. For example, "16000000" gets one
    // at 5 and then one at 2, giving "16,000,000" under C. Because the loop stops at a position of
    // 0, "123456" gets only one separator, with none in front.
    for (qsizetype at = grouped.size() - 3; at > 0; at -= 3)
      grouped.insert(at, shown.groupSeparator());
    QCOMPARE(Text(&form, "Label16"), grouped + QStringLiteral(" KB"));
    // The load must be one to three digits followed by " %", and its value must be at most 100.
    const auto load =
        QRegularExpression(QStringLiteral(R"(^(\d{1,3}) %$)")).match(Text(&form, "Label17"));
    QVERIFY(load.hasMatch());
    QVERIFY(load.captured(1).toInt() <= 100);
  }

  void KernelVersionNumbers_data() {
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("numbers");
    // The rows show that KernelVersionNumbers keeps up to three leading numbers, stops at the
    // first character that is neither a digit nor a dot, and pads missing numbers with 0. For
    // example, "5.10" gives "5.10.0" and "unknown" gives "0.0.0".
    QTest::newRow("distribution kernel") << "6.1.0-18-amd64"
                                         << "6.1.0";
    QTest::newRow("three numbers") << "4.19.289"
                                   << "4.19.289";
    QTest::newRow("two numbers") << "5.10"
                                 << "5.10.0";
    QTest::newRow("suffix glued on") << "6.8.0rc3+"
                                     << "6.8.0";
    QTest::newRow("no numbers") << "unknown"
                                << "0.0.0";
  }
  void KernelVersionNumbers() {
    QFETCH(QString, release);
    QFETCH(QString, numbers);
    QCOMPARE(vilkora::KernelVersionNumbers(release), numbers);
  }

  void ProcessorIdentityFollowsArchitecture_data() {
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<QString>("cpuInfo");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("revision");
    // Only the first processor's block counts; "model name" is not "model".
    const QString x86 = QStringLiteral(
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel name\t: Xeon 42\n"
        "model\t\t: 85\nstepping\t: 7\n\nprocessor\t: 1\nmodel\t\t: 1\nstepping\t: 1\n");
    // x86_64 gives Type 8664, and Revision is model times 256 plus stepping, so 85*256+7 = 21767.
    // The second block's "model 1" and the "model name" line must both be ignored.
    QTest::newRow("x86-64") << "x86_64" << x86 << 8664 << 85 * 256 + 7;
    // The same cpuinfo under i386 gives 586 for CPU family 6, while the next row's family 4 gives
    // 486 with revision 8*256+0 = 2048.
    QTest::newRow("32-bit Pentium class") << "i386" << x86 << 586 << 85 * 256 + 7;
    QTest::newRow("486") << "i386"
                         << "cpu family\t: 4\nmodel\t\t: 8\nstepping\t: 0\n"
                         << 486 << 8 * 256;
    // For arm64, Type is 0 and Revision is CPU variant times 256 plus CPU revision, so 0x1*256+3 =
    // 259.
    QTest::newRow("ARM") << "arm64"
                         << "processor\t: 0\nCPU implementer\t: 0x41\nCPU variant\t: 0x1\n"
                            "CPU part\t: 0xd0c\nCPU revision\t: 3\n"
                         << 0 << 1 * 256 + 3;
    // An architecture with no rule and an empty cpuinfo yield zero for both values.
    QTest::newRow("nothing known") << "riscv64"
                                   << "" << 0 << 0;
  }
  void ProcessorIdentityFollowsArchitecture() {
    QFETCH(QString, architecture);
    QFETCH(QString, cpuInfo);
    QFETCH(int, type);
    QFETCH(int, revision);
    const TProcessorIdentity identity = ProcessorIdentity(architecture, cpuInfo);
    QCOMPARE(identity.Type, type);
    QCOMPARE(identity.Revision, revision);
  }

  void MemoryStatusFromMemInfo() {
    // The load is the share of the total that is not available: (16000000-12000000)/16000000 gives
    // 25. TotalBytes converts kB at 1024 bytes each.
    const auto modern = ParseMemInfo(QStringLiteral(
        "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:   12000000 kB\n"));
    QVERIFY(modern);
    QCOMPARE(modern->TotalBytes, uint64_t{16000000} * 1024);
    QCOMPARE(modern->LoadPercent(), 25);
    QCOMPARE(PhysicalMemoryText(*modern, QLocale::c()), QStringLiteral("16,000,000 KB"));
    QCOMPARE(MemoryLoadText(*modern), QStringLiteral("25 %"));
    // Without MemAvailable, free memory and caches count as available.
    const auto old = ParseMemInfo(
        QStringLiteral("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 100 kB\nCached: 133 kB\n"));
    // Here available is 100+100+133 = 333 of 1000, so 66.7 % is used and rounds to 67, not
    // truncates to 66.
    QVERIFY(old);
    QCOMPARE(old->LoadPercent(), 67);
    // Without a MemTotal line the result is empty, so no memory lines can be formed.
    QVERIFY(!ParseMemInfo(QStringLiteral("MemFree: 100 kB\n")));
    // The speed keeps exactly two decimals and rounds, so 2599.966 gives "2599,97" with the
    // Hungarian comma. 12345.5 gets no group separator in C.
    QCOMPARE(ProcessorSpeedText(2599.966, QLocale(QStringLiteral("hu_HU"))),
             QStringLiteral("2599,97 MHz"));
    QCOMPARE(ProcessorSpeedText(12345.5, QLocale::c()), QStringLiteral("12345.50 MHz"));
  }

  // "MS Info" is enabled exactly when the tool is on PATH, and starts it.
  void MsInfoFollowsTheSystemInformationTool() {
    // Before the tool is added the button is disabled, which shows the tool cannot be found when
    // the test starts.
    TProgramsOnPath programs;
    TWorkingDirectory directory;
    TForm7 form;
    auto* msInfo = form.findChild<QPushButton*>(QStringLiteral("BitBtn2"));
    form.show();
    QVERIFY(!msInfo->isEnabled());
    // The enabled state is decided when the window is shown, so it is hidden and shown again after
    // the tool is added.
    form.hide();

    // The shell command ": > file" creates an empty tool-started file in the working directory,
    // which marks that the tool was started.
    programs.Add(kSystemInformationTool, ": > \"$PWD/tool-started\"");
    form.show();
    QVERIFY(msInfo->isEnabled());
    QTest::mouseClick(msInfo, Qt::LeftButton);
    // The tool runs as a separate process, so the test waits up to 10 s for its file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(directory.FilePath(QStringLiteral("tool-started"))),
                             10000);
  }

  // Enter closes the window: "Befejezés" is the default button and has the focus, whatever
  // "MS Info" would start.
  void EnterClosesTheWindow() {
    TProgramsOnPath programs;
    programs.Add(kSystemInformationTool, ": > \"$PWD/tool-started\"");
    TWorkingDirectory directory;
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* finish = form.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    // The tool is reachable here, so "MS Info" is enabled and the test really checks that Return
    // does not reach it.
    QVERIFY(finish->isDefault());
    QCOMPARE(QApplication::focusWidget(), finish);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!form.isVisible());
    // The 200 ms wait gives a wrongly started tool time to create its file, so the file's absence
    // is meaningful.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(directory.FilePath(QStringLiteral("tool-started"))));
  }

  void ContactLinesOpenMailAndBrowser() {
    TUrlRecorder recorder;
    // openUrl for these two schemes is routed to the recorder's Open slot instead of a real mail
    // program or browser. Handlers must be unset before the recorder is destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "Open");
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QLabel*>(QStringLiteral("Label7")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QLabel*>(QStringLiteral("Label18")), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // The order matters: the mail line is clicked first and the web line second.
    QCOMPARE(recorder.Opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:") + kMakerMailAddress),
                                           QUrl(QStringLiteral("http://") + kMakerWebAddress)}));
  }

  // A double-click on the first contact line shows the picture window modally; a click on the
  // picture closes it.
  void FirstContactLineShowsPictureWindow() {
    TForms forms;
    forms.Create();
    forms.Form7->show();
    QVERIFY(QTest::qWaitForWindowExposed(forms.Form7.get()));
    QWidget* shownModal = nullptr;
    // The double-click below blocks inside the picture window's modal loop, so this timer runs in
    // that loop, records which window is modal and clicks inside it to close it. The point (72,
    // 76) lies within the 145×153 window.
    QTimer::singleShot(50, [&] {
      shownModal = QApplication::activeModalWidget();
      if (shownModal) QTest::mouseClick(shownModal, Qt::LeftButton, {}, QPoint(72, 76));
    });
    QTest::mouseDClick(forms.Form7->findChild<QLabel*>(QStringLiteral("Label3")), Qt::LeftButton);
    // The modal window must be Form8, and after the click it must be hidden again.
    QCOMPARE(shownModal, forms.Form8.get());
    QVERIFY(!forms.Form8->isVisible());
    QCOMPARE(forms.Form8->size(), QSize(145, 153));
  }

  // The window has no status bar: the long hint of the control under the mouse goes to the
  // main window's, and leaving the control clears it.
  void HintsReachTheMainWindowStatusBar() {
    TForms forms;
    forms.Create();
    forms.Form7->show();
    auto* mail = forms.Form7->findChild<QLabel*>(QStringLiteral("Label7"));
    // The enter event is sent directly instead of moving the real mouse, so the result does not
    // depend on where the pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), mail->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(mail, &enter);
    QCOMPARE(forms.Form1->statusBar()->currentMessage(),
             QStringLiteral("E-mail küldése a szerzőnek !"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mail, &leave);
    QCOMPARE(forms.Form1->statusBar()->currentMessage(), QString());
  }

  // Closing the window with its button gives the button no leave event; its hint must not stay
  // in the status bar for the picture the mouse meets next.
  void HintGoesWithTheClosedWindow() {
    // TQelDirectory is needed because showing Form1 opens the table.
    TQelDirectory directory;  // the main window opens the table when shown
    TForms forms;
    forms.Create();
    forms.Form1->show();
    forms.Form7->show();
    auto* finish = forms.Form7->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), finish->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(finish, &enter);
    QCOMPARE(forms.Form1->statusBar()->currentMessage(), QStringLiteral("Befejezés !"));
    // The click hides Form7 without any Leave event reaching the button. The status bar must still
    // be empty afterwards.
    QTest::mouseClick(finish, Qt::LeftButton);
    QVERIFY(!forms.Form7->isVisible());
    QCOMPARE(forms.Form1->statusBar()->currentMessage(), QString());
  }
};

VILKORA_APP_TEST_MAIN(TForm7Test)
#include "TForm7Test.moc"

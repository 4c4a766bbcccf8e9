// The program started without a graphical display says so in Hungarian and ends with status 1,
// both when no display is named and when the named one cannot be reached.
#include <QProcess>
#include <QTest>

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void WithoutDisplayTheProgramSaysSoAndEnds_data() {
    QTest::addColumn<QString>("display");
    QTest::newRow("no display named") << QString();
    QTest::newRow("display unreachable") << QStringLiteral(":9876");
  }
  void WithoutDisplayTheProgramSaysSoAndEnds() {
    QFETCH(QString, display);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VILKORA_PROGRAM), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("grafikus megjelenítő szükséges")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("This application failed")), qPrintable(said));
  }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "StartUpTest.moc"

// The update request: the uuencoding, the exact bytes of "update.nfo", decoding it with a
// standard uudecoder, and the start of the updater.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "AppTestSupport.h"
#include "UpdateRequest.h"
#include "UuEncoder.h"

using namespace vilkora;
using namespace vilkora::test;

namespace {

// Each line as a standard encoder with "`" for zero gives it, followed by CR LF.
const QByteArray kExpectedRequest =
    "94%)/1U)!32!.04U%(\"`@(#H@5FEL:V]R80``\r\n"
    "94%)/1U)!32!615)324].(#H@,BXP+C`N,```\r\n"
    ":4%)/1U)!32!465!%(\"`@(#H@2.%L\\WIA=&D`\r\n"
    "C4T525D52($1)4B`@(\"`@(#H@86YO;E]F='`O=7!D871E<W$`\r\n"
    "A4T525D52($E.1B!&24Q%(#H@-S,Q;6MW+7%E;&0N8V9G\r\n"
    "9049415(@4E5.(\"`@(\"`@(#H@465L+F5X90``\r\n"
    "34%)/6%D@55-)3D<@(\"`@(#H@,```\r\n"
    "54%)/6%D@2$]35\"`@(\"`@(#H@3FEL\r\n"
    "54%)/6%D@55-%4B`@(\"`@(#H@3FEL\r\n"
    "54%)/6%D@4$%34U=/4D0@(#H@3FEL\r\n"
    "54%)/6%D@4$]25\"`@(\"`@(#H@3FEL\r\n"
    "54%)/6%D@5%E012`@(\"`@(#H@3FEL\r\n";

// The decoded form of kExpectedRequest, one entry per encoded line. The same list is checked
// against UpdateRequestLines and against what python3 decodes from the written file.
const QStringList kPlainLines = {"PROGRAM NAME    : Vilkora",
                                 "PROGRAM VERSION : 2.0.0.0",
                                 "PROGRAM TYPE    : Hálózati",
                                 "SERVER DIR      : anon_ftp/updatesq",
                                 "SERVER INF FILE : 731mkw-qeld.cfg",
                                 "AFTER RUN       : Qel.exe",
                                 "PROXY USING     : 0",
                                 "PROXY HOST      : Nil",
                                 "PROXY USER      : Nil",
                                 "PROXY PASSWORD  : Nil",
                                 "PROXY PORT      : Nil",
                                 "PROXY TYPE      : Nil"};

// Reads the whole file as bytes. If the file cannot be opened it returns an empty array, so a
// missing file shows up as a mismatch in QCOMPARE.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class UpdateRequestTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs an input text with the exact bytes UuEncodeText must return. The rows cover a
  // full three-byte group, one- and two-byte remainders padded with backquotes, all-zero bits,
  // empty input, and how characters map to single bytes.
  void EncodesText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("three bytes") << "abc" << QByteArray("#86)C");
    QTest::newRow("one byte left") << "a" << QByteArray("!80``");
    QTest::newRow("two bytes left") << "ab" << QByteArray("\"86(`");
    QTest::newRow("zero bits are backquotes") << QString(3, QChar(0)) << QByteArray("#````");
    // Empty text gives an empty array rather than a line holding only a length.
    QTest::newRow("empty") << "" << QByteArray();
    // A character inside Latin-1 is encoded as its own byte, and one outside it as the byte of
    // '?'. Either way each character takes exactly one byte.
    QTest::newRow("Latin-1 letter is its byte") << "é" << QByteArray("!Z0``");
    QTest::newRow("beyond Latin-1 becomes ?") << "ő" << QByteArray("!/P``");
    // With 64 bytes, the first line holds 63 of them as 21 four-character groups, and the 64th
    // byte starts a second line after CR LF. No CR LF follows the last line of this output.
    QTest::newRow("64 bytes make two lines joined by CR LF")
        << QString(63, QLatin1Char('A')) + QLatin1Char('B')
        << QByteArray("_") + QByteArray("04%!").repeated(21) + QByteArray("\r\n!0@``");
  }
  void EncodesText() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(UuEncodeText(text), encoded);
  }

  void PlainLinesAreTheTwelve() { QCOMPARE(UpdateRequestLines(), kPlainLines); }

  // The old file of 4000 'x' bytes is longer than the request. Any leftover tail from writing in
  // place would therefore make the byte comparison fail.
  void RequestFileHasExpectedBytesAndReplacesAnOldOne() {
    TWorkingDirectory directory;
    QFile old(directory.FilePath(QStringLiteral("update.nfo")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4000, 'x'));
    old.close();
    WriteUpdateRequest(directory.Path());
    QCOMPARE(ReadFile(old.fileName()), kExpectedRequest);
  }

  // Python's binascii is a standard uudecoder that accepts "`" as zero.
  void RequestFileDecodesToThePlainLines() {
    // The check needs python3 on the PATH; without it the test is skipped rather than failed.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) QSKIP("python3 is not installed");
    TWorkingDirectory directory;
    WriteUpdateRequest(directory.Path());
    QProcess decoder;
    // The script requires the file to end with CR LF and strips that final pair. It then splits on
    // the remaining CR LF separators, decodes each line with binascii.a2b_uu and prints each
    // result followed by LF.
    decoder.start(python,
                  {QStringLiteral("-c"),
                   QStringLiteral("import binascii, sys\n"
                                  "data = open(sys.argv[1], 'rb').read()\n"
                                  "assert data.endswith(b'\\r\\n')\n"
                                  "for line in data[:-2].split(b'\\r\\n'):\n"
                                  "    sys.stdout.buffer.write(binascii.a2b_uu(line) + b'\\n')\n"),
                   directory.FilePath(QStringLiteral("update.nfo"))});
    // Waits up to 30 seconds. A nonzero exit code covers both the failed ending assertion and any
    // decoding error raised by a2b_uu.
    QVERIFY(decoder.waitForFinished(30000));
    QCOMPARE(decoder.exitCode(), 0);
    // The output is read as Latin-1 so each decoded byte becomes one character, matching the
    // one-byte-per-character encoding. SkipEmptyParts drops the empty piece after the final LF.
    const QStringList decoded = QString::fromLatin1(decoder.readAllStandardOutput())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(decoded, kPlainLines);
  }

  // The updater is started from the program's directory, in the current directory, with the
  // request file's name.
  void UpdaterStartsWithRequestName() {
    // started.txt must appear in the working directory, while the updater lives in a separate
    // temporary directory. This shows the program directory is used only to find the file, not as
    // the place it runs in.
    TWorkingDirectory directory;
    QTemporaryDir programDirectory;
    QFile updater(programDirectory.filePath(QStringLiteral("Update.exe")));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    // The script writes its arguments to started.tmp and then renames it. started.txt therefore
    // only appears with its full content, and the poll below never reads a half-written file.
    updater.write("#!/bin/sh\nprintf '%s' \"$*\" > started.tmp && mv started.tmp started.txt\n");
    updater.close();
    // Without the owner execute bit, the script could not be started as a process.
    updater.setPermissions(updater.permissions() | QFileDevice::ExeOwner);
    StartUpdater(programDirectory.path());
    const QString started = directory.FilePath(QStringLiteral("started.txt"));
    // The file is polled for up to 10 seconds, since the started process finishes independently of
    // this test.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
    QCOMPARE(ReadFile(started), QByteArray("update.nfo"));
  }
};

VILKORA_APP_TEST_MAIN(UpdateRequestTest)
#include "UpdateRequestTest.moc"

/*
 * Writes the updater's request file and launches the updater. UpdateRequestLines builds the twelve
 * fixed key-value lines. WriteUpdateRequest uuencodes each line with UuEncodeText and writes it
 * followed by CR LF. StartUpdater passes only the file's name, so the file must already be
 * written.
 */
#include "UpdateRequest.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include "EInOutError.h"
#include "UuEncoder.h"

namespace vilkora {

namespace {

// leftJustified pads the key with spaces to 16 characters: "PROXY HOST" (10 characters) gets six
// spaces before ": ". A longer key is not cut.
QString Line(const char* key, const QString& value) {
  return QString::fromLatin1(key).leftJustified(16, QLatin1Char(' ')) + QStringLiteral(": ") +
         value;
}

}  // namespace

QStringList UpdateRequestLines() {
  const QString nil = QStringLiteral("Nil");
  return {Line("PROGRAM NAME", QStringLiteral("Vilkora")),
          Line("PROGRAM VERSION", QStringLiteral("2.0.0.0")),
          Line("PROGRAM TYPE", kProgramEdition),
          Line("SERVER DIR", QStringLiteral("anon_ftp/updatesq")),
          Line("SERVER INF FILE", QStringLiteral("731mkw-qeld.cfg")),
          Line("AFTER RUN", QStringLiteral("Qel.exe")),
          Line("PROXY USING", QStringLiteral("0")),
          Line("PROXY HOST", nil),
          Line("PROXY USER", nil),
          Line("PROXY PASSWORD", nil),
          Line("PROXY PORT", nil),
          Line("PROXY TYPE", nil)};
}

void WriteUpdateRequest(const QString& directory) {
  QFile file(QDir(directory).filePath(kUpdateRequestFile));
  auto fail = [&file] {
    throw EInOutError(
        QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail();
  for (const QString& line : UpdateRequestLines()) {
    const QByteArray encoded = UuEncodeText(line) + "\r\n";
    // A short write counts as a failure just as an error does, and the flush is checked too, so a
    // full disk surfaces as EInOutError.
    if (file.write(encoded) != encoded.size()) fail();
  }
  if (!file.flush()) fail();
  file.close();
}

void StartUpdater(const QString& programDirectory) {
  // startDetached lets the updater run on after this program ends; whether it started is ignored.
  QProcess::startDetached(QDir(programDirectory).filePath(kUpdaterProgram), {kUpdateRequestFile});
}

}  // namespace vilkora

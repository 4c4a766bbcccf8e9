#include "DocumentOpener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <optional>

namespace vilkora {

namespace {

// The opener's program and the arguments that precede the document.
struct TOpener {
  QString Program;
  QStringList Arguments;
};

std::optional<TOpener> FindOpener() {
  if (QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !program.isEmpty())
    return TOpener{program, {}};
  if (QString program = QStandardPaths::findExecutable(QStringLiteral("gio")); !program.isEmpty())
    return TOpener{program, {QStringLiteral("open")}};
  return std::nullopt;
}

}  // namespace

void TDocumentOpener::Open(const QString& path, std::function<void()> failed) {
  const std::optional<TOpener> opener = FindOpener();
  if (!QFileInfo(path).isFile() || !opener) {
    failed();
    return;
  }
  // The process belongs to this object, so an opener still running when the program ends is
  // not left behind; each answer is reported once, whichever of the two signals brings it.
  auto* process = new QProcess(this);
  auto answered = std::make_shared<bool>(false);
  auto finish = [process, answered, failed](bool ok) {
    if (*answered) return;
    *answered = true;
    if (!ok) failed();
    process->deleteLater();
  };
  connect(process, &QProcess::finished, this,
          [finish](int code, QProcess::ExitStatus status) {
            finish(status == QProcess::NormalExit && code == 0);
          });
  connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) finish(false);
  });
  // The opener's complaints are for a terminal; the program answers with its own message.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(opener->Program, QStringList(opener->Arguments) << path);
}

}  // namespace vilkora

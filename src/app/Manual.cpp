/*
 * Lists the places the user manual may be, in search order, and picks the first one that holds a
 * regular file. The list is built from the current directory and the executable's directory.
 */
#include "Manual.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vilkora {

QStringList ManualPlaces(const QString& currentDir, const QString& programDir) {
  const QDir program(programDir);
  // cleanPath removes any "." or ".." segments left after the documentation directory is joined
  // onto the executable's directory.
  return {QDir(currentDir).absoluteFilePath(kManualName), program.absoluteFilePath(kManualName),
          QDir::cleanPath(program.absoluteFilePath(QStringLiteral(VILKORA_INSTALLED_DOC_DIR) +
                                                   QLatin1Char('/') + kManualName))};
}

QString FindManual() {
  const QStringList places =
      ManualPlaces(QDir::currentPath(), QCoreApplication::applicationDirPath());
  for (const QString& place : places)
    if (QFileInfo(place).isFile()) return place;
  return places.front();
}

}  // namespace vilkora

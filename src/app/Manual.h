// Where the user manual "Leírás.pdf" is found. The program's database directory (the current
// directory) comes first, so a manual kept beside the table files wins; then the directory of
// the executable (a build tree), then the documentation directory of an installed program,
// found relative to the executable so an installation can be moved as a whole.
#pragma once

#include <QString>
#include <QStringList>

namespace vilkora {

inline const QString kManualName = QStringLiteral("Leírás.pdf");

// The places searched, in order, for a program started in currentDir from programDir.
QStringList ManualPlaces(const QString& currentDir, const QString& programDir);

// The first place that holds the manual; the place in the current directory when none does.
QString FindManual();

}  // namespace vilkora

// The hand-over to the external updater. The request file "update.nfo" holds twelve lines,
// each the uuencoded form of a plain "KEY             : value" line (key padded to 16
// characters) followed by CR LF. The updater "Update.exe" lies in the program's directory and
// is started with the request file's name; it replaces the program's files and starts it anew.
#pragma once

#include <QString>
#include <QStringList>

namespace vilkora {

inline const QString kUpdateRequestFile = QStringLiteral("update.nfo");
inline const QString kUpdaterProgram = QStringLiteral("Update.exe");
// The edition word of the "PROGRAM TYPE" line: the edition that shares one table directory
// among several users of a network.
inline const QString kProgramEdition = QStringLiteral("Hálózati");

// The twelve plain lines of the request.
QStringList UpdateRequestLines();

// Creates or replaces "update.nfo" in directory. Throws EInOutError when it cannot be written.
void WriteUpdateRequest(const QString& directory);

// Starts "Update.exe" from programDirectory with the parameter "update.nfo", in the current
// directory. Whether it could be started is not reported: the program ends either way.
void StartUpdater(const QString& programDirectory);

}  // namespace vilkora

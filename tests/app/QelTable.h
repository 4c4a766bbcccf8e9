// The demo classification as a real table for the window tests: the table "Qel" (KOD String 17,
// MEGNEV String 250, MEGYS String 10; indexes "KOD" and "INDMN") made with tdbtool from
// data/qel.csv once per test process, and copied into a fresh directory for each test.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "Forms.h"

namespace vilkora::test {

// Runs tdbtool; answers whether it succeeded.
inline bool RunTdbtool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral(VILKORA_TDBTOOL), arguments);
  if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0) {
    qWarning("tdbtool %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
             tool.readAllStandardError().constData());
    return false;
  }
  return true;
}

// Makes the table in directory, filled from the demo classification when filled.
inline bool MakeQelTable(const QString& directory, bool filled) {
  const QStringList create{
      QStringLiteral("create"), directory, QStringLiteral("Qel"), QStringLiteral("--level"),
      QStringLiteral("6"), QStringLiteral("--collation"), QStringLiteral("Hungarian"),
      QStringLiteral("--column"), QStringLiteral("KOD:String:17"), QStringLiteral("--column"),
      QStringLiteral("MEGNEV:String:250"), QStringLiteral("--column"),
      QStringLiteral("MEGYS:String:10"), QStringLiteral("--index"), QStringLiteral("KOD:KOD"),
      QStringLiteral("--index"), QStringLiteral("INDMN:MEGNEV")};
  return RunTdbtool(create) &&
         (!filled || RunTdbtool({QStringLiteral("import"), directory, QStringLiteral("Qel"),
                                 QStringLiteral(VILKORA_QEL_CSV)}));
}

// The demo codes in code order (the first CSV column holds no quotes or commas).
inline QStringList DemoCodes() {
  QFile csv(QStringLiteral(VILKORA_QEL_CSV));
  if (!csv.open(QIODevice::ReadOnly)) qFatal("data/qel.csv missing");
  QStringList codes;
  csv.readLine();  // header
  while (!csv.atEnd()) {
    const QString line = QString::fromUtf8(csv.readLine()).trimmed();
    if (!line.isEmpty()) codes << line.section(QLatin1Char(','), 0, 0);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// A fresh directory with the table, the current directory for the lifetime of the object.
class TQelDirectory {
 public:
  enum TContent { qdFilled, qdEmpty, qdNone };

  explicit TQelDirectory(TContent content = qdFilled) : FPrevious(QDir::currentPath()) {
    if (content != qdNone) {
      const QDir source(Template(content == qdFilled));
      for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), FDir.filePath(name));
    }
    QDir::setCurrent(FDir.path());
  }
  ~TQelDirectory() { QDir::setCurrent(FPrevious); }
  TQelDirectory(const TQelDirectory&) = delete;
  TQelDirectory& operator=(const TQelDirectory&) = delete;

  QString Path() const { return FDir.path(); }

 private:
  // The table made once per process (filled and empty).
  static QString Template(bool filled) {
    static QTemporaryDir filledDir, emptyDir;
    static const bool filledMade = MakeQelTable(filledDir.path(), true);
    static const bool emptyMade = MakeQelTable(emptyDir.path(), false);
    if (!(filled ? filledMade : emptyMade)) qFatal("the test table could not be made");
    return filled ? filledDir.path() : emptyDir.path();
  }

  QTemporaryDir FDir;
  QString FPrevious;
};

// The program started on a copy of the table: the windows created, the main window shown (so
// the table is open).
class TProgramOnTable {
 public:
  explicit TProgramOnTable(TQelDirectory::TContent content = TQelDirectory::qdFilled)
      : FDirectory(content) {
    Forms.Create();
    Forms.Form1->show();
    if (!QTest::qWaitForWindowExposed(Forms.Form1.get())) qWarning("main window not shown");
  }
  tdb::da::TTdbTable& Table() { return Forms.Form1->Table1; }
  QString Kod() { return QString::fromStdU16String(Table().FieldByName(u"KOD").AsString()); }
  QString Megnev() { return QString::fromStdU16String(Table().FieldByName(u"MEGNEV").AsString()); }

 private:
  TQelDirectory FDirectory;

 public:
  TForms Forms;
};

}  // namespace vilkora::test

// The classification table "Qel" the control tests share: 100,000 generated records (KOD
// unique, MEGNEV, MEGYS) with the indexes "KOD" and "INDMN", made once per run in a temporary
// directory through the engine's interface, and a database component "TdbDatabase1" on it.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "TdbDatabase.h"
#include "TdbTable.h"
#include "TempDir.h"

namespace tdb::dbc::test {

class TQelTable {
 public:
  static constexpr int kRecordCount = 100'000;

  TQelTable();
  ~TQelTable();

  // A table component on "Qel" in code order, not yet open.
  std::unique_ptr<da::TTdbTable> NewTable() const;
  // The codes in index order, as made (tests that delete or change records keep to their own).
  const std::vector<QString>& SortedCodes() const { return FSortedCodes; }

 private:
  tdb::test::TTempDir FDir;
  std::unique_ptr<da::TTdbDatabase> FDatabase;
  std::vector<QString> FSortedCodes;
};

// Runs the test classes (each answers the number of failed tests).
int RunDBGridTest(TQelTable& table, int argc, char** argv);
int RunDBNavigatorTest(TQelTable& table, int argc, char** argv);

}  // namespace tdb::dbc::test

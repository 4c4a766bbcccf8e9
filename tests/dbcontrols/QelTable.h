// The classification table "Qel" the control tests and the grid benchmark use: generated
// records (KOD unique, MEGNEV, MEGYS) with the indexes "KOD" and "INDMN", made once per run in a
// temporary directory through the engine's interface, and a database component "TdbDatabase1"
// on it.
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

  explicit TQelTable(int recordCount = kRecordCount);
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

}  // namespace tdb::dbc::test

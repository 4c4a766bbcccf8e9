// Tables for the data-access tests, made through the engine's interface in a fresh directory:
// the classification table "Qel" (KOD unique, MEGNEV) with its indexes "KOD" and "INDMN",
// filled through the table component itself.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataLink.h"
#include "TdbTable.h"
#include "TempDir.h"
#include "tdbeng.h"

namespace tdb::da::test {

struct TQelRecord {
  std::u16string Kod;
  std::u16string Megnev;
  std::u16string Megys;
};

// A column for TdbSessCreateTable; `link` is its value list, linked table or shown columns.
TTdbFieldSpec Column(std::u16string_view name, int16_t type, int32_t param, uint8_t options = 0x20,
                     std::u16string_view link = {});

// Creates a table with `columns` in `directory` and the given indexes ("name=spec", "!" before
// the name for a unique one).
void CreateTable(const std::string& directory, std::u16string_view name, const std::vector<TTdbFieldSpec>& columns,
                 const std::vector<std::u16string>& indexes);

// The i-th of `count` sample records: codes "K0000".."K9999" in order, names in another order.
TQelRecord SampleRecord(int i);

// A data link that counts what it hears.
class TCountingLink : public TDataLink {
 public:
  int Changes = 0;
  int Scrolls = 0;

 protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int32_t) override { ++Scrolls; }
};

class DataAccessTest : public ::testing::Test {
 protected:
  // Creates "Qel" with `count` sample records and a database component on the directory.
  void MakeQel(int count);
  // A table component named `name` on "Qel" (not yet open).
  std::unique_ptr<TTdbTable> NewTable(std::u16string name = u"Table1", std::u16string indexName = u"KOD");
  std::u16string Kod(TDataSet& dataSet) { return dataSet.FieldByName(u"KOD").AsString(); }

  tdb::test::TTempDir FDir;
  std::unique_ptr<TTdbDatabase> FDatabase;
};

}  // namespace tdb::da::test

// Test fixture for the table functions: a database in a temporary directory holding "Tetel"
// with ID (record id), KOD (string, index KOD), SZIN (enumeration), MEGJ (memo) and three
// records with codes C, A, B in that order, open through one relation and one cursor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ApiText.h"
#include "TdbTypeCodes.h"
#include "TempDir.h"
#include "tdbeng.h"

namespace tdb::test {

inline TTdbFieldSpec Column(std::string_view name, int16_t type, int32_t param, std::string_view select = "") {
  TTdbFieldSpec spec;
  std::memset(&spec, 0, sizeof spec);
  std::copy(name.begin(), name.end(), spec.Name);
  std::copy(select.begin(), select.end(), spec.SelectOrLink);
  spec.FldType = type;
  spec.Param = param;
  return spec;
}

class TTetelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession = static_cast<int16_t>(TdbCreateSession(nullptr));
    ASSERT_GT(FSession, 0);
    ASSERT_EQ(TdbSessOpenDb(FSession, Arg(FDir.Path()).data(), nullptr, nullptr, 0, 0), 0);
    const TTdbFieldSpec columns[] = {Column("ID", ctRecordId, 1), Column("KOD", ctString, 10),
                                     Column("SZIN", ctEnum, 0, "piros,zold,kek"), Column("MEGJ", ctMemo, 0)};
    ASSERT_EQ(TdbSessCreateTable(FSession, Arg("Tetel").data(), 0, columns, 4, nullptr, nullptr, 0), 0);
    FRltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Tetel").data(), nullptr, 0x0F, 0, 0));
    ASSERT_GT(FRltn, 0);
    ASSERT_EQ(TdbRltnCreateIndex(FRltn, Arg("KOD").data(), Arg("KOD").data(), 0, 0, nullptr), 0);
    FTable = static_cast<int16_t>(TdbTableCreate(FRltn, Arg("Tetel").data()));
    ASSERT_GT(FTable, 0);
    ASSERT_EQ(TdbTableGetFieldSpec(FTable, 2, &FKod), 0);
    FRecord.resize(static_cast<size_t>(TdbTableGetRecordSize(FTable)));
    for (const char* code : {"C", "A", "B"}) {
      ASSERT_EQ(TdbTableAppend(FTable), 0);
      ASSERT_EQ(TdbTableGetRecord(FTable, FRecord.data(), Size()), 0);
      FRecord[FKod.InternalPosition] = 1;
      FRecord[FKod.InternalPosition + 1] = static_cast<uint8_t>(*code);
      ASSERT_EQ(TdbTableSetRecord(FTable, FRecord.data(), Size()), 0);
      ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
    }
  }
  void TearDown() override { EXPECT_EQ(TdbSessDelete(FSession), 0); }

  int32_t Size() const { return static_cast<int32_t>(FRecord.size()); }
  // A record buffer whose code is the one character given.
  std::vector<uint8_t> KeyRecord(char code) const {
    std::vector<uint8_t> record(FRecord.size(), 0);
    record[FKod.InternalPosition] = 1;
    record[FKod.InternalPosition + 1] = static_cast<uint8_t>(code);
    return record;
  }
  // Index KOD, limited to the codes from..to.
  void SetCodeRange(char from, char to) {
    ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
    ASSERT_EQ(TdbTableSetRange(FTable, KeyRecord(from).data(), KeyRecord(to).data(), Size(), 1, 1), 0);
  }
  char Code() {
    EXPECT_EQ(TdbTableGetRecord(FTable, FRecord.data(), Size()), 0);
    return static_cast<char>(FRecord[FKod.InternalPosition + 1]);
  }
  std::string Access() {
    TTdbChar name[41];
    EXPECT_EQ(TdbTableGetAccess(FTable, name, 40), 0);
    return Text(name);
  }

  test::TTempDir FDir;
  int16_t FSession = 0;
  int16_t FRltn = 0;
  int16_t FTable = 0;
  TTdbFieldSpec FKod{};
  std::vector<uint8_t> FRecord;
};

}  // namespace tdb::test

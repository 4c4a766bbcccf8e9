/*
 * Checks how a table name, a file kind and a format level map to file names on disk. Levels 6 and
 * up use the .tdb* extensions and join index to table with "!", while levels 4 and 5 keep .dat,
 * .ind and .net.
 */
#include <gtest/gtest.h>

#include "TdbTableFiles.h"

namespace tdb {
namespace {

TEST(TableFiles, ClassificationTableByLevel) {
  EXPECT_EQ(TdbTableFileName("Qel", TTdbTableFile::tfData, 6), "Qel.tdbt");
  EXPECT_EQ(TdbIndexFileName("Qel", "KOD", 6), "Qel!KOD.tdbi");
  EXPECT_EQ(TdbIndexFileName("Qel", "INDMN", 6), "Qel!INDMN.tdbi");
  EXPECT_EQ(TdbTableFileName("Qel", TTdbTableFile::tfLock, 6), "Qel.tdbl");
  for (int level : {4, 5}) {
    EXPECT_EQ(TdbTableFileName("Qel", TTdbTableFile::tfData, level), "Qel.dat");
    EXPECT_EQ(TdbIndexFileName("Qel", "KOD", level), "Qel!KOD.ind");
    EXPECT_EQ(TdbTableFileName("Qel", TTdbTableFile::tfLock, level), "Qel.net");
  }
  // At level 3 an index file carries the index name alone, without the table's.
  EXPECT_EQ(TdbIndexFileName("Qel", "KOD", 3), "KOD.ind");
}

// Each row pairs a call with its name. At level 3 a 45-character table name is cut to 40
// characters before ".inr", and "sys_Primary" has no file there (empty name). An index name that
// already has an extension is kept as given.
TEST(TableFiles, EveryKindOfFile) {
  const struct {
    std::string actual, expected;
  } cases[] = {
      {TdbTableFileName("T", TTdbTableFile::tfData, 2, true), "T.rel"},
      {TdbTableFileName("T", TTdbTableFile::tfMemo, 6), "T.tdbm"},
      {TdbTableFileName("T", TTdbTableFile::tfBlob, 4), "T.blb"},
      {TdbTableFileName("T", TTdbTableFile::tfLock, 5, true), "T.rnt"},
      {TdbTableFileName("T", TTdbTableFile::tfRecordMoves, 3), "T.mov"},
      {TdbTableFileName("T", TTdbTableFile::tfRedoLog, 6), "T.tdbr"},
      {TdbTableFileName("T", TTdbTableFile::tfRedoLog, 2, true), "T.rtr"},
      {TdbIndexFileName("~T", "KOD", 2), "KOD.$$i"},
      {TdbIndexFileName("T", "kod.idx", 2), "kod.idx"},
      {TdbSystemIndexFileName(std::string(45, 'n'), "sys_Inr", 3), std::string(40, 'n') + ".inr"},
      {TdbSystemIndexFileName("T", "sys_Id", 1), "T.id"},
      {TdbSystemIndexFileName("T", "sys_In7", 2), "T.in7"},
      {TdbSystemIndexFileName("T", "sys_Primary", 3), ""},
      {TdbSystemIndexFileName("T", "sys_Primary", 4), "T!sys_Primary.ind"},
      {TdbSystemIndexFileName("T", "sys_In1", 6), "T!sys_In1.tdbi"},
      {TdbFullTextIndexFileName("T", "F", 6), "T!F.tdbf"},
      {TdbFullTextIndexFileName("T", "F", 3), "T!F.ift"},
      {TdbRelationTableFileName("T", "C", 6), "T!rel_C.tdbt"},
      {TdbRelationTableFileName("T", "C", 4), "C.rel"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The table name keeps its extension only when that is ".rel". ".dat" and ".TDBT" are dropped with
// the directory, matched case-insensitively.
TEST(TableFiles, StandardName) {
  EXPECT_EQ(TdbStandardTableName("C:\\data\\Qel.dat"), "Qel");
  EXPECT_EQ(TdbStandardTableName("C:\\data\\Links.rel"), "Links.rel");
  EXPECT_EQ(TdbStandardTableName("/data/Qel.TDBT"), "Qel");
  EXPECT_EQ(TdbStandardTableName("Qel"), "Qel");
}

}  // namespace
}  // namespace tdb

// Table functions beyond the program's road on a real table: column descriptions, orders by
// name, condition checks, marks, record ids, enumeration values, memo transfer in chunks, locks
// and usage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

using TableFunctionsTest = test::TTetelTableTest;

// Field numbers run 1 to 4, so 0, 5 and -1 answer -10.
TEST_F(TableFunctionsTest, ColumnsAreDescribedByNumberAndUnknownNumbersAreMinus10) {
  EXPECT_EQ(TdbTableGetNumFields(FTable), 4);
  TTdbFieldSpec spec{};
  ASSERT_EQ(TdbTableGetFieldSpec(FTable, 3, &spec), 0);
  EXPECT_EQ(spec.No, 3);
  EXPECT_EQ(Text(spec.Name), "SZIN");
  EXPECT_EQ(Text(spec.SelectOrLink), "piros,zold,kek");
  EXPECT_EQ(spec.FldType, ctEnum);
  // KOD, checked through the fixture's own spec, holds up to 10 characters.
  EXPECT_EQ(FKod.Param, 10);
  EXPECT_EQ(TdbTableGetDataType(FTable, 4), ctMemo);
  for (int16_t fieldNo : {int16_t{0}, int16_t{5}, int16_t{-1}}) {
    EXPECT_EQ(TdbTableGetFieldSpec(FTable, fieldNo, &spec), -10) << fieldNo;
    EXPECT_EQ(TdbTableGetDataType(FTable, fieldNo), -10) << fieldNo;
  }
  // "kek" is the third entry of "piros,zold,kek", so it answers 3. A value outside the list
  // answers 0, and asking field 2, which is not an enumeration, answers -23.
  EXPECT_EQ(TdbTableGetEnumValue(FTable, 3, Arg("kek").data()), 3);
  EXPECT_EQ(TdbTableGetEnumValue(FTable, 3, Arg("lila").data()), 0);
  EXPECT_EQ(TdbTableGetEnumValue(FTable, 2, Arg("kek").data()), -23);
  EXPECT_EQ(TdbTableGetRltnVersion(FTable), 6);

  TTdbChar name[41];
  ASSERT_EQ(TdbTableGetFieldName(FTable, 2, name, 40), 0);
  EXPECT_EQ(Text(name), "KOD");
  EXPECT_EQ(TdbTableGetFieldName(FTable, 9, name, 40), -10);
  // The lowercase "szin" finds SZIN, so name lookup ignores case.
  EXPECT_EQ(TdbTableGetFieldNo(FTable, Arg("szin").data()), 3);
  EXPECT_EQ(TdbTableGetFieldNo(FTable, Arg("NINCS").data()), -10);
  EXPECT_EQ(TdbTableGetMaxStrLen(FTable, 2), 10);
  // The enumeration field has no string length and answers 0.
  EXPECT_EQ(TdbTableGetMaxStrLen(FTable, 3), 0);
  ASSERT_EQ(TdbTableGetRltnName(FTable, name, 40), 0);
  EXPECT_EQ(Text(name), "Tetel");
  // maxLen 3 cuts "Tetel" to "Tet".
  ASSERT_EQ(TdbRltnGetName(FRltn, name, 3), 0);
  EXPECT_EQ(Text(name), "Tet");
}

TEST_F(TableFunctionsTest, TheOrderIsNamedAndAnUnknownIndexIsMinus16) {
  EXPECT_EQ(Access(), "Nummer");
  // The last argument 1 reverses KOD order, so the first row is C.
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 1), 0);
  EXPECT_EQ(Access(), "KOD");
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'C');  // reversed

  // A key range from B to C in forward order: B, C.
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  const std::vector<uint8_t> lower = KeyRecord('B'), upper = KeyRecord('C');
  // A key length one short of the record size answers -103. The full size gives an inclusive range
  // from B to C, which holds 2 rows.
  EXPECT_EQ(TdbTableSetRange(FTable, lower.data(), upper.data(), Size() - 1, 1, 1), -103);
  ASSERT_EQ(TdbTableSetRange(FTable, lower.data(), upper.data(), Size(), 1, 1), 0);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 2);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(Code(), 'B');
  ASSERT_EQ(TdbTableClearRange(FTable), 0);
  EXPECT_EQ(TdbTableGetRowCount(FTable), 3);
  // An unknown index answers -16 for both selecting and deleting it.
  EXPECT_EQ(TdbTableSetIndex(FTable, Arg("NINCS").data(), 0), -16);
  TTdbChar names[64];
  ASSERT_EQ(TdbRltnGetIndexNames(FRltn, names, 63), 0);
  EXPECT_NE(Text(names).find("KOD"), std::string::npos);
  ASSERT_EQ(TdbRltnDeleteIndex(FRltn, Arg("NINCS").data()), -16);
}

TEST_F(TableFunctionsTest, IndexesAreDescribedAndSystemNamesLeadToTheServingIndex) {
  TTdbChar text[100];
  // Lowercase "kod" finds KOD. The answer is 0 for this index and 1 for the unique one created
  // below.
  EXPECT_EQ(TdbRltnGetIndexDesc(FRltn, Arg("kod").data(), text, 99, 1, 0), 0);  // not unique
  EXPECT_EQ(Text(text), "KOD");
  EXPECT_EQ(TdbRltnGetIndexDesc(FRltn, Arg("NINCS").data(), text, 99, 1, 0), -16);
  ASSERT_EQ(TdbRltnCreateIndex(FRltn, Arg("Egyedi").data(), Arg("ID").data(), 1, 0, nullptr), 0);
  EXPECT_EQ(TdbRltnGetIndexDesc(FRltn, Arg("Egyedi").data(), text, 99, 1, 0), 1);
  EXPECT_EQ(TdbRltnDeleteIndex(FRltn, Arg("Egyedi").data()), 0);
  EXPECT_EQ(TdbRltnGetIndexDesc(FRltn, Arg("Egyedi").data(), text, 99, 1, 0), -16);

  ASSERT_EQ(TdbRltnGetRealIndexName(FRltn, Arg("KOD").data(), text, 99), 0);
  EXPECT_EQ(Text(text), "KOD");
  // A system name resolves to the index that serves it. sys_In1 finds none because the table has
  // no link column.
  ASSERT_EQ(TdbRltnGetRealIndexName(FRltn, Arg("SYS_INR").data(), text, 99), 0);
  EXPECT_FALSE(Text(text).empty());
  EXPECT_EQ(TdbRltnGetRealIndexName(FRltn, Arg("sys_In1").data(), text, 99), -16);  // no link column
  EXPECT_EQ(TdbRltnGetFullTextIndexCount(FRltn), 0);
}

TEST_F(TableFunctionsTest, TokenizingChecksAConditionAndHandsOutItsLengthAndText) {
  std::vector<uint8_t> tokens(64, 0xEE);
  const int16_t tables[] = {FTable};
  const int32_t buffer = static_cast<int32_t>(tokens.size());
  // The token buffer starts with an int32 byte length. "KOD = 'A'" is nine units, hence 18.
  ASSERT_EQ(TdbSessTokenizeSelection(FSession, tables, 1, 0, tokens.data(), Arg("KOD = 'A'").data(), buffer), 0);
  int32_t length = 0;
  std::memcpy(&length, tokens.data(), sizeof length);
  EXPECT_EQ(length, 18);  // nine UTF-16 units
  // 21 bytes cannot hold the tokens and answers -103.
  EXPECT_EQ(TdbSessTokenizeSelection(FSession, tables, 1, 0, tokens.data(), Arg("KOD = 'A'").data(), 21), -103);
  EXPECT_EQ(TdbSessTokenizeSelection(FSession, nullptr, 0, 0, tokens.data(), Arg("SZIN = 2").data(), buffer), 0);
  // An empty condition gives length 0.
  ASSERT_EQ(TdbSessTokenizeSelection(FSession, tables, 1, 0, tokens.data(), Arg("").data(), buffer), 0);
  std::memcpy(&length, tokens.data(), sizeof length);
  EXPECT_EQ(length, 0);

  // An unknown column answers -100 and leaves a negative last error. A table list containing 200
  // answers -101.
  EXPECT_EQ(TdbSessTokenizeSelection(FSession, tables, 1, 0, tokens.data(), Arg("NINCS = 1").data(), buffer), -100);
  int32_t code = 0;
  ASSERT_EQ(TdbSessGetLastError(FSession, &code, nullptr, 0), 0);
  EXPECT_LT(code, 0);
  const int16_t invalid[] = {FTable, 200};
  EXPECT_EQ(TdbSessTokenizeSelection(FSession, invalid, 2, 0, tokens.data(), Arg("KOD = 'A'").data(), buffer), -101);

  // Over every relation of the session, and over the cursor's.
  ASSERT_EQ(TdbSessTokenize(FSession, Arg("SZIN = 2").data(), tokens.data(), buffer), 0);
  std::memcpy(&length, tokens.data(), sizeof length);
  // "SZIN = 2" is eight units, hence 16 bytes.
  EXPECT_EQ(length, 16);
  EXPECT_EQ(TdbSessTokenize(FSession, Arg("NINCS = 1").data(), tokens.data(), buffer), -100);
  EXPECT_EQ(TdbTableTokenize(FTable, Arg("KOD = 'A'").data(), tokens.data(), buffer), 0);
  EXPECT_EQ(TdbTableTokenize(FTable, Arg("KOD = 'A'").data(), tokens.data(), 21), -103);
  EXPECT_EQ(TdbTableTokenize(FTable, Arg("KOD =").data(), tokens.data(), buffer), -100);
  // Table handle 0 answers -101, while session handle 0 answers -105.
  EXPECT_EQ(TdbTableTokenize(0, Arg("KOD = 'A'").data(), tokens.data(), buffer), -101);
  EXPECT_EQ(TdbSessTokenize(0, Arg("KOD = 'A'").data(), tokens.data(), buffer), -105);
}

TEST_F(TableFunctionsTest, MarksAreSetReadBackAndWalked) {
  ASSERT_EQ(TdbTableSetIndex(FTable, Arg("KOD").data(), 0), 0);
  // Marks are by record number. Toggling record 2 twice leaves it unmarked, so two marks remain.
  ASSERT_EQ(TdbTableAddMark(FTable, 1), 0);  // C
  ASSERT_EQ(TdbTableAddMark(FTable, 3), 0);  // B
  ASSERT_EQ(TdbTableToggleMark(FTable, 2), 0);
  ASSERT_EQ(TdbTableToggleMark(FTable, 2), 0);
  EXPECT_EQ(TdbTableIsMarked(FTable, 3), 1);
  EXPECT_EQ(TdbTableIsMarked(FTable, 2), 0);
  EXPECT_EQ(TdbTableGetNumMarks(FTable), 2);
  int32_t marks[1] = {0};
  // Room for one mark still answers the full count of 2, and either record 1 or 3 may be copied.
  EXPECT_EQ(TdbTableGetMarks(FTable, marks, 1), 2);  // the full count, one copied
  EXPECT_TRUE(marks[0] == 1 || marks[0] == 3);

  // These calls land on B, then C, and a further call answers -11 with no mark left in that
  // direction.
  ASSERT_EQ(TdbTableGotoMark(FTable, 1, 1), 1);
  EXPECT_EQ(Code(), 'B');
  ASSERT_EQ(TdbTableGotoMark(FTable, 1, 0), 1);
  EXPECT_EQ(Code(), 'C');
  EXPECT_EQ(TdbTableGotoMark(FTable, 1, 0), -11);
  ASSERT_EQ(TdbTableUnmark(FTable), 0);
  EXPECT_EQ(TdbTableGetNumMarks(FTable), 0);
}

TEST_F(TableFunctionsTest, RecordIdsAreHandedOutAndSetOnlyWhileAppending) {
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 1);
  // An id can be set only during an append: outside it the call answers -57. Inside it, the next
  // id 4 can be replaced by 40, and cancelling discards both.
  EXPECT_EQ(TdbTableSetAutoNo(FTable, 40), -57);
  ASSERT_EQ(TdbTableAppend(FTable), 0);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 4);
  ASSERT_EQ(TdbTableSetAutoNo(FTable, 40), 0);
  EXPECT_EQ(TdbTableGetAutoNo(FTable), 40);
  ASSERT_EQ(TdbTableAppendCancel(FTable), 0);

  ASSERT_EQ(TdbTableGotoAutoNo(FTable, 3), 3);
  EXPECT_EQ(Code(), 'B');
  // An unknown id answers -11 and leaves the cursor on record 3.
  EXPECT_EQ(TdbTableGotoAutoNo(FTable, 99), -11);
  EXPECT_EQ(TdbTableGetRecNo(FTable), 3);
}

TEST_F(TableFunctionsTest, AMemoWrittenInChunksReadsBackWhole) {
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  ASSERT_EQ(TdbTableEdit(FTable), 0);
  const std::string text = "elso resz, masodik resz";
  // Announces 23 bytes for memo field 4, then sends them as 10 and 13. One more byte beyond that
  // size fails.
  ASSERT_EQ(TdbTableInitSetBlob(FTable, 4, static_cast<int32_t>(text.size())), 0);
  ASSERT_EQ(TdbTableSetBlobChunk(FTable, text.data(), 10), 0);
  ASSERT_EQ(TdbTableSetBlobChunk(FTable, text.data() + 10, static_cast<int32_t>(text.size()) - 10), 0);
  EXPECT_LT(TdbTableSetBlobChunk(FTable, "x", 1), 0);  // beyond the announced size
  ASSERT_EQ(TdbTableDoneSetBlob(FTable), 0);
  ASSERT_EQ(TdbTableEditConfirm(FTable), 0);

  ASSERT_EQ(TdbTableFirst(FTable), 1);
  int16_t type = -1;
  // Starting the read answers the stored size, 23.
  ASSERT_EQ(TdbTableInitGetBlob(FTable, 4, 0, &type), static_cast<int32_t>(text.size()));
  std::string read(text.size(), '\0');
  // A null buffer answers -103 without ending the transfer, so the full read still succeeds.
  EXPECT_EQ(TdbTablePerformGetBlob(FTable, nullptr, 5), -103);
  ASSERT_EQ(TdbTablePerformGetBlob(FTable, read.data(), static_cast<int32_t>(read.size())), 0);
  EXPECT_EQ(read, text);
}

TEST_F(TableFunctionsTest, TableLocksAreTakenAndGivenBack) {
  // Locks of kinds 2 and 1 are taken, then released in reverse order. Releasing kind 2 again with
  // none held answers 0.
  ASSERT_EQ(TdbTableLock(FTable, 2, 0), 0);
  ASSERT_EQ(TdbTableLock(FTable, 1, 0), 0);
  TTdbTableUsage* usage = new TTdbTableUsage;
  EXPECT_EQ(TdbTableGetUsage(FTable, usage), 0);
  EXPECT_GE(usage->ItemCount, 1);
  delete usage;
  EXPECT_EQ(TdbTableUnlock(FTable, 1), 0);
  EXPECT_EQ(TdbTableUnlock(FTable, 2), 0);
  EXPECT_EQ(TdbTableUnlock(FTable, 2), 0);  // none left: nothing happens
  EXPECT_EQ(TdbRltnRecordCount(FRltn), 3);
}

}  // namespace
}  // namespace tdb

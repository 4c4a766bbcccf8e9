// Table functions on values: a column replaced by an expression on every row, calculated
// columns computed on demand, wide memo text whole, and the readable summary of a relation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Column;
using test::Text;

using ValueFunctionsTest = test::TTetelTableTest;

// Records 1, 2, 3 hold the codes C, A, B.
TEST_F(ValueFunctionsTest, AReplacementIsCheckedAndAppliedToEveryVisibleRow) {
  // A replacement for column 2 is checked without being applied. A valid expression gives 0. An
  // incomplete expression, an unknown name or a null pointer gives -7. A column number past the
  // table's gives -10.
  EXPECT_EQ(TdbTableCheckReplacement(FTable, 2, Arg("'Z'").data()), 0);
  EXPECT_EQ(TdbTableCheckReplacement(FTable, 2, Arg("'Z' +").data()), -7);
  EXPECT_EQ(TdbTableCheckReplacement(FTable, 2, Arg("NINCS").data()), -7);
  EXPECT_EQ(TdbTableCheckReplacement(FTable, 2, nullptr), -7);
  EXPECT_EQ(TdbTableCheckReplacement(FTable, 9, Arg("'Z'").data()), -10);
  // Reading record 1 after the checks shows its code is still C.
  ASSERT_EQ(TdbTableSetRecNo(FTable, 1), 1);
  EXPECT_EQ(Code(), 'C') << "a check changes nothing";

  // In the order of the column replaced, limited to A..B: each row once, C untouched.
  SetCodeRange('A', 'B');
  // KOD + 'A' appends 'A' to each code in the range, and the call returns the number of rows
  // rewritten, here 2.
  EXPECT_EQ(TdbTableReplace(FTable, 2, Arg("KOD + 'A'").data()), 2);
  // The range is cleared before the walk so that C, outside it, is seen too.
  ASSERT_EQ(TdbTableClearRange(FTable), 0);
  std::string codes;
  for (int32_t moved = TdbTableFirst(FTable); moved >= 0; moved = TdbTableMoveBy(FTable, 1)) {
    ASSERT_EQ(TdbTableGetRecord(FTable, FRecord.data(), Size()), 0);
    // The code cell is length-prefixed: the byte at FKod.InternalPosition gives how many
    // characters follow it.
    codes.append(reinterpret_cast<const char*>(&FRecord[FKod.InternalPosition + 1]), FRecord[FKod.InternalPosition]);
    codes += ' ';
  }
  // The walk goes in index order: A became AA, B became BA, and C kept its code.
  EXPECT_EQ(codes, "AA BA C ");
  // An invalid expression gives the same -7 in a replacement as in a check.
  EXPECT_EQ(TdbTableReplace(FTable, 2, Arg("1 +").data()), -7);
}

TEST_F(ValueFunctionsTest, CalculatedColumnsAreComputedWhileEditing) {
  TTdbFieldSpec columns[] = {Column("A", ctLongInt, 0), Column("B", ctLongInt, 0)};
  columns[1].Options = 0x01;  // computed
  const std::u16string formula = u"A * 2";
  // The formula "A * 2" is copied as UTF-16 code units into the spec's RangeOrFormula buffer.
  std::copy(formula.begin(), formula.end(), columns[1].RangeOrFormula);
  ASSERT_EQ(TdbSessCreateTable(FSession, Arg("Szamolt").data(), 0, columns, 2, nullptr, nullptr, 0), 0);
  const auto rltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Szamolt").data(), nullptr, 0x0F, 0, 0));
  const auto table = static_cast<int16_t>(TdbTableCreate(rltn, nullptr));
  ASSERT_GT(table, 0);
  TTdbFieldSpec a{}, b{};
  ASSERT_EQ(TdbTableGetFieldSpec(table, 1, &a), 0);
  ASSERT_EQ(TdbTableGetFieldSpec(table, 2, &b), 0);
  // Recalc before any append or edit returns -57.
  EXPECT_EQ(TdbTableRecalc(table), -57);
  std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(table)));
  ASSERT_EQ(TdbTableAppend(table), 0);
  ASSERT_EQ(TdbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  const int32_t value = 21;
  // A LongInt cell is a null indicator at InternalPosition with the 4-byte value at its end, so
  // the value starts at InternalPosition + InternalSize - 4. Setting the indicator to 1 makes A
  // not null.
  const int valueAt = a.InternalPosition + a.InternalSize - 4;  // after a null indicator
  record[a.InternalPosition] = 1;
  std::memcpy(record.data() + valueAt, &value, sizeof value);
  ASSERT_EQ(TdbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  // With A = 21 in the edit buffer, Recalc computes B as 21 * 2 = 42, which is read back from B's
  // cell the same way.
  ASSERT_EQ(TdbTableRecalc(table), 0);
  ASSERT_EQ(TdbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  int32_t computed = 0;
  std::memcpy(&computed, record.data() + b.InternalPosition + b.InternalSize - 4, sizeof computed);
  EXPECT_EQ(computed, 42);
  // Cancelling the append keeps the test row out of the table.
  ASSERT_EQ(TdbTableAppendCancel(table), 0);

  TTdbChar name[41];
  // GetBaseField names the column at a position. Position 2 gives "B", and 3 is past the two
  // columns and gives -10.
  ASSERT_EQ(TdbTableGetBaseField(table, 2, name, 40), 0);
  EXPECT_EQ(Text(name), "B");
  EXPECT_EQ(TdbTableGetBaseField(table, 3, name, 40), -10);
}

TEST_F(ValueFunctionsTest, WideMemoTextIsWrittenAndReadWhole) {
  const TTdbFieldSpec columns[] = {Column("NEV", ctString, 10), Column("SZOVEG", ctWideMemo, 0)};
  ASSERT_EQ(TdbSessCreateTable(FSession, Arg("Jegyzet").data(), 0, columns, 2, nullptr, nullptr, 0), 0);
  const auto rltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Jegyzet").data(), nullptr, 0x0F, 0, 0));
  ASSERT_GT(rltn, 0);
  const auto table = static_cast<int16_t>(TdbTableCreate(rltn, nullptr));
  ASSERT_GT(table, 0);
  const std::u16string text = u"Árvíztűrő tükörfúrógép";
  ASSERT_EQ(TdbTableAppend(table), 0);
  // With a length of 9 only "Árvíztűrő" is stored. The edit below passes -1 and stores the whole
  // text up to its terminator.
  EXPECT_EQ(TdbTableSetWideBlob(table, 2, Arg(text).data(), 9), 0);  // a length: "Árvíztűrő"
  ASSERT_EQ(TdbTableAppendConfirm(table), 0);
  ASSERT_EQ(TdbTableEdit(table), 0);
  ASSERT_EQ(TdbTableSetWideBlob(table, 2, Arg(text).data(), -1), 0);  // up to the terminator
  ASSERT_EQ(TdbTableEditConfirm(table), 0);

  ASSERT_EQ(TdbTableFirst(table), 1);
  std::vector<TTdbChar> buffer(40, 0xFFFF);
  // The return is the full stored length, 22 code units, whatever the buffer's room. With room for
  // 39 everything is copied and a 0 is written after it.
  EXPECT_EQ(TdbTableGetWideBlob(table, 2, buffer.data(), 39), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::u16string(buffer.begin(), buffer.begin() + static_cast<long>(text.size())), text);
  EXPECT_EQ(buffer[text.size()], 0);
  // With room for 3 only "Árv" is copied and terminated, yet the return is still 22, so a caller
  // learns the size it needs.
  EXPECT_EQ(TdbTableGetWideBlob(table, 2, buffer.data(), 3), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::u16string(buffer.begin(), buffer.begin() + 3), u"Árv");
  EXPECT_EQ(buffer[3], 0);
  // NEV is a String column, so using it as a wide memo gives -100. A null source with a positive
  // length gives -103.
  EXPECT_EQ(TdbTableGetWideBlob(table, 1, buffer.data(), 39), -100) << "no wide memo";
  EXPECT_EQ(TdbTableSetWideBlob(table, 2, nullptr, 3), -103);
  EXPECT_EQ(TdbTableSetWideBlob(table, 1, Arg(text).data(), -1), -100) << "no wide memo";
}

TEST_F(ValueFunctionsTest, ARelationSummarisesItself) {
  std::vector<TTdbChar> info(400, 0);
  // The summary is a string of key=value pairs separated by semicolons, and the call returns its
  // length.
  const int32_t length = TdbRltnGetInfo(FRltn, info.data(), 399);
  const std::string text = Text(info.data());
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_EQ(text.substr(0, 35), "Name=Tetel;Level=6;Records=3;Record");
  EXPECT_NE(text.find(";Fields=4;File=" + FDir.File("Tetel.tdbt") + ";Indexes="), std::string::npos) << text;
  EXPECT_NE(text.find("KOD"), std::string::npos) << text;
  // With room for 4 the text is cut to "Name", but the full length is still returned. Relation 0
  // gives -17.
  EXPECT_EQ(TdbRltnGetInfo(FRltn, info.data(), 4), length);
  EXPECT_EQ(Text(info.data()), "Name");
  EXPECT_EQ(TdbRltnGetInfo(0, info.data(), 4), -17);
}

}  // namespace
}  // namespace tdb

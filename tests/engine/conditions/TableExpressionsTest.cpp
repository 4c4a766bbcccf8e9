// The condition layer installed in a base table's services: default values, calculated columns,
// check constraints and calculated index keys computed by it, end to end.
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "TdbConditionContext.h"
#include "TdbConditionFactories.h"
#include "TdbDate.h"

namespace tdb {
namespace {

using test::TTableFixture;

// Each test builds its tables through Fixture, whose services hold the calculation and condition
// factories, so default values, calculated columns, checks and calculated keys are compiled by
// them.
class TableExpressionsTest : public ::testing::Test {
 protected:
  TableExpressionsTest() {
    // The factories are put into Fixture.Services in the constructor, before any test calls
    // NewTable, so every table created afterwards sees them.
    Fixture.Services.CalculationFactory = &Calculations;
    Fixture.Services.ConditionFactory = &Conditions;
  }

  // A = B + 1 and B = C * 2 (computed on every update; A reads a column defined after it), C,
  // NAME, a default date CREATED and a default LEVELS; a check and an index on -C.
  std::unique_ptr<TTdbBaseTable> CreateTable() {
    auto table = Fixture.NewTable();
    // Columns are addressed by position from 1 in the order added: A is 1, B 2, C 3, NAME 4,
    // CREATED 5, LEVELS 6. The last argument is the calculation for kComputed columns and the
    // default value otherwise.
    EXPECT_EQ(table->AddColumn(u"A", ctLongInt, 0, colopt::kNullable | colopt::kComputed, u"", u"B + 1"), 0);
    EXPECT_EQ(table->AddColumn(u"B", ctLongInt, 0, colopt::kNullable | colopt::kComputed, u"", u"C * 2"), 0);
    EXPECT_EQ(table->AddColumn(u"C", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"NAME", ctString, 20, colopt::kNullable, u"", u"Upper('új') || ' tétel'"), 0);
    EXPECT_EQ(table->AddColumn(u"CREATED", ctDate, 0, colopt::kNullable, u"", u"CURRENT_DATE"), 0);
    EXPECT_EQ(table->AddColumn(u"LEVELS", ctInt16, 0, 0, u"", u"2 * 5"), 0);
    // The key is the expression -C, so ascending keys list the largest C first: C values 2, 5, 1,
    // 4, 3 come back as 5, 4, 3, 2, 1.
    table->AddIndex(u"MINUSC", u"(-C)", false);
    // The check Positive refuses C <= 0 and any NAME starting with x; with C NULL the condition is
    // unknown and the record passes.
    EXPECT_EQ(table->NewFile(Fixture.Path("Calc.tdbt"), {{u"Positive", u"C > 0 AND NAME NOT LIKE 'x%'"}}, {}, {}),
              0);
    return table;
  }

  std::vector<uint8_t> NewRecord(TTdbBaseTable& table) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    EXPECT_EQ(table.InitRecord(record.data(), false), 0);
    return record;
  }

  // Calculations and Conditions are declared before Fixture, so they are built first and destroyed
  // after it, outliving the pointers Fixture.Services holds.
  TTdbCalculationFactory Calculations;
  TTdbConditionFactory Conditions;
  TTableFixture Fixture;
};

TEST_F(TableExpressionsTest, DefaultValuesFillANewRecord) {
  auto table = CreateTable();
  auto record = NewRecord(*table);
  // today is read before the calculation, so CREATED may be today or, if midnight passes in
  // between, one day later; the two checks below allow exactly that.
  const int32_t today = SystemNow().Date;
  // kInitialisation fills the defaults: NAME becomes Upper('új') joined with ' tétel', giving "ÚJ
  // tétel", and LEVELS is 2 * 5, read back as the text "10".
  ASSERT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kInitialisation), 0);
  std::u16string name;
  ASSERT_TRUE(table->GetAsStringW(record.data(), 4, name));
  EXPECT_EQ(name, u"ÚJ tétel");
  int32_t created = 0;
  ASSERT_TRUE(table->GetInt32(record.data(), 5, created));
  EXPECT_GE(created, today);  // the clock may pass midnight in between
  EXPECT_LE(DayNumber(created) - DayNumber(today), 1);
  std::u16string levels;
  ASSERT_TRUE(table->GetAsStringW(record.data(), 6, levels));
  EXPECT_EQ(levels, u"10");
}

TEST_F(TableExpressionsTest, ACalculationReadingALaterCalculatedColumnSettlesInTheSecondPass) {
  auto table = CreateTable();
  auto record = NewRecord(*table);
  table->SetInt32(record.data(), 3, 5);
  // With C = 5, B = C * 2 = 10 and A = B + 1 = 11. A comes before B, so a pass in column order
  // reads B before it is computed; A is 11 only after the second pass.
  ASSERT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kUpdating), 0);
  int32_t a = 0, b = 0;
  ASSERT_TRUE(table->GetInt32(record.data(), 2, b));
  ASSERT_TRUE(table->GetInt32(record.data(), 1, a));
  EXPECT_EQ(b, 10);
  EXPECT_EQ(a, 11);
  table->SetNull(record.data(), 3);
  ASSERT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kUpdating), 0);
  // With C NULL, B and then A become NULL, and GetInt32 answers false for a NULL field.
  EXPECT_FALSE(table->GetInt32(record.data(), 1, a));  // NULL flows through
}

TEST_F(TableExpressionsTest, AFailingCheckRefusesTheRecordWithError167) {
  auto table = CreateTable();
  auto record = NewRecord(*table);
  table->SetInt32(record.data(), 3, 0);
  // C = 0 fails C > 0, so the append answers -167 and stores nothing.
  EXPECT_EQ(table->AppendRecord(record.data()), -167);
  table->SetInt32(record.data(), 3, 1);
  table->SetAsStringW(record.data(), 4, u"xy");
  // C is now 1, but "xy" matches 'x%', so NOT LIKE is false and the check still fails.
  EXPECT_EQ(table->AppendRecord(record.data()), -167);
  table->SetAsStringW(record.data(), 4, u"ab");
  // AppendRecord answers the new record's number, 1 for the first stored record.
  EXPECT_EQ(table->AppendRecord(record.data()), 1);
  table->SetNull(record.data(), 3);  // UNKNOWN passes a check
  // C NULL makes C > 0 unknown, which the check lets through; the count of 1 also shows the two
  // refused appends stored nothing.
  EXPECT_EQ(table->ReplaceRecord(record.data(), record.data(), 1), 0);
  EXPECT_EQ(table->GetRecordCount(), 1);
}

TEST_F(TableExpressionsTest, ACalculatedIndexKeyOrdersItsRecords) {
  auto table = CreateTable();
  for (int32_t c : {2, 5, 1, 4, 3}) {
    auto record = NewRecord(*table);
    table->SetInt32(record.data(), 3, c);
    ASSERT_GT(table->AppendRecord(record.data()), 0);
  }
  std::vector<int32_t> order;
  TTdbLongIndexInfo item;
  const int indexNo = table->FindIndexByName(u"MINUSC");
  ASSERT_GE(indexNo, 0);
  // The walk goes through the MINUSC index entries in key order; each item gives the record number
  // to read C from.
  for (int16_t r = table->FindFirstIndexInfo(indexNo, item); r == 0; r = table->FindNextIndexInfo(indexNo, item)) {
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    ASSERT_EQ(table->ReadRecord(item.RecordNo(), record.data()), 0);
    int32_t c = 0;
    table->GetInt32(record.data(), 3, c);
    order.push_back(c);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(TableExpressionsTest, AnExpressionThatCannotBePreparedFailsAgainEveryTime) {
  auto table = Fixture.NewTable();
  ASSERT_EQ(table->AddColumn(u"C", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
  // Missing names no column here, and neither does Nowhere in the check below, so neither can be
  // prepared; AddColumn and NewFile still answer 0.
  ASSERT_EQ(table->AddColumn(u"D", ctLongInt, 0, colopt::kNullable | colopt::kComputed, u"", u"Missing + 1"), 0);
  ASSERT_EQ(table->NewFile(Fixture.Path("Bad.tdbt"), {{u"Bad", u"Nowhere > 0"}}, {}, {}), 0);
  auto record = NewRecord(*table);
  // A second attempt answers -50 again, so a preparation that failed is not kept as a success, and
  // no record gets stored.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kUpdating), -50);
    EXPECT_EQ(table->AppendRecord(record.data()), -50);
  }
  EXPECT_EQ(table->GetRecordCount(), 0);
}

TEST_F(TableExpressionsTest, ProceduralExpressionsOpenButAnswer187WhenEvaluated) {
  // The level-6 table gets "@Elso * 2" and the level-4 table "Elso * 2"; both tables are created
  // without error, and only BerechneFormeln answers -187.
  for (const auto& [level, expression] : {std::pair<int16_t, std::u16string>{6, u"@Elso * 2"}, {4, u"Elso * 2"}}) {
    SCOPED_TRACE(level);
    // A fresh fixture for each level gives each table its own path and services.
    TTableFixture fixture;
    fixture.Services.CalculationFactory = &Calculations;
    fixture.Services.ConditionFactory = &Conditions;
    auto table = fixture.NewTable();
    table->SetLevel(level);
    ASSERT_EQ(table->AddColumn(u"Elso", ctInt16, 0, 0, u"", u""), 0);
    ASSERT_EQ(table->AddColumn(u"Calc", ctInt16, 0, colopt::kComputed, u"", expression), 0);
    ASSERT_EQ(table->NewFile(fixture.Path(level == 6 ? "Tpl.tdbt" : "Tpl.dat"), {}, {}, {}), 0);
    auto record = NewRecord(*table);
    EXPECT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kUpdating), -187);
  }
  TTdbConditionFactory conditions;
  auto condition = conditions.Compile(u"@Elso > 1", 6);
  // Compiling at level 6 keeps the text without the @; the condition still prepares with no key
  // columns, but Evaluate throws ETdbEngine.
  EXPECT_EQ(condition->Text(), u"Elso > 1");
  condition->Prepare({});
  EXPECT_THROW(condition->Evaluate(nullptr), ETdbEngine);
  auto calculation = Calculations.Compile(u"@Elso", 5);
  // A calculation compiled at level 5 from "@Elso" is flagged procedural, and its expression keeps
  // no @.
  EXPECT_TRUE(calculation->IsProcedural());
  EXPECT_EQ(calculation->Expression(), u"Elso");
}

}  // namespace
}  // namespace tdb

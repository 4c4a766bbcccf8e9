// The table component: index switching, key search, ranges.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"
#include "DataLink.h"

namespace tdb::da::test {
namespace {

using TableTest = DataAccessTest;

// Buffer count 8 and MoveBy(17) place the current record past the first page. The test then checks
// three things. Setting the already active KOD index must leave the link's change counter alone.
// Switching to INDMN keeps record 17 current, and Next and Prior then follow name order. "KOD.ind"
// is stored without its suffix.
TEST_F(TableTest, SwitchingTheIndexKeepsTheCurrentRecord) {
  MakeQel(40);
  auto table = NewTable();
  TDataSource source;
  source.SetDataSet(table.get());
  TCountingLink link;
  link.SetBufferCount(8);
  link.SetDataSource(&source);
  table->Open();
  table->MoveBy(17);
  const TQelRecord expected = SampleRecord(17);
  // Read just before the first SetIndexName, so only changes caused by that call are counted.
  const int changes = link.Changes;
  table->SetIndexName(u"KOD");
  EXPECT_EQ(link.Changes, changes) << "the same index re-read the buffers";

  table->SetIndexName(u"INDMN");
  EXPECT_EQ(Kod(*table), expected.Kod);
  EXPECT_EQ(table->FieldByName(u"MEGNEV").AsString(), expected.Megnev);
  // Neighbours now follow the name order.
  const std::u16string here = table->FieldByName(u"MEGNEV").AsString();
  table->Next();
  // Under INDMN the next record's name sorts strictly after the current one.
  EXPECT_LT(here, table->FieldByName(u"MEGNEV").AsString());
  table->Prior();
  EXPECT_EQ(Kod(*table), expected.Kod);

  // IndexName reports "KOD" for "KOD.ind", and the current record still survives the switch back.
  table->SetIndexName(u"KOD.ind");
  EXPECT_EQ(table->IndexName(), u"KOD");
  EXPECT_EQ(Kod(*table), expected.Kod);
  table->Next();
  // Under KOD again, Next reaches sample record 18, because codes follow record order.
  EXPECT_EQ(Kod(*table), SampleRecord(18).Kod);
}

// An unknown index throws EDatabaseError naming it.
TEST_F(TableTest, AnUnknownIndexIsNamedInTheError) {
  MakeQel(3);
  auto table = NewTable();
  table->Open();
  try {
    table->SetIndexName(u"NINCS");
    FAIL() << "an unknown index was accepted";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "The index NINCS does not exist");
  }
  // After the throw, IndexName still returns the refused name, and the cursor stays on the first
  // record, K0000.
  EXPECT_EQ(table->IndexName(), u"NINCS");
  EXPECT_EQ(Kod(*table), u"K0000");
}

// GetIndexNames gives no order the test relies on, hence the sort before comparing.
TEST_F(TableTest, IndexDefinitionsComeFromTheEngine) {
  MakeQel(1);
  auto table = NewTable();
  table->Open();
  ASSERT_EQ(table->IndexDefs().size(), 2u);
  std::vector<std::u16string> names = table->GetIndexNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"INDMN", u"KOD"}));
  for (const TTdbIndexDef& def : table->IndexDefs()) {
    EXPECT_EQ(def.Fields, def.Name == u"KOD" ? u"KOD" : u"MEGNEV");
    // Options is a bit set. Masking with ixUnique shows that only KOD is unique.
    EXPECT_EQ((def.Options & static_cast<uint32_t>(TIndexOption::ixUnique)) != 0, def.Name == u"KOD");
  }
}

// These values are read when the table opens: no encryption, a positive capacity, level 6 and no
// check constraints.
TEST_F(TableTest, TableInformationIsReadAtOpen) {
  MakeQel(1);
  auto table = NewTable();
  table->Open();
  EXPECT_EQ(table->EncryptionMethod(), TTdbEncryptionMethod::temNone);
  EXPECT_GT(table->Capacity(), 0);
  EXPECT_EQ(table->TableLevel(), 6);
  EXPECT_TRUE(table->CheckConstraints().empty());
}

// "K001" is a prefix below K0010, so the search stops there. "K00155" lies between K0015 and
// K0016, so it lands on K0016. An empty text lands on the first key. "Z" is above every code, so
// it ends on the last record. Under INDMN, record 0's name begins with 'a' + 25 - 0 = 'z'.
TEST_F(TableTest, FindNearestLandsOnTheFirstKeyNotBelowTheText) {
  MakeQel(30);
  auto table = NewTable();
  table->Open();
  struct TCase {
    std::u16string Index;
    std::u16string Text;
    std::u16string WantedKod;  // empty: the last record of the order
  };
  // Names begin with two letters: record i starts with 'a' + 25 - i % 26.
  const std::vector<TCase> cases = {
      {u"KOD", u"K001", u"K0010"},       {u"KOD", u"K00155", u"K0016"}, {u"KOD", u"", u"K0000"},
      {u"KOD", u"Z", u""},               {u"INDMN", u"z", SampleRecord(0).Kod},
      {u"INDMN", u"", u"first"},         {u"INDMN", u"zz", u""},
  };
  for (const TCase& c : cases) {
    table->SetIndexName(c.Index);
    table->FindNearest({c.Text});
    // An empty WantedKod means the found record must be the one Last reaches.
    if (c.WantedKod.empty()) {
      const std::u16string found = Kod(*table);
      table->Last();
      EXPECT_EQ(found, Kod(*table)) << ToUtf8(c.Index) << " '" << ToUtf8(c.Text) << "'";
    } else if (c.WantedKod == u"first") {
      const std::u16string found = Kod(*table);
      table->First();
      EXPECT_EQ(found, Kod(*table)) << ToUtf8(c.Index);
    } else {
      EXPECT_EQ(Kod(*table), c.WantedKod) << ToUtf8(c.Index) << " '" << ToUtf8(c.Text) << "'";
    }
  }
}

// On an exact match FindKey returns true and moves to the record. On a miss it returns false and
// leaves the cursor on K0012.
TEST_F(TableTest, FindKeyAnswersWhetherTheKeyIsThereAndStaysOtherwise) {
  MakeQel(20);
  auto table = NewTable();
  table->Open();
  EXPECT_TRUE(table->FindKey({std::u16string(u"K0012")}));
  EXPECT_EQ(Kod(*table), u"K0012");
  EXPECT_FALSE(table->FindKey({std::u16string(u"K00125")}));
  EXPECT_EQ(Kod(*table), u"K0012");
  table->Next();
  EXPECT_EQ(Kod(*table), u"K0013");
  // SetIndexFieldNames clears IndexName and keeps the current record. FindKey then has no active
  // index and throws.
  table->SetIndexFieldNames(u"MEGNEV");
  EXPECT_EQ(Kod(*table), u"K0013");
  EXPECT_EQ(table->IndexName(), u"");
  try {
    table->FindKey({std::u16string(u"K0001")});
    FAIL() << "FindKey without IndexName";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "GotoKey needs an active index");
  }
}

// The first call passes two values for the one-field KOD index, which throws with the index's
// field count. The SetKey, field assignment, Post and GotoKey sequence is the step-wise search.
// SetKey enters dsSetKey, Post returns to dsBrowse, and GotoKey reports the match.
TEST_F(TableTest, KeyBuffersTakeAtMostTheIndexFields) {
  MakeQel(5);
  auto table = NewTable();
  table->Open();
  try {
    table->FindNearest({std::u16string(u"K"), std::u16string(u"x")});
    FAIL() << "two values for a one-field index";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Active index has only 1 fields");
  }
  table->SetKey();
  EXPECT_EQ(table->State(), TDataSetState::dsSetKey);
  table->FieldByName(u"KOD").SetAsString(u"K0003");
  table->Post();
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(Kod(*table), u"K0003");
}

// Both bounds are inclusive: K0005 to K0009 gives 5 records. CancelRange keeps the current record
// and brings the count back to 30.
TEST_F(TableTest, ARangeLimitsTheRecords) {
  MakeQel(30);
  auto table = NewTable();
  table->Open();
  table->SetRange({std::u16string(u"K0005")}, {std::u16string(u"K0009")});
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(Kod(*table), u"K0005");
  table->Last();
  EXPECT_EQ(Kod(*table), u"K0009");
  table->CancelRange();
  EXPECT_EQ(Kod(*table), u"K0009");
  EXPECT_EQ(table->RecordCount(), 30);
}

// Levels 0 and 7 throw and 6 is kept. The checks run on a table built directly, with no name and
// never opened.
TEST_F(TableTest, TableLevelAcceptsOneToSix) {
  TTdbTable table;
  EXPECT_THROW(table.SetTableLevel(7), EDatabaseError);
  EXPECT_THROW(table.SetTableLevel(0), EDatabaseError);
  table.SetTableLevel(6);
  EXPECT_EQ(table.TableLevel(), 6);
}

// The error message quotes the component name passed to NewTable, not the empty table name.
TEST_F(TableTest, ATableWithoutNameIsRefusedWithTheComponentName) {
  MakeQel(0);
  auto table = NewTable(u"Table7");
  table->SetTableName(u"");
  try {
    table->Open();
    FAIL() << "opened without a table name";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "No table name defined for \"Table7\".");
  }
}

}  // namespace
}  // namespace tdb::da::test

/*
 * Tests TTdbBaseTable through TTableFixture, which creates, opens and reopens the "Qel" table with
 * its KOD and INDMN indexes and records through a fault-counting file system. Appending, deleting
 * and replacing must keep every index in step with the records, and Findings, the table's own
 * consistency check, must stay empty afterwards. A TRecordingListener added as an accessor records
 * the notifications a change sends, such as "moved 3 5". Other tests cover record ids, access
 * rights, the shared lock file, encryption, user and temporary indexes, expressions and edit
 * locks. A second fixture installs test calculation and condition factories to check computed
 * columns and check conditions.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ColumnExpressions.h"
#include "TableFixture.h"
#include "TdbHeapDataFile.h"
#include "TdbIndexKind.h"

namespace tdb {
namespace {

using test::TTableFixture;

class BaseTableTest : public ::testing::Test {
 protected:
  // Appends the records A1 .. An (names in reverse order, so the two indexes differ).
  void Fill(TTdbBaseTable& table, int count) {
    // Record i gets the code "A" followed by i and the name "Név " followed by 10 - i. For up to
    // nine records, the names therefore sort in the reverse order of the codes: A1 gets "Név 9"
    // and A3 gets "Név 7".
    for (int i = 1; i <= count; ++i) {
      const std::u16string n = IntToText(i);
      std::vector<uint8_t> record = TTableFixture::Record(table, u"A" + n, u"Név " + IntToText(10 - i));
      ASSERT_EQ(table.AppendRecord(record.data()), i);
    }
  }

  TTableFixture Fixture;
};

TEST_F(BaseTableTest, AppendedRecordsReadBackInEveryIndexAfterReopening) {
  {
    auto table = Fixture.CreateClassification();
    Fill(*table, 3);
    table->Close();
  }
  auto table = Fixture.OpenClassification();
  EXPECT_EQ(table->GetRecordCount(), 3);
  // KOD sorts by code. INDMN sorts by name, which runs the other way, so A3 ("Név 7") comes first.
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")),
            (std::vector<std::u16string>{u"A1", u"A2", u"A3"}));
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"INDMN")),
            (std::vector<std::u16string>{u"A3", u"A2", u"A1"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(BaseTableTest, DeletingMovesTheLastRecordIntoTheFreedSlotInEveryIndex) {
  auto table = Fixture.CreateClassification();
  Fill(*table, 5);
  test::TRecordingListener listener;
  table->AddAccessor(&listener);
  // Deleting record 3 of 5 moves the last record, A5, into slot 3, giving A1 A2 A5 A4, and the
  // listener sees "moved 3 5". A4 is then last, so deleting record 4 moves nothing and is reported
  // as "moved 4 0". Record 4 and record 0 then no longer exist, and both answer 19.
  ASSERT_EQ(table->DeleteRecord(3), 0);
  EXPECT_EQ(table->GetRecordCount(), 4);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"A1", u"A2", u"A5", u"A4"}));
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")),
            (std::vector<std::u16string>{u"A1", u"A2", u"A4", u"A5"}));
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"INDMN")),
            (std::vector<std::u16string>{u"A5", u"A4", u"A2", u"A1"}));
  // The last record goes without a move.
  ASSERT_EQ(table->DeleteRecord(4), 0);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"A1", u"A2", u"A5"}));
  EXPECT_EQ(listener.Calls, (std::vector<std::string>{"moved 3 5", "moved 4 0"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_EQ(table->DeleteRecord(4), -19);
  EXPECT_EQ(table->DeleteRecord(0), -19);
  table->RemoveAccessor(&listener);
}

TEST_F(BaseTableTest, ADuplicateUniqueKeyIsRefusedAndChangesNothing) {
  auto table = Fixture.CreateClassification();
  Fill(*table, 2);
  std::vector<uint8_t> duplicate = TTableFixture::Record(*table, u"A2", u"Más");
  // A second A2 breaks the unique KOD index. The call answers -30, the fixture records error 30,
  // and no index changes.
  EXPECT_EQ(table->AppendRecord(duplicate.data()), -30);
  EXPECT_EQ(Fixture.LastError, 30);
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"INDMN")),
            (std::vector<std::u16string>{u"A2", u"A1"}));
  // Replacing a record by itself is no duplicate; taking another's key is.
  std::vector<uint8_t> first = TTableFixture::Record(*table, u"A1", u"Új név");
  // The unique check leaves out the record being replaced, so keeping its own code A1 passes.
  EXPECT_EQ(table->ReplaceRecord(first.data(), first.data(), 1), 0);
  std::vector<uint8_t> clash = TTableFixture::Record(*table, u"A2", u"Új név");
  // A2 belongs to record 2, so the replacement is refused and the record order stays A1 A2.
  EXPECT_EQ(table->ReplaceRecord(clash.data(), first.data(), 1), -30);
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"A1", u"A2"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(BaseTableTest, ReplacingMovesOnlyTheItemsThatChanged) {
  auto table = Fixture.CreateClassification();
  Fill(*table, 3);
  test::TRecordingListener listener;
  table->AddAccessor(&listener);
  std::vector<uint8_t> renamed = TTableFixture::Record(*table, u"A0", u"Név 7");
  // Record 3 (A3, "Név 7") takes the code A0 and keeps its name. Only the KOD item moves, putting
  // A0 first, and the listener sees one "changed 3".
  ASSERT_EQ(table->ReplaceRecord(renamed.data(), renamed.data(), 3), 0);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")),
            (std::vector<std::u16string>{u"A0", u"A1", u"A2"}));
  EXPECT_EQ(listener.Calls, (std::vector<std::string>{"changed 3"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  table->RemoveAccessor(&listener);
}

// The writes of a change of MEGYS alone, on tables with and without indexes, are the same:
// no index file is written.
TEST_F(BaseTableTest, ChangingANonIndexedColumnWritesNoIndexFile) {
  // The lambda builds a fresh table with the same three columns, with or without indexes. It
  // flushes before counting, so only the writes of the MEGYS replacement are compared.
  const auto writesOfUnitChange = [&](bool withIndexes) {
    auto table = Fixture.NewTable();
    EXPECT_EQ(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"MEGNEV", ctString, 100, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"MEGYS", ctString, 10, colopt::kNullable, u"", u""), 0);
    if (withIndexes) {
      table->AddIndex(u"KOD", u"KOD", true);
      table->AddIndex(u"INDMN", u"MEGNEV", false);
    }
    EXPECT_EQ(table->NewFile(Fixture.Path(withIndexes ? "Indexed.tdbt" : "Plain.tdbt"), {}, {}, {}), 0);
    std::vector<uint8_t> record = TTableFixture::Record(*table, u"K", u"Név", u"db");
    EXPECT_EQ(table->AppendRecord(record.data()), 1);
    EXPECT_EQ(table->Flush(), 0);
    const int before = Fixture.Faults().WriteCount();
    std::vector<uint8_t> changed = TTableFixture::Record(*table, u"K", u"Név", u"kg");
    EXPECT_EQ(table->ReplaceRecord(changed.data(), record.data(), 1), 0);
    EXPECT_EQ(table->Flush(), 0);
    return Fixture.Faults().WriteCount() - before;
  };
  const int plain = writesOfUnitChange(false);
  EXPECT_GT(plain, 0);
  EXPECT_EQ(writesOfUnitChange(true), plain);
}

TEST_F(BaseTableTest, RecordIdsStartAtTheColumnsStartValue) {
  // The second argument is the start value of the record id column, so the first appended record
  // gets id 100 and the next free id becomes 101.
  auto table = Fixture.CreateClassification(6, 100);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"Első");
  ASSERT_EQ(table->InitRecord(record.data(), true), 0);
  table->SetAsStringW(record.data(), 2, u"A1");
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  EXPECT_EQ(table->ReadRecordId(1), 100);
  EXPECT_EQ(table->ReadNextRecordId(), 101);
  // A record without an id gets the next one on appending.
  std::vector<uint8_t> second = TTableFixture::Record(*table, u"A2", u"Második");
  // This record carries no id, so appending assigns it 101. FindRecordId answers 0 for id 0 and
  // for an unknown id.
  ASSERT_EQ(table->AppendRecord(second.data()), 2);
  EXPECT_EQ(table->ReadRecordId(2), 101);
  EXPECT_EQ(table->FindRecordId(101), 2);
  EXPECT_EQ(table->FindRecordId(0), 0);
  EXPECT_EQ(table->FindRecordId(999), 0);
  // Deleting record 1 moves the last record, id 101, into slot 1, so 101 is now found there and
  // 100 is gone.
  ASSERT_EQ(table->DeleteRecord(1), 0);
  EXPECT_EQ(table->FindRecordId(101), 1);
  EXPECT_EQ(table->FindRecordId(100), 0);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST_F(BaseTableTest, RecordIdsNeedARecordIdColumnAndTheAppendRight) {
  auto table = Fixture.CreateClassification();
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  // The default classification table has no record id column, so these calls answer 64.
  // GetRecordId answers -1 and sets the id to INT32_MIN.
  EXPECT_EQ(table->SetAutoNum(record.data()), -64);
  EXPECT_EQ(table->ReadRecordId(1), -64);
  int32_t recordId = 0;
  EXPECT_EQ(table->GetRecordId(record.data(), recordId), -1);
  EXPECT_EQ(recordId, INT32_MIN);
}

TEST_F(BaseTableTest, ATableOpenedSharedReadOnlyRefusesChanges) {
  Fixture.CreateClassification()->Close();
  auto table = Fixture.OpenClassification(6, tdbright::kSharedReadOnly);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"Első");
  // A table opened shared and read-only refuses an append with 160 and a new index with 149.
  EXPECT_EQ(table->AppendRecord(record.data()), -160);
  EXPECT_EQ(table->CreateUserIndex(u"MEGYS", u"MEGYS", false), -149);
}

TEST_F(BaseTableTest, SharedUseLogsIntoTheLockFileWithTheSessionsStationNumber) {
  auto table = Fixture.NewTable();
  // A missing file answers 37. An exclusive table leaves no lock file behind.
  EXPECT_EQ(table->Open(Fixture.Path("Missing.tdbt"), TTableFixture::kExclusiveRights, u"", false), -37);
  Fixture.CreateClassification()->Close();
  EXPECT_FALSE(Fixture.Exists("Qel.tdbl"));
  // Opening shared with rights 0x0F fails with 107 until the session has a station number. Setup
  // then creates Qel.tdbl.
  EXPECT_EQ(table->Open(Fixture.Path("Qel.tdbt"), 0x0F, u"", false), -107);
  Fixture.Services.StationNumber = 7;
  ASSERT_EQ(table->Open(Fixture.Path("Qel.tdbt"), 0x0F, u"", false), 0);
  ASSERT_EQ(table->Setup(false), 0);
  EXPECT_TRUE(Fixture.Exists("Qel.tdbl"));
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"Első");
  EXPECT_EQ(table->AppendRecord(record.data()), 1);
  table->Close();
  EXPECT_FALSE(Fixture.Exists("Qel.tdbl"));  // the last session out removes it
  EXPECT_EQ(Fixture.OpenClassification()->GetRecordCount(), 1);
}

TEST_F(BaseTableTest, LevelSixIndexesAreEncryptedWithTheTablesCipher) {
  auto table = Fixture.NewTable();
  // Rijndael with the password "titok" also encrypts the index. The index file must therefore not
  // contain the code either as bytes or as UTF-16LE, which is what "T\0I\0T\0K" spells.
  table->SetEncryption(TdwEncryptionMethod::emRijndael, u"titok");
  ASSERT_EQ(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
  table->AddIndex(u"KOD", u"KOD", true);
  ASSERT_EQ(table->NewFile(Fixture.Path("Secret.tdbt"), {}, {}, {}), 0);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  table->SetAsStringW(record.data(), 1, u"TITKOSKOD");
  ASSERT_EQ(table->AppendRecord(record.data()), 1);
  table->Close();
  const std::string index = Fixture.ReadAll("Secret!KOD.tdbi");
  EXPECT_EQ(index.find("TITKOSKOD"), std::string::npos);
  EXPECT_EQ(index.find(std::string("T\0I\0T\0K", 7)), std::string::npos);

  auto reopened = Fixture.NewTable();
  // Reopening with the same password has to read the code back through the encrypted index.
  ASSERT_EQ(reopened->Open(Fixture.Path("Secret.tdbt"), TTableFixture::kExclusiveRights, u"titok", false), 0);
  ASSERT_EQ(reopened->Setup(false), 0);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*reopened, 0), std::vector<std::u16string>{u"TITKOSKOD"});
}

TEST_F(BaseTableTest, UserIndexesAreMadeFromTheRecordsRemovedAndRebuilt) {
  auto table = Fixture.CreateClassification();
  Fill(*table, 4);
  // The "-" before KOD sorts that column descending, which yields A4 down to A1 here.
  const int16_t indexNo = table->CreateUserIndex(u"ByUnitDesc", u"MEGYS, -KOD", false);
  ASSERT_GE(indexNo, 0);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, indexNo),
            (std::vector<std::u16string>{u"A4", u"A3", u"A2", u"A1"}));
  // A "sys_" prefix answers 176, an existing name 71, and a name with path characters 58.
  EXPECT_EQ(table->CreateUserIndex(u"sys_Mine", u"KOD", false), -176);
  EXPECT_EQ(table->CreateUserIndex(u"ByUnitDesc", u"KOD", false), -71);
  EXPECT_EQ(table->CreateUserIndex(u"..\\x/y", u"KOD", false), -58);
  EXPECT_EQ(table->RegenIndex(), 0);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  table->Close();

  auto reopened = Fixture.OpenClassification();
  ASSERT_EQ(reopened->FindIndexByName(u"ByUnitDesc"), indexNo);
  test::TRecordingListener reader;
  // An accessor that reads the index blocks its removal with 116. Once the accessor lets go, the
  // removal succeeds, notifies "index removed", deletes the file and survives a reopen.
  reader.ReadsIndex = indexNo;
  reopened->AddAccessor(&reader);
  EXPECT_EQ(reopened->DeleteIndex(indexNo), -116);
  reader.ReadsIndex = -1;
  EXPECT_EQ(reopened->DeleteIndex(indexNo), 0);
  EXPECT_EQ(reader.Calls, std::vector<std::string>{"index removed " + std::to_string(indexNo)});
  EXPECT_FALSE(Fixture.Exists("Qel!ByUnitDesc.tdbi"));
  reopened->RemoveAccessor(&reader);
  reopened->Close();
  EXPECT_EQ(Fixture.OpenClassification()->FindIndexByName(u"ByUnitDesc"), -1);
}

// Temporary indexes are the engine's own: made and removed without the index right, named
// "tmp" and a free number, listed in the table file.
TEST_F(BaseTableTest, TemporaryIndexesNeedNoIndexRightAndTakeFreeNames) {
  auto created = Fixture.CreateClassification();
  Fill(*created, 4);
  created->Close();
  // Exclusive use with the append right alone lacks the index right, so a user index is refused
  // with 149 while temporary ones are allowed.
  auto table = Fixture.OpenClassification(6, tdbright::kExclusive | tdbright::kAppend);
  EXPECT_EQ(table->CreateUserIndex(u"ByUnit", u"MEGYS", false), -149);
  const int16_t first = table->CreateTemporaryIndex(u"MEGYS, -KOD");
  ASSERT_GE(first, 0);
  // IndexKindOf classifies the generated name as temporary.
  EXPECT_EQ(IndexKindOf(table->GetIndexName(first), 6), TTdbIndexKind::tikTemporary);
  EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, first), (std::vector<std::u16string>{u"A4", u"A3", u"A2", u"A1"}));
  const int16_t second = table->CreateTemporaryIndex(u"MEGNEV");
  ASSERT_GE(second, 0);
  EXPECT_NE(table->GetIndexName(second), table->GetIndexName(first));
  // An expression naming an unknown column answers 98.
  EXPECT_EQ(table->CreateTemporaryIndex(u"NoSuchColumn"), -98);
  const std::u16string dropped = table->GetIndexName(first);
  const std::u16string kept = table->GetIndexName(second);
  EXPECT_EQ(table->DeleteIndex(first), 0);
  // Removing the first temporary index leaves the second one's file in place until the table
  // closes.
  EXPECT_TRUE(Fixture.Exists("Qel!" + Utf16ToUtf8(kept) + ".tdbi"));
  // Closing the table it uses alone drops the other one too.
  table->Close();

  auto reopened = Fixture.OpenClassification();
  EXPECT_EQ(reopened->FindIndexByName(dropped), -1);
  EXPECT_EQ(reopened->FindIndexByName(kept), -1);
  EXPECT_FALSE(Fixture.Exists("Qel!" + Utf16ToUtf8(kept) + ".tdbi"));
  EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{});
}

// An index name read from the table file that reaches into another directory is refused.
TEST_F(BaseTableTest, IndexNamesWithAPathAreNotOpened) {
  Fixture.CreateClassification()->Close();
  {
    // Reaches past the table to the heap data file, appending a name that leads out of the
    // directory to the index list stored in "Qel.tdbt".
    TTdbPageManager pageManager;
    pageManager.RegisterClient(1, 256);
    TTdbHeapDataFile file(std::make_unique<TTdbClientStorage>(pageManager, Fixture.Faults(), 1, nullptr));
    file.Storage().SetName(Fixture.Path("Qel.tdbt"));
    TTdbTableSchema schema;
    file.Open(false, true, u"", schema);
    file.IndexNames().push_back(u"../Elsewhere");
    file.WriteIndexNames();
    file.Flush();
    file.Close();
  }
  // Opening reports error 58 for the bad name and still opens the table's two own indexes.
  auto table = Fixture.OpenClassification();
  EXPECT_EQ(Fixture.LastError, 58);
  EXPECT_EQ(table->GetIndexCount(), 2);
  EXPECT_EQ(table->FindIndexByName(u"../Elsewhere"), -1);
}

TEST_F(BaseTableTest, ATableThatIsNotOpenAnswersErrors) {
  // A table that was never opened answers 87 for Setup and SetNextRecordId, 19 for a read and 36
  // for DeleteIndex. Flush, RegenIndex and Check have nothing to do.
  auto table = Fixture.NewTable();
  std::vector<uint8_t> record(16);
  EXPECT_EQ(table->Setup(false), -87);
  EXPECT_EQ(table->ReadRecord(1, record.data()), -19);
  EXPECT_EQ(table->SetNextRecordId(5), -87);
  EXPECT_EQ(table->RegenIndex(), 0);  // nothing to rebuild without the index right
  EXPECT_EQ(table->DeleteIndex(0), -36);
  EXPECT_EQ(table->Flush(), 0);
  EXPECT_TRUE(table->Check().empty());
}

TEST_F(BaseTableTest, SystemIndexesCannotBeRemoved) {
  // With start value 1 the table has a record id column and so an Inr index. System indexes answer
  // 34, and an index number that does not exist answers 36.
  auto table = Fixture.CreateClassification(6, 1);
  ASSERT_NE(table->GetInrIndexNo(), kNoIndexNo);
  EXPECT_EQ(table->DeleteIndex(table->GetInrIndexNo()), -34);
  EXPECT_EQ(table->DeleteIndex(40), -36);
}

TEST_F(BaseTableTest, AnIdIndexThatCannotBeOpenedFallsBackToTheRecordIdIndexOnlyWhenForced) {
  {
    auto table = Fixture.NewTable();
    // Giving the record id column "KOD" as its specification makes the id index separate from the
    // Inr index.
    ASSERT_EQ(table->AddColumn(u"ID", ctRecordId, 1, 0, u"KOD", u""), 0);
    ASSERT_EQ(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
    ASSERT_EQ(table->NewFile(Fixture.Path("Ids.tdbt"), {}, {}, {}), 0);
    ASSERT_NE(table->GetIdIndexNo(), table->GetInrIndexNo());
  }
  // Cutting the sys_Id index file to 3 bytes makes it unreadable. Without force, Setup fails with
  // 95; with force, Setup(true) falls back to sys_Inr.
  std::filesystem::resize_file(Fixture.Path("Ids!sys_Id.tdbi"), 3);
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    auto table = Fixture.NewTable();
    ASSERT_EQ(table->Open(Fixture.Path("Ids.tdbt"), TTableFixture::kExclusiveRights, u"", force), 0);
    if (!force) {
      EXPECT_EQ(table->Setup(false), -95);
      continue;
    }
    ASSERT_EQ(table->Setup(true), 0);
    EXPECT_EQ(table->GetIdIndexNo(), table->GetInrIndexNo());
    EXPECT_EQ(table->GetIndexName(table->GetIdIndexNo()), u"sys_Inr");
  }
}

TEST_F(BaseTableTest, EmptyingTheTableEmptiesEveryIndexAndRestartsTheIds) {
  auto table = Fixture.CreateClassification(6, 100);
  Fill(*table, 3);
  test::TRecordingListener listener;
  table->AddAccessor(&listener);
  // ClearDat answers the number of records removed. Afterwards the listener sees one "emptied" and
  // the next id returns to the start value 100.
  EXPECT_EQ(table->ClearDat(), 3);
  EXPECT_EQ(table->GetRecordCount(), 0);
  EXPECT_EQ(listener.Calls, std::vector<std::string>{"emptied"});
  TTdbLongIndexInfo item;
  EXPECT_EQ(table->FindFirstIndexInfo(table->FindIndexByName(u"KOD"), item), 1);
  EXPECT_EQ(table->ReadNextRecordId(), 100);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  table->RemoveAccessor(&listener);
}

TEST_F(BaseTableTest, ExpressionsWithoutTheConditionLayerAnswerAClearError) {
  // This fixture installs no calculation or condition factory.
  auto table = Fixture.NewTable();
  ASSERT_EQ(table->AddColumn(u"Price", ctFloat, 2, colopt::kNullable, u"", u""), 0);
  ASSERT_EQ(table->AddColumn(u"Total", ctFloat, 2, colopt::kNullable | colopt::kComputed, u"", u"Price * 2"), 0);
  ASSERT_EQ(table->NewFile(Fixture.Path("Calc.tdbt"), {{u"Positive", u"Price > 0"}}, {}, {}), 0);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  // Computing the formulas answers 187, and an append that needs them is refused without storing
  // anything.
  EXPECT_EQ(table->BerechneFormeln(record.data(), calcpurpose::kUpdating), -187);
  EXPECT_EQ(table->AppendRecord(record.data()), -187);
  EXPECT_EQ(table->GetRecordCount(), 0);
}

TEST_F(BaseTableTest, EditLocksRefuseARecordAnotherAccessorEdits) {
  auto table = Fixture.CreateClassification();
  Fill(*table, 2);
  // The listener edits record 2. A check without an accessor, and a delete, are refused with 105,
  // while the listener itself may edit record 2.
  table->ActivateEditLocks(true);
  test::TRecordingListener other;
  other.Editing = 2;
  table->AddAccessor(&other);
  EXPECT_EQ(table->CheckEdit(2, nullptr), -105);
  EXPECT_EQ(table->DeleteRecord(2), -105);
  EXPECT_EQ(table->CheckEdit(2, &other), 0);
  EXPECT_EQ(table->CheckEdit(1, &other), -105);  // this table already edits record 2
  table->EndEdit(2);
  // EndEdit(2) releases this table's lock, so the listener may move on to record 1.
  EXPECT_EQ(table->CheckEdit(1, &other), 0);
  table->EndEdit(1);
  table->RemoveAccessor(&other);
}

// Columns A = B+1 and B = C+1 (computed on every update) and C; a check C>0.
class CalculatedColumnTest : public ::testing::Test {
 protected:
  // The factories must be installed before the columns and the check are defined. Fields are
  // numbered from 1 (A=1, B=2, C=3, D=4), and D's expression, which is not computed, serves as a
  // default value.
  CalculatedColumnTest() {
    Fixture.Services.CalculationFactory = &Calculations;
    Fixture.Services.ConditionFactory = &Conditions;
    Table = Fixture.NewTable();
    EXPECT_EQ(Table->AddColumn(u"A", ctLongInt, 0, colopt::kNullable | colopt::kComputed, u"", u"B+1"), 0);
    EXPECT_EQ(Table->AddColumn(u"B", ctLongInt, 0, colopt::kNullable | colopt::kComputed, u"", u"C+1"), 0);
    EXPECT_EQ(Table->AddColumn(u"C", ctLongInt, 0, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(Table->AddColumn(u"D", ctLongInt, 0, 0, u"", u"C+100"), 0);
    EXPECT_EQ(Table->NewFile(Fixture.Path("Calc.tdbt"), {{u"Positive", u"C>0"}}, {}, {}), 0);
  }

  int64_t Value(const std::vector<uint8_t>& record, int fieldNo) {
    int32_t value = 0;
    // A read that GetInt32 refuses shows up as -1.
    return Table->GetInt32(record.data(), fieldNo, value) ? value : -1;
  }

  test::TPlusCalculationFactory Calculations;
  test::TGreaterConditionFactory Conditions;
  TTableFixture Fixture;
  std::unique_ptr<TTdbBaseTable> Table;
};

TEST_F(CalculatedColumnTest, ACalculationReadingALaterCalculatedColumnSettlesInTheSecondPass) {
  std::vector<uint8_t> record(static_cast<size_t>(Table->GetRecordSize()));
  Table->SetInt32(record.data(), 3, 5);
  // With C = 5, A is computed before B has its value, so a second pass settles B = 6 and then A =
  // 7.
  ASSERT_EQ(Table->BerechneFormeln(record.data(), calcpurpose::kUpdating), 0);
  EXPECT_EQ(Value(record, 2), 6);
  EXPECT_EQ(Value(record, 1), 7);
  EXPECT_EQ(Value(record, 4), 0);  // a default value is no purpose of updating
  ASSERT_EQ(Table->BerechneFormeln(record.data(), calcpurpose::kInitialisation), 0);
  EXPECT_EQ(Value(record, 4), 105);
  // A NULL result for a column that takes no NULL.
  Table->SetNull(record.data(), 3);
  // A NULL C makes D = C+100 NULL. D takes no NULL, so initialisation answers 47.
  EXPECT_EQ(Table->BerechneFormeln(record.data(), calcpurpose::kInitialisation), -47);
}

TEST_F(CalculatedColumnTest, ARecordThatViolatesACheckIsRefused) {
  std::vector<uint8_t> record(static_cast<size_t>(Table->GetRecordSize()));
  Table->SetInt32(record.data(), 3, 0);
  // C = 0 fails the check C>0 with 167, and C = 1 passes it.
  EXPECT_EQ(Table->AppendRecord(record.data()), -167);
  Table->SetInt32(record.data(), 3, 1);
  EXPECT_EQ(Table->AppendRecord(record.data()), 1);
  Table->SetNull(record.data(), 3);  // unknown passes
  EXPECT_EQ(Table->ReplaceRecord(record.data(), record.data(), 1), 0);
}

}  // namespace
}  // namespace tdb

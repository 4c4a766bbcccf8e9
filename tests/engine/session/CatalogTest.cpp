// The catalogue: slots and the relation list, the in-use rule, closing unneeded relations,
// related tables opened with a table, slot exhaustion, and the unlock thread.
#include <gtest/gtest.h>

#include <filesystem>

#include "ChildProcess.h"
#include "MemoryRelation.h"
#include "SessionFixture.h"
#include "TdbTableFiles.h"

namespace tdb {
namespace {

using test::TMemoryRelation;
using test::TSessionFixture;
using test::TTestSession;

// Tests drive Session.Catalog from TSessionFixture, whose Open and NewAccessor helpers they use.
class CatalogTest : public TSessionFixture {};

TEST_F(CatalogTest, TwoCursorsShareOneSlotAndKeepTheTableOpenUntilBothClose) {
  CreateClassification({u"A1", u"B2"});
  TTdbCatalog& catalog = *Session.Catalog;
  const TTdbRltnIdx rltnIdx = Open("Qel");
  // The first table in an empty catalogue takes slot 1.
  ASSERT_EQ(rltnIdx, 1);
  TTdbRelation* relation = catalog.GetRelation(rltnIdx);
  // CalcRltnHdl turns the slot into a process-wide handle, TRelationList finds the same relation
  // under it, and GetRltnIdx maps the handle back.
  EXPECT_EQ(TRelationList::Instance().Find(catalog.CalcRltnHdl(rltnIdx)), relation);
  EXPECT_EQ(catalog.GetRltnIdx(catalog.CalcRltnHdl(rltnIdx)), rltnIdx);
  // Adding a table that is already open gives -35.
  EXPECT_EQ(catalog.AddTable("Qel", u"", kAllRights, false), -35);

  auto first = NewAccessor(rltnIdx);
  auto second = NewAccessor(rltnIdx);
  EXPECT_EQ(catalog.RelationCount(), 1);
  EXPECT_EQ(relation->GetCountAccessors(), 3);  // the default accessor and the two cursors'

  // -175 while any cursor holds the relation: first both cursors, then still the second.
  EXPECT_EQ(catalog.TryCloseRelation(rltnIdx, true, true), -175);
  first.reset();
  EXPECT_EQ(catalog.TryCloseRelation(rltnIdx, true, true), -175);
  // Closing unneeded tables leaves it open too, as long as a cursor remains.
  catalog.CloseUnneededTables(false, false);
  EXPECT_TRUE(catalog.IsValidRltnIdx(rltnIdx));

  second.reset();
  // With the last cursor gone the relation closes, and its slot, its handle in TRelationList and
  // its default accessor all go with it.
  catalog.CloseUnneededTables(false, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(rltnIdx));
  EXPECT_EQ(catalog.RelationCount(), 0);
  EXPECT_EQ(TRelationList::Instance().Find(catalog.CalcRltnHdl(rltnIdx)), nullptr);
  EXPECT_EQ(catalog.AccessorSet().GetAccessor(rltnIdx), nullptr);
}

TEST_F(CatalogTest, MissingTableIsError37AndLeavesNoSlot) {
  // The call returns -37 negated while LastError keeps 37, and nothing takes a slot.
  EXPECT_EQ(Session.Catalog->AddTable("Nowhere", u"", kAllRights, false), -37);
  EXPECT_EQ(Session.LastError, 37);
  EXPECT_EQ(Session.Catalog->RelationCount(), 0);
}

TEST_F(CatalogTest, RelationTableOfAnOpenTableIsNotClosedAsUnneeded) {
  CreateTable("Parts.tdbt", {{u"NAME", ctString, 20, u""}});
  CreateTable("Orders.tdbt", {{u"KOD", ctString, 10, u""}, {u"Items", ctRelation, 0, u"Parts"}});
  // The relation table's file name comes from TdbRelationTableFileName, and its two long-integer
  // columns are created here.
  const std::string relTable = TdbRelationTableFileName("Orders", "Items", 6);
  CreateTable(relTable, {{u"Left", ctLongInt, 4, u""}, {u"Right", ctLongInt, 4, u""}});
  TTdbCatalog& catalog = *Session.Catalog;

  // Opening Orders opens that relation table as well, found under its standard name.
  const TTdbRltnIdx orders = Open("Orders");
  const TTdbRltnIdx relation = catalog.FindRltnIdx(TdbStandardTableName(relTable));
  ASSERT_NE(relation, 0);
  ASSERT_EQ(catalog.LinkReferences(orders).size(), 1u);
  EXPECT_TRUE(catalog.LinkReferences(orders)[0].RelationColumn);
  EXPECT_EQ(catalog.LinkReferences(orders)[0].RelTable, relation);
  EXPECT_TRUE(catalog.HasLinkFields(orders));

  // While a cursor holds Orders, its relation table counts as in use and neither table closes.
  auto cursor = NewAccessor(orders);
  catalog.CloseUnneededTables(false, false);
  EXPECT_TRUE(catalog.IsValidRltnIdx(orders));
  EXPECT_TRUE(catalog.IsValidRltnIdx(relation));
  EXPECT_TRUE(catalog.IsInUse(relation));
  EXPECT_EQ(catalog.TryCloseRelation(relation, false, true), -175);

  cursor.reset();
  // Once the cursor goes, closing unneeded tables empties the catalogue.
  catalog.CloseUnneededTables(false, false);
  EXPECT_EQ(catalog.RelationCount(), 0);
}

TEST_F(CatalogTest, MissingRelationTableFailsTheOpenUnlessForced) {
  CreateTable("Orders.tdbt", {{u"KOD", ctString, 10, u""}, {u"Items", ctRelation, 0, u"Parts"}});
  // Without the relation table the open fails with -37 and leaves nothing open; passing true opens
  // Orders on its own in slot 1.
  EXPECT_EQ(Session.Catalog->AddTable("Orders", u"", kAllRights, false), -37);
  EXPECT_EQ(Session.Catalog->RelationCount(), 0);
  EXPECT_EQ(Session.Catalog->AddTable("Orders", u"", kAllRights, true), 1);
}

TEST_F(CatalogTest, LinkColumnOpensTheLinkedTableInTheNextFreeSlot) {
  CreateClassification({u"A1"});
  CreateTable("Customers.tdbt", {{u"NAME", ctString, 20, u""}});
  CreateTable("Orders.tdbt",
              {{u"KOD", ctString, 10, u""}, {u"Customer", ctLink, 4, u"Customers"}, {u"Lost", ctLink, 4, u"Nowhere"}});
  TTdbCatalog& catalog = *Session.Catalog;
  ASSERT_EQ(Open("Qel"), 1);

  // Orders takes slot 2 and its link target Customers takes the next free slot, 3.
  const TTdbRltnIdx orders = Open("Orders");
  EXPECT_EQ(orders, 2);
  EXPECT_EQ(catalog.FindRltnIdx("Customers"), 3);
  EXPECT_EQ(catalog.RelationCount(), 3);  // a table that cannot be opened is left out
  const auto& links = catalog.LinkReferences(orders);
  ASSERT_EQ(links.size(), 2u);
  // Lost names a table that does not exist, so its Linked stays 0 and DirectLinkSet holds slot 3
  // alone.
  EXPECT_EQ(links[0].Linked, 3);
  EXPECT_NE(links[0].LinkIndexNo, kNoIndexNo);
  EXPECT_EQ(links[1].Linked, 0);
  EXPECT_TRUE(catalog.DirectLinkSet(orders).test(3));
  EXPECT_EQ(catalog.DirectLinkSet(orders).count(), 1u);
  // Only relation columns keep their tables in use.
  EXPECT_FALSE(catalog.IsInUse(3));
}

TEST_F(CatalogTest, ParentTableOfAnIntegrityRuleIsOpenedWithItsChild) {
  CreateClassification({u"A1"});
  struct TCase {
    std::string Child;
    std::u16string Parent;
    std::u16string ParentColumns;
    int16_t Result;
  };
  // The failing cases run first so that each RelationCount check starts from an empty catalogue;
  // the last case opens child and parent. A missing parent gives -184, the case named Unindexed
  // gives -6.
  for (const TCase& c : {TCase{"Orphan", u"Nowhere", u"KOD", -184}, TCase{"Unindexed", u"Qel", u"MEGNEV,KOD", -6},
                         TCase{"Child", u"Qel", u"KOD", 1}}) {
    SCOPED_TRACE(c.Child);
    const TTdbForeignKeyDef rule{u"ToParent", u"KOD", c.Parent, c.ParentColumns, TTdbReferentialAction::traNone,
                                 TTdbReferentialAction::traNone};
    CreateTable(c.Child + ".tdbt", {{u"KOD", ctString, 17, u""}}, {}, nullptr, {rule});
    EXPECT_EQ(Session.Catalog->AddTable(c.Child, u"", kAllRights, false), c.Result);
    // The child with its parent, or nothing that the failed open opened.
    EXPECT_EQ(Session.Catalog->RelationCount(), c.Result > 0 ? 2 : 0);
  }
}

TEST_F(CatalogTest, ManagedDatabaseOpensTheTablesItLists) {
  CreateClassification({u"A1"});
  CreateTable("sys_UserColumns.tdbt", {{u"Table", ctString, 40, u""}, {u"Name", ctString, 40, u""}});
  // sys_UserTables gets one row naming Qel.
  CreateTable("sys_UserTables.tdbt", {{u"Name", ctString, 40, u""}, {u"FileName", ctString, 80, u""}}, {},
              [](TTdbBaseTable& table) {
                std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
                ASSERT_EQ(table.InitRecord(record.data(), false), 0);
                table.SetAsStringW(record.data(), 1, u"Qel");
                ASSERT_GT(table.AppendRecord(record.data()), 0);
              });
  // A second session over the same directory, made after the system tables exist, is managed;
  // Session, made before them, stays unmanaged.
  TTestSession managed(FPageManager, FDir.Path(), 2);
  EXPECT_EQ(managed.Catalog->DbManagementLevel(), TTdbManagementLevel::tmlManaged);
  // sys_UserTables takes slot 1 and Qel slot 3.
  EXPECT_EQ(managed.Catalog->FindRltnIdx("sys_UserTables"), 1);
  EXPECT_EQ(managed.Catalog->FindRltnIdx("Qel"), 3);
  // System tables stay when unneeded tables close.
  managed.Catalog->CloseUnneededTables(false, false);
  EXPECT_EQ(managed.Catalog->RelationCount(), 2);
  EXPECT_EQ(Session.Catalog->DbManagementLevel(), TTdbManagementLevel::tmlUnmanaged);
}

TEST_F(CatalogTest, UnneededTemporaryTableIsDeletedWithItsFiles) {
  CreateClassification({u"A1"});
  CreateTable("Tmp.tdbt", {{u"KOD", ctString, 17, u""}, {u"Memo", ctMemo, 0, u""}}, {{u"KOD", u"KOD"}});
  TTdbCatalog& catalog = *Session.Catalog;
  const TTdbRltnIdx kept = Open("Qel");
  // Built and set up outside the catalogue, then handed over with true as AddRelation's second
  // argument.
  auto temporary = std::make_unique<TTdbBaseTable>(FPageManager, Session.FileSystem, 1, &Session.Services);
  ASSERT_EQ(temporary->Open(FDir.File("Tmp.tdbt"), kAllRights, u"", false), 0);
  ASSERT_EQ(temporary->Setup(false), 0);
  const int16_t rltnIdx = catalog.AddRelation(std::move(temporary), true);
  ASSERT_EQ(rltnIdx, 2);
  ASSERT_TRUE(std::filesystem::exists(FDir.File("Tmp!KOD.tdbi")));
  ASSERT_TRUE(std::filesystem::exists(FDir.File("Tmp.tdbm")));

  // With true as first argument the temporary table closes and its table, index and memo files are
  // deleted, while Qel stays open.
  catalog.CloseUnneededTables(true, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(2));
  EXPECT_TRUE(catalog.IsValidRltnIdx(kept));
  for (const char* file : {"Tmp.tdbt", "Tmp!KOD.tdbi", "Tmp.tdbm"})
    EXPECT_FALSE(std::filesystem::exists(FDir.File(file))) << file;
  EXPECT_TRUE(std::filesystem::exists(FDir.File("Qel.tdbt")));
}

TEST_F(CatalogTest, FullCatalogClosesUnneededRelationsBeforeRefusingWith94) {
  TTdbCatalog& catalog = *Session.Catalog;
  std::vector<std::unique_ptr<TTdbAccessor>> cursors;
  // Relation i takes slot i + 1 and is held by a cursor, so when the loop ends no slot is free and
  // none is unneeded.
  for (int i = 0; i < kMaxRltnIdx; ++i) {
    const int16_t rltnIdx = catalog.AddRelation(
        std::make_unique<TMemoryRelation>(&Session.Services, u"M" + IntToText(i), 1));
    ASSERT_EQ(rltnIdx, i + 1);
    cursors.push_back(NewAccessor(static_cast<TTdbRltnIdx>(rltnIdx)));
  }
  // With no slot free, both AddRelation and AddTable give -94, and LastError holds 94.
  EXPECT_EQ(catalog.AddRelation(std::make_unique<TMemoryRelation>(&Session.Services, u"Extra", 1)), -94);
  EXPECT_EQ(Session.LastError, 94);
  CreateClassification({u"A1"});
  EXPECT_EQ(catalog.AddTable("Qel", u"", kAllRights, false), -94);

  cursors[99].reset();  // slot 100 is no longer used by a cursor
  // AddTable closes the unneeded relation in slot 100 and takes that slot, so the count stays at
  // kMaxRltnIdx.
  EXPECT_EQ(catalog.AddTable("Qel", u"", kAllRights, false), 100);
  EXPECT_EQ(catalog.RelationCount(), kMaxRltnIdx);
}

TEST_F(CatalogTest, UnlockThreadGivesBackReadLocksSoAnotherSessionCanWrite) {
  CreateClassification({u"A1", u"B2"});
  // A second session on the same files; its AddTable must return a positive slot.
  TTestSession other(FPageManager, FDir.Path(), 2);
  const TTdbRltnIdx mine = Open("Qel");
  const int16_t theirs = other.Catalog->AddTable("Qel", u"", kAllRights, false);
  ASSERT_GT(theirs, 0);

  // Reading leaves this session's file-level read lock behind for the unlock thread.
  auto reader = NewAccessor(mine);
  ASSERT_EQ(reader->First(), 0);
  EXPECT_EQ(Kod(*reader), u"A1");

  auto writer = NewAccessor(static_cast<TTdbRltnIdx>(theirs), other);
  // The other session appends a record with code C3 and posts it; the streamed LastError explains
  // a failed Post.
  ASSERT_EQ(writer->Append(), 0);
  writer->SetAsStringW(1, u"C3");
  ASSERT_EQ(writer->Post(), 0) << other.LastError;
  // This session's next read lock takes the change in.
  ASSERT_EQ(reader->Last(), 0);
  EXPECT_EQ(Kod(*reader), u"C3");
}

// Without a catalogue: no unlock thread may run while the test forks.
TEST(RelationListTest, HandlesOfEverySessionAndNoneOfTheParentInAForkedChild) {
  TTdbRelationServices services;
  TMemoryRelation relation(&services, u"M", 1);
  TRelationList& list = TRelationList::Instance();
  // The highest handle; 0, 255, 256, one past it and -1 all find nothing.
  const int32_t last = TdbRelationHandle(kMaxSessions, kMaxRltnIdx);
  for (const int32_t invalid : {0, 255, 256, last + 1, -1}) EXPECT_EQ(list.Find(invalid), nullptr) << invalid;
  list.Enter(last, &relation);
  EXPECT_EQ(list.Find(last), &relation);
  // RunInChild's child returns 0 only if its copy of the list holds no entry from the parent.
  EXPECT_EQ(test::RunInChild([&] { return list.Find(last) == nullptr ? 0 : 1; }), 0);
  // The list is process-wide and relation lives on this stack, so its entry is removed before the
  // test returns.
  list.Remove(last, &relation);
  EXPECT_EQ(list.Find(last), nullptr);
}

}  // namespace
}  // namespace tdb

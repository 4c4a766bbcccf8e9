// Functions of the subsystems the engine does not carry: the handle is checked like everywhere,
// and a valid one learns why nothing happens.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeSession.h"
#include "TdbApiRegistries.h"
#include "TdbResultCodes.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::TFakeSession;
using test::TSessionEvents;

// Reports its session and does nothing on Close, so registering it yields a valid table handle
// with no table behind it.
class TIdleCursor : public ITdbTableHandle {
 public:
  explicit TIdleCursor(int16_t sessHdl) : FSessHdl(sessHdl) {}
  int16_t SessionHdl() const override { return FSessHdl; }
  void Close() override {}

 private:
  int16_t FSessHdl;
};

class UnsupportedFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry takes ownership; FSession keeps a raw pointer that stays usable until TearDown
    // deletes the session.
    auto owned = std::make_unique<TFakeSession>(FEvents);
    FSession = owned.get();
    FSessHdl = static_cast<int16_t>(ApiRegistries().Sessions.Register(std::move(owned)));
    ASSERT_GT(FSessHdl, 0);
    // The factory reads FSessHdl by reference, and the field is already set when Create calls it.
    FTableHdl = static_cast<int16_t>(ApiRegistries().Cursors.Create(
        [&](int) { return std::make_unique<TIdleCursor>(FSessHdl); }));
    ASSERT_GT(FTableHdl, 0);
    FRltnHdl = static_cast<int16_t>(TdbRelationHandle(FSessHdl, 1));
    TRelationList::Instance().Enter(FRltnHdl, Relation());
  }
  void TearDown() override {
    // Remove gets the same handle and the same address that Enter got in SetUp.
    TRelationList::Instance().Remove(FRltnHdl, Relation());
    ApiRegistries().Cursors.Delete(FTableHdl);
    ApiRegistries().Sessions.Delete(FSessHdl);
  }

  // The same address comes back on every call, so the entry added in SetUp is the one removed in
  // TearDown.
  TTdbRelation* Relation() { return reinterpret_cast<TTdbRelation*>(&FRelationStandIn); }

  // With a valid handle, an unsupported call answers kTdbNotInThisContext and leaves error 187 on
  // the session, with a message naming the feature. Clearing it afterwards lets each call's error
  // be checked on its own.
  void ExpectMissing(int32_t result, const std::string& feature) {
    EXPECT_EQ(result, kTdbNotInThisContext);
    EXPECT_EQ(FSession->LastError().Code(), 187);
    EXPECT_EQ(FSession->LastError().Message(), "This feature is not supported: " + feature);
    FSession->LastError().Clear();
  }

  TSessionEvents FEvents;
  TFakeSession* FSession = nullptr;
  int16_t FSessHdl = 0;
  int16_t FTableHdl = 0;
  int16_t FRltnHdl = 0;
  alignas(8) char FRelationStandIn = 0;  // the list never dereferences its relations
};

TEST_F(UnsupportedFunctionsTest, ValidHandlesAnswerMinus19WithError187) {
  const TTdbChar name[] = {u'X', 0};
  // Statements count as a missing feature here, while the C test gets -105 from this function for
  // handles that are not valid.
  ExpectMissing(TdbSessCreateStatement(FSessHdl), "SQL statements");
  ExpectMissing(TdbRltnCreateFullTextIndex(FRltnHdl, name, name, nullptr), "full-text indexes");
  ExpectMissing(TdbRltnDeleteFulltextIndex(FRltnHdl, name), "full-text indexes");
  ExpectMissing(TdbTableSetWordFilter(FTableHdl, name, name, 1), "full-text indexes");
  ExpectMissing(TdbTableExportToText(FTableHdl, name, nullptr), "import and export");
  ExpectMissing(TdbTableImportFromDBase(FTableHdl, name, nullptr), "import and export");
  ExpectMissing(TdbTableBatchMove(FTableHdl, FTableHdl, 0), "import and export");
  ExpectMissing(TdbSessGetStaticLinks(FSessHdl, name, nullptr, 0), "links between tables");
  ExpectMissing(TdbSessSetPrimaryRltn(FSessHdl, FRltnHdl), "links between tables");
  ExpectMissing(TdbRltnIsAdlRltn(FRltnHdl), "links between tables");
  ExpectMissing(TdbRltnGetMasterLink(FRltnHdl, nullptr, 0), "links between tables");
  ExpectMissing(TdbTableLink(FTableHdl, FTableHdl, name, name), "links between tables");
  ExpectMissing(TdbTableCreateRelTable(FTableHdl, nullptr, name), "links between tables");
  ExpectMissing(TdbRltnRestructure(FRltnHdl, nullptr, 0, 6, nullptr, 0), "restructuring tables");
  ExpectMissing(TdbSessBackupDatabase(FSessHdl, name, 0), "copying, backing up and compressing databases");
  ExpectMissing(TdbSessCompressDatabase(FSessHdl), "copying, backing up and compressing databases");
  ExpectMissing(TdbSessCopyStructure(FSessHdl, name, name), "copying, backing up and compressing databases");
  // Without a handle there is no session to keep a last error.
  EXPECT_EQ(TdbEnableBreak(1), kTdbNotInThisContext);
  // These take no handle, so they answer the code alone.
  EXPECT_EQ(TdbSetProjectDir(name), kTdbNotInThisContext);
}

TEST_F(UnsupportedFunctionsTest, InvalidHandlesGetTheirKindsCodeAndLeaveNoLastError) {
  // For each invalid handle, the invalid-handle code of its kind comes back before any feature
  // check.
  for (int16_t invalid : {0, -1, 256, 32767}) {
    EXPECT_EQ(TdbSessCreateStatement(invalid), kTdbInvalidSessionHandle);
    EXPECT_EQ(TdbStmtExecute(invalid), kTdbInvalidStmtHandle);
    EXPECT_EQ(TdbRltnRefreshFullTextIndex(invalid, nullptr), kTdbInvalidRltnHandle);
    EXPECT_EQ(TdbTableMarkFullText(invalid, nullptr, nullptr, nullptr), kTdbInvalidTableHandle);
    EXPECT_EQ(TdbTableExportToXml(invalid, nullptr, nullptr), kTdbInvalidTableHandle);
    EXPECT_EQ(TdbSessCheckStaticLink(invalid, nullptr, nullptr), kTdbInvalidSessionHandle);
    EXPECT_EQ(TdbRltnGetParentRltn(invalid), kTdbInvalidRltnHandle);
    EXPECT_EQ(TdbTableChangeRelEntry(invalid, 1, 1, 2), kTdbInvalidTableHandle);
  }
  // No statement exists, so even the lowest statement handle is invalid.
  EXPECT_EQ(TdbStmtPrepare(1), kTdbInvalidStmtHandle);
  // A relation slot that is not open, and a table slot that is empty.
  EXPECT_EQ(TdbRltnRefreshFullTextIndex(static_cast<int16_t>(FRltnHdl + 1), nullptr),
            kTdbInvalidRltnHandle);
  // Neighbouring handles of the valid ones are still refused, so validity depends on the slot
  // being filled, not on the handle's range.
  EXPECT_EQ(TdbTableExportToXml(static_cast<int16_t>(FTableHdl + 1), nullptr, nullptr),
            kTdbInvalidTableHandle);
  // The handle failures never reach a session, so the fake session keeps no last error.
  EXPECT_EQ(FSession->LastError().Code(), 0);
}

}  // namespace
}  // namespace tdb

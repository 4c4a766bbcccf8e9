// The session functions on real local sessions over a database directory, in the order a
// data-access component calls them, and the result codes of their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiText.h"
#include "TdbTypeCodes.h"
#include "TempDir.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::Arg;
using test::Text;

// Zeroing the spec first leaves the copied name terminated and every other member 0.
TTdbFieldSpec Column(std::u16string_view name, int16_t type, int32_t param) {
  TTdbFieldSpec spec;
  std::memset(&spec, 0, sizeof spec);
  std::copy(name.begin(), name.end(), spec.Name);
  spec.FldType = type;
  spec.Param = param;
  return spec;
}

// Each test gets its own temporary directory and a fresh session. TearDown requires TdbSessDelete
// to answer 0, so a test must leave the session deletable.
class SessionRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty location makes a local session, and a positive result is its handle. A
    // remote-looking location gives -53 instead, as the first test shows.
    FSession = static_cast<int16_t>(TdbCreateSession(Arg(u"").data()));
    ASSERT_GT(FSession, 0);
  }
  void TearDown() override { EXPECT_EQ(TdbSessDelete(FSession), 0); }

  int32_t OpenDb(const std::string& location, uint16_t attributes = 0) {
    return TdbSessOpenDb(FSession, Arg(location).data(), nullptr, nullptr, 0, attributes);
  }

  // Creates a table with two string columns, KOD of 10 and MEGNEV of 40. The password and method
  // stay empty and 0 unless a test passes them.
  int32_t CreateKodok(std::u16string_view name, std::u16string_view password = u"", int16_t method = 0) {
    const TTdbFieldSpec columns[] = {Column(u"KOD", ctString, 10), Column(u"MEGNEV", ctString, 40)};
    return TdbSessCreateTable(FSession, Arg(name).data(), 0, columns, 2, nullptr, Arg(password).data(), method);
  }

  // Answers the relation handle on success, or a negative code.
  int32_t OpenTable(std::u16string_view name, std::u16string_view key = u"", uint16_t rights = 0x0F) {
    return TdbSessOpenTable(FSession, Arg(name).data(), Arg(key).data(), rights, 0, 0);
  }

  // A null buffer with length 0 fetches only the code, and the call itself must answer 0.
  int32_t LastErrorCode() {
    int32_t code = 0;
    EXPECT_EQ(TdbSessGetLastError(FSession, &code, nullptr, 0), 0);
    return code;
  }

  test::TTempDir FDir;
  int16_t FSession = 0;
};

TEST_F(SessionRoadTest, ARemoteLocationMakesNoSession) {
  EXPECT_EQ(TdbCreateSession(Arg(u"server@host").data()), -53);
}

TEST_F(SessionRoadTest, AMissingDatabaseIsNotFoundAndLeavesTheSessionClosed) {
  // The open answers -58 while the stored last error is -37, so the call result and the error code
  // differ. With no database open, looking up a relation then answers -100.
  EXPECT_EQ(OpenDb(FDir.File("nowhere/deeper")), -58);
  EXPECT_EQ(LastErrorCode(), -37);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Kodok").data()), -100);
}

TEST_F(SessionRoadTest, TheDatabaseDirectoryOpensUnmanagedAndNotSingleFile) {
  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  // Both fields start at -1, so each must be written by the call.
  TTdbDatabaseInfo info{-1, -1};
  EXPECT_EQ(TdbSessGetDbInfo(FSession, &info), 0);
  EXPECT_EQ(info.ManagementLevel, 0);
  EXPECT_EQ(info.EncryptionMethod, 1);
  EXPECT_EQ(TdbSessIsSingleFile(FSession), 0);
  EXPECT_EQ(TdbSessCloseDb(FSession), 0);
}

TEST_F(SessionRoadTest, TablesAreCreatedListedOpenedFoundClosedAndDeleted) {
  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  ASSERT_EQ(CreateKodok(u"Kodok"), 0);
  ASSERT_EQ(CreateKodok(u"Arak"), 0);
  EXPECT_EQ(TdbSessExistsTable(FSession, Arg(u"Kodok").data()), 1);
  EXPECT_EQ(TdbSessExistsTable(FSession, Arg(u"Nincs").data()), 0);

  // The full length comes back whatever the buffer, so a caller can size it first.
  const int32_t length = TdbSessGetTableNames(FSession, nullptr, 0);
  // One extra unit holds the terminator. The 0xABAB fill shows through Text if none is written.
  std::vector<TTdbChar> names(static_cast<size_t>(length) + 1, 0xABAB);
  EXPECT_EQ(TdbSessGetTableNames(FSession, names.data(), length), length);
  const std::string list = Text(names.data());
  EXPECT_TRUE(list == "Kodok;Arak" || list == "Arak;Kodok") << list;
  TTdbChar cut[5] = {0xABAB, 0xABAB, 0xABAB, 0xABAB, 0xABAB};
  // With room for 3 units the call still answers the full length, writes 3 units and terminates at
  // index 3.
  EXPECT_EQ(TdbSessGetTableNames(FSession, cut, 3), length);
  EXPECT_EQ(cut[3], 0);

  const int32_t rltnHdl = OpenTable(u"Kodok");
  ASSERT_GT(rltnHdl, 0);
  // A relation handle carries its session: handle / 256 + 1 is the session, and handle % 256 is
  // the slot. For example, session 2, slot 3 gives handle 259, since 259 / 256 + 1 = 2 and 259 %
  // 256 = 3.
  EXPECT_EQ(rltnHdl / 256 + 1, FSession);
  EXPECT_EQ(OpenTable(u"Kodok"), rltnHdl);  // found, not opened twice
  EXPECT_EQ(TdbSessGetRltnHdl(FSession, static_cast<int16_t>(rltnHdl % 256)), rltnHdl);
  // Neither slot 254 nor slot 0 holds a relation here.
  EXPECT_EQ(TdbSessGetRltnHdl(FSession, 254), -17);
  EXPECT_EQ(TdbSessGetRltnHdl(FSession, 0), -17);
  EXPECT_EQ(TdbSessRegisterModifications(FSession), 0);  // no other session changed it
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Kodok").data()), rltnHdl);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Arak").data()), 0);
  EXPECT_EQ(OpenTable(u"Nincs"), -1);

  // A sound table needs no mending; the repair leaves an open relation open.
  EXPECT_EQ(TdbSessRepairTable(FSession, Arg(u"Kodok.tdbt").data(), nullptr, nullptr), 0);
  // The name with the file extension resolves to the same open relation.
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Kodok.tdbt").data()), rltnHdl);
  EXPECT_EQ(TdbSessRepairTable(FSession, Arg(u"Arak").data(), nullptr, nullptr), 0);
  // Repairing a table that is not open does not open it.
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Arak").data()), 0);
  EXPECT_EQ(TdbSessRepairTable(FSession, Arg(u"Nincs").data(), nullptr, nullptr), -1);

  // Nothing uses the relation: it goes, and with no session using it the table can go too.
  EXPECT_EQ(TdbSessCloseUnneededTables(FSession), 0);
  EXPECT_EQ(TdbSessFindRltnHdl(FSession, Arg(u"Kodok").data()), 0);
  EXPECT_EQ(TdbSessDeleteTable(FSession, Arg(u"Kodok").data(), nullptr), 0);
  EXPECT_EQ(TdbSessExistsTable(FSession, Arg(u"Kodok").data()), 0);
}

// The index file is put back as it was before records came: the repair finds it short and
// rebuilds it, and the index then delivers every record.
TEST_F(SessionRoadTest, RepairMendsAnIndexThatLostItsItems) {
  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  ASSERT_EQ(CreateKodok(u"Kodok"), 0);
  int16_t rltn = static_cast<int16_t>(OpenTable(u"Kodok"));
  ASSERT_GT(rltn, 0);
  ASSERT_EQ(TdbRltnCreateIndex(rltn, Arg(u"KOD").data(), Arg(u"KOD").data(), 0, 0, nullptr), 0);
  ASSERT_EQ(TdbSessCloseDb(FSession), 0);
  // Snapshot of the index file while the table still has no records.
  const std::string emptyIndex = FDir.ReadFile("Kodok!KOD.tdbi");

  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  rltn = static_cast<int16_t>(OpenTable(u"Kodok"));
  const int16_t table = static_cast<int16_t>(TdbTableCreate(rltn, nullptr));
  ASSERT_GT(table, 0);
  std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(table)));
  // B is appended before A, so record order and KOD order differ.
  for (const char code : {'B', 'A'}) {
    ASSERT_EQ(TdbTableAppend(table), 0);
    ASSERT_EQ(TdbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
    record[0] = 1;  // KOD comes first: its length, then the character
    record[1] = static_cast<uint8_t>(code);
    ASSERT_EQ(TdbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
    ASSERT_EQ(TdbTableAppendConfirm(table), 0);
  }
  ASSERT_EQ(TdbSessCloseDb(FSession), 0);
  // Restoring the empty snapshot leaves an index with no items for the two stored records.
  FDir.WriteFile("Kodok!KOD.tdbi", emptyIndex);

  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  // The first repair answers a positive value because it mended the index. The second finds
  // nothing to mend and answers 0.
  EXPECT_GT(TdbSessRepairTable(FSession, Arg(u"Kodok").data(), nullptr, nullptr), 0);
  EXPECT_EQ(TdbSessRepairTable(FSession, Arg(u"Kodok").data(), nullptr, nullptr), 0);
  rltn = static_cast<int16_t>(OpenTable(u"Kodok"));
  const int16_t mended = static_cast<int16_t>(TdbTableCreate(rltn, nullptr));
  ASSERT_EQ(TdbTableSetIndex(mended, Arg(u"KOD").data(), 0), 0);
  EXPECT_EQ(TdbTableGetRowCount(mended), 2);
  // A comes first although it was appended second, so the rebuilt index holds both records in key
  // order.
  ASSERT_EQ(TdbTableFirst(mended), 1);
  ASSERT_EQ(TdbTableGetRecord(mended, record.data(), static_cast<int32_t>(record.size())), 0);
  EXPECT_EQ(record[1], 'A');
}

TEST_F(SessionRoadTest, AWrongKeyIsMinus12UnlessThePasswordCallbackSuppliesTheRightOne) {
  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  constexpr int16_t kBlowfish = 5;
  ASSERT_EQ(CreateKodok(u"Titkos", u"jelszo123", kBlowfish), 0);
  // The wrong key fails the open with -12, while the last error holds -38.
  EXPECT_EQ(OpenTable(u"Titkos", u"rossz"), -12);
  EXPECT_EQ(LastErrorCode(), -38);

  // Static, so the captureless lambda can convert to the callback function type. It is reset
  // because a static keeps its value across runs.
  static int asked = 0;
  asked = 0;
  const TTdbPasswordCallback supply = [](int16_t, const TTdbChar*, TTdbChar* key, int32_t maxLen) -> int32_t {
    // A second request gets 0, and the check on asked shows the engine asks only once.
    if (++asked > 1) return 0;
    const std::u16string right = u"jelszo123";
    EXPECT_GE(maxLen, static_cast<int32_t>(right.size()));
    std::copy(right.begin(), right.end(), key);
    key[right.size()] = 0;
    return 1;
  };
  ASSERT_EQ(TdbSessSetPasswordCallback(FSession, supply), 0);
  // Opening with the wrong key now succeeds through the key the callback supplies.
  EXPECT_GT(OpenTable(u"Titkos", u"rossz"), 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(SessionRoadTest, TransactionsReportTheInterfacesIsolationNumbering) {
  ASSERT_EQ(OpenDb(FDir.Path()), 0);
  EXPECT_EQ(TdbSessGetIsolationLevel(FSession), 0);
  ASSERT_EQ(TdbSessBeginTransaction(FSession), 0);
  EXPECT_EQ(TdbSessGetIsolationLevel(FSession), 2);  // read committed
  // A nested begin is refused with -63, and the last error holds -183.
  EXPECT_EQ(TdbSessBeginTransaction(FSession), -63);
  EXPECT_EQ(LastErrorCode(), -183);
  EXPECT_EQ(TdbSessEndTransaction(FSession), 0);
  EXPECT_EQ(TdbSessGetIsolationLevel(FSession), 0);
  ASSERT_EQ(TdbSessBeginTransaction(FSession), 0);
  EXPECT_EQ(TdbSessCancelTransaction(FSession), 0);
  EXPECT_EQ(TdbSessGetIsolationLevel(FSession), 0);
}

TEST_F(SessionRoadTest, ALogThatCannotBeMadeIsTheLastErrorNotAFailure) {
  // The private directory is a file, so no log file can be made inside it.
  const std::string file = FDir.WriteFile("foglalt", "x");
  TTdbNetParams params;
  ASSERT_EQ(TdbSessGetDefaultNetParams(FSession, &params), 0);
  // Clearing the whole field first keeps the copied path terminated.
  std::fill(std::begin(params.PrivateDir), std::end(params.PrivateDir), 0);
  std::copy(file.begin(), file.end(), params.PrivateDir);
  params.StationNo = 4711;
  ASSERT_EQ(TdbSessSetNetParams(FSession, &params), 0);
  // Setting the log level still answers 0. The failure to make the log shows only as last error
  // -3.
  EXPECT_EQ(TdbSessSetLogLevel(FSession, 2), 0);
  EXPECT_EQ(LastErrorCode(), -3);
}

// Every session function answers -105 for a handle that names no session.
TEST(SessionHandles, InvalidSessionHandlesAreMinus105) {
  TTdbNetParams params{};
  TTdbDatabaseInfo info{};
  const std::vector<TTdbChar> name = Arg(u"Kodok");
  // This test registers no session, so each of these values names none.
  for (int16_t handle : {int16_t{0}, int16_t{-1}, int16_t{100}, int16_t{256}}) {
    SCOPED_TRACE(handle);
    // Every call is made before any check, and each result is checked on its own.
    const int32_t results[] = {
        TdbSessSetNetParams(handle, &params),
        TdbSessSetPasswordCallback(handle, nullptr),
        TdbSessSetSystemSettings(handle, 4096, 512),
        TdbSessSetSettings(handle, 0, 0, 1, 0),
        TdbSessSetLogLevel(handle, 1),
        TdbSessOpenDb(handle, name.data(), nullptr, nullptr, 0, 0),
        TdbSessGetDbInfo(handle, &info),
        TdbSessIsSingleFile(handle),
        TdbSessFindRltnHdl(handle, name.data()),
        TdbSessOpenTable(handle, name.data(), nullptr, 0x0F, 0, 0),
        TdbSessExistsTable(handle, name.data()),
        TdbSessGetTableNames(handle, nullptr, 0),
        TdbSessCloseUnneededTables(handle),
        TdbSessGetRltnHdl(handle, 1),
        TdbSessRegisterModifications(handle),
        TdbSessCreateTable(handle, name.data(), 0, nullptr, 0, nullptr, nullptr, 0),
        TdbSessDeleteTable(handle, name.data(), nullptr),
        TdbSessEmptyTable(handle, name.data(), nullptr),
        TdbSessRepairTable(handle, name.data(), nullptr, nullptr),
        TdbSessBeginTransaction(handle),
        TdbSessEndTransaction(handle),
        TdbSessCancelTransaction(handle),
        TdbSessGetIsolationLevel(handle),
        TdbSessCloseDb(handle),
    };
    for (int32_t result : results) EXPECT_EQ(result, -105);
  }
}

}  // namespace
}  // namespace tdb

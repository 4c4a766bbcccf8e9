// Two processes on one table through the flat interface: a change the other process made
// shows at this cursor's next TdbTableFirst, and a record the other process holds in edit
// fails TdbTableEdit with -31 once the locking time-out has passed. Every fork happens while
// this process has no database open (an open catalogue runs a thread).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiText.h"
#include "ChildProcess.h"
#include "PlatformTime.h"
#include "TdbTypeCodes.h"
#include "TempDir.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::Arg;

// A session with the database open and a cursor on "Kodok" in KOD order; everything goes
// with the session.
class TApiCursor {
 public:
  explicit TApiCursor(const std::string& directory, int32_t lockingTimeout = 0) {
    Session = static_cast<int16_t>(TdbCreateSession(nullptr));
    if (Session <= 0 || TdbSessSetSettings(Session, 0, 0, 1, lockingTimeout) != 0 ||
        TdbSessOpenDb(Session, Arg(directory).data(), nullptr, nullptr, 0, 0) != 0)
      return;
    const int32_t rltn = TdbSessOpenTable(Session, Arg("Kodok").data(), nullptr, 0x0F, 0, 0);
    if (rltn <= 0) return;
    const int32_t table = TdbTableCreate(static_cast<int16_t>(rltn), Arg("Kodok").data());
    if (table <= 0 || TdbTableSetIndex(static_cast<int16_t>(table), Arg("KOD").data(), 0) != 0) return;
    if (TdbTableGetFieldSpec(static_cast<int16_t>(table), 2, &Megnev) != 0) return;
    Table = static_cast<int16_t>(table);
    Record.resize(static_cast<size_t>(TdbTableGetRecordSize(Table)));
  }
  ~TApiCursor() {
    if (Session > 0) TdbSessDelete(Session);
  }
  TApiCursor(const TApiCursor&) = delete;
  TApiCursor& operator=(const TApiCursor&) = delete;

  // MEGNEV of the current record; a string column without null indicator keeps a one-byte
  // length before its characters.
  std::string Name() {
    if (TdbTableGetRecord(Table, Record.data(), static_cast<int32_t>(Record.size())) != 0) return "?";
    const uint8_t* cell = Record.data() + Megnev.InternalPosition;
    return std::string(reinterpret_cast<const char*>(cell + 1), cell[0]);
  }
  void PutName(const std::string& name) {
    uint8_t* cell = Record.data() + Megnev.InternalPosition;
    std::memset(cell, 0, static_cast<size_t>(Megnev.InternalSize));
    cell[0] = static_cast<uint8_t>(name.size());
    std::memcpy(cell + 1, name.data(), name.size());
  }
  // Renames the current record: 0, or the first failing result.
  int32_t Rename(const std::string& name) {
    if (const int32_t edit = TdbTableEdit(Table); edit != 0) return edit;
    if (TdbTableGetRecord(Table, Record.data(), static_cast<int32_t>(Record.size())) != 0) return -1;
    PutName(name);
    if (const int32_t set = TdbTableSetRecord(Table, Record.data(), static_cast<int32_t>(Record.size())); set != 0)
      return set;
    return TdbTableEditConfirm(Table);
  }

  int16_t Session = 0;
  int16_t Table = 0;
  TTdbFieldSpec Megnev{};
  std::vector<uint8_t> Record;
};

class ApiProcessTest : public ::testing::Test {
 protected:
  // "Kodok" (KOD, MEGNEV; index KOD) with A Alma and B Barack; the session is gone afterwards.
  void SetUp() override {
    const int16_t session = static_cast<int16_t>(TdbCreateSession(nullptr));
    ASSERT_GT(session, 0);
    ASSERT_EQ(TdbSessOpenDb(session, Arg(FDir.Path()).data(), nullptr, nullptr, 0, 0), 0);
    TTdbFieldSpec columns[2];
    std::memset(columns, 0, sizeof columns);
    const char16_t* names[] = {u"KOD", u"MEGNEV"};
    for (int i = 0; i < 2; ++i) {
      std::copy(names[i], names[i] + std::char_traits<char16_t>::length(names[i]), columns[i].Name);
      columns[i].FldType = ctString;
      columns[i].Param = i == 0 ? 10 : 40;
    }
    ASSERT_EQ(TdbSessCreateTable(session, Arg("Kodok").data(), 0, columns, 2, nullptr, nullptr, 0), 0);
    const int32_t rltn = TdbSessOpenTable(session, Arg("Kodok").data(), nullptr, 0x0F, 0, 0);
    ASSERT_GT(rltn, 0);
    ASSERT_EQ(TdbRltnCreateIndex(static_cast<int16_t>(rltn), Arg("KOD").data(), Arg("KOD").data(), 1, 0, nullptr), 0);
    const int16_t table = static_cast<int16_t>(TdbTableCreate(static_cast<int16_t>(rltn), nullptr));
    ASSERT_GT(table, 0);
    std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(table)));
    TTdbFieldSpec kod{}, megnev{};
    ASSERT_EQ(TdbTableGetFieldSpec(table, 1, &kod), 0);
    ASSERT_EQ(TdbTableGetFieldSpec(table, 2, &megnev), 0);
    for (const auto& [code, name] : {std::pair<std::string, std::string>{"A", "Alma"}, {"B", "Barack"}}) {
      std::fill(record.begin(), record.end(), 0);
      record[kod.InternalPosition] = static_cast<uint8_t>(code.size());
      std::memcpy(record.data() + kod.InternalPosition + 1, code.data(), code.size());
      record[megnev.InternalPosition] = static_cast<uint8_t>(name.size());
      std::memcpy(record.data() + megnev.InternalPosition + 1, name.data(), name.size());
      ASSERT_EQ(TdbTableAppend(table), 0);
      ASSERT_EQ(TdbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
      ASSERT_EQ(TdbTableAppendConfirm(table), 0);
    }
    ASSERT_EQ(TdbSessDelete(session), 0);
  }

  test::TTempDir FDir;
};

TEST_F(ApiProcessTest, AnotherProcessesChangeShowsAtTheNextFirst) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char signal = 0;
    if (read(go[0], &signal, 1) != 1) _exit(2);
    int code = 3;
    {
      TApiCursor other(FDir.Path());
      if (other.Table > 0 && TdbTableFirst(other.Table) == 1 && other.Rename("Uj alma") == 0) code = 0;
    }
    _exit(code);
  }
  close(go[0]);
  {
    TApiCursor mine(FDir.Path());
    ASSERT_GT(mine.Table, 0);
    ASSERT_EQ(TdbTableFirst(mine.Table), 1);
    EXPECT_EQ(mine.Name(), "Alma");
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TdbSessRegisterModifications(mine.Session), 1);
    ASSERT_EQ(TdbTableFirst(mine.Table), 1);
    EXPECT_EQ(mine.Name(), "Uj alma");
  }
  close(go[1]);
}

TEST_F(ApiProcessTest, ARecordInEditElsewhereFailsEditWithMinus31AfterTheLockingTimeOut) {
  // The child's session lives until the child ends, holding the edit lock of A.
  test::TChildHolding child([&] {
    auto* other = new TApiCursor(FDir.Path());
    return other->Table > 0 && TdbTableFirst(other->Table) == 1 && TdbTableEdit(other->Table) == 0 ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  {
    constexpr int32_t kLockingTimeout = 250;
    TApiCursor mine(FDir.Path(), kLockingTimeout);
    ASSERT_GT(mine.Table, 0);
    ASSERT_EQ(TdbTableFirst(mine.Table), 1);
    const uint64_t start = platform::TickCount();
    EXPECT_EQ(TdbTableEdit(mine.Table), -31);
    EXPECT_GE(platform::TickCount() - start, static_cast<uint64_t>(kLockingTimeout));
    // B is free.
    ASSERT_EQ(TdbTableMoveBy(mine.Table, 1), 0);
    EXPECT_EQ(mine.Rename("Banan"), 0);
  }
  EXPECT_EQ(child.Finish(), 0);
}

}  // namespace
}  // namespace tdb

// Transactions between processes sharing a table: a running transaction keeps the table's write
// lock from other sessions until it ends, and a writer killed inside its transaction has it
// rolled back by the next session that opens the table.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlatformTime.h"
#include "TableFixture.h"
#include "TdbTransaction.h"
#include "TdbUnlockThread.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using test::TTableFixture;

constexpr uint16_t kSharedRights = 0x0F;

// One session of a child process on the shared "Qel", with everything of its own.
struct TChildSession {
  TChildSession(const TTableFixture& fixture, int32_t station) {
    fileSystem.SetBaseDirectory(fixture.Path(""));
    pageManager.RegisterClient(1, 1024);
    services.StationNumber = station;
    if (table.Open(fixture.Path("Qel.tdbt"), kSharedRights, u"", false) < 0 || table.Setup(false) < 0) _exit(2);
    // Without an unlock thread the file-level lock of the setup is given back here.
    table.Locks()->CheckUnlock(platform::TickCount() + 1000);
  }
  TdwOSFileSystem fileSystem;
  TTdbPageManager pageManager;
  TTdbRelationServices services;
  TTdbBaseTable table{pageManager, fileSystem, 1, &services};
};

void Send(int fd, char byte) { ASSERT_EQ(::write(fd, &byte, 1), 1); }



// Kills a child the test left behind after a failed assertion.
struct TChild {
  pid_t Pid;
  ~TChild() {
    if (::waitpid(Pid, nullptr, WNOHANG) == 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
};

bool Readable(int fd, int timeoutMs) {
  pollfd poller{fd, POLLIN, 0};
  return ::poll(&poller, 1, timeoutMs) == 1;
}

// The next byte from the other process; '\0' when none comes within a minute (a process that
// died keeps no promise, and the test must fail rather than wait for ever).
char Receive(int fd) {
  char byte = 0;
  return Readable(fd, 60000) && ::read(fd, &byte, 1) == 1 ? byte : '\0';
}

std::unique_ptr<TTdbBaseTable> Classification(TTableFixture& fixture, int count) {
  auto table = fixture.CreateClassification();
  for (int i = 1; i <= count; ++i) {
    std::vector<uint8_t> record = TTableFixture::Record(*table, u"K" + IntToText(i), u"Név " + IntToText(i));
    EXPECT_EQ(table->AppendRecord(record.data()), i);
  }
  return table;
}

TEST(TransactionSharingTest, AnotherSessionsWriteWaitsUntilTheTransactionEnds) {
  TTableFixture fixture;
  Classification(fixture, 3)->Close();
  fixture.Services.StationNumber = 101;
  auto table = fixture.OpenClassification(6, kSharedRights);
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TChildSession session(fixture, 102);
    if (::write(toParent[1], "r", 1) != 1 || Receive(toChild[0]) != 'g') _exit(3);
    std::vector<uint8_t> record = TTableFixture::Record(session.table, u"B1", u"másik");
    // Its number tells that it saw the record of the committed transaction.
    const char result = session.table.AppendRecord(record.data()) == 5 ? 'k' : 'f';
    session.table.Close();
    _exit(::write(toParent[1], &result, 1) == 1 ? 0 : 4);
  }
  const TChild child{pid};
  // Started only after the fork: a child forked while another thread holds a lock of the
  // allocator (or any other) would wait for it forever.
  TdwCriticalSection relationList;
  TTdbUnlockThread unlocker(relationList, [&](const std::function<void(TTdbTableLocks&)>& visit) {
    if (table->Locks()) visit(*table->Locks());
  });
  ASSERT_EQ(Receive(toParent[0]), 'r');
  TTdbTransaction transaction(fixture.Services);
  ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"A1", u"első");
  ASSERT_EQ(table->AppendRecord(record.data()), 4);
  Send(toChild[1], 'g');
  EXPECT_FALSE(Readable(toParent[0], 500)) << "the other session wrote during the transaction";
  ASSERT_EQ(transaction.EndTransaction({table.get()}), 0);
  EXPECT_EQ(Receive(toParent[0]), 'k');
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  table->BeginRead();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K1", u"K2", u"K3", u"A1", u"B1"}));
  table->EndRead();
}

TEST(TransactionSharingTest, AKilledWritersTransactionIsRolledBackByTheNextSession) {
  TTableFixture fixture;
  auto original = Classification(fixture, 10);
  const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*original);
  original->Close();
  int toParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TChildSession session(fixture, 101);
    TTdbBaseTable& table = session.table;
    TTdbTransaction transaction(session.services);
    if (transaction.BeginTransaction({&table}) < 0) _exit(3);
    for (const char16_t* code : {u"U1", u"U2", u"U3"}) {
      std::vector<uint8_t> record = TTableFixture::Record(table, code, u"új");
      if (table.AppendRecord(record.data()) < 0) _exit(4);
    }
    std::vector<uint8_t> renamed = TTableFixture::Record(table, u"K2", u"Átnevezve");
    if (table.ReplaceRecord(renamed.data(), nullptr, 2) < 0 || table.DeleteRecord(4) < 0) _exit(5);
    // Everything is in the files; the write lock stays with the transaction.
    if (table.Flush() < 0 || ::write(toParent[1], "w", 1) != 1) _exit(6);
    for (;;) ::pause();
  }
  const TChild child{pid};
  ASSERT_EQ(Receive(toParent[0]), 'w');
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
  ASSERT_TRUE(fixture.Exists("Qel.tdbr"));

  fixture.Services.StationNumber = 102;
  auto table = fixture.OpenClassification(6, kSharedRights);
  table->BeginRead();
  EXPECT_EQ(table->Locks()->NetUsers(), 1) << "the dead session's entry stayed";
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), before);
  EXPECT_EQ(TTableFixture::Text(*table, 2, u"MEGNEV"), u"Név 2");
  table->EndRead();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_FALSE(fixture.Exists("Qel.tdbr"));
  table->Close();
}

}  // namespace
}  // namespace tdb

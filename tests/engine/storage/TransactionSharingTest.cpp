// Transactions between processes sharing a table: a running transaction keeps the table's write
// lock from other sessions until it ends, and a writer killed inside its transaction has it
// rolled back exactly by the next session that opens the table (or has it open), in every mode,
// whatever part of its last change reached the files.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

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
  TChildSession(const TTableFixture& fixture, int32_t station, uint16_t rights = kSharedRights,
                const std::string& file = "Qel.tdbt") {
    fileSystem.SetBaseDirectory(fixture.Path(""));
    pageManager.RegisterClient(1, 1024);
    services.StationNumber = station;
    if (table.Open(fixture.Path(file), rights, u"", false) < 0 || table.Setup(false) < 0) _exit(2);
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

// Runs `transaction` in a child process's session inside a transaction, then (told so) writes
// every file, and kills the child once it is done: a writer that died in its transaction.
void KilledInTransaction(const TTableFixture& fixture, uint16_t rights, const std::string& file, bool flush,
                         const std::function<bool(TTdbBaseTable&)>& transaction) {
  int toParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TChildSession session(fixture, 101, rights, file);
    TTdbTransaction running(session.services);
    if (running.BeginTransaction({&session.table}) < 0) _exit(3);
    if (!transaction(session.table)) _exit(4);
    if ((flush && session.table.Flush() < 0) || ::write(toParent[1], "w", 1) != 1) _exit(6);
    for (;;) ::pause();
  }
  const TChild child{pid};
  ASSERT_EQ(Receive(toParent[0]), 'w');
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
  ::close(toParent[0]);
  ::close(toParent[1]);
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
  // Everything is in the files; the write lock stays with the transaction.
  KilledInTransaction(fixture, kSharedRights, "Qel.tdbt", true, [](TTdbBaseTable& table) {
    for (const char16_t* code : {u"U1", u"U2", u"U3"}) {
      std::vector<uint8_t> record = TTableFixture::Record(table, code, u"új");
      if (table.AppendRecord(record.data()) < 0) return false;
    }
    std::vector<uint8_t> renamed = TTableFixture::Record(table, u"K2", u"Átnevezve");
    return table.ReplaceRecord(renamed.data(), nullptr, 2) == 0 && table.DeleteRecord(4) == 0;
  });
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

// Deleting record 5 and then record 3 moves records 10 and 9: undone, each is back at its number
// and the unique index lists each code once, whether the deletes were still in the dead
// process's cache or in the files, in the default, secure and exclusive modes.
TEST(TransactionSharingTest, AKilledTransactionIsUndoneExactlyInEveryMode) {
  for (const uint16_t rights : {kSharedRights, static_cast<uint16_t>(kSharedRights | tdbright::kSecureFlush),
                                TTableFixture::kExclusiveRights}) {
    for (const bool flush : {false, true}) {
      TTableFixture fixture;
      auto original = Classification(fixture, 10);
      const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*original);
      original->Close();
      KilledInTransaction(fixture, rights, "Qel.tdbt", flush,
                          [](TTdbBaseTable& table) { return table.DeleteRecord(5) == 0 && table.DeleteRecord(3) == 0; });
      fixture.Services.StationNumber = 102;
      auto table = fixture.OpenClassification(6, rights);
      const std::string mode = std::to_string(rights) + (flush ? " flushed" : "");
      table->BeginRead();
      EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), before) << mode;
      EXPECT_EQ(TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD")).size(), 10u) << mode;
      table->EndRead();
      EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{}) << mode;
      EXPECT_FALSE(fixture.Exists("Qel.tdbr")) << mode;
    }
  }
}

// Records 5 and 10 are equal, byte for byte; the dead transaction deleted record 5.
TEST(TransactionSharingTest, AKilledDeleteOfOneOfTwoEqualRecordsIsUndone) {
  constexpr uint16_t kSecure = kSharedRights | tdbright::kSecureFlush;
  TTableFixture fixture;
  {
    auto table = fixture.NewTable();
    ASSERT_EQ(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
    ASSERT_EQ(table->AddColumn(u"MEGNEV", ctString, 100, colopt::kNullable, u"", u""), 0);
    table->AddIndex(u"INDMN", u"MEGNEV", false);
    ASSERT_EQ(table->NewFile(fixture.Path("Qel.tdbt"), {}, {}, {}), 0);
    for (int i = 1; i <= 10; ++i) {
      const bool twin = i == 5 || i == 10;
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
      ASSERT_EQ(table->InitRecord(record.data(), false), 0);
      table->SetAsStringW(record.data(), 1, twin ? u"K" : u"K" + IntToText(i));
      table->SetAsStringW(record.data(), 2, twin ? u"Iker" : u"Név " + IntToText(i));
      ASSERT_EQ(table->AppendRecord(record.data()), i);
    }
    table->Close();
  }
  KilledInTransaction(fixture, kSecure, "Qel.tdbt", false, [](TTdbBaseTable& table) { return table.DeleteRecord(5) == 0; });
  fixture.Services.StationNumber = 102;
  auto table = fixture.OpenClassification(6, kSecure);
  EXPECT_EQ(table->GetRecordCount(), 10);
  EXPECT_EQ(TTableFixture::Text(*table, 5, u"MEGNEV"), u"Iker");
  EXPECT_EQ(TTableFixture::Text(*table, 10, u"MEGNEV"), u"Iker");
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

// B has the table open when A dies inside its transaction: B's append waits for the lock, finds
// A dead, rolls A back under the lock it got, and only then appends.
TEST(TransactionSharingTest, TheSessionThatFindsAWriterDeadRollsItBackBeforeItsOwnChange) {
  TTableFixture fixture;
  Classification(fixture, 3)->Close();
  fixture.Services.StationNumber = 102;
  auto table = fixture.OpenClassification(6, kSharedRights);
  table->Locks()->CheckUnlock(platform::TickCount() + 1000);
  KilledInTransaction(fixture, kSharedRights, "Qel.tdbt", false, [](TTdbBaseTable& dying) {
    std::vector<uint8_t> record = TTableFixture::Record(dying, u"A1", u"halott");
    return dying.AppendRecord(record.data()) == 4;
  });
  std::vector<uint8_t> record = TTableFixture::Record(*table, u"B1", u"élő");
  EXPECT_EQ(table->AppendRecord(record.data()), 4);
  table->BeginRead();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*table), (std::vector<std::u16string>{u"K1", u"K2", u"K3", u"B1"}));
  table->EndRead();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  EXPECT_FALSE(fixture.Exists("Qel.tdbr"));
}

// A session without write rights rolls the dead transaction back all the same (undoing is no
// change of its own); one that opens the files read-only cannot, so it refuses the table
// naming the log and leaves it for the next.
TEST(TransactionSharingTest, ASessionWithoutWriteRightsReadsNothingUncommitted) {
  TTableFixture fixture;
  auto original = Classification(fixture, 3);
  const std::vector<std::u16string> before = TTableFixture::CodesInRecordOrder(*original);
  original->Close();
  KilledInTransaction(fixture, kSharedRights, "Qel.tdbt", true, [](TTdbBaseTable& dying) {
    for (const char16_t* code : {u"U1", u"U2", u"U3"}) {
      std::vector<uint8_t> record = TTableFixture::Record(dying, code, u"új");
      if (dying.AppendRecord(record.data()) < 0) return false;
    }
    return true;
  });
  fixture.Services.StationNumber = 102;
  {
    auto readOnly = fixture.NewTable();
    ASSERT_EQ(readOnly->Open(fixture.Path("Qel.tdbt"), tdbright::kSharedReadOnly, u"", false), 0);
    EXPECT_EQ(readOnly->Setup(false), -1);
    EXPECT_TRUE(fixture.Exists("Qel.tdbr"));
  }
  auto reader = fixture.OpenClassification(6, 0);
  reader->BeginRead();
  EXPECT_EQ(TTableFixture::CodesInRecordOrder(*reader), before);
  reader->EndRead();
  reader->Close();
  EXPECT_FALSE(fixture.Exists("Qel.tdbr"));
  auto table = fixture.OpenClassification(6, kSharedRights);
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

// --- Memo values ---------------------------------------------------------------------------

std::vector<uint8_t> Note(TTdbBaseTable& table, const std::u16string& code) {
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  EXPECT_EQ(table.InitRecord(record.data(), false), 0);
  table.SetAsStringW(record.data(), 1, code);
  EXPECT_EQ(table.WriteMemoString(record.data(), 2, "memo of " + Utf16ToUtf8(code)), 0);
  return record;
}

// Every record as its code and its memo, in record order.
std::vector<std::string> CodesAndMemos(TTdbBaseTable& table) {
  std::vector<std::string> rows;
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  for (int32_t recNo = 1; recNo <= table.GetRecordCount(); ++recNo) {
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    std::u16string code;
    table.GetAsStringW(record.data(), 1, code);
    std::string memo;
    EXPECT_EQ(table.ReadMemoString(record.data(), 2, memo), 0);
    rows.push_back(Utf16ToUtf8(code) + ": " + memo);
  }
  return rows;
}

std::unique_ptr<TTdbBaseTable> Notes(TTableFixture& fixture, int count) {
  auto table = fixture.CreateNotes();
  for (int i = 1; i <= count; ++i) {
    std::vector<uint8_t> record = Note(*table, u"K" + IntToText(i));
    EXPECT_EQ(table->AppendRecord(record.data()), i);
  }
  return table;
}

// 40 appends, memo edits and deletes, the same for every run.
bool FortySteps(TTdbBaseTable& table) {
  std::mt19937 random(40);
  for (int step = 0; step < 40; ++step) {
    const int32_t count = table.GetRecordCount();
    const auto recNo = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
    switch (random() % 3) {
      case 0: {
        std::vector<uint8_t> record = Note(table, u"N" + IntToText(step));
        if (table.AppendRecord(record.data()) < 0) return false;
        break;
      }
      case 1: {
        std::vector<uint8_t> stored(static_cast<size_t>(table.GetRecordSize()));
        if (table.ReadRecord(recNo, stored.data()) < 0) return false;
        if (table.WriteMemoString(stored.data(), 2, "edited " + std::to_string(step)) < 0 ||
            table.ReplaceRecord(stored.data(), nullptr, recNo) < 0)
          return false;
        break;
      }
      default:
        if (table.DeleteRecord(recNo) < 0) return false;
    }
  }
  return true;
}

// The undo of a delete gives the record that moved into its place back its own chains: the
// next value written must not land in them.
TEST(TransactionSharingTest, ACancelledDeleteKeepsTheMovedRecordsMemo) {
  TTableFixture fixture;
  auto table = Notes(fixture, 2);
  TTdbTransaction transaction(fixture.Services);
  ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
  ASSERT_EQ(table->DeleteRecord(1), 0);
  ASSERT_EQ(transaction.CancelTransaction({table.get()}), 0);
  std::vector<uint8_t> record = Note(*table, u"K4");
  ASSERT_EQ(table->AppendRecord(record.data()), 3);
  EXPECT_EQ(CodesAndMemos(*table),
            (std::vector<std::string>{"K1: memo of K1", "K2: memo of K2", "K4: memo of K4"}));
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
}

TEST(TransactionSharingTest, FortyStepsCancelledOrKilledLeaveEveryRecordWithItsOwnMemo) {
  for (const bool killed : {false, true}) {
    TTableFixture fixture;
    auto table = Notes(fixture, 12);
    const std::vector<std::string> before = CodesAndMemos(*table);
    if (killed) {
      table->Close();
      KilledInTransaction(fixture, kSharedRights, "Notes.tdbt", true, FortySteps);
      fixture.Services.StationNumber = 102;
      table = fixture.NewTable();
      ASSERT_EQ(table->Open(fixture.Path("Notes.tdbt"), kSharedRights, u"", false), 0);
      ASSERT_EQ(table->Setup(false), 0);
    } else {
      TTdbTransaction transaction(fixture.Services);
      ASSERT_EQ(transaction.BeginTransaction({table.get()}), 0);
      ASSERT_TRUE(FortySteps(*table));
      ASSERT_EQ(transaction.CancelTransaction({table.get()}), 0);
    }
    EXPECT_EQ(CodesAndMemos(*table), before) << (killed ? "killed" : "cancelled");
    EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{}) << (killed ? "killed" : "cancelled");
  }
}

// A writer killed at a random moment of a long transaction (appends, renames, deletes, in the
// default and the secure mode), perhaps in the middle of writing its files: the next session
// finds exactly the records there were before the transaction began.
TEST(TransactionSharingTest, AWriterKilledAnywhereInItsTransactionLeavesTheTableAsItWas) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 10; ++round) {
    const uint16_t rights = round % 3 == 2 ? static_cast<uint16_t>(kSharedRights | tdbright::kSecureFlush) : kSharedRights;
    TTableFixture fixture;
    auto original = Classification(fixture, 20);
    std::vector<std::u16string> before;
    for (int32_t recNo = 1; recNo <= 20; ++recNo)
      before.push_back(TTableFixture::Kod(*original, recNo) + u" " + TTableFixture::Text(*original, recNo, u"MEGNEV"));
    original->Close();
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TChildSession session(fixture, 101, rights);
      TTdbBaseTable& table = session.table;
      TTdbTransaction transaction(session.services);
      if (transaction.BeginTransaction({&table}) < 0 || ::write(toParent[1], "b", 1) != 1) _exit(3);
      for (int i = 0;; ++i) {
        const std::u16string code = u"T" + IntToText(i);
        std::vector<uint8_t> record = TTableFixture::Record(table, code, u"Új " + IntToText(i));
        if (table.AppendRecord(record.data()) < 0) _exit(4);
        std::vector<uint8_t> renamed = TTableFixture::Record(table, TTableFixture::Kod(table, 1 + i % 7), u"Más");
        if (i % 3 == 1 && table.ReplaceRecord(renamed.data(), nullptr, 1 + i % 7) < 0) _exit(5);
        if (i % 4 == 3 && table.DeleteRecord(1 + i % 5) < 0) _exit(6);
      }
    }
    const TChild child{pid};
    ASSERT_EQ(Receive(toParent[0]), 'b');
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 60));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    ::close(toParent[0]);
    ::close(toParent[1]);

    fixture.Services.StationNumber = 102;
    auto table = fixture.OpenClassification(6, rights);
    std::vector<std::u16string> after;
    for (int32_t recNo = 1; recNo <= table->GetRecordCount(); ++recNo)
      after.push_back(TTableFixture::Kod(*table, recNo) + u" " + TTableFixture::Text(*table, recNo, u"MEGNEV"));
    EXPECT_EQ(after, before) << "round " << round;
    EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{}) << "round " << round;
    EXPECT_FALSE(fixture.Exists("Qel.tdbr")) << "round " << round;
  }
}

}  // namespace
}  // namespace tdb

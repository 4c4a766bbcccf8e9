// Several processes share one table through its lock file: each appends records under codes of
// its own and deletes some of them again, for a while, at the same time. Afterwards the records
// the writers kept are exactly the records of the table, and the check is clean.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "PlatformTime.h"
#include "TableFixture.h"
#include "TdbUnlockThread.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using test::TTableFixture;

// The classification with the codes A1 .. A<count>, made and closed.
void MakeCodes(TTableFixture& fixture, int count) {
  auto table = fixture.CreateClassification();
  for (int i = 1; i <= count; ++i) {
    std::vector<uint8_t> record = TTableFixture::Record(*table, u"A" + IntToText(i), u"Név");
    ASSERT_EQ(table->AppendRecord(record.data()), i);
  }
  table->Close();
}

// A second session of this process on the fixture's tables (station 2): a cache, a file system
// and a base table of its own.
struct TSecondSession {
  TSecondSession() {
    Services.StationNumber = 2;
    Cache.RegisterClient(1, 1024);
  }
  TTdbRelationServices Services;
  TTdbPageManager Cache;
  TdwOSFileSystem FileSystem;
  TTdbBaseTable Table{Cache, FileSystem, 1, &Services};
};

// A session's unlock thread gives back the file-level locks it no longer needs.
std::unique_ptr<TTdbUnlockThread> Unlocking(TTdbTableLocks* locks, TdwCriticalSection& relationList) {
  return std::make_unique<TTdbUnlockThread>(
      relationList, [locks](const std::function<void(TTdbTableLocks&)>& visit) { visit(*locks); });
}

// Opens the fixture's "Qel" in `second` as a shared table and starts that session's unlock thread.
std::unique_ptr<TTdbUnlockThread> OpenShared(TTableFixture& fixture, TTdbBaseTable& second,
                                             TdwCriticalSection& relationList) {
  EXPECT_EQ(second.Open(fixture.Path("Qel.tdbt"), 0x0F, u"", false), 0);
  auto unlocker = Unlocking(second.Locks(), relationList);
  EXPECT_EQ(second.Setup(false), 0);
  return unlocker;
}

constexpr int kWriters = 3;
constexpr auto kWritingTime = std::chrono::milliseconds(1500);

// Appends "W<writer>_<i>" and deletes every third of its own records; writes the codes it kept,
// one a line, to `keptFile`. Exit status 0 on success, else the error number of opening (or 200
// plus it modulo 50 for the setup); 3 and 4 for a failed append or deletion.
int Writer(const std::string& directory, const std::string& path, int writer, const std::string& keptFile) {
  TdwOSFileSystem fileSystem;
  fileSystem.SetBaseDirectory(directory);
  TTdbPageManager pageManager;
  pageManager.RegisterClient(1, 1024);
  TTdbRelationServices services;
  services.StationNumber = 100 + writer;
  TTdbBaseTable table(pageManager, fileSystem, 1, &services);
  if (const int16_t result = table.Open(path, 0x0F, u"", false); result < 0) return -result;
  if (const int16_t result = table.Setup(false); result < 0) return 200 + (-result) % 50;
  TdwCriticalSection relationList;
  int status = 0;
  {
    TTdbUnlockThread unlocker(relationList, [&](const std::function<void(TTdbTableLocks&)>& visit) {
      if (table.Locks()) visit(*table.Locks());
    });
    std::set<std::u16string> kept;
    const auto end = std::chrono::steady_clock::now() + kWritingTime;
    for (int i = 0; std::chrono::steady_clock::now() < end && status == 0; ++i) {
      const std::u16string code = u"W" + IntToText(writer) + u"_" + IntToText(i);
      std::vector<uint8_t> record = TTableFixture::Record(table, code, u"Név " + IntToText(i % 5));
      if (table.AppendRecord(record.data()) < 0) status = 3;
      kept.insert(code);
      if (i % 3 != 2) continue;
      // Find and delete one of its own records under one upgrade lock, so no other session
      // moves it in between.
      const std::u16string victim = u"W" + IntToText(writer) + u"_" + IntToText(i - 1);
      std::vector<uint8_t> key = TTableFixture::Record(table, victim, u"");
      table.Locks()->BeginUpgrade(true);
      const int32_t recNo = table.LocateRecord(key.data(), table.FindIndexByName(u"KOD"));
      if (recNo <= 0 || table.DeleteRecord(recNo) < 0) status = 4;
      table.Locks()->EndUpgrade();
      kept.erase(victim);
    }
    std::ofstream out(keptFile);
    for (const std::u16string& code : kept) out << Utf16ToUtf8(code) << "\n";
  }
  table.Close();
  return status;
}

TEST(SharedTableTest, WritersInSeveralProcessesLoseAndDoubleNothing) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  // A session of the parent holds the table (and so its lock file) while the writers come and
  // go; it gives back its file-level locks before they start.
  fixture.Services.StationNumber = 99;
  auto holder = fixture.OpenClassification(6, 0x0F);
  holder->Locks()->CheckUnlock(platform::TickCount() + 1000);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
      _exit(Writer(fixture.Path(""), fixture.Path("Qel.tdbt"), writer, fixture.Path("kept" + std::to_string(writer))));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  holder->Close();
  std::set<std::u16string> expected;
  for (int writer = 0; writer < kWriters; ++writer) {
    std::ifstream in(fixture.Path("kept" + std::to_string(writer)));
    for (std::string line; std::getline(in, line);) expected.insert(Utf8ToUtf16(line));
  }
  auto table = fixture.OpenClassification();
  EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{});
  const std::vector<std::u16string> records = TTableFixture::CodesInRecordOrder(*table);
  EXPECT_EQ(records.size(), expected.size());
  EXPECT_EQ(std::set<std::u16string>(records.begin(), records.end()), expected);
  EXPECT_GT(expected.size(), static_cast<size_t>(kWriters));
  EXPECT_FALSE(fixture.Exists("Qel.tdbl"));
}

// Two sessions of one process: what one changes the other takes in when it next takes a lock,
// and its listeners hear of the record the deletion moved.
TEST(SharedTableTest, AnotherSessionsDeletionReachesTheListenersAsAMove) {
  TTableFixture fixture;
  MakeCodes(fixture, 4);
  fixture.Services.StationNumber = 1;
  auto first = fixture.OpenClassification(6, 0x0F);
  TSecondSession other;
  TTdbBaseTable& second = other.Table;
  test::TRecordingListener listener;
  {
    TdwCriticalSection firstList;
    TdwCriticalSection secondList;
    auto firstUnlocker = Unlocking(first->Locks(), firstList);
    auto secondUnlocker = OpenShared(fixture, second, secondList);
    EXPECT_EQ(second.GetRecordCount(), 4);
    second.AddAccessor(&listener);

    ASSERT_EQ(first->DeleteRecord(2), 0);
    std::vector<uint8_t> record(static_cast<size_t>(second.GetRecordSize()));
    ASSERT_EQ(second.ReadRecord(2, record.data()), 0);  // the read lock takes the change in
    EXPECT_EQ(second.GetRecordCount(), 3);
    EXPECT_EQ(TTableFixture::Kod(second, 2), u"A4");
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"moved 2 4", "relation changed"}));
    EXPECT_EQ(TTableFixture::CodesInIndexOrder(second, second.FindIndexByName(u"KOD")),
              (std::vector<std::u16string>{u"A1", u"A3", u"A4"}));
  }
  second.RemoveAccessor(&listener);
  second.Close();
  first->Close();
}

// "Qel" with three records, open in a first session of this process (station 1) with its unlock
// thread running, and a second session ready to open it (OpenShared).
class SharedIndexTest : public ::testing::Test {
 protected:
  SharedIndexTest() {
    MakeCodes(fixture, 3);
    fixture.Services.StationNumber = 1;
    first = fixture.OpenClassification(6, 0x0F);
    firstUnlocker = Unlocking(first->Locks(), firstList);
  }

  TTableFixture fixture;
  std::unique_ptr<TTdbBaseTable> first;
  TSecondSession other;
  TTdbBaseTable& second = other.Table;
  TdwCriticalSection firstList;
  TdwCriticalSection secondList;
  std::unique_ptr<TTdbUnlockThread> firstUnlocker;
};

// An index one session makes is opened by another session of the same process: a made file is
// not kept open unshared.
TEST_F(SharedIndexTest, AnIndexOneSessionMakesOpensInAnotherOfTheSameProcess) {
  // Making an index needs the table alone.
  ASSERT_GE(first->CreateUserIndex(u"MEGYS", u"MEGYS", false), 0);
  const int16_t temporary = first->CreateTemporaryIndex(u"MEGNEV");
  ASSERT_GE(temporary, 0);
  auto secondUnlocker = OpenShared(fixture, second, secondList);
  for (const std::u16string& name : {std::u16string(u"MEGYS"), first->GetIndexName(temporary)}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    const int indexNo = second.FindIndexByName(name);
    ASSERT_GE(indexNo, 0);
    EXPECT_EQ(TTableFixture::CodesInIndexOrder(second, indexNo).size(), 3u);
  }
  secondUnlocker.reset();
  second.Close();
  firstUnlocker.reset();
  first->Close();
}

// Temporary indexes are listed in the table file for every session; the last session to close
// the table drops them with their files, and no session before it.
TEST_F(SharedIndexTest, TheLastSessionOutDropsTheTemporaryIndexes) {
  const int16_t made = first->CreateTemporaryIndex(u"MEGNEV");
  ASSERT_GE(made, 0);
  const std::u16string name = first->GetIndexName(made);
  const std::string file = "Qel!" + Utf16ToUtf8(name) + ".tdbi";
  auto secondUnlocker = OpenShared(fixture, second, secondList);

  firstUnlocker.reset();
  first->Close();
  EXPECT_TRUE(fixture.Exists(file));
  EXPECT_GE(second.FindIndexByName(name), 0);
  secondUnlocker.reset();
  second.Close();
  EXPECT_FALSE(fixture.Exists(file));
  auto reopened = fixture.OpenClassification();
  EXPECT_EQ(reopened->FindIndexByName(name), -1);
  EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{});
}

}  // namespace
}  // namespace tdb

// A writer killed with SIGKILL at random points of its single-record changes (secure mode, so
// every change reaches the files before it returns): each time the table opens afterwards, the
// check reports any torn index, and the repair gives a clean table that keeps every record the
// data file counts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "TableFixture.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using test::TTableFixture;

// The writer: appends, renames and deletes until it is killed. Everything it uses is its own.
[[noreturn]] void Writer(const std::string& directory, const std::string& path, int round) {
  TdwOSFileSystem fileSystem;
  fileSystem.SetBaseDirectory(directory);
  TTdbPageManager pageManager;
  pageManager.RegisterClient(1, 1024);
  TTdbRelationServices services;
  TTdbBaseTable table(pageManager, fileSystem, 1, &services);
  if (table.Open(path, TTableFixture::kSecureRights, u"", false) < 0 || table.Setup(false) < 0) _exit(2);
  for (int i = 0;; ++i) {
    const std::u16string code = u"K" + IntToText(round) + u"_" + IntToText(i);
    std::vector<uint8_t> record = TTableFixture::Record(table, code, u"Név " + IntToText(i % 7));
    if (table.AppendRecord(record.data()) < 0) _exit(3);
    if (i % 3 == 1) {
      std::vector<uint8_t> renamed = TTableFixture::Record(table, code, u"Más " + IntToText(i));
      if (table.ReplaceRecord(renamed.data(), record.data(), table.GetRecordCount()) < 0) _exit(4);
    }
    if (i % 4 == 3 && table.DeleteRecord(1) < 0) _exit(5);
  }
}

TEST(TableKillTest, EveryKilledWriteLeavesATableTheRepairMakesWhole) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  std::mt19937 random(20261213);
  int torn = 0;
  for (int round = 0; round < 12; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) Writer(fixture.Path(""), fixture.Path("Qel.tdbt"), round);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);

    auto table = fixture.OpenClassification();
    const int32_t count = table->GetRecordCount();
    if (!table->Check().empty()) ++torn;
    table->Repair();
    EXPECT_EQ(TTableFixture::Findings(*table), std::vector<std::string>{}) << "round " << round;
    EXPECT_EQ(table->GetRecordCount(), count);
    const std::vector<std::u16string> byCode = TTableFixture::CodesInIndexOrder(*table, table->FindIndexByName(u"KOD"));
    EXPECT_EQ(byCode.size(), static_cast<size_t>(count));
    EXPECT_EQ(std::set<std::u16string>(byCode.begin(), byCode.end()).size(), byCode.size());
    table->Close();
  }
  // Not a requirement (a kill may land between changes every time), but worth seeing.
  RecordProperty("torn", torn);
}

}  // namespace
}  // namespace tdb

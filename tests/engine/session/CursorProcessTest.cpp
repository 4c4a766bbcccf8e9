// Cursors in two processes sharing a table: a change made by the other process shows at this
// cursor's next First, and a record the other process edits cannot be edited here once the
// locking time-out has passed. Each child is forked before this process starts a catalogue
// (and with it the catalogue's unlock thread).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "ChildProcess.h"
#include "CursorFixture.h"
#include "PlatformTime.h"

namespace tdb {
namespace {

using test::TCursorFixture;
using test::TTestSession;
using TCodes = std::vector<std::u16string>;

// "Qel" with one KOD column and its index, holding the codes.
void CreateTable(const test::TTempDir& dir, const std::vector<std::u16string>& codes) {
  TTdbPageManager pageManager;
  TdwOSFileSystem fileSystem;
  fileSystem.SetBaseDirectory(dir.Path());
  TTdbRelationServices services;
  services.StationNumber = 999;
  TTdbBaseTable table(pageManager, fileSystem, 1, &services);
  ASSERT_EQ(table.AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
  ASSERT_EQ(table.AddColumn(u"MEGNEV", ctString, 40, colopt::kNullable, u"", u""), 0);
  table.AddIndex(u"KOD", u"KOD", false);
  ASSERT_EQ(table.NewFile(dir.File("Qel.tdbt"), {}, {}, {}), 0);
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  for (const std::u16string& code : codes) {
    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
    table.SetAsStringW(record.data(), 1, code);
    ASSERT_GT(table.AppendRecord(record.data()), 0);
  }
  table.Close();
}

// A session of this process on the directory with a cursor on "Qel" in KOD order.
struct TProcessCursor {
  TProcessCursor(const std::string& directory, int16_t handle) : Session(PageManager, directory, handle) {
    const int16_t rltnIdx = Session.Catalog->AddTable("Qel", u"", 0x0F, false);
    if (rltnIdx <= 0) return;
    Cursor = std::make_unique<TTdbCursor>(1, *Session.Catalog, static_cast<TTdbRltnIdx>(rltnIdx), u"Cursor");
    Cursor->Open();
    Cursor->SetIndex(u"KOD", false);
  }
  TTdbPageManager PageManager;
  TTestSession Session;
  std::unique_ptr<TTdbCursor> Cursor;
};

TEST(CursorProcessTest, AnotherProcessesAppendAndDeletionShowAtTheNextFirst) {
  test::TTempDir dir;
  CreateTable(dir, {u"B", u"A", u"C"});
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char signal = 0;
    if (read(go[0], &signal, 1) != 1) _exit(2);
    int code = 0;
    {
      // Ends its session before the process ends: the changes are written when its table
      // locks go back.
      TProcessCursor other(dir.Path(), 2);
      if (!other.Cursor || TCursorFixture::AppendCode(*other.Cursor, u"AB") != 0) code = 3;
      if (code == 0 && (other.Cursor->First() != 1 || other.Cursor->DeleteRecord() != 0)) code = 4;  // A
      other.Cursor.reset();
    }
    _exit(code);
  }
  close(go[0]);
  {
    TProcessCursor mine(dir.Path(), 1);
    ASSERT_TRUE(mine.Cursor);
    ASSERT_EQ(mine.Cursor->SetUserSqlFilter(u"KOD < 'C'", TCursorFixture::kSql, TCursorFixture::kStaticMode, true), 0);
    ASSERT_EQ(mine.Cursor->ActivateFilter(), 0);
    EXPECT_EQ(TCursorFixture::Walk(*mine.Cursor), (TCodes{u"A", u"B"}));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TCursorFixture::Walk(*mine.Cursor), (TCodes{u"AB", u"B"}));
    mine.Cursor.reset();
  }
  close(go[1]);
}

TEST(CursorProcessTest, RecordEditedByAnotherProcessFailsWithMinus31AfterTheLockingTimeOut) {
  test::TTempDir dir;
  CreateTable(dir, {u"A", u"B"});
  // The child's session lives until the child ends, holding the edit lock of A.
  test::TChildHolding child([&] {
    auto* other = new TProcessCursor(dir.Path(), 2);
    return other->Cursor && other->Cursor->First() == 1 && other->Cursor->Edit() == 0 ? 0 : 1;
  });
  ASSERT_EQ(child.SetUpResult(), 0);
  {
    TProcessCursor mine(dir.Path(), 1);
    ASSERT_TRUE(mine.Cursor);
    ASSERT_EQ(mine.Cursor->First(), 1);
    mine.Session.Settings.LockingTimeout = 250;
    const uint64_t start = platform::TickCount();
    EXPECT_EQ(mine.Cursor->Edit(), cursorresult::kCannotLock);
    EXPECT_GE(platform::TickCount() - start, 250u);
    EXPECT_EQ(mine.Cursor->Next(), 0);
    EXPECT_EQ(mine.Cursor->Edit(), 0);
    EXPECT_EQ(mine.Cursor->EditCancel(), 0);
    mine.Cursor.reset();
  }
  EXPECT_EQ(child.Finish(), 0);
}

}  // namespace
}  // namespace tdb

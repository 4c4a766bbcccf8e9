// The redo log file: its bytes, reading it backwards, damage, a torn end, secure appends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <tuple>

#include "ChildProcess.h"
#include "ErrorOf.h"
#include "FaultFileSystem.h"
#include "TdbRedoLog.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kRecordSize = 4;

// One record entry as read back, with its blob values.
struct TAction {
  TTdbTableActionKind Kind;
  int32_t RecordNo;
  Bytes Record;
  TTdbBlobValues Blobs;
  int32_t RecordCount = 0;  // logged with a delete
  bool operator==(const TAction&) const = default;
};

std::vector<TAction> ReadBackwards(TTdbRedoLog& log) {
  std::vector<TAction> actions;
  while (log.ReadPriorAction())
    actions.push_back({log.LastActionKind(), log.LastActionRecordNo(), log.LastActionRecBuffer(),
                       log.LastActionBlobs(),
                       log.LastActionKind() == takDelete ? log.LastActionRecordCount() : 0});
  return actions;
}

class RedoLogTest : public ::testing::Test {
 protected:
  RedoLogTest() { FFs.SetBaseDirectory(FDir.Path()); }

  std::unique_ptr<TTdbRedoLog> Log(int32_t recordSize = kRecordSize) {
    return std::make_unique<TTdbRedoLog>(FFs, FDir.File("Qel"), 6, false, recordSize);
  }
  // Insert 3, update 2 with two blob values, delete 1 with none, delete 4 with a wide memo.
  // Entries start at 8 (insert), 17 (update), 30 and 42 (its blobs), 55 (delete 1), 72 (delete
  // 4), 89 and 98 (its blobs); the log ends at 109.
  std::vector<TAction> WriteSample() {
    const std::vector<TAction> actions = {
        {takInsert, 3, {}, {}},
        {takUpdate, 2, {1, 2, 3, 4}, {{5, std::string("abc")}, {7, std::u16string(u"\u0150z")}}},
        {takDelete, 1, {9, 9, 9, 9}, {}, 4},
        {takDelete, 4, {0, 0, 0, 1}, {{0, std::u16string()}, {2, std::string("\0x", 2)}}, 4},
    };
    auto log = Log();
    log->NewFile();
    for (const TAction& a : actions) {
      if (a.Kind == takInsert) log->LogInsert(a.RecordNo);
      if (a.Kind == takUpdate) log->LogUpdate(a.RecordNo, a.Record, a.Blobs);
      if (a.Kind == takDelete) log->LogDelete(a.RecordNo, a.Record, a.Blobs, a.RecordCount);
    }
    log->Close();
    return actions;
  }
  std::string LogBytes() const { return FDir.ReadFile("Qel.tdbr"); }
  void SetLogBytes(const std::string& bytes) const { FDir.WriteFile("Qel.tdbr", bytes); }

  test::TTempDir FDir;
  TdwOSFileSystem FFs;
};

TEST_F(RedoLogTest, EntriesAreWrittenByteForByte) {
  auto log = Log();
  log->NewFile();
  log->LogInsert(3);
  const Bytes record = {0xA1, 0xA2, 0xA3, 0xA4};
  log->LogUpdate(0x0102, record, {{5, std::string("ab")}, {7, std::u16string(u"\u0150z")}});
  log->LogDelete(2, record, {}, 0x0203);
  log->Close();
  const std::string expected(
      "\xB1\xC1\xD1\xE1\0\0\0\0"              // header
      "\0\3\0\0\0\5\0\0\0"                    // insert 3
      "\1\2\1\0\0\xA1\xA2\xA3\xA4\x09\0\0\0"  // update 258, prior record
      "\3\5\0\0\0ab\7\0\0\0"                  // field 5, 8-bit
      "\4\7\0\0\0\x50\x01z\0\x09\0\0\0"       // field 7, 16-bit
      "\2\2\0\0\0\xA1\xA2\xA3\xA4\3\2\0\0\x0D\0\0\0",  // delete 2 of 515 records
      8 + 9 + 13 + 11 + 13 + 17);
  EXPECT_EQ(LogBytes(), expected);
}

TEST_F(RedoLogTest, FileNamesFollowTheTableLevel) {
  for (const auto& [level, isRel, name] :
       {std::tuple{6, false, "T.tdbr"}, std::tuple{6, true, "T.tdbr"},
        std::tuple{5, false, "T.tra"}, std::tuple{4, true, "T.rtr"},
        std::tuple{1, false, "T.tra"}}) {
    TTdbRedoLog log(FFs, FDir.File("T"), level, isRel, kRecordSize);
    EXPECT_EQ(log.FileName(), FDir.File(name)) << level << isRel;
  }
}

TEST_F(RedoLogTest, ReadsBackwardsEachRecordEntryWithItsBlobs) {
  std::vector<TAction> written = WriteSample();
  auto log = Log();
  ASSERT_TRUE(log->Open());
  std::reverse(written.begin(), written.end());
  EXPECT_EQ(ReadBackwards(*log), written);
  EXPECT_FALSE(log->ReadPriorAction());
}

TEST_F(RedoLogTest, AFreshLogHasNothingToReadAndEraseRemovesIt) {
  auto log = Log();
  log->NewFile();
  EXPECT_FALSE(log->ReadPriorAction());
  log->Erase();
  EXPECT_FALSE(std::filesystem::exists(FDir.File("Qel.tdbr")));
  EXPECT_FALSE(Log()->Open());
}

TEST_F(RedoLogTest, TheLogIsOpenedExclusively) {
  auto writer = Log();
  writer->NewFile();
  EXPECT_EQ(ErrorOf([&] { Log()->Open(); }), 1);
  EXPECT_EQ(
      test::RunInChild([&] {
        TdwOSFileSystem fs;
        return ErrorOf([&] { TTdbRedoLog(fs, FDir.File("Qel"), 6, false, kRecordSize).Open(); });
      }),
      1);
}

TEST_F(RedoLogTest, AFileThatIsNoLogHasNothingToRecover) {
  for (const std::string& content :
       {std::string(), std::string("\xB0\xC0\xD0", 3), std::string("\xB0\xC0\xD0\xE1\0\0\0\0", 8),
        std::string("0123456789abcdef")}) {
    SetLogBytes(content);
    EXPECT_FALSE(Log()->Open()) << content.size();
  }
}

// Each damaged log is error 2 naming the file, at Open or while reading back.
TEST_F(RedoLogTest, ADamagedLogIsErrorTwo) {
  WriteSample();
  const std::string good = LogBytes();
  const auto with = [&](size_t at, std::string bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  const std::string header("\xB1\xC1\xD1\xE1\0\0\0\0", 8);
  const std::string insert1("\0\1\0\0\0\5\0\0\0", 9);
  const std::string blob1("\3\1\0\0\0x\6\0\0\0", 10);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"header's second word", with(4, std::string("\1", 1))},
      {"kind that does not exist", with(55, "\7")},
      {"last kind that does not exist", with(72, "\x09")},
      {"record number 0", with(56, std::string("\0\0\0\0", 4))},
      {"negative record number", with(9, "\xFF\xFF\xFF\xFF")},
      {"trailer beyond the start", with(13, "\xFF\xFF\xFF\xFF")},
      {"last trailer beyond the start", with(105, "\xFF\xFF\xFF\x7F")},
      {"trailer reaching into the header", with(13, std::string("\x0B\0\0\0", 4))},
      {"update payload not the record size", with(26, std::string("\x0A\0\0\0", 4))},
      {"delete payload without its record count", with(68, std::string("\x09\0\0\0", 4))},
      {"a log of the former layout", with(0, std::string("\xB0\xC0\xD0\xE0", 4))},
      {"odd wide-memo payload", with(30, "\4")},
      {"a field twice in one group", with(43, "\5")},
      {"cut inside a group that is not marked torn", good.substr(0, 60)},
      {"torn mark on the first of several groups", with(8, "\xFF")},
      {"torn mark on a group before the last", with(55, "\xFF")},
      {"blob entries behind an insert", header + insert1 + blob1},
      {"blob entries without a record entry", header + blob1},
  };
  for (const auto& [what, bytes] : cases) {
    SetLogBytes(bytes);
    try {
      auto log = Log();
      if (log->Open()) ReadBackwards(*log);
      ADD_FAILURE() << what << ": read without error";
    } catch (const ETdbEngine& e) {
      EXPECT_EQ(e.Code(), 2) << what;
      EXPECT_NE(std::string(e.what()).find("Qel.tdbr"), std::string::npos) << what;
    }
  }
}

TEST_F(RedoLogTest, ALogReadWithAnotherRecordSizeIsDamaged) {
  WriteSample();
  EXPECT_EQ(ErrorOf([&] {
              auto log = Log(kRecordSize + 1);
              if (log->Open()) ReadBackwards(*log);
            }),
            2);
}

// A process killed while appending leaves a prefix of its last group, whose first byte is the
// torn mark (or the whole group, still marked). Cut at every byte, the log gives back exactly
// the groups before it, and the torn bytes are cut off.
TEST_F(RedoLogTest, ATornLastGroupIsDroppedWhateverItsLength) {
  const std::vector<TAction> written = WriteSample();
  const std::string full = LogBytes();
  const std::vector<size_t> groupEnds = {8, 17, 55, 72, full.size()};
  for (size_t cut = 9; cut <= full.size(); ++cut) {
    size_t whole = 0;
    while (groupEnds[whole + 1] < cut) ++whole;
    std::string torn = full.substr(0, cut);
    torn[groupEnds[whole]] = '\xFF';
    SetLogBytes(torn);
    auto log = Log();
    ASSERT_TRUE(log->Open()) << cut;
    std::vector<TAction> expected(written.begin(), written.begin() + static_cast<ptrdiff_t>(whole));
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(ReadBackwards(*log), expected) << "cut at " << cut;
    log->Close();
    EXPECT_EQ(LogBytes().size(), groupEnds[whole]) << "cut at " << cut;
  }
}

// The same through the writer: a disk that fills at each byte of the last append in turn.
TEST_F(RedoLogTest, AnAppendThatFailsPartWayLeavesTheWholeGroupsReadable) {
  const std::vector<TAction> earlier = {{takInsert, 1, {}, {}}, {takInsert, 2, {}, {}}};
  const TTdbBlobValues blobs = {{3, std::string(40, 'm')}, {4, std::u16string(u"wide")}};
  const int64_t groupSize = 13 + (5 + 40 + 4) + (5 + 8 + 4);
  for (int64_t budget = 0; budget <= groupSize + 1; ++budget) {
    test::TFaultFileSystem fs(FDir.Path());
    TTdbRedoLog log(fs, FDir.File("Qel"), 6, false, kRecordSize);
    log.NewFile();
    log.LogInsert(2);
    log.LogInsert(1);
    fs.SetDiskBudget(budget);
    const bool appended = ErrorOf([&] { log.LogUpdate(1, Bytes(kRecordSize, 5), blobs); }) == 0;
    EXPECT_EQ(appended, budget > groupSize) << budget;
    fs.Heal();
    log.Close();
    ASSERT_TRUE(log.Open()) << budget;
    std::vector<TAction> expected = earlier;
    if (appended) expected.insert(expected.begin(), {takUpdate, 1, Bytes(kRecordSize, 5), blobs});
    EXPECT_EQ(ReadBackwards(log), expected) << budget;
  }
}

TEST_F(RedoLogTest, AppendsContinueAfterTheWholeEntriesOfATornLog) {
  WriteSample();
  std::string torn = LogBytes().substr(0, 106);
  torn[72] = '\xFF';
  SetLogBytes(torn);
  auto log = Log();
  ASSERT_TRUE(log->Open());
  log->LogInsert(9);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionKind(), takInsert);
  EXPECT_EQ(log->LastActionRecordNo(), 9);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecordNo(), 1);
}

// Both steps of an append are synced: the group, then its kind byte.
TEST_F(RedoLogTest, SecureAppendsAreSyncedTwicePerChange) {
  test::TFaultFileSystem fs(FDir.Path());
  TTdbRedoLog log(fs, FDir.File("Qel"), 6, false, kRecordSize);
  log.SetSecure(true);
  // A new log is synced with its first entry: empty, it recovers nothing.
  const int beforeCreate = fs.FlushCount();
  log.NewFile();
  EXPECT_EQ(fs.FlushCount(), beforeCreate);
  log.LogInsert(1);
  log.LogUpdate(1, Bytes(kRecordSize, 7), {{1, std::string("x")}, {2, std::string("y")}});
  EXPECT_EQ(fs.FlushCount(), beforeCreate + 4);

  TTdbRedoLog fast(fs, FDir.File("Fast"), 6, false, kRecordSize);
  fast.NewFile();
  const int before = fs.FlushCount();
  fast.LogInsert(1);
  EXPECT_EQ(fs.FlushCount(), before);
}

TEST_F(RedoLogTest, AFailingAppendIsErrorThreeAndLeavesTheWholeEntries) {
  test::TFaultFileSystem fs(FDir.Path());
  TTdbRedoLog log(fs, FDir.File("Qel"), 6, false, kRecordSize);
  log.NewFile();
  log.LogInsert(1);
  fs.FailWrite(1, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { log.LogDelete(1, Bytes(kRecordSize, 1), {}, 1); }), 3);
  fs.Heal();
  log.LogInsert(2);
  log.Close();
  ASSERT_TRUE(log.Open());
  const std::vector<TAction> expected = {{takInsert, 2, {}, {}}, {takInsert, 1, {}, {}}};
  EXPECT_EQ(ReadBackwards(log), expected);
}

// The group the writer below appends as its n-th change: updates of record n whose memo grows
// with n, so that some appends span many pages and a kill can cut them.
TAction NthChange(int32_t n) {
  return {takUpdate,
          n,
          Bytes(kRecordSize, static_cast<uint8_t>(n)),
          {{1, std::string(static_cast<size_t>(n % 64) * 2048, static_cast<char>('a' + n % 26))},
           {2, std::u16string(static_cast<size_t>(n % 7), u'\u0171')}}};
}

// A writer process killed with SIGKILL at random moments while it appends: the log it leaves
// opens and gives back its changes from the last whole one down to the first.
TEST_F(RedoLogTest, AWriterKilledWhileAppendingLeavesEveryWholeChange) {
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TdwOSFileSystem fs;
      TTdbRedoLog log(fs, FDir.File("Qel"), 6, false, kRecordSize);
      log.NewFile();
      const char created = 1;
      (void)!write(ready[1], &created, 1);
      for (int32_t n = 1;; ++n) {
        const TAction change = NthChange(n);
        log.LogUpdate(n, change.Record, change.Blobs);
      }
    }
    char created = 0;
    ASSERT_EQ(read(ready[0], &created, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 4000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    auto log = Log();
    ASSERT_TRUE(log->Open()) << round;
    const std::vector<TAction> read = ReadBackwards(*log);
    for (size_t i = 0; i < read.size(); ++i)
      ASSERT_EQ(read[i], NthChange(static_cast<int32_t>(read.size() - i))) << round << " " << i;
  }
}

TEST_F(RedoLogTest, AChildMadeByForkHoldsNoLog) {
  auto log = Log();
  log->NewFile();
  log->LogInsert(1);
  EXPECT_EQ(test::RunInChild([&] {
              const int code = ErrorOf([&] { log->LogInsert(2); });
              log.reset();  // lets go of the parent's handle number unclosed
              return code;
            }),
            3);
  log->LogInsert(3);
  log->Close();
  ASSERT_TRUE(log->Open());
  const std::vector<TAction> expected = {{takInsert, 3, {}, {}}, {takInsert, 1, {}, {}}};
  EXPECT_EQ(ReadBackwards(*log), expected);
}

}  // namespace
}  // namespace tdb

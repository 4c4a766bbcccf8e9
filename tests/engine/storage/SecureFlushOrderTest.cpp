// The order of a secure change's writes and syncs: index files are written before the data file
// and synced with it, in one round; new memo and blob values are synced before the data file that
// names them is written, so a power cut never leaves a record naming a value that is not there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "TableFixture.h"
#include "dwOSFileSystem.h"

namespace tdb::test {
namespace {

// The operating system's files, noting every write and the start and end of every sync (each
// sync held a while, so a write that does not wait for it lands inside it).
class TOrderRecordingFileSystem : public TdwOSFileSystem {
 public:
  struct TEvent {
    std::string Kind;  // "write", "sync", "synced"
    std::string File;
  };

  int32_t OpenFile(const std::string& filePath, uint32_t mode) override {
    const int32_t handle = TdwOSFileSystem::OpenFile(filePath, mode);
    std::lock_guard<std::mutex> guard(FMutex);
    FNames[handle] = filePath.substr(filePath.find_last_of('/') + 1);
    return handle;
  }
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    Note("write", handle);
    return TdwOSFileSystem::FileWrite(handle, pos, data, count);
  }
  bool FlushFile(int32_t handle) override {
    Note("sync", handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool synced = TdwOSFileSystem::FlushFile(handle);
    Note("synced", handle);
    return synced;
  }
  std::vector<TEvent> Take() {
    std::lock_guard<std::mutex> guard(FMutex);
    return std::exchange(FEvents, {});
  }

 private:
  void Note(const char* kind, int32_t handle) {
    std::lock_guard<std::mutex> guard(FMutex);
    FEvents.push_back({kind, FNames[handle]});
  }

  std::mutex FMutex;
  std::map<int32_t, std::string> FNames;
  std::vector<TEvent> FEvents;
};

using TEvents = std::vector<TOrderRecordingFileSystem::TEvent>;

// The events of one secure change made by `change` on the table `fileName` of the fixture.
TEvents EventsOfAChange(TTableFixture& fixture, const std::string& fileName,
                        const std::function<void(TTdbBaseTable&)>& change) {
  TOrderRecordingFileSystem files;
  files.SetBaseDirectory(fixture.Path(""));
  TTdbPageManager pageManager;
  pageManager.RegisterClient(TTableFixture::kClient, 1024);
  TEvents events;
  {
    TTdbBaseTable table(pageManager, files, TTableFixture::kClient, &fixture.Services);
    EXPECT_EQ(table.Open(fixture.Path(fileName), TTableFixture::kSecureRights, u"", false), 0);
    EXPECT_EQ(table.Setup(false), 0);
    files.Take();
    change(table);
    events = files.Take();
    table.Close();
  }
  pageManager.UnregisterClient(TTableFixture::kClient, 1024);
  return events;
}

// Position of the first event of `kind` on a file whose name ends with `suffix`; events.size()
// when there is none.
size_t First(const TEvents& events, const std::string& kind, const std::string& suffix) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].Kind == kind && events[i].File.ends_with(suffix)) return i;
  return events.size();
}

TEST(SecureFlushOrderTest, AChangeWithoutValuesWritesIndexesFirstAndSyncsEveryFileBeforeItReturns) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  const TEvents events = EventsOfAChange(fixture, "Qel.tdbt", [](TTdbBaseTable& table) {
    std::vector<uint8_t> record = TTableFixture::Record(table, u"A1", u"Név");
    ASSERT_EQ(table.AppendRecord(record.data()), 1);
  });
  std::map<std::string, int> synced;
  size_t lastIndexWrite = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].Kind == "synced") ++synced[events[i].File];
    if (events[i].Kind == "write" && events[i].File.ends_with(".tdbi")) lastIndexWrite = i;
  }
  EXPECT_EQ(synced, (std::map<std::string, int>{{"Qel!INDMN.tdbi", 1}, {"Qel!KOD.tdbi", 1}, {"Qel.tdbt", 1}}));
  EXPECT_LT(lastIndexWrite, First(events, "write", "Qel.tdbt"));
}

TEST(SecureFlushOrderTest, NewMemoAndBlobValuesAreSyncedBeforeTheRecordThatNamesThemIsWritten) {
  TTableFixture fixture;
  fixture.CreateNotes()->Close();
  const TEvents events = EventsOfAChange(fixture, "Notes.tdbt", [](TTdbBaseTable& table) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    ASSERT_EQ(table.WriteMemoString(record.data(), 2, "emlékeztető"), 0);
    ASSERT_EQ(table.AppendRecord(record.data()), 1);
  });
  const size_t memoSynced = First(events, "synced", ".tdbm");
  const size_t dataWritten = First(events, "write", "Notes.tdbt");
  ASSERT_LT(memoSynced, events.size());
  ASSERT_LT(dataWritten, events.size());
  EXPECT_LT(memoSynced, dataWritten);
  EXPECT_LT(First(events, "synced", "Notes.tdbt"), events.size());
}

}  // namespace
}  // namespace tdb::test

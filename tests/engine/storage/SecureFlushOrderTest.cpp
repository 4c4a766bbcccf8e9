// A secure change syncs the files the data file's records name at the same time, and only then
// writes the data file: whatever a power cut keeps, the data file never gets ahead of them.
#include <gtest/gtest.h>

#include <chrono>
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

TEST(SecureFlushOrderTest, TheDataFileIsWrittenOnlyAfterEveryIndexFileIsSynced) {
  TTableFixture fixture;
  fixture.CreateClassification()->Close();
  TOrderRecordingFileSystem files;
  files.SetBaseDirectory(fixture.Path(""));
  TTdbPageManager pageManager;
  pageManager.RegisterClient(TTableFixture::kClient, 1024);
  {
    TTdbBaseTable table(pageManager, files, TTableFixture::kClient, &fixture.Services);
    ASSERT_EQ(table.Open(fixture.Path("Qel.tdbt"), TTableFixture::kSecureRights, u"", false), 0);
    ASSERT_EQ(table.Setup(false), 0);
    std::vector<uint8_t> record = TTableFixture::Record(table, u"A1", u"Név");
    files.Take();
    ASSERT_EQ(table.AppendRecord(record.data()), 1);
    const std::vector<TOrderRecordingFileSystem::TEvent> events = files.Take();

    std::map<std::string, size_t> indexSynced;
    size_t firstDataWrite = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
      const bool index = events[i].File.ends_with(".tdbi");
      if (index && events[i].Kind == "synced") indexSynced[events[i].File] = i;
      if (events[i].File == "Qel.tdbt" && events[i].Kind == "write") firstDataWrite = std::min(firstDataWrite, i);
    }
    ASSERT_EQ(indexSynced.size(), 2u) << "both index files are synced";
    ASSERT_LT(firstDataWrite, events.size()) << "the data file is written";
    for (const auto& [file, at] : indexSynced) EXPECT_LT(at, firstDataWrite) << file;
    table.Close();
  }
  pageManager.UnregisterClient(TTableFixture::kClient, 1024);
}

}  // namespace
}  // namespace tdb::test

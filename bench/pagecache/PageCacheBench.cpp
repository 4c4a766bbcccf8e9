// Warm reads through page sites against memcpy from one buffer: 1,000,000 148-byte records
// (148 MB), split at 4096-byte page boundaries as the heap data file does, read in order and in
// a random order. Prints both figures (best of seven rounds) and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TdbPageMan.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace {

constexpr int32_t kRecordSize = 148;
constexpr int32_t kRecords = 1000000;
constexpr int kPasses = 1;
constexpr int32_t kPageSize = 4096;
// Data begins at 16384, which is exactly four pages, so record r starts at byte 16384 + r x 148.
constexpr int64_t kDataStart = 16384;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  using namespace tdb;
  test::TTempDir dir;
  // With the defaults the file is 16384 + 148,000,000 = 148,016,384 bytes.
  const int64_t fileSize = kDataStart + int64_t{kRecords} * kRecordSize;
  std::string content(static_cast<size_t>(fileSize), '\0');
  // Each byte takes the low bits of i x 31, so records differ and the checksum depends on what was
  // actually copied.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  dir.WriteFile("table.dat", content);

  TdwOSFileSystem fs;
  TTdbPageManager pageManager;
  pageManager.RegisterClient(1, 256 * 1024);
  // Client id 1 must match the id registered with the page manager just above.
  TTdbClientStorage storage(pageManager, fs, 1);
  storage.SetName(dir.File("table.dat"));
  // The page size is set before Open so that the page arithmetic in readRecord matches the pages
  // the storage loads.
  storage.SetPageSize(kPageSize);
  storage.Open(true, false);
  // A single work page site is reused for every read.
  TTdbStoragePageSite& site = storage.WorkPage();

  uint8_t record[kRecordSize];
  uint64_t checksum = 0;
  // Record numbers here start at 0, and pos is the record's absolute byte offset in the file.
  auto readRecord = [&](int32_t recNo) {
    int64_t pos = kDataStart + int64_t{recNo} * kRecordSize;
    const auto first = static_cast<int32_t>(pos % kPageSize);
    // For example, record 27 starts at 20380. That is offset 3996 in page 4, and 3996 + 148 = 4144
    // > 4096, so it takes the split path below.
    if (first + kRecordSize <= kPageSize) {  // the usual case: the record lies in one page
      site.LoadPage(static_cast<int32_t>(pos / kPageSize));
      std::memcpy(record, site.GetAddress(first), kRecordSize);
      checksum += record[0];
      return;
    }
    int32_t done = 0;
    while (done < kRecordSize) {
      const auto page = static_cast<int32_t>(pos / kPageSize);
      const auto offset = static_cast<int32_t>(pos % kPageSize);
      // For record 27 the loop copies 100 bytes from page 4 and then 48 bytes from offset 0 of
      // page 5.
      const int32_t piece = std::min(kRecordSize - done, kPageSize - offset);
      site.LoadPage(page);
      std::memcpy(record + done, site.GetAddress(offset), static_cast<size_t>(piece));
      done += piece;
      pos += piece;
    }
    checksum += record[0];
  };
  // One untimed pass loads every page, so the timed rounds measure warm reads only.
  for (int32_t r = 0; r < kRecords; ++r) readRecord(r);  // warm the cache

  // The machine is shared: each figure is the best of several rounds.
  const auto* buffer = reinterpret_cast<const uint8_t*>(content.data()) + kDataStart;
  double cacheSeconds = 1e9;
  double copySeconds = 1e9;
  // The cache reads and the copies alternate within each round, so both see similar machine load.
  // Each keeps its own best time.
  for (int round = 0; round < 7; ++round) {
    const auto cacheStart = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass)
      for (int32_t r = 0; r < kRecords; ++r) readRecord(r);
    cacheSeconds = std::min(cacheSeconds, Seconds(std::chrono::steady_clock::now() - cacheStart));

    const auto copyStart = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (int32_t r = 0; r < kRecords; ++r) {
        std::memcpy(record, buffer + int64_t{r} * kRecordSize, kRecordSize);
        checksum += record[0];
      }
    }
    copySeconds = std::min(copySeconds, Seconds(std::chrono::steady_clock::now() - copyStart));
  }

  // Both results are divided by the total number of records read per round.
  const double reads = double{kRecords} * kPasses;
  std::printf("warm 148-byte records through page sites: %.1f ns/record\n", cacheSeconds / reads * 1e9);
  std::printf("memcpy from one buffer (reference):        %.1f ns/record\n", copySeconds / reads * 1e9);
  std::printf("ratio: %.2f\n", cacheSeconds / copySeconds);

  // Random order: every read lands on another page, so sites take their slow path.
  std::vector<int32_t> order(kRecords);
  for (int32_t r = 0; r < kRecords; ++r) order[static_cast<size_t>(r)] = r;
  // The fixed seed gives the same order on every run, so results can be compared between runs.
  std::shuffle(order.begin(), order.end(), std::mt19937(20261212));
  double randomCache = 1e9;
  double randomCopy = 1e9;
  for (int round = 0; round < 7; ++round) {
    const auto cacheStart = std::chrono::steady_clock::now();
    for (int32_t r : order) readRecord(r);
    randomCache = std::min(randomCache, Seconds(std::chrono::steady_clock::now() - cacheStart));
    const auto copyStart = std::chrono::steady_clock::now();
    for (int32_t r : order) {
      std::memcpy(record, buffer + int64_t{r} * kRecordSize, kRecordSize);
      checksum += record[0];
    }
    randomCopy = std::min(randomCopy, Seconds(std::chrono::steady_clock::now() - copyStart));
  }
  std::printf("random order through page sites:           %.1f ns/record\n", randomCache / kRecords * 1e9);
  std::printf("random order memcpy (reference):           %.1f ns/record\n", randomCopy / kRecords * 1e9);
  // The checksum is printed so that the copies and reads have an observable effect and cannot be
  // dropped.
  std::printf("ratio: %.2f (checksum %llu)\n", randomCache / randomCopy,
              static_cast<unsigned long long>(checksum));
  // The storage is closed before returning, while the page manager it refers to is still alive.
  storage.Close();
  return 0;
}

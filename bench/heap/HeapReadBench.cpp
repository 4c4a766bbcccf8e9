// Warm reads through the heap data file, beside a plain loop over the same bytes.
//
// A level-6 table of 1,000,000 records of 148 bytes is written to a temporary directory and
// read once to warm the page cache. Then:
//   sequential: every record in order through TTdbHeapDataFile::ReadRecord, against a loop that
//               copies the same records out of one buffer filled with pread (ratio goal <= 3);
//   random:     records in a fixed random order through ReadRecord (goal < 250 ns), against
//               the same copies out of the buffer.
// Usage: bench_heap [record count]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbHeapDataFile.h"
#include "TdbPageManager.h"
#include "dwOSFileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecordSize = 148;
constexpr int kRounds = 5;

// Best of kRounds, in nanoseconds per record.
template <class Body>
double NsPerRecord(int32_t records, Body body) {
  double best = 1e100;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    body();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / records);
  }
  return best;
}

tdb::TTdbTableSchema Schema() {
  tdb::TTdbTableSchema schema;
  const struct {
    const char16_t* name;
    int size;
  } columns[] = {{u"KOD", 21}, {u"MEGNEV", 102}, {u"MEGYS", 25}};
  for (const auto& c : columns) {
    auto column = tdb::TTdbColumnDef::New(tdb::ctString);
    column->SetName(c.name);
    column->SetSize(c.size);
    column->SetOptions(tdb::colopt::kNullable | tdb::colopt::kNullIndicator);
    schema.Columns.Add(std::move(column));
  }
  return schema;
}

std::unique_ptr<tdb::TTdbHeapDataFile> MakeFile(tdb::TdwFileSystem& fileSystem, const std::string& path) {
  auto storage = std::make_unique<tdb::TTdbClientStorage>(tdb::TTdbPageManager::Instance(), fileSystem, 1, nullptr);
  storage->SetName(path);
  return std::make_unique<tdb::TTdbHeapDataFile>(std::move(storage));
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  char pattern[] = "/tmp/bench_heap_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string directory = pattern;
  const std::string path = directory + "/Qel.tdbt";

  tdb::TdwOSFileSystem fileSystem;
  tdb::TTdbPageManager::Instance().RegisterClient(1, 512 * 1024);  // 512 MB: the table stays cached
  int64_t dataStart = 0;
  {
    auto file = MakeFile(fileSystem, path);
    tdb::TTdbTableSchema schema = Schema();
    file->NewFile(6, tdb::TdwCryptor(), schema);
    std::vector<uint8_t> record(kRecordSize);
    for (int32_t i = 0; i < records; ++i) {
      std::snprintf(reinterpret_cast<char*>(record.data()), record.size(), "%08d record %d", i, i * 7);
      file->InsertRecord(record.data());
    }
    file->Flush();
    dataStart = file->DataStart();
    file->Close();
  }

  auto file = MakeFile(fileSystem, path);
  tdb::TTdbTableSchema schema;
  file->Open(true, false, u"", schema);
  std::vector<uint8_t> record(kRecordSize);
  uint64_t sink = 0;
  for (int32_t n = 1; n <= records; ++n) {  // warm the cache
    file->ReadRecord(n, record.data());
    sink += record[0];
  }

  // The reference: all records read at once with pread, then copied out one by one.
  std::vector<uint8_t> all(static_cast<size_t>(records) * kRecordSize);
  const int fd = ::open(path.c_str(), O_RDONLY);
  size_t done = 0;
  while (done < all.size()) {
    const ssize_t got = ::pread(fd, all.data() + done, all.size() - done, dataStart + static_cast<off_t>(done));
    if (got <= 0) return 1;
    done += static_cast<size_t>(got);
  }
  ::close(fd);

  std::vector<int32_t> order(static_cast<size_t>(records));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(20261212));

  const double ourSequential = NsPerRecord(records, [&] {
    for (int32_t n = 1; n <= records; ++n) {
      file->ReadRecord(n, record.data());
      sink += record[5];
    }
  });
  const double plainSequential = NsPerRecord(records, [&] {
    for (int32_t n = 1; n <= records; ++n) {
      std::memcpy(record.data(), &all[static_cast<size_t>(n - 1) * kRecordSize], kRecordSize);
      sink += record[5];
    }
  });
  const double ourRandom = NsPerRecord(records, [&] {
    for (int32_t n : order) {
      file->ReadRecord(n, record.data());
      sink += record[5];
    }
  });
  const double plainRandom = NsPerRecord(records, [&] {
    for (int32_t n : order) {
      std::memcpy(record.data(), &all[static_cast<size_t>(n - 1) * kRecordSize], kRecordSize);
      sink += record[5];
    }
  });
  file->Close();
  std::filesystem::remove_all(directory);

  std::printf("heap data file, %d records of %d bytes, warm cache (best of %d)\n", records, kRecordSize, kRounds);
  std::printf("%-22s %12s %12s %8s %s\n", "operation", "vilkora ns", "pread+copy", "ratio", "goal");
  std::printf("%-22s %12.1f %12.1f %8.2f %s\n", "sequential read", ourSequential, plainSequential,
              ourSequential / plainSequential, "ratio <= 3");
  std::printf("%-22s %12.1f %12.1f %8.2f %s\n", "random read", ourRandom, plainRandom, ourRandom / plainRandom,
              "< 250 ns");
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
  return 0;
}

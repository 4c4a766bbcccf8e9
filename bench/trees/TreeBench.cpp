// Index speed: 1,000,000 random 10-character string keys inserted one by one into a B+ tree
// index file (a level-6 index on a String column, compared by IndexLess under the built-in
// collation), then each one found with a nearest search; the same keys into an SQLite index
// (a table with the column indexed, inserts in one transaction, lookups with ">= ? LIMIT 1");
// and a std::set of the keys as the floor. Prints seconds and the ratios to SQLite.
//
// Usage: bench_trees [key count]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbIndexFile.h"
#include "TdbIndexKey.h"
#include "TdbIndexSpecification.h"
#include "TdbPageManager.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"
#include "TdbTypes.h"
#include "TempDir.h"
#include "dwMemory.h"
#include "dwOSFileSystem.h"

namespace {

using namespace tdb;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a run cannot shift a result.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Any failed check prints its text and ends the process with status 1, so no times are printed for
// a run that returned wrong data.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "bench_trees: %s\n", what);
    std::exit(1);
  }
}

// Seconds spent in the insert phase and in the find phase of one structure; both stay 0 until
// measured.
struct TTimes {
  double Insert = 0;
  double Find = 0;
};

// Registers client 1 with the shared page manager, builds a level-6 String index definition of
// length 10, encodes every key into an index item, then times the inserts and finds; the client is
// unregistered with the same arguments before returning.
TTimes RunIndexFile(const std::vector<std::string>& keys, const std::string& directory) {
  TdwOSFileSystem fileSystem;
  fileSystem.SetBaseDirectory(directory);
  TTdbPageManager& pageManager = TTdbPageManager::Instance();
  pageManager.RegisterClient(1, 65536);
  const TTdbDataType* type = TTdbDataType::GetStringType(ctString, false, 10, u"", 6);
  const TTdbKeyColumns columns = {{u"Code", ctString, 0, type->DataSize(), type}};
  auto definition = CalcIndexDefinition(u"Code", false, columns, 6, false, nullptr);
  Require(definition->IsVarSize, "the String index is not variable-length");

  // Items: record number, then the key as the index stores it; built before timing.
  std::vector<std::vector<uint8_t>> items(keys.size());
  std::vector<int32_t> used(keys.size());
  // One record buffer serves every key: each ConvertFromString overwrites the cell before the item
  // is built from it.
  std::vector<uint8_t> record(static_cast<size_t>(type->DataSize()));
  for (size_t i = 0; i < keys.size(); ++i) {
    TTdbDataValue cell;
    type->SetReference(cell, record.data());
    const std::u16string text = AsciiToUtf16(keys[i]);
    type->ConvertFromString(cell, &text);
    TTdbLongIndexInfo item(*definition);
    // Record numbers are 1-based (key 0 gets 1); used[i] is what CalcIndexInfo returns plus 4, and
    // only that many leading bytes of each item are inserted and later compared.
    used[i] = CalcIndexInfo(record.data(), *definition, static_cast<int32_t>(i + 1), item) + 4;
    items[i] = item.Bytes();
  }

  TTdbClientStorage storage(pageManager, fileSystem, 1);
  storage.SetName("Bench!Code.tdbi");
  TTdbIndexFile index(6, storage);
  index.SetName(u"Code");
  index.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
  index.SetIndexDefinition(std::move(definition));
  // The page size is asked for from a capacity of 2,000,000 items; NewStorage must answer 0 or the
  // run stops.
  Require(index.NewStorage(6, index.CalcPageSizeForCapacity(2000000)) == 0, "cannot create the index");
  // A 4096-byte page with a 22-byte header is what this run accepts as the B+ tree layout;
  // anything else ends it.
  Require(index.BTree()->GetPageSize() == 4096 && index.BTree()->GetHeaderSize() == 22,
          "not a B+ tree");

  TTimes times;
  auto start = Clock::now();
  for (size_t i = 0; i < items.size(); ++i)
    Require(index.Add_Index(items[i].data(), used[i]) == 0, "insert failed");
  // Flush is inside the timed span, so the insert time includes writing the pages out.
  Require(index.Flush() == 0, "flush failed");
  times.Insert = Seconds(start);

  std::vector<uint8_t> search(static_cast<size_t>(index.GetIndSize()));
  start = Clock::now();
  for (size_t i = 0; i < items.size(); ++i) {
    std::copy(items[i].begin(), items[i].end(), search.begin());
    // The search carries record number 1 instead of the item's own, and the check below skips the
    // first four bytes, so only the key that Suche_Index writes back is compared, not its record
    // number.
    TdwMemory::WriteInt32(search.data(), 0, 1);
    Require(index.Suche_Index(search.data()) == 0, "find failed");
    Require(std::memcmp(search.data() + 4, items[i].data() + 4, static_cast<size_t>(used[i] - 4)) == 0,
            "found another key");
  }
  times.Find = Seconds(start);
  index.Close(false);
  pageManager.UnregisterClient(1, 65536);
  return times;
}

// Puts its database file in the same directory as the index file; the cache_size of -65536 is in
// KiB under SQLite's rule for negative values.
TTimes RunSqlite(const std::vector<std::string>& keys, const std::string& directory) {
  sqlite3* db = nullptr;
  Require(sqlite3_open((directory + "/bench.sqlite").c_str(), &db) == SQLITE_OK, "sqlite open");
  sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE t(code TEXT); CREATE INDEX t_code ON t(code)", nullptr, nullptr, nullptr);
  TTimes times;
  auto start = Clock::now();
  // BEGIN and COMMIT are both timed, so the whole transaction counts as insert time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(code) VALUES(?)", -1, &insert, nullptr);
  for (const std::string& key : keys) {
    // SQLITE_STATIC tells SQLite not to copy the text; the keys vector outlives every step.
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Require(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
    // Reset makes the prepared statement runnable again; the next bind replaces the parameter.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Require(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "sqlite commit");
  times.Insert = Seconds(start);

  sqlite3_stmt* find = nullptr;
  // ">= ? LIMIT 1" returns the first key not less than the one sought, the same nearest search the
  // index file does; memcmp then checks the returned text over the key's length.
  sqlite3_prepare_v2(db, "SELECT code FROM t WHERE code >= ? LIMIT 1", -1, &find, nullptr);
  start = Clock::now();
  for (const std::string& key : keys) {
    sqlite3_bind_text(find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Require(sqlite3_step(find) == SQLITE_ROW, "sqlite find");
    Require(std::memcmp(sqlite3_column_text(find, 0), key.data(), key.size()) == 0, "sqlite found another key");
    sqlite3_reset(find);
  }
  times.Find = Seconds(start);
  sqlite3_finalize(find);
  sqlite3_close(db);
  return times;
}

// Memory only, no file or page manager: the lower bound any on-disk structure is measured against.
// Duplicate keys collapse in the set, and lower_bound still finds them.
TTimes RunSet(const std::vector<std::string>& keys) {
  TTimes times;
  std::set<std::string> set;
  auto start = Clock::now();
  for (const std::string& key : keys) set.insert(key);
  times.Insert = Seconds(start);
  start = Clock::now();
  for (const std::string& key : keys) Require(*set.lower_bound(key) == key, "set find");
  times.Find = Seconds(start);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  // A fixed seed gives every run the same keys, so results of separate runs compare.
  std::mt19937_64 random(20261212);
  std::vector<std::string> keys(count);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (std::string& key : keys) {
    key.resize(10);
    // Each character is one of the 36 alphabet entries, so there are 36^10 possible keys.
    for (char& c : key) c = alphabet[random() % 36];
  }
  tdb::test::TTempDir directory;
  // The three runs go one after another on the same keys, each timing its own phases.
  const TTimes engine = RunIndexFile(keys, directory.Path());
  const TTimes sqlite = RunSqlite(keys, directory.Path());
  const TTimes floor = RunSet(keys);
  std::printf("%zu random 10-character keys\n", count);
  std::printf("%-32s %10s %10s\n", "", "insert s", "find s");
  std::printf("%-32s %10.3f %10.3f\n", "B+ tree index file (IndexLess)", engine.Insert, engine.Find);
  std::printf("%-32s %10.3f %10.3f\n", "SQLite index", sqlite.Insert, sqlite.Find);
  std::printf("%-32s %10.3f %10.3f\n", "std::set (floor)", floor.Insert, floor.Find);
  // Below 1 means the index file was faster; for example finds of 1.2 s against SQLite's 2.4 s
  // print 0.50x, which meets the find goal.
  std::printf("ratio to SQLite: inserts %.2fx (goal <= 1.0x), finds %.2fx (goal <= 0.5x)\n",
              engine.Insert / sqlite.Insert, engine.Find / sqlite.Find);
  // Machine-readable lines for scripts/bench: operation, size, engine ms, SQLite ms, goal.
  std::printf("RESULT\tB+ tree: insert random keys\t%zu\t%.3f\t%.3f\t1.0\n", count, engine.Insert * 1e3,
              sqlite.Insert * 1e3);
  // Tab-separated like the line above: the times are converted to milliseconds by multiplying the
  // seconds by 1e3, and the goal ratio comes last.
  std::printf("RESULT\tB+ tree: find every key\t%zu\t%.3f\t%.3f\t0.5\n", count, engine.Find * 1e3, sqlite.Find * 1e3);
  return 0;
}

// Applying conditions to a whole table beside SQLite on the same classification records
// (bench/data's generator; KOD String 17, MEGNEV String 250, MEGYS String 10; indexes on KOD and
// MEGNEV on both sides). Both sides get a 64 MB page cache, are loaded and warmed first, and
// run in one process; each figure is the fastest of several runs.
//
// For each record count it prints, for building a static filter's record list of
//   KOD > '5' And MEGNEV >= 'k',  MEGNEV LIKE '%ab%',  Upper(MEGNEV) = 'CSAVAR'
// the engine's time and the records it visited and found, SQLite's count(*) with the same WHERE
// in its default plan (shown) and forced to a full scan (NOT INDEXED), and the ratios to that
// full scan and to the floor: a plain loop that only reads every record's bytes from the page
// cache. Goals: at most 0.5 x SQLite's full scan and 2 x the floor. Then the indexed range
// KOD >= '100' And KOD < '200': time and records visited (those of the range, not the table);
// and IN lists of 250 and 2000 of the table's codes beside SQLite's full scan.
// Counts may differ where the engine's collation compares otherwise than SQLite's bytes.
//
// Usage: bench_conditions [record count ...]   default 100000; the full run: 100000 1000000
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClassificationGenerator.h"
#include "TdbBaseTable.h"
#include "TdbConditionScan.h"
#include "TdbPageManager.h"
#include "TdbSqlCondition.h"
#include "TdbText.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace {

using namespace tdb;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kSeed = 20261213;
constexpr int32_t kClient = 1;
constexpr int32_t kCacheKB = 65536;
constexpr int kRuns = 3;

void Require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "bench_conditions: %s\n", what.c_str());
    std::exit(1);
  }
}

double BestSeconds(const std::function<void()>& call) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    call();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

class TEngineSide {
 public:
  explicit TEngineSide(const std::string& directory) {
    FFileSystem.SetBaseDirectory(directory);
    FPageManager.RegisterClient(kClient, kCacheKB);
    FServices.OnError = [this](const ETdbEngine& e) { FLastError = e.what(); };
    FServices.AutoCreateIndexes = false;
    FTable = std::make_unique<TTdbBaseTable>(FPageManager, FFileSystem, kClient, &FServices);
    const std::pair<const char16_t*, int32_t> columns[] = {{u"KOD", 17}, {u"MEGNEV", 250}, {u"MEGYS", 10}};
    for (const auto& [name, length] : columns)
      Check(FTable->AddColumn(name, ctString, length, colopt::kNullable, u"", u""), "adding a column");
    FTable->AddIndex(u"KOD", u"KOD", true);
    FTable->AddIndex(u"INDMN", u"MEGNEV", false);
    Check(FTable->NewFile(directory + "/Qel.tdbt", {}, {}, {}), "creating the table");
  }
  ~TEngineSide() {
    FTable->Close();
    FPageManager.UnregisterClient(kClient, kCacheKB);
  }

  void Load(const std::vector<bench::TClassificationRecord>& records) {
    std::vector<uint8_t> buffer(static_cast<size_t>(FTable->GetRecordSize()));
    for (const bench::TClassificationRecord& record : records) {
      Check(FTable->InitRecord(buffer.data(), false), "initialising a record");
      FTable->SetAsStringW(buffer.data(), 1, Utf8ToUtf16(record.Kod));
      FTable->SetAsStringW(buffer.data(), 2, Utf8ToUtf16(record.Megnev));
      FTable->SetAsStringW(buffer.data(), 3, Utf8ToUtf16(record.Megys));
      Check(FTable->AppendRecord(buffer.data()), "appending");
    }
    Check(FTable->Flush(), "flushing");
  }

  // Reads every record's bytes and nothing else.
  double Floor() {
    std::vector<uint8_t> buffer(static_cast<size_t>(FTable->GetRecordSize()));
    uint32_t sum = 0;
    const double seconds = BestSeconds([&] {
      FTable->BeginRead();
      const int32_t count = FTable->GetRecordCount();
      for (int32_t recNo = 1; recNo <= count; ++recNo) {
        FTable->ReadRecordInWalk(recNo, buffer.data());
        sum += buffer[static_cast<size_t>(recNo) % buffer.size()];
      }
      FTable->EndRead();
    });
    FSink += sum;
    return seconds;
  }

  struct TFigures {
    double Seconds = 0;
    int64_t Visited = 0;
    int32_t Found = 0;
    std::string Index;
  };

  TFigures RecordList(const std::string& text) {
    TTdbSqlCondition condition(Utf8ToUtf16(text));
    condition.Prepare(FTable->KeyColumns());
    TTdbConditionScan scan(condition, *FTable);
    TFigures figures;
    figures.Seconds = BestSeconds([&] {
      TTdbBookmarkList list;
      scan.BuildRecordList(list);
      figures.Found = list.Count();
    });
    figures.Visited = scan.Visited();
    figures.Index = scan.IndexNo() < 0 ? "none" : Utf16ToUtf8(FTable->GetIndexName(scan.IndexNo()));
    return figures;
  }

  uint32_t Sink() const { return FSink; }

 private:
  void Check(int32_t result, const char* what) const { Require(result >= 0, std::string(what) + ": " + FLastError); }

  TdwOSFileSystem FFileSystem;
  TTdbPageManager FPageManager;
  TTdbRelationServices FServices;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::string FLastError;
  uint32_t FSink = 0;
};

class TSqliteSide {
 public:
  explicit TSqliteSide(const std::string& path) {
    Require(sqlite3_open(path.c_str(), &FDb) == SQLITE_OK, "sqlite open");
    Exec("PRAGMA cache_size=-65536; PRAGMA synchronous=OFF; CREATE TABLE qel(KOD TEXT, MEGNEV TEXT, MEGYS TEXT)");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void Load(const std::vector<bench::TClassificationRecord>& records) {
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO qel VALUES (?1, ?2, ?3)");
    for (const bench::TClassificationRecord& record : records) {
      sqlite3_bind_text(insert, 1, record.Kod.data(), static_cast<int>(record.Kod.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, record.Megnev.data(), static_cast<int>(record.Megnev.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, record.Megys.data(), static_cast<int>(record.Megys.size()), SQLITE_STATIC);
      Require(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(FDb));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("CREATE UNIQUE INDEX kod ON qel(KOD); CREATE INDEX indmn ON qel(MEGNEV); COMMIT; ANALYZE");
  }

  struct TFigures {
    double Seconds = 0;
    int64_t Count = 0;
  };

  TFigures Count(const std::string& where, bool fullScan) {
    const std::string sql = std::string("SELECT count(*) FROM qel") + (fullScan ? " NOT INDEXED" : "") + " WHERE " + where;
    sqlite3_stmt* statement = Prepare(sql.c_str());
    TFigures figures;
    figures.Seconds = BestSeconds([&] {
      Require(sqlite3_step(statement) == SQLITE_ROW, sqlite3_errmsg(FDb));
      figures.Count = sqlite3_column_int64(statement, 0);
      sqlite3_reset(statement);
    });
    sqlite3_finalize(statement);
    return figures;
  }

  std::string Plan(const std::string& where) {
    const std::string sql = "EXPLAIN QUERY PLAN SELECT count(*) FROM qel WHERE " + where;
    sqlite3_stmt* statement = Prepare(sql.c_str());
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (!plan.empty()) plan += "; ";
      plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    }
    sqlite3_finalize(statement);
    return plan;
  }

 private:
  void Exec(const char* sql) {
    char* error = nullptr;
    Require(sqlite3_exec(FDb, sql, nullptr, nullptr, &error) == SQLITE_OK, error ? error : sql);
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Require(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) == SQLITE_OK, sqlite3_errmsg(FDb));
    return statement;
  }

  sqlite3* FDb = nullptr;
};

void Run(uint64_t count) {
  test::TTempDir directory;
  const std::vector<bench::TClassificationRecord> records =
      bench::TClassificationGenerator(kSeed, count).Records(count);
  TEngineSide engine(directory.Path());
  TSqliteSide sqlite(directory.File("qel.sqlite"));
  engine.Load(records);
  sqlite.Load(records);

  std::printf("\n%llu records\n", static_cast<unsigned long long>(count));
  const double floor = engine.Floor();
  std::printf("  floor: reading every record from the page cache  %8.2f ms\n", floor * 1e3);

  struct TCondition {
    const char* Engine;
    const char* Sqlite;
  };
  const TCondition conditions[] = {
      {"KOD > '5' And MEGNEV >= 'k'", "KOD > '5' AND MEGNEV >= 'k'"},
      {"MEGNEV LIKE '%ab%'", "MEGNEV LIKE '%ab%'"},
      {"Upper(MEGNEV) = 'CSAVAR'", "upper(MEGNEV) = 'CSAVAR'"},
  };
  for (const TCondition& condition : conditions) {
    engine.RecordList(condition.Engine);  // warms the caches
    const TEngineSide::TFigures ours = engine.RecordList(condition.Engine);
    const TSqliteSide::TFigures plan = sqlite.Count(condition.Sqlite, false);
    const TSqliteSide::TFigures scan = sqlite.Count(condition.Sqlite, true);
    std::printf("  %s\n", condition.Engine);
    std::printf("    engine   %8.2f ms  index %-6s visited %8lld  found %8d\n", ours.Seconds * 1e3, ours.Index.c_str(),
                static_cast<long long>(ours.Visited), ours.Found);
    std::printf("    SQLite   %8.2f ms  count %8lld  plan: %s\n", plan.Seconds * 1e3, static_cast<long long>(plan.Count),
                sqlite.Plan(condition.Sqlite).c_str());
    std::printf("    SQLite NOT INDEXED %8.2f ms  count %8lld\n", scan.Seconds * 1e3, static_cast<long long>(scan.Count));
    std::printf("    ratio to SQLite %5.2f, to its full scan %5.2f (goal <= 0.5), to the floor %5.2f (goal <= 2)\n",
                ours.Seconds / plan.Seconds, ours.Seconds / scan.Seconds, ours.Seconds / floor);
    // Machine-readable line for scripts/bench: operation, size, engine ms, SQLite ms, goal.
    std::printf("RESULT\tfilter %s (SQLite full scan)\t%llu\t%.3f\t%.3f\t0.5\n", condition.Engine,
                static_cast<unsigned long long>(count), ours.Seconds * 1e3, scan.Seconds * 1e3);
  }

  // IN lists of codes taken from the records: one sorted set looked up per record.
  for (const size_t listed : {250u, 2000u}) {
    std::string list;
    for (size_t i = 0; i < listed && i < records.size(); ++i)
      list += (list.empty() ? "'" : ", '") + records[(i * 7919) % records.size()].Kod + "'";
    const std::string text = "KOD IN (" + list + ")";
    const TEngineSide::TFigures ours = engine.RecordList(text);
    const TSqliteSide::TFigures scan = sqlite.Count(text.c_str(), true);
    std::printf("  KOD IN (%zu codes)\n", listed);
    std::printf("    engine   %8.2f ms  index %-6s visited %8lld  found %8d\n", ours.Seconds * 1e3, ours.Index.c_str(),
                static_cast<long long>(ours.Visited), ours.Found);
    std::printf("    SQLite NOT INDEXED %8.2f ms  count %8lld  ratio %5.2f\n", scan.Seconds * 1e3,
                static_cast<long long>(scan.Count), ours.Seconds / scan.Seconds);
    std::printf("RESULT\tfilter KOD IN (%zu codes) (SQLite full scan)\t%llu\t%.3f\t%.3f\t-\n", listed,
                static_cast<unsigned long long>(count), ours.Seconds * 1e3, scan.Seconds * 1e3);
  }

  const char* range = "KOD >= '100' And KOD < '200'";
  const TEngineSide::TFigures ours = engine.RecordList(range);
  const TSqliteSide::TFigures plan = sqlite.Count("KOD >= '100' AND KOD < '200'", false);
  std::printf("  %s (indexed range)\n", range);
  std::printf("    engine   %8.2f ms  index %-6s visited %8lld of %llu records  found %8d\n", ours.Seconds * 1e3,
              ours.Index.c_str(), static_cast<long long>(ours.Visited), static_cast<unsigned long long>(count),
              ours.Found);
  std::printf("    SQLite   %8.2f ms  count %8lld  ratio %5.2f\n", plan.Seconds * 1e3, static_cast<long long>(plan.Count),
              ours.Seconds / plan.Seconds);
  std::printf("RESULT\tfilter %s (indexed range)\t%llu\t%.3f\t%.3f\t-\n", range, static_cast<unsigned long long>(count),
              ours.Seconds * 1e3, plan.Seconds * 1e3);
  if (engine.Sink() == 1) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint64_t> counts;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[i], &end, 10);
    Require(end && *end == '\0' && value > 0, std::string("not a record count: ") + argv[i]);
    counts.push_back(value);
  }
  if (counts.empty()) counts.push_back(100'000);
  for (const uint64_t count : counts) Run(count);
  return 0;
}

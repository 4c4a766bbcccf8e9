// Table speed beside SQLite on the same classification records (KOD String 17, MEGNEV String
// 100, MEGYS String 10; indexes on KOD, unique, and on MEGNEV under the built-in collation; the
// SQLite indexes use its built-in BINARY collation). Both sides get a 64 MB page cache and run
// in one process over the same temporary directory. For each record count it prints seconds
// and the ratio engine / SQLite of
//   - appending every record with both indexes kept in step, then one flush, against inserting
//     them in one SQLite transaction with both indexes present (synchronous=OFF: neither side
//     syncs);
//   - building both indexes on the loaded table against CREATE INDEX after the load;
//   - one append, one MEGNEV replaced and one deletion, each on its own (the median of many),
//     in the default flush mode with a flush after each change against SQLite in autocommit
//     with synchronous=OFF, and in the secure mode (rights 0x200: durable on return) against
//     SQLite in WAL mode with synchronous=FULL; with the fdatasync calls one secure change costs
//     (engine and SQLite changes alternate, so both meet the same disk);
//   - the table check against PRAGMA integrity_check.
//
// Usage: bench_tables [--repeat n] [record count ...]
//   default: 100,000 records, 1000 repetitions of each single change (a fifth of them in the
//   secure mode, where each one waits for the disk). The full run:
//   bench_tables 100000 1000000
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClassificationGenerator.h"
#include "TdbBaseTable.h"
#include "TdbPageManager.h"
#include "TdbText.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace {

using namespace tdb;
using bench::TClassificationGenerator;
using bench::TClassificationRecord;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kSeed = 20261213;
constexpr int32_t kClient = 1;
constexpr int32_t kCacheKB = 65536;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void Require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "bench_tables: %s\n", what.c_str());
    std::exit(1);
  }
}

// The operating system's files, counting the syncs (one fdatasync each) the engine asks for,
// some of them at the same time.
class TSyncCountingFileSystem : public TdwOSFileSystem {
 public:
  bool FlushFile(int32_t handle) override {
    ++Syncs;
    return TdwOSFileSystem::FlushFile(handle);
  }
  std::atomic<int> Syncs{0};
};

// A record's texts as the engine takes them.
struct TWideRecord {
  std::u16string Kod, Megnev, Megys;
};

TWideRecord Wide(const TClassificationRecord& record) {
  return {Utf8ToUtf16(record.Kod), Utf8ToUtf16(record.Megnev), Utf8ToUtf16(record.Megys)};
}

// One change kind measured on its own: the median of the single changes and the syncs they
// cost together.
struct TChangeFigures {
  double MedianSeconds = 0;
  int Syncs = 0;
};

struct TChangeKinds {
  TChangeFigures Append, Replace, Delete;
};

// The inputs of the single changes, drawn once so both sides do the same work.
struct TChangePlan {
  std::vector<TClassificationRecord> Appended;  // codes no loaded record has
  std::vector<std::string> Names;               // new MEGNEV values
  std::vector<double> Picks;                    // in [0, 1): which record is replaced / deleted
};

// MEGNEV holds 100 characters here; the generator's names reach 250, so both sides get them cut.
std::string FittedName(const std::string& name) {
  constexpr size_t kMegnevLength = 100;
  size_t characters = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<uint8_t>(name[i]) & 0xC0) != 0x80 && characters++ == kMegnevLength) return name.substr(0, i);
  }
  return name;
}

TClassificationRecord Fitted(TClassificationRecord record) {
  record.Megnev = FittedName(record.Megnev);
  return record;
}

TChangePlan PlanChanges(TClassificationGenerator& generator, uint32_t firstOrdinal, int repeat) {
  TChangePlan plan;
  std::mt19937_64 random(kSeed + firstOrdinal);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  for (int i = 0; i < repeat; ++i) {
    plan.Appended.push_back(Fitted(generator.Record(firstOrdinal + static_cast<uint32_t>(i))));
    plan.Names.push_back(FittedName(generator.Name()));
    plan.Picks.push_back(pick(random));
  }
  return plan;
}

template <typename TCount>
TCount Picked(double pick, TCount count) {
  return std::min(count - 1, static_cast<TCount>(pick * static_cast<double>(count)));
}

// --- The engine ----------------------------------------------------------------------------

class TEngineSide {
 public:
  explicit TEngineSide(const std::string& directory) : FDirectory(directory) {
    FFileSystem.SetBaseDirectory(directory);
    FPageManager.RegisterClient(kClient, kCacheKB);
    FServices.OnError = [this](const ETdbEngine& e) { FLastError = e.what(); };
  }
  ~TEngineSide() { FPageManager.UnregisterClient(kClient, kCacheKB); }

  std::unique_ptr<TTdbBaseTable> Create(const std::string& name, bool withIndexes) {
    auto table = std::make_unique<TTdbBaseTable>(FPageManager, FFileSystem, kClient, &FServices);
    const std::pair<const char16_t*, int32_t> columns[] = {{u"KOD", 17}, {u"MEGNEV", 100}, {u"MEGYS", 10}};
    for (const auto& [name, length] : columns)
      Check(table->AddColumn(name, ctString, length, colopt::kNullable, u"", u""), "adding a column");
    if (withIndexes) {
      table->AddIndex(u"KOD", u"KOD", true);
      table->AddIndex(u"INDMN", u"MEGNEV", false);
    }
    Check(table->NewFile(Path(name), {}, {}, {}), "creating the table");
    return table;
  }

  std::unique_ptr<TTdbBaseTable> Open(const std::string& name, uint16_t rights) {
    auto table = std::make_unique<TTdbBaseTable>(FPageManager, FFileSystem, kClient, &FServices);
    Check(table->Open(Path(name), rights, u"", false), "opening the table");
    Check(table->Setup(false), "setting up the table");
    return table;
  }

  struct TLoadTimes {
    double Total = 0;
    double Filling = 0;  // of Total: building the record buffers from the texts
  };

  // Appends every record (each built from its texts as an application would) and flushes.
  TLoadTimes AppendAll(TTdbBaseTable& table, const std::vector<TWideRecord>& records) {
    std::vector<uint8_t> buffer(static_cast<size_t>(table.GetRecordSize()));
    TLoadTimes times;
    const auto start = Clock::now();
    for (const TWideRecord& record : records) {
      const auto filling = Clock::now();
      Fill(table, buffer, record);
      times.Filling += Seconds(filling);
      Check(table.AppendRecord(buffer.data()), "appending");
    }
    Check(table.Flush(), "flushing");
    times.Total = Seconds(start);
    return times;
  }

  double BuildIndexes(TTdbBaseTable& table) {
    const auto start = Clock::now();
    Check(table.CreateUserIndex(u"KOD", u"KOD", true), "building the KOD index");
    Check(table.CreateUserIndex(u"INDMN", u"MEGNEV", false), "building the MEGNEV index");
    return Seconds(start);
  }

  double CheckTable(TTdbBaseTable& table) {
    const auto start = Clock::now();
    const std::vector<TTdbCheckFinding> findings = table.Check();
    const double seconds = Seconds(start);
    Require(findings.empty(), "the table check found: " + (findings.empty() ? "" : findings.front().Text));
    return seconds;
  }

  // One change timed alone, its preparation untimed; `flushEach`: the default mode's flush
  // after the change (the secure mode flushes and syncs inside the change).
  double AppendOne(TTdbBaseTable& table, const TClassificationRecord& record, bool flushEach) {
    std::vector<uint8_t> buffer(static_cast<size_t>(table.GetRecordSize()));
    Fill(table, buffer, Wide(record));
    return Timed(table, flushEach, [&] { Check(table.AppendRecord(buffer.data()), "appending one record"); });
  }

  double ReplaceOne(TTdbBaseTable& table, double pick, const std::string& name, bool flushEach) {
    const int32_t recNo = 1 + Picked(pick, table.GetRecordCount());
    std::vector<uint8_t> stored(static_cast<size_t>(table.GetRecordSize()));
    Check(table.ReadRecord(recNo, stored.data()), "reading");
    std::vector<uint8_t> buffer = stored;
    table.SetAsStringW(buffer.data(), table.FindColumn(u"MEGNEV", false), Utf8ToUtf16(name));
    return Timed(table, flushEach,
                 [&] { Check(table.ReplaceRecord(buffer.data(), stored.data(), recNo), "replacing"); });
  }

  double DeleteOne(TTdbBaseTable& table, double pick, bool flushEach) {
    const int32_t recNo = 1 + Picked(pick, table.GetRecordCount());
    return Timed(table, flushEach, [&] { Check(table.DeleteRecord(recNo), "deleting"); });
  }

  int Syncs() const { return FFileSystem.Syncs; }

 private:
  double Timed(TTdbBaseTable& table, bool flushEach, const std::function<void()>& change) {
    const auto start = Clock::now();
    change();
    if (flushEach) Check(table.Flush(), "flushing");
    return Seconds(start);
  }

  static void Fill(TTdbBaseTable& table, std::vector<uint8_t>& buffer, const TWideRecord& record) {
    Require(table.InitRecord(buffer.data(), false) == 0, "initialising a record");
    // Columns are numbered from 1 in the order they were added.
    table.SetAsStringW(buffer.data(), 1, record.Kod);
    table.SetAsStringW(buffer.data(), 2, record.Megnev);
    table.SetAsStringW(buffer.data(), 3, record.Megys);
  }

  void Check(int32_t result, const char* what) const { Require(result >= 0, std::string(what) + ": " + FLastError); }
  std::string Path(const std::string& name) const { return FDirectory + "/" + name; }

  std::string FDirectory;
  TSyncCountingFileSystem FFileSystem;
  TTdbPageManager FPageManager;
  TTdbRelationServices FServices;
  std::string FLastError;
};

// --- SQLite --------------------------------------------------------------------------------

class TSqliteSide {
 public:
  explicit TSqliteSide(const std::string& path) {
    Require(sqlite3_open(path.c_str(), &FDb) == SQLITE_OK, "sqlite open");
    Exec("PRAGMA cache_size=-65536; PRAGMA synchronous=OFF; CREATE TABLE t(kod TEXT, megnev TEXT, megys TEXT)");
    FInsert = Prepare("INSERT INTO t(kod, megnev, megys) VALUES(?, ?, ?)");
    FUpdate = Prepare("UPDATE t SET megnev = ? WHERE rowid = ?");
    FDelete = Prepare("DELETE FROM t WHERE rowid = ?");
  }
  ~TSqliteSide() {
    for (sqlite3_stmt* statement : {FInsert, FUpdate, FDelete}) sqlite3_finalize(statement);
    sqlite3_close(FDb);
  }

  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = std::string(sql) + ": " + (message ? message : "?");
      sqlite3_free(message);
      Require(false, text);
    }
  }

  void CreateIndexes() { Exec("CREATE UNIQUE INDEX t_kod ON t(kod); CREATE INDEX t_megnev ON t(megnev)"); }

  double Load(const std::vector<TClassificationRecord>& records) {
    const auto start = Clock::now();
    Exec("BEGIN");
    for (const TClassificationRecord& record : records) Insert(FInsert, record);
    Exec("COMMIT");
    FRowIds.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) FRowIds[i] = static_cast<sqlite3_int64>(i + 1);
    return Seconds(start);
  }

  double BuildIndexes() {
    const auto start = Clock::now();
    CreateIndexes();
    return Seconds(start);
  }

  double IntegrityCheck() {
    sqlite3_stmt* check = Prepare("PRAGMA integrity_check");
    const auto start = Clock::now();
    Require(sqlite3_step(check) == SQLITE_ROW, "integrity_check");
    const std::string answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    while (sqlite3_step(check) == SQLITE_ROW) {
    }
    const double seconds = Seconds(start);
    sqlite3_finalize(check);
    Require(answer == "ok", "integrity_check: " + answer);
    return seconds;
  }

  // One change in autocommit, timed alone.
  double AppendOne(const TClassificationRecord& record) {
    const auto start = Clock::now();
    Insert(FInsert, record);
    const double seconds = Seconds(start);
    FRowIds.push_back(sqlite3_last_insert_rowid(FDb));
    return seconds;
  }

  double ReplaceOne(double pick, const std::string& name) {
    const sqlite3_int64 rowId = FRowIds[Picked(pick, FRowIds.size())];
    const auto start = Clock::now();
    sqlite3_bind_text(FUpdate, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(FUpdate, 2, rowId);
    Step(FUpdate);
    return Seconds(start);
  }

  // The engine's deletion moves the last record into the gap; here the row id list does.
  double DeleteOne(double pick) {
    const size_t at = Picked(pick, FRowIds.size());
    const auto start = Clock::now();
    sqlite3_bind_int64(FDelete, 1, FRowIds[at]);
    Step(FDelete);
    const double seconds = Seconds(start);
    FRowIds[at] = FRowIds.back();
    FRowIds.pop_back();
    return seconds;
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Require(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    return statement;
  }

  void Step(sqlite3_stmt* statement) {
    Require(sqlite3_step(statement) == SQLITE_DONE, sqlite3_errmsg(FDb));
    sqlite3_reset(statement);
  }

  void Insert(sqlite3_stmt* insert, const TClassificationRecord& record) {
    int column = 1;
    for (const std::string* text : {&record.Kod, &record.Megnev, &record.Megys})
      sqlite3_bind_text(insert, column++, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    Step(insert);
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FUpdate = nullptr;
  sqlite3_stmt* FDelete = nullptr;
  std::vector<sqlite3_int64> FRowIds;  // the rows that exist
};

// --- Single changes ------------------------------------------------------------------------

// Engine and SQLite changes alternate, so both meet the same state of the disk and the machine
// (sync latency here varies from one moment to the next).
std::pair<TChangeKinds, TChangeKinds> AlternatingChanges(TEngineSide& engine, TTdbBaseTable& table, bool flushEach,
                                                         TSqliteSide& sqlite, const TChangePlan& plan) {
  std::pair<TChangeKinds, TChangeKinds> kinds;
  const auto alternate = [&](TChangeFigures& engineFigures, TChangeFigures& sqliteFigures,
                             const std::function<double(size_t)>& engineChange,
                             const std::function<double(size_t)>& sqliteChange) {
    std::vector<double> engineSeconds, sqliteSeconds;
    const int syncs = engine.Syncs();
    for (size_t i = 0; i < plan.Picks.size(); ++i) {
      engineSeconds.push_back(engineChange(i));
      sqliteSeconds.push_back(sqliteChange(i));
    }
    engineFigures = {Median(engineSeconds), engine.Syncs() - syncs};
    sqliteFigures = {Median(sqliteSeconds), 0};
  };
  alternate(
      kinds.first.Append, kinds.second.Append,
      [&](size_t i) { return engine.AppendOne(table, plan.Appended[i], flushEach); },
      [&](size_t i) { return sqlite.AppendOne(plan.Appended[i]); });
  alternate(
      kinds.first.Replace, kinds.second.Replace,
      [&](size_t i) { return engine.ReplaceOne(table, plan.Picks[i], plan.Names[i], flushEach); },
      [&](size_t i) { return sqlite.ReplaceOne(plan.Picks[i], plan.Names[i]); });
  alternate(
      kinds.first.Delete, kinds.second.Delete,
      [&](size_t i) { return engine.DeleteOne(table, plan.Picks[i], flushEach); },
      [&](size_t i) { return sqlite.DeleteOne(plan.Picks[i]); });
  return kinds;
}

// --- Report --------------------------------------------------------------------------------

void PrintHeader() { std::printf("%-52s %11s %11s %7s  %s\n", "", "engine", "SQLite", "ratio", "goal"); }

void PrintRow(uint32_t count, const char* what, double engine, double sqlite, double scale, const char* unit,
              double goal) {
  const double ratio = engine / sqlite;
  char goalText[32] = "";
  if (goal > 0) std::snprintf(goalText, sizeof goalText, "<= %.1f %s", goal, ratio <= goal ? "met" : "MISSED");
  std::printf("%-52s %9.3f %s %9.3f %s %7.2f  %s\n", what, engine * scale, unit, sqlite * scale, unit, ratio, goalText);
  // Machine-readable line for scripts/bench: operation, size, engine ms, SQLite ms, goal.
  char goalNumber[16] = "-";
  if (goal > 0) std::snprintf(goalNumber, sizeof goalNumber, "%.1f", goal);
  std::string operation(what);
  operation.erase(0, operation.find_first_not_of(' '));
  std::printf("RESULT\t%s\t%u\t%.3f\t%.3f\t%s\n", operation.c_str(), count, engine * 1e3, sqlite * 1e3, goalNumber);
}

void PrintChanges(uint32_t count, const char* mode, const TChangeKinds& engine, const TChangeKinds& sqlite,
                  double goal) {
  const std::pair<const char*, std::pair<const TChangeFigures*, const TChangeFigures*>> rows[] = {
      {"one record appended", {&engine.Append, &sqlite.Append}},
      {"one MEGNEV replaced", {&engine.Replace, &sqlite.Replace}},
      {"one record deleted", {&engine.Delete, &sqlite.Delete}}};
  for (const auto& [what, figures] : rows) {
    const std::string label = std::string(what) + ", " + mode + " (median)";
    PrintRow(count, label.c_str(), figures.first->MedianSeconds, figures.second->MedianSeconds, 1000, "ms", goal);
  }
}

void RunSize(uint32_t count, int repeat) {
  const int secureRepeat = std::max(1, repeat / 5);
  TClassificationGenerator generator(kSeed, count + static_cast<uint64_t>(repeat + secureRepeat));
  std::vector<TClassificationRecord> records = generator.Records(count);
  std::vector<TWideRecord> wide;
  wide.reserve(records.size());
  for (TClassificationRecord& record : records) {
    record = Fitted(std::move(record));
    wide.push_back(Wide(record));
  }
  const TChangePlan plan = PlanChanges(generator, count, repeat);
  const TChangePlan securePlan = PlanChanges(generator, count + static_cast<uint32_t>(repeat), secureRepeat);

  test::TTempDir directory;
  TEngineSide engine(directory.Path());
  TSqliteSide sqlite(directory.File("loaded.sqlite"));

  std::printf("\n%u records; single changes: %d in the default mode, %d in the secure mode\n", count, repeat,
              secureRepeat);
  PrintHeader();

  auto loaded = engine.Create("Qel.tdbt", true);
  const TEngineSide::TLoadTimes engineLoad = engine.AppendAll(*loaded, wide);
  Require(loaded->GetRecordCount() == static_cast<int32_t>(count), "the engine's record count");
  sqlite.CreateIndexes();
  const double sqliteLoad = sqlite.Load(records);
  PrintRow(count, "append all, both indexes kept in step", engineLoad.Total, sqliteLoad, 1, "s ", 0.8);
  PrintRow(count, "  append all without filling the record buffers", engineLoad.Total - engineLoad.Filling, sqliteLoad, 1,
           "s ", 0);

  {
    auto bare = engine.Create("Bare.tdbt", false);
    engine.AppendAll(*bare, wide);
    TSqliteSide bareSqlite(directory.File("bare.sqlite"));
    bareSqlite.Load(records);
    const double engineBuild = engine.BuildIndexes(*bare);
    engine.CheckTable(*bare);
    PrintRow(count, "build both indexes after the load", engineBuild, bareSqlite.BuildIndexes(), 1, "s ", 0.7);
  }

  PrintRow(count, "table check / PRAGMA integrity_check", engine.CheckTable(*loaded), sqlite.IntegrityCheck(), 1, "s ", 0);

  const auto [engineDefault, sqliteDefault] = AlternatingChanges(engine, *loaded, true, sqlite, plan);
  PrintChanges(count, "default", engineDefault, sqliteDefault, 1.0);

  loaded.reset();
  loaded = engine.Open("Qel.tdbt", tdbright::kNewTable | tdbright::kSecureFlush);
  sqlite.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
  const auto [engineSecure, sqliteSecure] = AlternatingChanges(engine, *loaded, false, sqlite, securePlan);
  PrintChanges(count, "secure", engineSecure, sqliteSecure, 1.5);
  engine.CheckTable(*loaded);

  std::printf("fdatasync calls per secure change: append %.1f, replace %.1f, delete %.1f\n",
              static_cast<double>(engineSecure.Append.Syncs) / secureRepeat,
              static_cast<double>(engineSecure.Replace.Syncs) / secureRepeat,
              static_cast<double>(engineSecure.Delete.Syncs) / secureRepeat);
}

// A whole decimal number from 1 to `limit`, or 0.
uint64_t Positive(const char* text, uint64_t limit) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  const bool whole = end != text && *end == '\0' && errno == 0 && std::isdigit(static_cast<unsigned char>(*text));
  return whole && value >= 1 && value <= limit ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The single changes draw codes of ordinals beyond the loaded ones.
  constexpr uint64_t kOrdinals = 100000000;
  uint64_t repeat = 1000;
  std::vector<uint32_t> counts;
  bool valid = true;
  for (int i = 1; i < argc && valid; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0) {
      repeat = i + 1 < argc ? Positive(argv[++i], kOrdinals / 4) : 0;
      valid = repeat != 0;
    } else {
      counts.push_back(static_cast<uint32_t>(Positive(argv[i], kOrdinals / 2)));
      valid = counts.back() != 0;
    }
  }
  Require(valid, "usage: bench_tables [--repeat n] [record count ...] (counts from 1 to 5*10^7)");
  if (counts.empty()) counts.push_back(100000);
  std::printf("Classification records (KOD String 17, MEGNEV String 100, MEGYS String 10),\n"
              "indexes on KOD (unique) and MEGNEV; times in seconds or milliseconds, ratio engine / SQLite\n");
  for (const uint32_t count : counts) RunSize(count, static_cast<int>(repeat));
  return 0;
}

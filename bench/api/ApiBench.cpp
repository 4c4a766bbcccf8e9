// Lookups through the flat interface beside SQLite on the same classification records (bench/
// data's generator; KOD String 17, MEGNEV String 250, MEGYS String 10; indexes KOD (unique) and
// INDMN on MEGNEV on both sides). The engine is reached only through tdbeng.h, as the program
// reaches it, with the page cache the program's database component asks for (40960 KB);
// SQLite through prepared statements with its default cache. For each record count it prints,
// engine beside SQLite with their ratio:
//   - a nearest-key lookup and reading the found record (TdbTableLocateRec2 + TdbTableGetRecord
//     against SELECT ... WHERE KOD >= ? ORDER BY KOD LIMIT 1), by KOD and by MEGNEV (goal
//     0.5);
//   - reading 30 consecutive records in name order from a looked-up one (TdbTableMoveBy +
//     TdbTableGetRecord against ... WHERE MEGNEV >= ? ORDER BY MEGNEV LIMIT 30) (goal 0.5);
//   - a new process that opens session, database, table and cursor and does the first lookup,
//     against one that opens the SQLite file and does the same lookup, from starting it to its
//     end (the median of several; goal 1.0);
//   - the KOD lookup while a second process appends records to the table one by one;
//   - the resident memory of a process that has the table open and has done 10,000 random KOD
//     lookups (goal 1.5), the engine with the component's cache and with SQLite's default
//     budget (2000 KB).
// The engine's 8-bit strings hold the names narrowed to code page 1252 (the built-in
// collation's); SQLite keeps them as UTF-8. Search keys are the leading characters of codes and
// names of loaded records, drawn once for both sides.
//
// Usage: bench_api [record count ...]   default 20000 100000; the full run: 20000 100000 1000000
// (bench_api --child ... is how the benchmark starts its second processes.)
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ClassificationGenerator.h"
#include "TempDir.h"
#include "tdbeng.h"

extern char** environ;

namespace {

using tdb::bench::TClassificationGenerator;
using tdb::bench::TClassificationRecord;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kSeed = 20261213;
constexpr int32_t kCacheKB = 40960;       // the database component's default
constexpr int32_t kSqliteCacheKB = 2000;  // SQLite's default page cache
constexpr int kLookups = 10000;
constexpr int kRuns = 2000;  // 30-record reads
constexpr int kStarts = 15;  // new processes per side
constexpr int kBusyLookups = 200;  // while the other process appends
constexpr int kKodKeyLength = 6;
constexpr int kNameKeyLength = 5;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_api: %s\n", what.c_str());
  std::exit(1);
}

void Require(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

std::vector<TTdbChar> Wide(const std::string& ascii) {
  std::vector<TTdbChar> text(ascii.begin(), ascii.end());
  text.push_back(0);
  return text;
}

// UTF-8 narrowed to code page 1252 as far as Latin-1 reaches; other characters become "?".
std::string Narrow(const std::string& utf8) {
  std::string narrow;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (int k = 1; k < length && i + static_cast<size_t>(k) < utf8.size(); ++k)
      code = (code << 6) | (static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]) & 0x3Fu);
    narrow += code < 0x80 || (code >= 0xA0 && code < 0x100) ? static_cast<char>(code) : '?';
    i += static_cast<size_t>(length);
  }
  return narrow;
}

// The first `count` characters of a UTF-8 text.
std::string Leading(const std::string& utf8, size_t count) {
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80 && characters++ == count) return utf8.substr(0, i);
  return utf8;
}

// --- The engine through its interface ------------------------------------------------------

struct TColumns {
  int Kod = 0, Megnev = 0, Megys = 0;  // positions in the record buffer
  int32_t RecordSize = 0;
};

class TEngineTable {
 public:
  explicit TEngineTable(const std::string& directory, int32_t cacheKB = kCacheKB) {
    FSession = static_cast<int16_t>(TdbCreateSession(nullptr));
    Require(FSession > 0, "no session");
    Require(TdbSessOpenDb(FSession, Wide(directory).data(), nullptr, nullptr, cacheKB, 0) == 0, "no database");
  }
  ~TEngineTable() { TdbSessDelete(FSession); }
  TEngineTable(const TEngineTable&) = delete;
  TEngineTable& operator=(const TEngineTable&) = delete;

  void Create() {
    TTdbFieldSpec columns[3] = {};
    const auto column = [](TTdbFieldSpec& spec, const char* name, int32_t length) {
      for (size_t i = 0; name[i] != 0; ++i) spec.Name[i] = static_cast<TTdbChar>(name[i]);
      spec.FldType = 1;  // String
      spec.Param = length;
    };
    column(columns[0], "KOD", 17);
    column(columns[1], "MEGNEV", 250);
    column(columns[2], "MEGYS", 10);
    Require(TdbSessCreateTable(FSession, Wide("Qel").data(), 0, columns, 3, nullptr, nullptr, 0) == 0, "no table");
  }
  void Open(uint16_t rights) {
    FRltn = static_cast<int16_t>(TdbSessOpenTable(FSession, Wide("Qel").data(), nullptr, rights, 0, 0));
    Require(FRltn > 0, "the table does not open");
    FTable = static_cast<int16_t>(TdbTableCreate(FRltn, Wide("Bench").data()));
    Require(FTable > 0, "no cursor");
    TTdbFieldSpec spec{};
    int* positions[] = {&FColumns.Kod, &FColumns.Megnev, &FColumns.Megys};
    for (int16_t fieldNo = 1; fieldNo <= 3; ++fieldNo) {
      Require(TdbTableGetFieldSpec(FTable, fieldNo, &spec) == 0, "no column");
      *positions[fieldNo - 1] = spec.InternalPosition;
    }
    FColumns.RecordSize = TdbTableGetRecordSize(FTable);
    FRecord.assign(static_cast<size_t>(FColumns.RecordSize), 0);
  }
  void CreateIndexes() {
    Require(TdbRltnCreateIndex(FRltn, Wide("KOD").data(), Wide("KOD").data(), 1, 0, nullptr) == 0, "no KOD");
    Require(TdbRltnCreateIndex(FRltn, Wide("INDMN").data(), Wide("MEGNEV").data(), 0, 0, nullptr) == 0, "no INDMN");
  }
  void Append(const TClassificationRecord& record) {
    Require(TdbTableAppend(FTable) == 0, "append refused");
    std::fill(FRecord.begin(), FRecord.end(), 0);
    Put(FColumns.Kod, record.Kod);
    Put(FColumns.Megnev, record.Megnev);
    Put(FColumns.Megys, record.Megys);
    Require(TdbTableSetRecord(FTable, FRecord.data(), FColumns.RecordSize) == 0, "record refused");
    Require(TdbTableAppendConfirm(FTable) == 0, "append failed");
  }
  void Lock(bool write) { Require(TdbTableLock(FTable, write ? 2 : 1, 10000) == 0, "no table lock"); }
  void Unlock(bool write) { TdbTableUnlock(FTable, write ? 2 : 1); }
  int32_t RowCount() { return TdbTableGetRowCount(FTable); }
  // Waits until another session has appended to the table.
  void AwaitGrowth(int32_t count) {
    const Clock::time_point start = Clock::now();
    while (TdbTableRefresh(FTable, 1) >= 0 && RowCount() <= count) Require(Seconds(start) < 30, "no appends seen");
  }

  // Nearest-key lookup of a key's leading text in an index, then the found record read.
  void Lookup(const char* index, int column, const std::string& key) {
    std::fill(FRecord.begin(), FRecord.end(), 0);
    Put(column, key);
    TTdbBool exact = 0;
    const int32_t found = TdbTableLocateRec2(FTable, Index(index), FRecord.data(), 1, &exact);
    Require(found >= 0, "lookup failed");
    if (found == 0) TdbTableLast(FTable);
    Require(TdbTableGetRecord(FTable, FRecord.data(), FColumns.RecordSize) == 0, "record not read");
  }
  // The lookup in name order and the 29 records after it.
  void ReadThirty(const std::string& name) {
    Lookup("INDMN", FColumns.Megnev, name);
    for (int i = 1; i < 30 && TdbTableMoveBy(FTable, 1) == 0; ++i)
      Require(TdbTableGetRecord(FTable, FRecord.data(), FColumns.RecordSize) == 0, "record not read");
  }
  void SetIndex(const char* index) { Require(TdbTableSetIndex(FTable, Index(index), 0) == 0, "no index"); }
  int Column(bool byName) const { return byName ? FColumns.Megnev : FColumns.Kod; }

 private:
  // A narrowed text into a String column of the record buffer (1-byte length prefix).
  void Put(int position, const std::string& utf8) {
    const std::string text = Narrow(utf8);
    FRecord[static_cast<size_t>(position)] = static_cast<uint8_t>(text.size());
    std::memcpy(FRecord.data() + position + 1, text.data(), text.size());
  }
  const TTdbChar* Index(const char* name) {
    FIndexName = Wide(name);
    return FIndexName.data();
  }

  int16_t FSession = 0;
  int16_t FRltn = 0;
  int16_t FTable = 0;
  TColumns FColumns;
  std::vector<uint8_t> FRecord;
  std::vector<TTdbChar> FIndexName;
};

// --- SQLite ------------------------------------------------------------------------------------

class TSqlite {
 public:
  explicit TSqlite(const std::string& file) {
    Require(sqlite3_open(file.c_str(), &FDb) == SQLITE_OK, "SQLite does not open");
    sqlite3_busy_timeout(FDb, 10000);
  }
  ~TSqlite() {
    for (sqlite3_stmt* statement : {FByKod, FByName, FThirty, FInsert}) sqlite3_finalize(statement);
    sqlite3_close(FDb);
  }
  TSqlite(const TSqlite&) = delete;
  TSqlite& operator=(const TSqlite&) = delete;

  void Exec(const char* sql) { Require(sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
  void Load(const std::vector<TClassificationRecord>& records) {
    Exec("CREATE TABLE Qel (KOD TEXT, MEGNEV TEXT, MEGYS TEXT)");
    Exec("BEGIN");
    for (const TClassificationRecord& record : records) Insert(record);
    Exec("COMMIT");
    Exec("CREATE UNIQUE INDEX KOD ON Qel (KOD); CREATE INDEX INDMN ON Qel (MEGNEV)");
  }
  void Insert(const TClassificationRecord& record) {
    if (FInsert == nullptr) FInsert = Prepare("INSERT INTO Qel VALUES (?1, ?2, ?3)");
    sqlite3_bind_text(FInsert, 1, record.Kod.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(FInsert, 2, record.Megnev.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(FInsert, 3, record.Megys.c_str(), -1, SQLITE_STATIC);
    Require(sqlite3_step(FInsert) == SQLITE_DONE, "insert failed");
    sqlite3_reset(FInsert);
  }
  void Lookup(bool byName, const std::string& key) {
    sqlite3_stmt*& statement = byName ? FByName : FByKod;
    if (statement == nullptr)
      statement = Prepare(byName ? "SELECT KOD, MEGNEV, MEGYS FROM Qel WHERE MEGNEV >= ?1 ORDER BY MEGNEV LIMIT 1"
                                 : "SELECT KOD, MEGNEV, MEGYS FROM Qel WHERE KOD >= ?1 ORDER BY KOD LIMIT 1");
    Rows(statement, key);
  }
  void ReadThirty(const std::string& name) {
    if (FThirty == nullptr)
      FThirty = Prepare("SELECT KOD, MEGNEV, MEGYS FROM Qel WHERE MEGNEV >= ?1 ORDER BY MEGNEV LIMIT 30");
    Rows(FThirty, name);
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Require(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    return statement;
  }
  // Steps through the rows, reading each row's three texts as the engine side copies its record.
  void Rows(sqlite3_stmt* statement, const std::string& key) {
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
      for (int column = 0; column < 3; ++column) FRead += static_cast<size_t>(sqlite3_column_bytes(statement, column));
    Require(step == SQLITE_DONE, "query failed");
    sqlite3_reset(statement);
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FByKod = nullptr;
  sqlite3_stmt* FByName = nullptr;
  sqlite3_stmt* FThirty = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  size_t FRead = 0;
};

// --- Second processes ------------------------------------------------------------------------

// The resident set of this process in kilobytes.
long ResidentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The keys of the random lookups a memory child does.
std::vector<std::string> RandomCodes(uint64_t count, int lookups) {
  const TClassificationGenerator generator(kSeed, count);
  std::mt19937_64 random(kSeed + 1);
  std::vector<std::string> keys;
  for (int i = 0; i < lookups; ++i)
    keys.push_back(Leading(generator.Record(random() % count).Kod, kKodKeyLength));
  return keys;
}

// bench_api --child <engine|engine-small|sqlite> <open|append|memory> <location> <record count>
// <key>; engine-small has SQLite's cache budget.
int RunChild(char** argv) {
  const bool engine = std::strncmp(argv[2], "engine", 6) == 0;
  const std::string task = argv[3];
  const std::string location = argv[4];
  const uint64_t count = std::strtoull(argv[5], nullptr, 10);
  const std::string key = argv[6];
  if (engine) {
    TEngineTable table(location, std::strcmp(argv[2], "engine-small") == 0 ? kSqliteCacheKB : kCacheKB);
    table.Open(0x0F);
    if (task == "append") {
      // Ordinals beyond the loaded ones: codes no record has.
      const TClassificationGenerator generator(kSeed, count);
      for (uint64_t n = count; n < generator.CodeCapacity(); ++n) table.Append(generator.Record(n));
      return 0;
    }
    table.SetIndex("KOD");
    if (task == "memory") {
      for (const std::string& code : RandomCodes(count, kLookups)) table.Lookup("KOD", table.Column(false), code);
      std::printf("%ld\n", ResidentKB());
      return 0;
    }
    table.Lookup("KOD", table.Column(false), key);
    return 0;
  }
  TSqlite sqlite(location);
  if (task == "append") {
    const TClassificationGenerator generator(kSeed, count);
    for (uint64_t n = count; n < generator.CodeCapacity(); ++n) sqlite.Insert(generator.Record(n));
    return 0;
  }
  if (task == "memory") {
    for (const std::string& code : RandomCodes(count, kLookups)) sqlite.Lookup(false, code);
    std::printf("%ld\n", ResidentKB());
    return 0;
  }
  sqlite.Lookup(false, key);
  return 0;
}

class TChild {
 public:
  TChild(const char* side, const char* task, const std::string& location, uint64_t count, const std::string& key,
         bool captureOutput) {
    const std::string countText = std::to_string(count);
    std::vector<std::string> args = {"/proc/self/exe", "--child", side, task, location, countText, key};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (captureOutput) {
      Require(pipe(pipeFds) == 0, "no pipe");
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    Require(posix_spawn(&FPid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) == 0, "no process");
    posix_spawn_file_actions_destroy(&actions);
    if (captureOutput) {
      close(pipeFds[1]);
      FOutput = pipeFds[0];
    }
  }
  // The child's exit; its standard output when captured.
  std::string Wait() {
    std::string output;
    char buffer[256];
    for (ssize_t got = 0; FOutput >= 0 && (got = read(FOutput, buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<size_t>(got));
    if (FOutput >= 0) close(FOutput);
    int status = 0;
    Require(waitpid(FPid, &status, 0) == FPid, "lost a process");
    Require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a second process failed");
    return output;
  }
  // Ends a child that must still be running (one that is not has failed).
  void Stop() {
    int status = 0;
    Require(waitpid(FPid, &status, WNOHANG) == 0, "a second process ended early");
    kill(FPid, SIGTERM);
    waitpid(FPid, &status, 0);
  }

 private:
  pid_t FPid = 0;
  int FOutput = -1;
};

// --- Report --------------------------------------------------------------------------------------

void PrintHeader() { std::printf("%-58s %12s %12s %7s  %s\n", "", "engine", "SQLite", "ratio", "goal"); }

void PrintRow(const char* what, double engine, double sqlite, double scale, const char* unit, double goal) {
  const double ratio = engine / sqlite;
  char goalText[32] = "";
  if (goal > 0) std::snprintf(goalText, sizeof goalText, "<= %.1f %s", goal, ratio <= goal ? "met" : "MISSED");
  std::printf("%-58s %9.2f %s %9.2f %s %7.2f  %s\n", what, engine * scale, unit, sqlite * scale, unit, ratio,
              goalText);
}

template <class Operation>
double TimePerCall(const std::vector<std::string>& keys, Operation&& operation) {
  const Clock::time_point start = Clock::now();
  for (const std::string& key : keys) operation(key);
  return Seconds(start) / static_cast<double>(keys.size());
}

template <class Side>
double StartTime(Side&& start) {
  std::vector<double> times;
  for (int i = 0; i < kStarts; ++i) {
    const Clock::time_point begun = Clock::now();
    start();
    times.push_back(Seconds(begun));
  }
  return Median(times);
}

void RunSize(uint32_t count) {
  const TClassificationGenerator generator(kSeed, count);
  const std::vector<TClassificationRecord> records = generator.Records(count);
  std::mt19937_64 random(kSeed);
  std::vector<std::string> codes, names;
  for (int i = 0; i < kLookups; ++i) {
    const TClassificationRecord& record = records[random() % count];
    codes.push_back(Leading(record.Kod, kKodKeyLength));
    names.push_back(Leading(record.Megnev, kNameKeyLength));
  }
  const std::vector<std::string> runNames(names.begin(), names.begin() + kRuns);

  tdb::test::TTempDir directory;
  const std::string sqliteFile = directory.File("qel.sqlite");
  const Clock::time_point loadStart = Clock::now();
  {
    TEngineTable loader(directory.Path());
    loader.Create();
    loader.Open(0x0F);
    loader.CreateIndexes();
    loader.Lock(true);
    for (const TClassificationRecord& record : records) loader.Append(record);
    loader.Unlock(true);
    Require(loader.RowCount() == static_cast<int32_t>(count), "the engine's record count");
  }
  const double engineLoad = Seconds(loadStart);
  const Clock::time_point sqliteStart = Clock::now();
  TSqlite(sqliteFile).Load(records);
  const double sqliteLoad = Seconds(sqliteStart);

  std::printf("\n%u records (loaded in %.1f s through the interface, %.1f s into SQLite)\n", count, engineLoad,
              sqliteLoad);
  PrintHeader();
  {
    TEngineTable engine(directory.Path());
    engine.Open(0x0F);
    TSqlite sqlite(sqliteFile);
    // Warm both caches with one pass of the same keys first.
    for (const bool byName : {false, true}) {
      const char* index = byName ? "INDMN" : "KOD";
      const std::vector<std::string>& keys = byName ? names : codes;
      engine.SetIndex(index);
      TimePerCall(keys, [&](const std::string& key) { engine.Lookup(index, engine.Column(byName), key); });
      TimePerCall(keys, [&](const std::string& key) { sqlite.Lookup(byName, key); });
      const double engineTime =
          TimePerCall(keys, [&](const std::string& key) { engine.Lookup(index, engine.Column(byName), key); });
      const double sqliteTime = TimePerCall(keys, [&](const std::string& key) { sqlite.Lookup(byName, key); });
      PrintRow(byName ? "nearest-key lookup by MEGNEV + read (per lookup)" : "nearest-key lookup by KOD + read (per lookup)",
               engineTime, sqliteTime, 1e6, "us", 0.5);
    }
    engine.SetIndex("INDMN");
    TimePerCall(runNames, [&](const std::string& name) { engine.ReadThirty(name); });
    TimePerCall(runNames, [&](const std::string& name) { sqlite.ReadThirty(name); });
    const double engineThirty = TimePerCall(runNames, [&](const std::string& name) { engine.ReadThirty(name); });
    const double sqliteThirty = TimePerCall(runNames, [&](const std::string& name) { sqlite.ReadThirty(name); });
    PrintRow("30 consecutive records in name order (per run)", engineThirty, sqliteThirty, 1e6, "us", 0.5);

    // The KOD lookup while a second process appends.
    const std::vector<std::string> someCodes(codes.begin(), codes.begin() + kBusyLookups);
    engine.SetIndex("KOD");
    TChild engineWriter("engine", "append", directory.Path(), count, "", false);
    engine.AwaitGrowth(static_cast<int32_t>(count));
    const double engineBusy =
        TimePerCall(someCodes, [&](const std::string& key) { engine.Lookup("KOD", engine.Column(false), key); });
    engineWriter.Stop();
    TChild sqliteWriter("sqlite", "append", sqliteFile, count, "", false);
    const double sqliteBusy = TimePerCall(someCodes, [&](const std::string& key) { sqlite.Lookup(false, key); });
    sqliteWriter.Stop();
    PrintRow("KOD lookup + read while another process appends", engineBusy, sqliteBusy, 1e6, "us", 0);
  }

  const std::string& key = codes.front();
  const double engineOpen = StartTime([&] { TChild("engine", "open", directory.Path(), count, key, false).Wait(); });
  const double sqliteOpen = StartTime([&] { TChild("sqlite", "open", sqliteFile, count, key, false).Wait(); });
  PrintRow("new process: open everything, first lookup (median)", engineOpen, sqliteOpen, 1e3, "ms", 1.0);

  const auto residentKB = [&](const char* side, const std::string& location) {
    return std::strtod(TChild(side, "memory", location, count, key, true).Wait().c_str(), nullptr);
  };
  const double sqliteKB = residentKB("sqlite", sqliteFile);
  PrintRow("resident memory after 10,000 random KOD lookups", residentKB("engine", directory.Path()), sqliteKB,
           1.0 / 1024, "MB", 1.5);
  PrintRow("  the same with the engine's cache at 2000 KB", residentKB("engine-small", directory.Path()), sqliteKB,
           1.0 / 1024, "MB", 1.5);
}

uint32_t Count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  const bool whole = end != text && *end == '\0' && errno == 0 && text[0] >= '0' && text[0] <= '9';
  return whole && value >= 100 && value <= 10000000 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv);
  std::vector<uint32_t> counts;
  for (int i = 1; i < argc; ++i) {
    counts.push_back(Count(argv[i]));
    Require(counts.back() != 0, "usage: bench_api [record count ...] (counts from 100 to 10^7)");
  }
  if (counts.empty()) counts = {20000, 100000};
  std::printf("Lookups through the flat interface (KOD String 17, MEGNEV String 250, MEGYS String 10; indexes KOD\n"
              "and INDMN on both sides; engine cache %d KB, SQLite's default); ratio engine / SQLite\n",
              kCacheKB);
  for (const uint32_t count : counts) RunSize(count);
  return 0;
}

// The table component against SQLite on the same classification-like table, in one run:
//   open      connect, open the table on index KOD and fill 20 buffers
//             (SQLite: open the file, the first 20 rows in code order)
//   nearest   FindNearest with a 3-character prefix and the 15 buffers around the found record,
//             on KOD and on INDMN (SQLite: the nearest row and the 15 following, prepared)
//   page      paging down 15 rows in name order (SQLite: keyset paging)
// Each prints the median and the 99th percentile in microseconds and the ratio of the medians
// (goal: at most 0.5).
//
// Usage: bench_dataaccess [records]   (1,000,000 by default)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ClassificationGenerator.h"
#include "DataLink.h"
#include "TdbTable.h"
#include "TempDir.h"

namespace {

using namespace tdb::da;
using tdb::bench::TClassificationGenerator;
using tdb::bench::TClassificationRecord;
using Clock = std::chrono::steady_clock;

// Fixes the generated records and the picked search keys, so every run and both sides work on the
// same data.
constexpr uint64_t kSeed = 20261213;
// Open is timed for kRounds / 4 = 50 rounds, each nearest search for 200 and paging for 1,000
// pages per side.
constexpr int kRounds = 200;

// Exits rather than throws, so any failed check ends the whole run with status 1 and a message
// naming it.
void Require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "bench_dataaccess: %s\n", what.c_str());
    std::exit(1);
  }
}

struct TFigures {
  double Median = 0;
  double P99 = 0;
};

// Needs at least one sample. With 200 samples the median is the 101st smallest (index 100) and the
// p99 the 199th (index 198); with 50 samples the p99 index is min(49, 49), the largest.
TFigures Figures(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

// Times `open(prepared)` only; `prepare` and `close` run outside the clock.
template <typename TPrepare, typename TOpen, typename TClose>
TFigures TimedOpen(int rounds, TPrepare&& prepare, TOpen&& open, TClose&& close) {
  // Only the call to open is on the clock; prepare and close still run every round, so each round
  // opens from fresh objects.
  std::vector<double> micros;
  for (int i = 0; i < rounds; ++i) {
    auto prepared = prepare();
    const auto start = Clock::now();
    auto opened = open(prepared);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    close(prepared, opened);
  }
  return Figures(std::move(micros));
}

template <typename TWork>
TFigures Timed(int rounds, TWork&& work) {
  // The round index reaches the work so that it can pick its own input, as the nearest searches
  // do.
  std::vector<double> micros;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work(i);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return Figures(std::move(micros));
}

void PrintRow(const char* what, const TFigures& engine, const TFigures& sqlite) {
  // The last column is the engine's median over SQLite's, so a value below 1 means the engine was
  // faster.
  std::printf("%-34s %10.1f %10.1f   %10.1f %10.1f   %6.2f\n", what, engine.Median, engine.P99, sqlite.Median,
              sqlite.P99, engine.Median / sqlite.Median);
}

// A link that asks for the rows a grid shows.
class TRowsLink : public TDataLink {};

// ---- The engine side ----------------------------------------------------------------------

class TEngineSide {
 public:
  TEngineSide(const std::string& directory, const std::vector<TClassificationRecord>& records)
      : FDirectory(FromUtf8(directory)) {
    // The table and both indexes are built here, so the load time main measures includes indexing.
    CreateAndLoad(records);
  }

  // Connect, open on KOD, 20 buffers. The components are made before and destroyed after the
  // timed part.
  struct TOpened {
    // Members are destroyed in reverse order, so the link lets go of the source, the source of the
    // table, and the table goes before its database.
    TTdbDatabase Database{nullptr, u"Bench"};
    TTdbTable Table;
    TDataSource Source;
    TRowsLink Link;
  };
  // Everything short of opening is set here, so the timed Open covers only the table's open and
  // the filling of the 20 buffers.
  std::unique_ptr<TOpened> Prepare() {
    auto opened = std::make_unique<TOpened>();
    opened->Database.SetLocation(FDirectory);
    opened->Table.SetName(u"Table1");
    opened->Table.SetDatabaseName(u"Bench");
    opened->Table.SetTableName(u"Qel");
    opened->Table.SetIndexName(u"KOD");
    opened->Source.SetDataSet(&opened->Table);
    opened->Link.SetBufferCount(20);
    opened->Link.SetDataSource(&opened->Source);
    return opened;
  }
  static void Open(TOpened& opened) {
    opened.Table.Open();
    // Twenty buffers fill only when the table has at least 20 records; main requires 100.
    Require(opened.Link.RecordCount() == 20, "20 buffers");
  }

  // These components stay open for all the nearest and paging rounds, with 15 buffers instead of
  // 20.
  void OpenForSearching() {
    FDatabase = std::make_unique<TTdbDatabase>(nullptr, u"Bench");
    FDatabase->SetLocation(FDirectory);
    FTable = std::make_unique<TTdbTable>();
    FTable->SetName(u"Table1");
    FTable->SetDatabaseName(u"Bench");
    FTable->SetTableName(u"Qel");
    FTable->SetIndexName(u"KOD");
    FSource.SetDataSet(FTable.get());
    FLink.SetBufferCount(15);
    FLink.SetDataSource(&FSource);
    FTable->Open();
  }

  void SetIndex(const std::u16string& name) { FTable->SetIndexName(name); }
  void FindNearest(const std::u16string& prefix) {
    FTable->FindNearest({prefix});
    Require(FLink.RecordCount() == 15, "15 buffers after FindNearest");
  }
  void PageDown() {
    // Moves the cursor 15 records on, then reads MEGNEV's display text of every buffered row, so
    // each round also pays for the text a grid would paint.
    FTable->MoveBy(15);
    // The rows a grid paints: every buffer's fields.
    for (int row = 0; row < FLink.RecordCount(); ++row) {
      FLink.SetActiveRecord(row);
      FTable->FieldByName(u"MEGNEV").DisplayText();
    }
  }
  void First() { FTable->First(); }

 private:
  void CreateAndLoad(const std::vector<TClassificationRecord>& records) {
    // Loads through its own database name, Loader, while the timed parts use Bench on the same
    // directory.
    TTdbDatabase database(nullptr, u"Loader");
    database.SetLocation(FDirectory);
    database.Open();
    auto spec = [](std::u16string_view name, int32_t length) {
      TTdbFieldSpec column{};
      std::copy(name.begin(), name.end(), column.Name);
      column.FldType = 18;
      column.Param = length;
      column.Options = 0x20;
      return column;
    };
    // KOD and MEGNEV get the generator's column limits of 17 and 250 characters.
    const TTdbFieldSpec columns[] = {spec(u"KOD", 17), spec(u"MEGNEV", 250), spec(u"MEGYS", 20)};
    std::vector<TTdbChar> name = {u'Q', u'e', u'l', 0};
    Require(TdbSessCreateTable(database.Handle(), name.data(), 0, columns, 3, nullptr, nullptr, 0) == 0, "create table");
    TTdbTable table;
    table.SetDatabaseName(u"Loader");
    table.SetTableName(u"Qel");
    table.Open();
    table.DisableControls();
    // Records are appended before any index exists; both indexes are built afterwards over the
    // loaded rows.
    for (const TClassificationRecord& record : records)
      table.AppendRecord({FromUtf8(record.Kod), FromUtf8(record.Megnev), FromUtf8(record.Megys)});
    const int16_t rltn = table.RltnHdl();
    auto text = [](std::u16string_view s) {
      std::vector<TTdbChar> buffer(s.begin(), s.end());
      buffer.push_back(0);
      return buffer;
    };
    // Each text(...) buffer is a temporary that lives until the end of the full expression, so its
    // data() stays valid during the call.
    Require(TdbRltnCreateIndex(rltn, text(u"KOD").data(), text(u"KOD").data(), 1, 0, nullptr) == 0, "KOD index");
    Require(TdbRltnCreateIndex(rltn, text(u"INDMN").data(), text(u"MEGNEV").data(), 0, 0, nullptr) == 0, "INDMN index");
    table.Close();
  }

  std::u16string FDirectory;
  std::unique_ptr<TTdbDatabase> FDatabase;
  std::unique_ptr<TTdbTable> FTable;
  TDataSource FSource;
  TRowsLink FLink;
};

// ---- The SQLite side ----------------------------------------------------------------------

class TSqliteSide {
 public:
  TSqliteSide(const std::string& path, const std::vector<TClassificationRecord>& records) : FPath(path) {
    Require(sqlite3_open(path.c_str(), &FDb) == SQLITE_OK, "sqlite open");
    // BEGIN opens one transaction around all the inserts and the COMMIT below closes it; the
    // indexes are then built after the load, as on the engine side.
    Exec("CREATE TABLE t(kod TEXT, megnev TEXT, megys TEXT); BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?)");
    for (const TClassificationRecord& record : records) {
      // SQLITE_STATIC makes SQLite use the record's bytes without copying them; they belong to
      // `records`, which outlives each step and reset.
      sqlite3_bind_text(insert, 1, record.Kod.data(), static_cast<int>(record.Kod.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, record.Megnev.data(), static_cast<int>(record.Megnev.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, record.Megys.data(), static_cast<int>(record.Megys.size()), SQLITE_STATIC);
      Require(sqlite3_step(insert) == SQLITE_DONE, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT; CREATE UNIQUE INDEX t_kod ON t(kod); CREATE INDEX t_megnev ON t(megnev)");
    // Sixteen rows: the nearest one and the 15 after it, as on the engine side.
    FNearestKod = Prepare("SELECT rowid, kod, megnev, megys FROM t WHERE kod >= ? ORDER BY kod LIMIT 16");
    // Ties between equal names go by rowid, the same order that paging keeps.
    FNearestName = Prepare("SELECT rowid, kod, megnev, megys FROM t WHERE megnev >= ? ORDER BY megnev, rowid LIMIT 16");
    // Keyset paging: the next rows after the last seen (megnev, rowid) pair, with ?1 used twice
    // for the same bound name.
    FPage = Prepare(
        "SELECT rowid, kod, megnev, megys FROM t WHERE megnev > ?1 OR (megnev = ?1 AND rowid > ?2) "
        "ORDER BY megnev, rowid LIMIT 15");
  }
  ~TSqliteSide() {
    // The statements are finalized before the connection is closed.
    for (sqlite3_stmt* statement : {FNearestKod, FNearestName, FPage}) sqlite3_finalize(statement);
    sqlite3_close(FDb);
  }

  // Answers the connection; the caller closes it after the timed part.
  sqlite3* OpenOnce() {
    sqlite3* db = nullptr;
    Require(sqlite3_open(FPath.c_str(), &db) == SQLITE_OK, "sqlite open");
    sqlite3_stmt* first = nullptr;
    Require(sqlite3_prepare_v2(db, "SELECT rowid, kod, megnev, megys FROM t ORDER BY kod LIMIT 20", -1, &first,
                               nullptr) == SQLITE_OK,
            "prepare first");
    // sqlite3_column_bytes never returns a negative count, so every row counts; the call makes
    // SQLite produce each row's name, as the engine fills its buffers.
    int rows = 0;
    while (sqlite3_step(first) == SQLITE_ROW) rows += sqlite3_column_bytes(first, 2) >= 0 ? 1 : 0;
    Require(rows == 20, "20 rows");
    sqlite3_finalize(first);
    return db;
  }

  void Nearest(bool byName, const std::string& prefix) {
    sqlite3_stmt* statement = byName ? FNearestName : FNearestKod;
    // The prefix is reset but its binding kept after each search, and the next call binds anew.
    sqlite3_bind_text(statement, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) rows += sqlite3_column_bytes(statement, 2) >= 0 ? 1 : 0;
    sqlite3_reset(statement);
    Require(rows > 0, "nearest rows");
  }

  void StartPaging() {
    // An empty name and rowid 0 put the key before every row whose name is not empty, so the first
    // page starts at the top of the name order.
    FLastName.clear();
    FLastRowId = 0;
  }
  void PageDown() {
    // SQLITE_TRANSIENT makes SQLite copy the key, since the loop below overwrites FLastName while
    // the statement still runs.
    sqlite3_bind_text(FPage, 1, FLastName.data(), static_cast<int>(FLastName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(FPage, 2, FLastRowId);
    while (sqlite3_step(FPage) == SQLITE_ROW) {
      // The last row of the page becomes the key of the next; past the end no row comes back and
      // the key stays where it was.
      FLastRowId = sqlite3_column_int64(FPage, 0);
      FLastName.assign(reinterpret_cast<const char*>(sqlite3_column_text(FPage, 2)),
                       static_cast<size_t>(sqlite3_column_bytes(FPage, 2)));
    }
    sqlite3_reset(FPage);
  }

 private:
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      // The message is copied before sqlite3_free, as Require exits and the copy carries the text.
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      Require(false, text);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Require(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    return statement;
  }

  std::string FPath;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FNearestKod = nullptr;
  sqlite3_stmt* FNearestName = nullptr;
  sqlite3_stmt* FPage = nullptr;
  std::string FLastName;
  sqlite3_int64 FLastRowId = 0;
};

// The first three characters (not bytes) of a UTF-8 text.
std::string Prefix3(const std::string& text) {
  size_t end = 0;
  for (int characters = 0; characters < 3 && end < text.size(); ++characters) {
    // Steps over one lead byte, then every continuation byte (10xxxxxx). For "Ágy..." end goes 0 →
    // 1, skips to 2 past the second byte of Á, then 3 and 4, giving four bytes.
    ++end;
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  // strtoull yields 0 for text that is not a number, which the next check rejects.
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  Require(count >= 100, "at least 100 records");
  // The set size is the record count, so the code length leaves room for exactly this many
  // records.
  const TClassificationGenerator generator(kSeed, count);
  const std::vector<TClassificationRecord> records = generator.Records(count);
  tdb::test::TTempDir directory;

  // Both load times cover creating the table, inserting every record and building the indexes.
  auto loadStart = Clock::now();
  TEngineSide engine(directory.Path(), records);
  const double engineLoad = std::chrono::duration<double>(Clock::now() - loadStart).count();
  loadStart = Clock::now();
  TSqliteSide sqlite(directory.File("qel.sqlite"), records);
  const double sqliteLoad = std::chrono::duration<double>(Clock::now() - loadStart).count();
  std::printf("%llu records; loading with indexes: engine %.1f s, SQLite %.1f s\n\n",
              static_cast<unsigned long long>(count), engineLoad, sqliteLoad);
  std::printf("%-34s %10s %10s   %10s %10s   %6s\n", "microseconds", "median", "p99", "SQLite", "p99", "ratio");

  // On the engine side prepare makes the components and reset destroys them off the clock; on the
  // SQLite side prepare does nothing and the connection opened on the clock is closed afterwards.
  PrintRow("open: connect, open, 20 buffers",
           TimedOpen(
               kRounds / 4, [&] { return engine.Prepare(); },
               [](auto& opened) {
                 TEngineSide::Open(*opened);
                 return 0;
               },
               [](auto& opened, int) { opened.reset(); }),
           TimedOpen(
               kRounds / 4, [] { return 0; }, [&](int) { return sqlite.OpenOnce(); },
               [](int, sqlite3* db) { sqlite3_close(db); }));

  // The same 200 records serve both sides and both indexes, so each pair of figures searches the
  // same keys.
  std::mt19937_64 random(kSeed);
  std::vector<const TClassificationRecord*> picks;
  for (int i = 0; i < kRounds; ++i) picks.push_back(&records[random() % records.size()]);

  engine.OpenForSearching();
  for (const bool byName : {false, true}) {
    engine.SetIndex(byName ? u"INDMN" : u"KOD");
    // Both sides get the same first three characters of the code or the name; the engine gets them
    // converted from UTF-8.
    auto prefix = [&](int i) { return Prefix3(byName ? picks[static_cast<size_t>(i)]->Megnev : picks[static_cast<size_t>(i)]->Kod); };
    const TFigures engineFigures = Timed(kRounds, [&](int i) { engine.FindNearest(FromUtf8(prefix(i))); });
    const TFigures sqliteFigures = Timed(kRounds, [&](int i) { sqlite.Nearest(byName, prefix(i)); });
    PrintRow(byName ? "FindNearest + 15 buffers, INDMN" : "FindNearest + 15 buffers, KOD", engineFigures, sqliteFigures);
  }

  // Both sides start at the first row in name order and take 1,000 pages of 15 rows, carrying on
  // from where the previous page ended.
  engine.SetIndex(u"INDMN");
  engine.First();
  sqlite.StartPaging();
  PrintRow("page down 15 rows, name order", Timed(kRounds * 5, [&](int) { engine.PageDown(); }),
           Timed(kRounds * 5, [&](int) { sqlite.PageDown(); }));
  return 0;
}

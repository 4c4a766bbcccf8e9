// LIKE matching speed on long values and patterns of many multi jokers, under the built-in
// collation, beside SQLite's LIKE (case-insensitive ASCII, the same escape) on the same texts.
// Each line doubles the value: the engine's time should grow about linearly with the value for
// a fixed pattern, and never explode with the number of multi jokers.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TdbCollation.h"

namespace {

using namespace tdb;

// The machine is shared: each figure is the fastest of several runs.
template <class F>
double BestMicroseconds(F&& call) {
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::micro>(stop - start).count());
  }
  return best;
}

class TSqliteLike {
 public:
  TSqliteLike() {
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK ||
        sqlite3_prepare_v2(FDb, "SELECT ?1 LIKE ?2 ESCAPE '!'", -1, &FStatement, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(FDb));
      std::exit(1);
    }
    sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1 << 20);
  }
  ~TSqliteLike() {
    sqlite3_finalize(FStatement);
    sqlite3_close(FDb);
  }
  bool Match(const std::string& value, const std::string& pattern) {
    sqlite3_reset(FStatement);
    sqlite3_bind_text(FStatement, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    sqlite3_bind_text(FStatement, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    if (sqlite3_step(FStatement) != SQLITE_ROW) {
      std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(FDb));
      std::exit(1);
    }
    return sqlite3_column_int(FStatement, 0) != 0;
  }

 private:
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStatement = nullptr;
};

void Row(TSqliteLike& sqlite, const char* name, const std::string& value, const std::string& pattern) {
  bool engine = false;
  bool reference = false;
  const double ours = BestMicroseconds(
      [&] { engine = Match8(value, pattern, '%', '_', '!', kBuiltinOptions, kBuiltinLocaleId); });
  const double theirs = BestMicroseconds([&] { reference = sqlite.Match(value, pattern); });
  std::printf("  %-22s value %7zu  pattern %5zu  %10.1f us  SQLite %10.1f us  ratio %6.2f%s\n", name,
              value.size(), pattern.size(), ours, theirs, ours / theirs,
              engine == reference ? "" : "  (answers differ)");
  // Machine-readable line for scripts/bench: operation, size (the value's length), engine ms,
  // SQLite ms, goal.
  std::printf("RESULT\tLIKE %s\t%zu\t%.6f\t%.6f\t-\n", name, value.size(), ours / 1e3, theirs / 1e3);
}

}  // namespace

int main() {
  TSqliteLike sqlite;
  std::string manyJokers;
  for (int i = 0; i < 2000; ++i) manyJokers += "%a";
  manyJokers += "b";
  std::printf("LIKE under the built-in collation (microseconds per match)\n");
  for (size_t length = 5000; length <= 80000; length *= 2) {
    Row(sqlite, "'%a' x 2000 'b'", std::string(length, 'a'), manyJokers);
    Row(sqlite, "'%a%ab'", std::string(length, 'a'), "%a%ab");
    Row(sqlite, "'%abc%' (found last)", std::string(length, 'x') + "abc", "%abc%");
  }
  return 0;
}

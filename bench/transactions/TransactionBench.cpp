// What a transaction costs the appends inside it: the same appends (KOD String 17, MEGNEV String
// 100; unique index on KOD, index on MEGNEV) outside a transaction, then inside one that is
// committed and inside one that is rolled back, each ending with one flush, on a table shared
// through its lock file in the default flush mode. Inside a transaction the table writes its
// files before each log entry, so that every entry but the last describes a change that is in
// the files; the figures show what that order costs.
//
// Usage: bench_transactions [record count]   (default 20,000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TdbBaseTable.h"
#include "TdbPageManager.h"
#include "TdbText.h"
#include "TdbTransaction.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace {

using namespace tdb;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kSharedRights = 0x0F;

void Check(int32_t result, const char* what) {
  if (result < 0) {
    std::fprintf(stderr, "bench_transactions: %s failed with %d\n", what, result);
    std::exit(1);
  }
}

class TBench {
 public:
  TBench() {
    FFileSystem.SetBaseDirectory(FDir.Path());
    FPageManager.RegisterClient(1, 65536);
    FServices.StationNumber = 1;
  }

  std::unique_ptr<TTdbBaseTable> Create(const std::string& name) {
    auto table = std::make_unique<TTdbBaseTable>(FPageManager, FFileSystem, 1, &FServices);
    Check(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), "adding KOD");
    Check(table->AddColumn(u"MEGNEV", ctString, 100, colopt::kNullable, u"", u""), "adding MEGNEV");
    table->AddIndex(u"KOD", u"KOD", true);
    table->AddIndex(u"INDMN", u"MEGNEV", false);
    Check(table->NewFile(FDir.File(name + ".tdbt"), {}, {}, {}), "creating the table");
    table->Close();
    table = std::make_unique<TTdbBaseTable>(FPageManager, FFileSystem, 1, &FServices);
    Check(table->Open(FDir.File(name + ".tdbt"), kSharedRights, u"", false), "opening the table");
    Check(table->Setup(false), "setting up the table");
    return table;
  }

  // Seconds for count appends (and the end of the transaction, when one runs) and a flush.
  double Appends(const std::string& name, int count, int transaction) {
    auto table = Create(name);
    TTdbTransaction running(FServices);
    const Clock::time_point start = Clock::now();
    if (transaction != 0) Check(running.BeginTransaction({table.get()}), "beginning");
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    for (int i = 0; i < count; ++i) {
      Check(table->InitRecord(record.data(), false), "a new record");
      table->SetAsStringW(record.data(), 1, u"K" + IntToText(i));
      table->SetAsStringW(record.data(), 2, u"Megnevezés " + IntToText(i * 7919 % count));
      Check(table->AppendRecord(record.data()), "appending");
    }
    if (transaction == 1) Check(running.EndTransaction({table.get()}), "committing");
    if (transaction == 2) Check(running.CancelTransaction({table.get()}), "rolling back");
    Check(table->Flush(), "flushing");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    table->Close();
    return seconds;
  }

 private:
  test::TTempDir FDir;
  TdwOSFileSystem FFileSystem;
  TTdbPageManager FPageManager;
  TTdbRelationServices FServices;
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  TBench bench;
  const double plain = bench.Appends("Plain", count, 0);
  const double committed = bench.Appends("Committed", count, 1);
  const double rolledBack = bench.Appends("RolledBack", count, 2);
  std::printf("%d appends: %.3f s without a transaction (%.1f us each)\n", count, plain, plain * 1e6 / count);
  std::printf("  in a transaction, committed: %.3f s (%.1f us each, %.1fx)\n", committed, committed * 1e6 / count,
              committed / plain);
  std::printf("  in a transaction, rolled back: %.3f s (%.1f us each with its undo)\n", rolledBack,
              rolledBack * 1e6 / count);
  return 0;
}

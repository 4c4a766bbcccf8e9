/*
 * Builds the "Qel" table on disk through the flat engine interface, then fills it through the
 * database and table components. The constructor first creates the table and both indexes in FDir
 * with its own session, which it closes again. It then points "TdbDatabase1" at the same directory
 * and appends recordCount generated records, keeping their codes and sorting them for SortedCodes.
 * NewTable binds each new component to the database by name only, so it works while FDatabase is
 * alive.
 */
#include "QelTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ApiText.h"
#include "ClassificationGenerator.h"
#include "Field.h"
#include "tdbeng.h"

namespace tdb::dbc::test {

namespace {

constexpr uint64_t kSeed = 13;
// Field type code written into every column spec Column makes.
constexpr int16_t kWideString = 18;

using tdb::test::Arg;

// The spec is zeroed first, so the copied name, which carries no terminator of its own, ends in
// zeros as long as it is shorter than spec.Name.
TTdbFieldSpec Column(std::u16string_view name, int32_t length) {
  TTdbFieldSpec spec;
  std::memset(&spec, 0, sizeof spec);
  std::copy(name.begin(), name.end(), spec.Name);
  spec.FldType = kWideString;
  // Param carries the column length, e.g. 250 for MEGNEV.
  spec.Param = length;
  return spec;
}

// Any failing engine result becomes an exception naming the step, which aborts the constructor.
void Check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("Making the Qel table failed: ") + step);
}

void CreateQel(const std::string& directory) {
  const auto session = static_cast<int16_t>(TdbCreateSession(Arg(u"").data()));
  Check(session > 0, "session");
  Check(TdbSessOpenDb(session, Arg(da::FromUtf8(directory)).data(), nullptr, nullptr, 0, 0) == 0, "database");
  const TTdbFieldSpec columns[] = {Column(u"KOD", 17), Column(u"MEGNEV", 250), Column(u"MEGYS", 10)};
  Check(TdbSessCreateTable(session, Arg(u"Qel").data(), 0, columns, 3, nullptr, nullptr, 0) == 0, "table");
  const auto rltn = static_cast<int16_t>(TdbSessOpenTable(session, Arg(u"Qel").data(), nullptr, 0x0F, 0, 0));
  Check(rltn > 0, "open");
  Check(TdbRltnCreateIndex(rltn, Arg(u"KOD").data(), Arg(u"KOD").data(), 1, 0, nullptr) == 0, "index KOD");
  Check(TdbRltnCreateIndex(rltn, Arg(u"INDMN").data(), Arg(u"MEGNEV").data(), 0, 0, nullptr) == 0, "index INDMN");
  // The setup session is closed and deleted, so from here on only the component opens the files.
  Check(TdbSessCloseDb(session) == 0, "close");
  Check(TdbSessDelete(session) == 0, "session end");
}

}  // namespace

TQelTable::TQelTable(int recordCount) {
  // The table and its indexes must exist on disk before the component below opens them.
  CreateQel(FDir.Path());
  FDatabase = std::make_unique<da::TTdbDatabase>(nullptr, u"TdbDatabase1");
  FDatabase->SetLocation(da::FromUtf8(FDir.Path()));
  const bench::TClassificationGenerator generator(kSeed, static_cast<uint64_t>(recordCount));
  auto table = NewTable();
  table->Open();
  table->DisableControls();
  FSortedCodes.reserve(static_cast<size_t>(recordCount));
  for (int i = 0; i < recordCount; ++i) {
    const bench::TClassificationRecord record = generator.Record(static_cast<uint64_t>(i));
    table->AppendRecord({da::FromUtf8(record.Kod), da::FromUtf8(record.Megnev), da::FromUtf8(record.Megys)});
    // Codes are kept in generation order and sorted once after the loop with QString's operator<,
    // which compares UTF-16 code units.
    FSortedCodes.push_back(QString::fromStdString(record.Kod));
  }
  table->Close();
  std::sort(FSortedCodes.begin(), FSortedCodes.end());
}

// The database component is released explicitly, before any member, FDir included, is destroyed.
TQelTable::~TQelTable() { FDatabase.reset(); }

// Each call makes a fresh component that the caller owns and must open itself.
std::unique_ptr<da::TTdbTable> TQelTable::NewTable() const {
  auto table = std::make_unique<da::TTdbTable>();
  table->SetDatabaseName(u"TdbDatabase1");
  table->SetTableName(u"Qel");
  table->SetIndexName(u"KOD");
  return table;
}

}  // namespace tdb::dbc::test

/*
 * Builds the engine-level table for the data-access tests and the components that use it.
 * CreateTable goes straight through the engine's session calls in order: create a session, open
 * the directory as a database, create the table, open it to add each index, then close the
 * database and delete the session. MakeQel then places a TTdbDatabase named "TdbDatabase1" on that
 * directory and fills the table by appending SampleRecord rows through a table component. NewTable
 * produces further components that refer to that database by name.
 */
#include "DataAccessFixture.h"

#include <cstring>

#include "ApiText.h"
#include "Field.h"

namespace tdb::da::test {

using tdb::test::Arg;

TTdbFieldSpec Column(std::u16string_view name, int16_t type, int32_t param, uint8_t options,
                     std::u16string_view link) {
  TTdbFieldSpec spec;
  // Zeroing first leaves the copied UTF-16 names followed by zeros and every other field at zero.
  std::memset(&spec, 0, sizeof spec);
  std::copy(name.begin(), name.end(), spec.Name);
  spec.FldType = type;
  spec.Param = param;
  spec.Options = options;
  std::copy(link.begin(), link.end(), spec.SelectOrLink);
  return spec;
}

void CreateTable(const std::string& directory, std::u16string_view name, const std::vector<TTdbFieldSpec>& columns,
                 const std::vector<std::u16string>& indexes) {
  // A session handle must be positive; zero or less fails the test.
  const auto session = static_cast<int16_t>(TdbCreateSession(Arg(u"").data()));
  ASSERT_GT(session, 0);
  ASSERT_EQ(TdbSessOpenDb(session, Arg(FromUtf8(directory)).data(), nullptr, nullptr, 0, 0), 0);
  ASSERT_EQ(TdbSessCreateTable(session, Arg(name).data(), 0, columns.data(), static_cast<int32_t>(columns.size()),
                               nullptr, nullptr, 0),
            0);
  const auto rltn = static_cast<int16_t>(TdbSessOpenTable(session, Arg(name).data(), nullptr, 0x0F, 0, 0));
  // A positive table handle is needed before any index can be created.
  ASSERT_GT(rltn, 0);
  for (std::u16string index : indexes) {
    // "!KOD=KOD" becomes a unique index named KOD on the spec KOD, and "INDMN=MEGNEV" a non-unique
    // index named INDMN on MEGNEV.
    const bool unique = index.front() == u'!';
    if (unique) index.erase(0, 1);
    const size_t equals = index.find(u'=');
    ASSERT_EQ(TdbRltnCreateIndex(rltn, Arg(index.substr(0, equals)).data(), Arg(index.substr(equals + 1)).data(),
                                 unique, 0, nullptr),
              0);
  }
  ASSERT_EQ(TdbSessCloseDb(session), 0);
  ASSERT_EQ(TdbSessDelete(session), 0);
}

TQelRecord SampleRecord(int i) {
  char kod[8];
  // "K" plus four digits and the terminator fits the 8-byte buffer; for example, 12 gives "K0012".
  std::snprintf(kod, sizeof kod, "K%04d", i);
  // Names run backwards against the codes, with accents to exercise the collation.
  char name[32];
  // The first letter runs from 'z' down to 'a' within each block of 26, and the second letter
  // counts the blocks. For example, 0 gives "za termék 0" and 27 gives "yb termék 27", so name
  // order differs from code order.
  std::snprintf(name, sizeof name, "%c%c termék %d", 'a' + (25 - i % 26), 'a' + i / 26 % 26, i);
  return {FromUtf8(kod), FromUtf8(name), u"db"};
}

void DataAccessTest::MakeQel(int count) {
  CreateTable(FDir.Path(), u"Qel",
              {Column(u"KOD", 18, 17, 0x00), Column(u"MEGNEV", 18, 250), Column(u"MEGYS", 18, 10)},
              {u"!KOD=KOD", u"INDMN=MEGNEV"});
  FDatabase = std::make_unique<TTdbDatabase>(nullptr, u"TdbDatabase1");
  FDatabase->SetLocation(FromUtf8(FDir.Path()));
  // With count 0 the table is left empty and no filling component is created.
  if (count == 0) return;
  auto table = NewTable(u"Filler");
  table->Open();
  table->DisableControls();
  for (int i = 0; i < count; ++i) {
    const TQelRecord record = SampleRecord(i);
    table->AppendRecord({record.Kod, record.Megnev, record.Megys});
  }
  table->Close();
}

// The component refers to the database component that MakeQel creates, through its name
// "TdbDatabase1".
std::unique_ptr<TTdbTable> DataAccessTest::NewTable(std::u16string name, std::u16string indexName) {
  auto table = std::make_unique<TTdbTable>();
  table->SetName(std::move(name));
  table->SetDatabaseName(u"TdbDatabase1");
  table->SetTableName(u"Qel");
  table->SetIndexName(indexName);
  return table;
}

}  // namespace tdb::da::test

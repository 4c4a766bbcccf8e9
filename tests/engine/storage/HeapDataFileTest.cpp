/*
 * Checks heap data files end to end: the geometry of a new file, round trips of schema and records
 * at each level and encryption method, and which key opens which file. It also covers the engine
 * error number for each refused creation, damaged header and injected read or write failure.
 * Further cases cover shrinking the storage on delete, undoing appends, the record-id counter,
 * index names and self-links. Records come from Record(size, seed), and CreateTable inserts seed i
 * into record i, so any read can be checked against the bytes it must hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "DataFileFixture.h"
#include "FaultFileSystem.h"
#include "SchemaFixture.h"
#include "ErrorOf.h"
#include "TdbError.h"
#include "TdbNewTableLayout.h"

namespace tdb {
namespace {

using M = TdwEncryptionMethod;

// The cryptor is returned on the heap, and callers dereference it inside the NewFile call. The
// temporary then lives until the end of that full expression.
std::unique_ptr<TdwCryptor> Cryptor(M method, const std::u16string& key) {
  auto cryptor = std::make_unique<TdwCryptor>();
  cryptor->SetEncryptionMethod(method);
  cryptor->SetKey(key);
  return cryptor;
}

// Byte i is (seed * 31 + i * 7) truncated to 8 bits. For seed 2, byte 0 is 62 and byte 1 is 69;
// seeds 1 and 2 already differ in byte 0 (31 against 62), so reading the wrong slot shows.
std::vector<uint8_t> Record(int recordSize, int seed) {
  std::vector<uint8_t> record(static_cast<size_t>(recordSize));
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return record;
}

class HeapDataFileTest : public ::testing::Test {
 protected:
  // Creates `name` at `level` with the classification schema and `records` records.
  void CreateTable(const std::string& name, int level, M method, const std::u16string& key, int records,
                   TTdbTableSchema schema = test::ClassificationSchema()) {
    auto file = Files.Make(name);
    file->NewFile(level, *Cryptor(method, key), schema);
    // A fresh table hands out record numbers 1, 2, 3... in insertion order, so each insert must
    // return i.
    for (int i = 1; i <= records; ++i) {
      std::vector<uint8_t> record = Record(file->RecordSize(), i);
      ASSERT_EQ(file->InsertRecord(record.data()), i);
    }
    // Flushing and closing puts every byte on disk, so later raw reads and reopenings see the
    // whole table.
    file->Flush();
    file->Close();
  }

  // If `schema` is given, it receives the stored schema; otherwise a scratch schema takes it and
  // is dropped.
  std::unique_ptr<TTdbHeapDataFile> OpenTable(const std::string& name, const std::u16string& key,
                                              TTdbTableSchema* schema = nullptr, bool readOnly = false) {
    TTdbTableSchema scratch;
    auto file = Files.Make(name);
    file->Open(readOnly, false, key, schema ? *schema : scratch);
    return file;
  }

  // Yields the engine error code of the failed open, or 0 when the open succeeds, as the checks
  // with the right key expect.
  int OpenError(const std::string& name, const std::u16string& key) {
    return ErrorOf([&] { OpenTable(name, key); });
  }

  test::TDataFileFixture Files;
};

TEST_F(HeapDataFileTest, NewLevel6TableGeometry) {
  auto file = Files.Make("Qel.tdbt");
  TTdbTableSchema schema = test::ClassificationSchema();
  file->NewFile(6, TdwCryptor(), schema);
  EXPECT_EQ(file->Level(), 6);
  EXPECT_EQ(file->RecordSize(), 148);
  // The header area takes 16384 bytes, four 4096-byte pages, and a new empty table has exactly
  // that much storage.
  EXPECT_EQ(file->DataStart(), 16384);
  EXPECT_EQ(file->GetStorageSize(), 16384);
  EXPECT_EQ(file->GetFirstRecordNo(), kNoRecord);
  EXPECT_EQ(file->GetLastRecordNo(), kNoRecord);
  EXPECT_EQ(file->Storage().PageCount(), 4);
  std::vector<uint8_t> record = Record(148, 1);
  EXPECT_EQ(file->InsertRecord(record.data()), 1);
  file->Flush();
  // Invalidate drops cached state, so the count and neighbours below are read back from the
  // flushed storage.
  file->Invalidate();
  EXPECT_EQ(file->GetRecordCount(), 1);
  EXPECT_EQ(file->GetNextRecordNo(1), kNoRecord);
  EXPECT_EQ(file->GetPrevRecordNo(1), kNoRecord);
  file->Close();
  EXPECT_EQ(Files.FileSize("Qel.tdbt") % 4096, 0);
}

// Sixty long-named columns make the definitions outgrow the space before 16384, so the record area
// starts 8192 bytes later, at 24576.
TEST_F(HeapDataFileTest, LargeSchemaMovesRecordArea) {
  TTdbTableSchema schema;
  for (int i = 0; i < 60; ++i)
    test::AddColumn(schema.Columns, ctLongInt, u"Column_with_a_long_name_" + std::u16string(1, u'A' + i % 26) +
                                                           std::u16string(1, u'a' + i / 26), 4);
  auto file = Files.Make("Wide.tdbt");
  file->NewFile(6, TdwCryptor(), schema);
  EXPECT_EQ(file->DataStart(), 24576);
}

TEST_F(HeapDataFileTest, RoundTripAtEveryLevelAndMethod) {
  const struct {
    int level;
    M method;
    std::u16string key;
  } cases[] = {
      {2, M::emNone, u""},       {2, M::emClassic1, u"titok;4711"}, {3, M::emProtection, u"titok"},
      {4, M::emFast, u"titok"},  {4, M::emRijndael, u"titok"},      {4, M::emProtection, u"titok"},
      {5, M::emBlowfish, u"jó"}, {5, M::emProtection, u"jelszó"},   {6, M::emRijndael, u"titok"},
      {6, M::emFast, u"titok"},  {6, M::emNone, u""},               {6, M::emProtection, u"jelszó"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " method " << int(c.method));
    // The counter keeps every case's file name distinct; only level 6 gets the .tdbt extension.
    const std::string name = "T" + std::to_string(n++) + (c.level == 6 ? ".tdbt" : ".dat");
    TTdbTableSchema written = test::RichSchema(c.level);
    CreateTable(name, c.level, c.method, c.key, 40, written);
    written.Types.clear();  // heap tables store no user types
    TTdbTableSchema read;
    auto file = OpenTable(name, c.key, &read);
    test::ExpectSameSchema(read, written);
    // The method is not passed when opening; the file reports the one it was created with, given
    // only the key.
    EXPECT_EQ(file->Cryptor().EncryptionMethod(), c.method);
    ASSERT_EQ(file->GetRecordCount(), 40);
    for (int i = 1; i <= 40; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
      file->ReadRecord(i, record.data());
      EXPECT_EQ(record, Record(file->RecordSize(), i)) << i;
    }
  }
}

// Each wrong key differs only slightly from the right one. Opening with the right key afterwards
// shows that the refused attempt left the file usable.
TEST_F(HeapDataFileTest, WrongKeysAre38) {
  const struct {
    int level;
    M method;
    std::u16string key, wrong;
  } cases[] = {
      {6, M::emProtection, u"titok", u"titkos"}, {6, M::emRijndael, u"titok", u"Titok"},
      {5, M::emFast, u"titok", u"titok2"},       {6, M::emBlowfish, u"titok", u""},
      {4, M::emFast, u"titok", u"tit0k"},        {4, M::emProtection, u"titok", u"TITOK"},
      {3, M::emProtection, u"titok", u"titkos"}, {2, M::emClassic1, u"titok;42", u"tatok;42"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "W" + std::to_string(n++) + ".dat";
    CreateTable(name, c.level, c.method, c.key, 3);
    EXPECT_EQ(OpenError(name, c.wrong), 38);
    EXPECT_EQ(OpenError(name, c.key), 0);
  }
}

// The level 3 Protection file opens with the upper-case key, so that method compares passwords
// without regard to case.
TEST_F(HeapDataFileTest, OldProtectionIgnoresCaseAndNoneTakesAnyKey) {
  CreateTable("P.dat", 3, M::emProtection, u"titok", 1);
  EXPECT_EQ(OpenError("P.dat", u"TITOK"), 0);
  // A password with ";" is tried as a classic key first, then as the password it is.
  CreateTable("Q.dat", 2, M::emProtection, u"ti;tok", 1);
  EXPECT_EQ(OpenError("Q.dat", u"ti;tok"), 0);
  // The upper-cased key with ";" still ends up opening as Protection, not as a classic key.
  EXPECT_EQ(OpenTable("Q.dat", u"TI;TOK")->Cryptor().EncryptionMethod(), M::emProtection);
  CreateTable("N.tdbt", 6, M::emNone, u"", 2);
  // An unencrypted table opens with whatever key is given.
  auto file = OpenTable("N.tdbt", u"akármi");
  std::vector<uint8_t> record(148);
  file->ReadRecord(2, record.data());
  EXPECT_EQ(record, Record(148, 2));
  // Unencrypted slots hold the record bytes as they are.
  EXPECT_EQ(Files.ReadBytes("N.tdbt", 16384 + 148, 148), Record(148, 2));
}

// Both slots get the same plain record. Equal stored bytes in slots 1 and 2 show that a slot's
// encrypted bytes do not depend on its position.
TEST_F(HeapDataFileTest, EncryptedSlotsAreEncryptedOneByOne) {
  auto file = Files.Make("E.tdbt");
  TTdbTableSchema schema = test::ClassificationSchema();
  file->NewFile(6, *Cryptor(M::emRijndael, u"titok"), schema);
  std::vector<uint8_t> record = Record(148, 5);
  const std::vector<uint8_t> plain = record;
  file->InsertRecord(record.data());
  file->InsertRecord(record.data());
  EXPECT_EQ(record, plain);  // the caller's buffer is left as it was
  // Overwriting an existing slot also leaves the caller's plain buffer untouched.
  file->WriteRecord(1, record.data());
  EXPECT_EQ(record, plain);
  file->Flush();
  const std::vector<uint8_t> first = Files.ReadBytes("E.tdbt", 16384, 148);
  EXPECT_NE(first, plain);
  EXPECT_EQ(Files.ReadBytes("E.tdbt", 16384 + 148, 148), first);
}

// The 117 cases pair a level with a method it refuses, or use level 1. The 186 cases use a method
// the level accepts but a key of the wrong form, such as an empty key for Fast or a classic key
// whose part after ";" is not numeric.
TEST_F(HeapDataFileTest, CreationRefusals) {
  TTdbTableSchema schema = test::ClassificationSchema();
  const struct {
    int level;
    M method;
    std::u16string key;
    int error;
  } cases[] = {
      {3, M::emFast, u"x", 117},       {2, M::emRijndael, u"x", 117},  {4, M::emClassic1, u"a;1", 117},
      {6, M::emClassic5, u"a;b", 117}, {2, M::emClassic1, u"a;b", 186}, {2, M::emClassic1, u";12", 186},
      {6, M::emFast, u"", 186},        {1, M::emNone, u"", 117},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "R" + std::to_string(n++) + ".dat";
    EXPECT_EQ(ErrorOf([&] { Files.Make(name)->NewFile(c.level, *Cryptor(c.method, c.key), schema); }), c.error) << n;
    // A refused creation leaves no file behind.
    EXPECT_FALSE(Files.Exists(name)) << n;
  }
  CreateTable("Qel.tdbt", 6, M::emNone, u"", 0);
  // Creating over a file that exists is 72, even when the existing table is empty.
  EXPECT_EQ(ErrorOf([&] { Files.Make("Qel.tdbt")->NewFile(6, TdwCryptor(), schema); }), 72);
  // Levels 2 to 4 keep the record-id specification as a sort vector, which needs a text that
  // names columns and at most 10 levels.
  for (const std::u16string spec : {u"NOPE", u"ID, ID, ID, ID, ID, ID, ID, ID, ID, ID, ID"}) {
    TTdbTableSchema withId;
    static_cast<TTdbRecordIdColumnDef&>(test::AddColumn(withId.Columns, ctRecordId, u"ID", 4)).SetIndexSpec(spec);
    // "NOPE" names no column and gives 98; eleven "ID" entries exceed the ten allowed and give 61.
    const int expected = spec == u"NOPE" ? 98 : 61;
    EXPECT_EQ(ErrorOf([&] { Files.Make("Id.dat")->NewFile(3, TdwCryptor(), withId); }), expected);
    EXPECT_FALSE(Files.Exists("Id.dat"));
  }
}

// The file system of a second fixture fails a write during creation. The engine reports error 3
// with its creation message and removes the partly written file.
TEST_F(HeapDataFileTest, FailedCreationRemovesTheFile) {
  test::TDataFileFixture faulty(true);
  faulty.Faults().FailWrite(1);
  TTdbTableSchema schema = test::ClassificationSchema();
  try {
    faulty.Make("F.tdbt")->NewFile(6, TdwCryptor(), schema);
    FAIL() << "created";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_NE(std::string(e.what()).find("Internal file creation error"), std::string::npos);
  }
  EXPECT_FALSE(faulty.Exists("F.tdbt"));
}

// The read failure is armed only after creation, so it strikes while opening. A missing file still
// gives 37, not the read-failure code 2.
TEST_F(HeapDataFileTest, ReadFailuresAreError2WithTheFileName) {
  test::TDataFileFixture faulty(true);
  TTdbTableSchema schema = test::ClassificationSchema();
  faulty.Make("R.tdbt")->NewFile(6, TdwCryptor(), schema);
  faulty.Faults().FailRead(1);
  try {
    faulty.Make("R.tdbt")->Open(false, false, u"", schema);
    FAIL() << "opened";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 2);
    EXPECT_NE(std::string(e.what()).find("R.tdbt"), std::string::npos);
  }
  EXPECT_EQ(ErrorOf([&] { faulty.Make("Missing.tdbt")->Open(false, false, u"", schema); }), 37);
}

// The old layout keeps the record count as an int32 at byte 10. Cutting the file at dataStart + 6
// * 148 + 50 leaves six whole records and 50 bytes of the seventh. A writable open trusts the file
// length over the claimed 1000 and writes 6 back to the header.
TEST_F(HeapDataFileTest, ShortOldFileGetsItsRecordCountRepaired) {
  CreateTable("S.dat", 4, M::emNone, u"", 10);
  const int64_t size = Files.FileSize("S.dat");
  auto file = OpenTable("S.dat", u"");
  const int64_t dataStart = file->DataStart();
  file->Close();
  // Claim 1000 records and cut the file inside record 7.
  Files.Truncate("S.dat", dataStart + 6 * 148 + 50);
  Files.WriteInt32("S.dat", 10, 1000);
  ASSERT_LT(Files.FileSize("S.dat"), size);
  file = OpenTable("S.dat", u"");
  EXPECT_EQ(file->GetRecordCount(), 6);
  file->Close();
  EXPECT_EQ(Files.ReadInt32("S.dat", 10), 6);
}

// (size - 16384) / 148 counts the slots whose bytes the file holds, so one more is the smallest
// count the file cannot back. Unlike the old layout, the new header is refused with 134 rather
// than repaired, for that count and also for huge and negative ones.
TEST_F(HeapDataFileTest, NewHeaderCountingSlotsTheFileLacksIsDamage) {
  CreateTable("C.tdbt", 6, M::emNone, u"", 56);
  const std::string good = Files.ReadAll("C.tdbt");
  const auto firstOutside = static_cast<int32_t>((good.size() - 16384) / 148 + 1);
  for (int32_t count : {firstOutside, 1431655765, 2147480000, -1}) {
    SCOPED_TRACE(count);
    Files.WriteAll("C.tdbt", good);
    Files.WriteInt32("C.tdbt", newlayout::kRecordCountOffset, count);
    const std::string damaged = Files.ReadAll("C.tdbt");
    EXPECT_EQ(OpenError("C.tdbt", u""), 134);
    // Repair must not happen on refusal: the damaged bytes stay exactly as written.
    EXPECT_EQ(Files.ReadAll("C.tdbt"), damaged) << "a refused file is left as it was";
  }
  // A count damaged while the table is open is caught when it is read again.
  Files.WriteAll("C.tdbt", good);
  auto file = OpenTable("C.tdbt", u"");
  Files.WriteInt32("C.tdbt", newlayout::kRecordCountOffset, 1431655765);
  // Invalidate rereads the header, so a damaged count gives 134 there as well.
  EXPECT_EQ(ErrorOf([&] { file->Invalidate(); }), 134);
}

TEST_F(HeapDataFileTest, AWriteBeyondTheLastPageNumberIsRefusedNotWrapped) {
  // Slot 2^30 + 1 of 16384-byte records lies at 2^44 + 16384: page 2^32 + 4, which a 32-bit
  // page number would take for page 4, the page of record 1.
  TTdbTableSchema schema;
  // A single 16384-byte column makes each record 16384 bytes long, while the record area still
  // starts at 16384.
  test::AddColumn(schema.Columns, ctString, u"Big", 16384);
  CreateTable("W.tdbt", 6, M::emNone, u"", 1, schema);
  auto file = OpenTable("W.tdbt", u"");
  ASSERT_EQ(file->DataStart(), 16384);
  std::vector<uint8_t> other = Record(16384, 99);
  // The write far past the end fails with 3, and record 1 is then read back unchanged, showing
  // nothing was written over it.
  EXPECT_EQ(ErrorOf([&] { file->WriteRecord((1 << 30) + 1, other.data()); }), 3);
  std::vector<uint8_t> record(16384);
  file->ReadRecord(1, record.data());
  EXPECT_EQ(record, Record(16384, 1));
}

TEST_F(HeapDataFileTest, DeletingShrinksTheStorageOnlyWhenItsLastTileEmpties) {
  // The storage counts whole 8192-byte tiles: two 4096-byte pages each. The appends stay
  // unflushed, so the delete cuts off a dirty tile.
  auto file = Files.Make("D.tdbt");
  TTdbTableSchema schema = test::ClassificationSchema();
  file->NewFile(6, TdwCryptor(), schema);
  for (int i = 1; i <= 56; ++i) file->InsertRecord(Record(148, i).data());  // ends at 24672, in tile 3
  // 56 records end at 16384 + 56 * 148 = 24672. That needs four 8192-byte tiles, 32768 bytes,
  // which is 8 pages.
  EXPECT_EQ(file->Storage().PageCount(), 8);
  file->DeleteRecord(3);  // ends at 24524: tile 3 is empty now
  EXPECT_EQ(file->GetRecordCount(), 55);
  // 55 records end at 24524, which fits in three tiles, 24576 bytes or 6 pages.
  EXPECT_EQ(file->Storage().PageCount(), 6);
  file->DeleteRecord(1);
  // 54 records end at 24376, still inside the third tile, so the page count stays.
  EXPECT_EQ(file->Storage().PageCount(), 6);
  file->Flush();
  // Flushing writes the six pages: 6 * 4096 = 24576 bytes.
  EXPECT_EQ(Files.FileSize("D.tdbt"), 24576);
  file->Invalidate();
  ASSERT_EQ(file->GetRecordCount(), 54);
  std::vector<uint8_t> record(148);
  file->ReadRecord(54, record.data());
  EXPECT_EQ(record, Record(148, 54)) << "the kept records reached the file";
  // Clear empties the table and returns the storage to the 16384-byte header alone, four pages.
  file->Clear();
  EXPECT_EQ(file->GetRecordCount(), 0);
  EXPECT_EQ(file->GetStorageSize(), 16384);
  EXPECT_EQ(file->Storage().PageCount(), 4);
}

// The two inserts are never flushed, so Undo discards them and the next insert reuses number 4.
// Reopening shows that only the seed-9 record reached the file.
TEST_F(HeapDataFileTest, UndoTakesBackUnflushedAppends) {
  CreateTable("U.tdbt", 6, M::emNone, u"", 3);
  auto file = OpenTable("U.tdbt", u"");
  for (int i = 4; i <= 5; ++i) file->InsertRecord(Record(148, i).data());
  file->Undo();
  EXPECT_EQ(file->GetRecordCount(), 3);
  EXPECT_EQ(file->InsertRecord(Record(148, 9).data()), 4);
  file->Flush();
  file->Close();
  file = OpenTable("U.tdbt", u"");
  ASSERT_EQ(file->GetRecordCount(), 4);
  std::vector<uint8_t> record(148);
  file->ReadRecord(4, record.data());
  EXPECT_EQ(record, Record(148, 9));
}

// Column 0 of the rich schema is the record-id column, started at 100. Revoking the id obtained
// last rolls the counter back, so 100 is handed out again. Revoking 100 after 101 was obtained
// leaves the next id at 102.
TEST_F(HeapDataFileTest, RecordIdCounter) {
  for (int level : {4, 6}) {
    SCOPED_TRACE(level);
    TTdbTableSchema schema = test::RichSchema(level);
    static_cast<TTdbRecordIdColumnDef&>(schema.Columns[0]).SetStartValue(100);
    const std::string name = "Id" + std::to_string(level) + ".dat";
    CreateTable(name, level, M::emNone, u"", 0, schema);
    auto file = OpenTable(name, u"");
    EXPECT_EQ(file->RecordIdPosition(), 0);
    EXPECT_EQ(file->ObtainNewRecordId(), 100);
    file->RevokeRecordId(100);
    EXPECT_EQ(file->ReadNextRecordId(), 100);
    EXPECT_EQ(file->ObtainNewRecordId(), 100);
    EXPECT_EQ(file->ObtainNewRecordId(), 101);
    file->RevokeRecordId(100);  // not the last one obtained
    EXPECT_EQ(file->ReadNextRecordId(), 102);
    file->Flush();
    // The counter is stored at byte 15 of a level 6 header; at level 4 it is the int32 just before
    // the record area.
    const int64_t at = level == 6 ? 15 : file->DataStart() - 4;
    file->Close();
    EXPECT_EQ(Files.ReadInt32(name, at), 102);
  }
}

TEST_F(HeapDataFileTest, IndexNames) {
  for (int level : {3, 6}) {
    const std::string name = "Ix" + std::to_string(level) + ".dat";
    CreateTable(name, level, M::emNone, u"", 1);
    auto file = OpenTable(name, u"");
    // DeleteIndexName counts from 1 here: removing 2 drops "INDMN", and the remaining names
    // survive a reopen.
    file->IndexNames() = {u"KOD", u"INDMN", u"tmpX"};
    file->WriteIndexNames();
    file->DeleteIndexName(2);
    file->WriteIndexNames();
    file->Flush();
    file->Close();
    file = OpenTable(name, u"");
    EXPECT_EQ(file->IndexNames(), (std::vector<std::u16string>{u"KOD", u"tmpX"}));
    // Level 3 refuses 16 names and level 6 refuses 51 with 67. A single 45-character name is
    // refused with 58.
    file->IndexNames().assign(level == 3 ? 16 : 51, u"I");
    EXPECT_EQ(ErrorOf([&] { file->WriteIndexNames(); }), 67);
    file->IndexNames() = {std::u16string(45, u'n')};
    EXPECT_EQ(ErrorOf([&] { file->WriteIndexNames(); }), 58);
  }
}

TEST_F(HeapDataFileTest, LinkToItselfNamesTheTable) {
  TTdbTableSchema schema = test::ClassificationSchema();
  // The link column is appended after the three columns of the classification schema, so it is
  // read back as column 3.
  auto& link = static_cast<TTdbAdlColumnDef&>(test::AddColumn(schema.Columns, ctLink, u"Up", 4));
  // "@" stands for the table itself; reading back yields the file's base name without its
  // extension.
  link.SetLinkedTable(u"@");
  CreateTable("Tree.tdbt", 6, M::emNone, u"", 0, schema);
  TTdbTableSchema read;
  OpenTable("Tree.tdbt", u"", &read);
  EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(read.Columns[3]).LinkedTable(), u"Tree");
}

TEST_F(HeapDataFileTest, ADamagedCollationNameIsNamedPrintably) {
  TTdbTableSchema schema;
  static_cast<TTdbTextColumnDef&>(test::AddColumn(schema.Columns, ctString, u"Name", 21)).SetCollationName(u"German");
  CreateTable("Col.tdbt", 6, M::emNone, u"", 0, schema);
  std::string bytes = Files.ReadAll("Col.tdbt");
  // The collation name is stored as UTF-16LE. The search starts at the definition block, and the
  // replacement keeps the length but puts a 0x01 and a zero character into the name.
  const std::string german("G\0e\0r\0m\0a\0n\0", 12);
  const size_t at = bytes.find(german, newlayout::kDefinitionBlockOffset);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, german.size(), std::string("G\0\x01\0r\0\0\0a\0n\0", 12));
  Files.WriteAll("Col.tdbt", bytes);
  try {
    OpenTable("Col.tdbt", u"");
    FAIL() << "opened";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 138);
    // Bytes below 0x20 appear in the message as \x escapes, keeping it printable.
    EXPECT_STREQ(e.what(), "Collation \"G\\x01r\\x00an\" does not exist");
  }
}

TEST_F(HeapDataFileTest, BadFilesGetTheirErrors) {
  CreateTable("Good.tdbt", 6, M::emFast, u"k", 3);
  const std::string good = Files.ReadAll("Good.tdbt");
  auto variant = [&](const std::string& name, std::string bytes) {
    Files.WriteAll(name, bytes);
    return OpenError(name, u"k");
  };
  // Changing the first byte of the signature gives 124. A level byte at offset 4 of 7 or 1 gives
  // 134.
  std::string badSignature = good;
  badSignature[0] = 0x65;
  EXPECT_EQ(variant("a.tdbt", badSignature), 124);
  std::string level7 = good;
  level7[4] = 7;
  EXPECT_EQ(variant("b.tdbt", level7), 134);
  std::string level1 = good;
  level1[4] = 1;
  EXPECT_EQ(variant("c.tdbt", level1), 134);
  // An empty file and 20000 zero bytes both lack the signature, which gives 124. The first 5 bytes
  // alone pass the signature check but stop short, which gives 134.
  EXPECT_EQ(variant("d.tdbt", ""), 124);
  EXPECT_EQ(variant("e.tdbt", std::string(20000, '\0')), 124);
  EXPECT_EQ(variant("f.tdbt", good.substr(0, 5)), 134);
  std::string hugeBlock = good;
  hugeBlock[4525 + 3] = 0x7F;
  EXPECT_EQ(variant("g.tdbt", hugeBlock), 134);
  std::string flipped = good;
  flipped[4529 + 100] ^= 0x10;  // inside the encrypted definition block
  const int flippedError = variant("h.tdbt", flipped);
  // A flipped bit in encrypted bytes may be caught as a wrong key or as damaged definitions, so
  // either code passes.
  EXPECT_TRUE(flippedError == 38 || flippedError == 134) << flippedError;
  // Cutting the file at these lengths may fail a read, giving 2, or be detected as damage, giving
  // 134.
  for (size_t size : {size_t{10}, size_t{23}, size_t{3000}, size_t{4600}, size_t{16000}}) {
    const int error = variant("t" + std::to_string(size) + ".tdbt", good.substr(0, size));
    EXPECT_TRUE(error == 2 || error == 134) << size << " " << error;
  }
}

}  // namespace
}  // namespace tdb

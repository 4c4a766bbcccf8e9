// Index files with real definitions and IndexLess: both organisations and all versions,
// a model of the item order, reopening, result codes, errors, encryption and bulk building.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "TdbBPlusTree.h"
#include "TdbBTree.h"
#include "TdbIndexDefBlock.h"
#include "TdbIndexFile.h"
#include "TdbIndexKey.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"
#include "TdbTypes.h"
#include "ErrorOf.h"
#include "IndexTestTable.h"
#include "TestCalculation.h"
#include "TreeModel.h"

namespace tdb::test {
namespace {

// Columns: 1 Name (String of 20, nullable, given collation), 2 Count (LongInt, nullable).
class TTable {
 public:
  // Builds the record layout for one index level: Name starts at byte 0 and Count follows directly
  // after Name's data size, so the record size is the sum of the two data sizes. Both columns are
  // nullable, and only Name takes the collation.
  TTable(int16_t level, const std::u16string& collation) : FLevel(level) {
    const TTdbDataType* name = TTdbDataType::GetStringType(ctString, true, 20, collation, level);
    const TTdbDataType* count = TTdbDataType::GetDataType(ctLongInt, true, level);
    FColumns.push_back({u"Name", ctString, 0, name->DataSize(), name});
    FColumns.push_back({u"Count", ctLongInt, name->DataSize(), count->DataSize(), count});
    FRecordSize = name->DataSize() + count->DataSize();
  }
  const TTdbKeyColumns& Columns() const { return FColumns; }
  int16_t Level() const { return FLevel; }
  // A record; name nullopt: NULL.
  std::vector<uint8_t> Record(const std::optional<std::u16string>& name, int32_t count) const {
    // The record starts zero-filled at the full record size, and Put then writes each column in
    // place at its position.
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize), 0);
    // A null text pointer is how a NULL Name is passed to the conversion.
    Put(record, 0, name ? &*name : nullptr);
    // Count goes through its decimal text as well, so both columns are set by the same
    // ConvertFromString path.
    const std::u16string text = IntToText(count);
    Put(record, 1, &text);
    return record;
  }

 private:
  // Points a data value at the column's bytes inside the record and converts the text into them.
  // The record vector must not be resized between the two calls, since the reference holds a raw
  // pointer into it.
  void Put(std::vector<uint8_t>& record, size_t column, const std::u16string* text) const {
    const TTdbKeyColumn& c = FColumns[column];
    TTdbDataValue cell;
    c.DataType->SetReference(cell, record.data() + c.Position);
    c.DataType->ConvertFromString(cell, text);
  }

  int16_t FLevel;
  // Column descriptions in record order, so column 1 in the comments above is index 0 here.
  TTdbKeyColumns FColumns;
  int32_t FRecordSize = 0;
};

// Wraps one TTdbIndexFile named "Idx". Open can replace it on another storage, and every engine
// error it reports is kept as message text.
class TIndex {
 public:
  TIndex(const TTable& table, TTreeFile& file, TTdbClientStorage& storage)
      : FTable(table), FFile(file), FIndex(std::make_unique<TTdbIndexFile>(table.Level(), storage)) {
    FIndex->SetName(u"Idx");
    // Errors go into a list rather than failing at once, so a test can check both how many were
    // raised and their exact text.
    FIndex->SetOnError([this](const ETdbEngine& e) { Errors.push_back(e.what()); });
  }
  // Turns the index spec into a definition against the table's columns, then creates the storage
  // with a page size computed for 100000 items. NewStorage runs last, after the compare function
  // and definition are set, and its result code is returned unchanged.
  int16_t Create(std::u16string_view spec) {
    auto definition = CalcIndexDefinition(spec, false, FTable.Columns(), FTable.Level(), false, nullptr);
    FIndex->SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    FIndex->SetIndexDefinition(std::move(definition));
    return FIndex->NewStorage(FTable.Level(), FIndex->CalcPageSizeForCapacity(100000));
  }
  // Opens the index on a storage; binds the definition read from the file.
  int16_t Open(TTdbClientStorage& storage) {
    // The previous index file object is destroyed here. Any pointer taken from the old File() or
    // IndexDef() is no longer valid after Open.
    FIndex = std::make_unique<TTdbIndexFile>(FTable.Level(), storage);
    FIndex->SetName(u"Idx");
    FIndex->SetOnError([this](const ETdbEngine& e) { Errors.push_back(e.what()); });
    const int16_t rc = FIndex->Open(false, false);
    // The definition read from the file is bound to the columns only on success. On a failed open
    // the test reads only IsLost and the errors.
    if (rc == 0) {
      FIndex->IndexDef()->Bind(FTable.Columns(), u"Idx");
      FIndex->SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    }
    return rc;
  }
  // Closes with writing, then opens a fresh storage of the same file. The ASSERTs end only this
  // helper on failure, so callers continue after a failed reopen.
  void Reopen() {
    ASSERT_EQ(FIndex->Close(true), 0);
    ASSERT_EQ(Open(FFile.Reopen()), 0);
  }
  TTdbIndexFile& File() { return *FIndex; }
  // The item of a record and its used size.
  std::pair<TItem, int32_t> Item(const std::vector<uint8_t>& record, int32_t recordNo) {
    TTdbLongIndexInfo item(*FIndex->IndexDef());
    const int32_t keyLength = CalcIndexInfo(record.data(), *FIndex->IndexDef(), recordNo, item);
    return {item.Bytes(), keyLength + 4};
  }
  // The lambda reads FIndex and its definition at each call, so it follows the object that Open
  // puts in place instead of keeping the old definition.
  TVglFun Less() {
    return [this](const uint8_t* x, const uint8_t* y) {
      return TTdbIndexFile::PlainIndexLess()(*FIndex->IndexDef(), x, y);
    };
  }

  std::vector<std::string> Errors;

 private:
  const TTable& FTable;
  TTreeFile& FFile;
  std::unique_ptr<TTdbIndexFile> FIndex;
};

const std::u16string kNames[] = {u"alma", u"Alma", u"\u00E1lom", u"korte", u"k\u00F6rte", u"",
                                 u"zeller", u"szilva", u"Szilva", u"cukor", u"\u0151z", u"oz"};

struct TFileCase {
  int16_t Level;
  const char16_t* Spec;
  const char16_t* Collation;
  bool BPlus;
};

class IndexFileModelTest : public ::testing::TestWithParam<TFileCase> {};

TEST_P(IndexFileModelTest, ItemOperationsMatchTheModel) {
  const TFileCase c = GetParam();
  const TTable table(c.Level, c.Collation);
  TTreeFile file;
  TIndex index(table, file, file.Create("t!Idx.tdbi"));
  ASSERT_EQ(index.Create(c.Spec), 0);
  EXPECT_EQ(dynamic_cast<TTdbBPlusTree*>(index.File().BTree()) != nullptr, c.BPlus);
  index.Reopen();
  EXPECT_EQ(dynamic_cast<TTdbBPlusTree*>(index.File().BTree()) != nullptr, c.BPlus);

  std::mt19937 random(7);
  // The model orders items with the index's own comparison, so its order is the order the index
  // must keep.
  std::set<TItem, TModelLess> model(TModelLess{index.Less()});
  // A record stays in this vector after its item is deleted, so record numbers remain stable.
  // Deleting the same record again is answered by the model alone.
  std::vector<std::vector<uint8_t>> records;  // by record number - 1
  // GetIndSize is the full item buffer size that the First, Last and step calls write into.
  const int32_t size = index.File().GetIndSize();
  // Items count as the same when neither is less than the other under the index comparison. No
  // byte equality is required.
  auto same = [&](const TItem& a, const TItem& b) { return !model.key_comp()(a, b) && !model.key_comp()(b, a); };
  for (int round = 0; round < 3; ++round) {
    // Rebuilds the model after each reopen so that its comparator works on the definition of the
    // reopened file.
    model = std::set<TItem, TModelLess>(model.begin(), model.end(), TModelLess{index.Less()});
    for (int op = 0; op < 1500; ++op) {
      // Choices 0 to 4 add an item (about half the operations), 5 and 6 delete, 7 searches, 8
      // steps forward and 9 steps back. An add is forced while no record exists yet.
      const int choice = static_cast<int>(random() % 10);
      if (choice < 5 || records.empty()) {
        // n equals the number of names one time in thirteen, which gives a NULL Name. Otherwise a
        // name gets a suffix from 0 to 49, for example "alma17".
        const size_t n = random() % (std::size(kNames) + 1);
        const std::optional<std::u16string> name =
            n == std::size(kNames) ? std::nullopt : std::optional<std::u16string>(kNames[n] + IntToText(random() % 50));
        // Counts fall in -3..3, so many items share a key and differ only in the record number.
        records.push_back(table.Record(name, static_cast<int32_t>(random() % 7) - 3));
        // The record number is the record's 1-based position in records, which the delete branch
        // relies on when it looks up records[recordNo - 1].
        auto [item, used] = index.Item(records.back(), static_cast<int32_t>(records.size()));
        ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
        model.insert(item);
      } else if (choice < 7) {
        const int32_t recordNo = static_cast<int32_t>(random() % records.size()) + 1;
        auto [item, used] = index.Item(records[static_cast<size_t>(recordNo - 1)], recordNo);
        // An item whose record was already deleted is not in the index, so the index call is
        // skipped when the model held nothing to erase.
        if (model.erase(item) == 0) continue;
        ASSERT_EQ(index.File().Loesche_Index(item.data()), 0);
      } else if (choice < 8) {
        // Nearest search with record number 1 (the first item of a key).
        auto [item, used] = index.Item(records[random() % records.size()], 1);
        // Probing with record number 1 makes lower_bound land on the first model item of that key,
        // or on the next key when none remains.
        auto it = model.lower_bound(item);
        // On success the found item is written over the probe, which is then compared with the
        // model's choice.
        const int16_t rc = index.File().Suche_Index(item.data());
        if (it == model.end()) {
          // Past the end the answer is 1, except on an empty B-tree whose height is 0, which
          // answers -1 as in the empty-index test.
          ASSERT_EQ(rc, model.empty() && !c.BPlus && index.File().BTree()->GetHeight() == 0 ? -1 : 1);
        } else {
          ASSERT_EQ(rc, 0);
          ASSERT_TRUE(same(item, *it));
        }
      } else if (!model.empty()) {
        auto it = model.begin();
        // Picks one existing item at random as the starting point of the step.
        std::advance(it, static_cast<long>(random() % model.size()));
        TItem item = *it;
        if (choice == 8) {
          // The step writes the following item into the buffer. It answers 1 from the last item,
          // where the model has no next element.
          const int16_t rc = index.File().Naechster_Index(item.data());
          ASSERT_EQ(rc, std::next(it) == model.end() ? 1 : 0);
          if (rc == 0) {
            ASSERT_TRUE(same(item, *std::next(it)));
          }
        } else {
          // Mirrors the forward step: the preceding item is written into the buffer, and the first
          // item answers 1.
          const int16_t rc = index.File().Vorheriger_Index(item.data());
          ASSERT_EQ(rc, it == model.begin() ? 1 : 0);
          if (rc == 0) {
            ASSERT_TRUE(same(item, *std::prev(it)));
          }
        }
      }
    }
    // Both buffers have the full item size because the first and last items are written into them.
    TItem first(static_cast<size_t>(size)), last(static_cast<size_t>(size));
    ASSERT_EQ(index.File().Erster_Index(first.data()), model.empty() ? 1 : 0);
    ASSERT_EQ(index.File().Letzter_Index(last.data()), model.empty() ? 1 : 0);
    if (!model.empty()) {
      EXPECT_TRUE(same(first, *model.begin()));
      EXPECT_TRUE(same(last, *model.rbegin()));
    }
    // After each round the stored count must match the model. Deletes that the model refused never
    // reached the index.
    EXPECT_EQ(index.File().GetItemCount(), static_cast<int32_t>(model.size()));
    // The next round continues on the reopened file, so the organisation and the items must
    // survive the close.
    index.Reopen();
  }
  int64_t count = 0, wrong = 0;
  // Check walks the whole tree. count is the number of items found and wrong the number out of
  // order or otherwise faulty, and a zero result means the walk completed.
  ASSERT_EQ(index.File().Check(count, wrong), 0);
  EXPECT_EQ(count, static_cast<int64_t>(model.size()));
  EXPECT_EQ(wrong, 0);
  // The whole run of 4500 operations and four opens must raise no error through the callback.
  EXPECT_TRUE(index.Errors.empty());
}

// Six cases. At level 6 a Count index is a B-tree and a Name index a B+ tree, while levels 5, 4
// and 3 always use a B-tree. A collation appears only where Name takes part.
INSTANTIATE_TEST_SUITE_P(
    Organisations, IndexFileModelTest,
    ::testing::Values(TFileCase{6, u"Count", u"", false}, TFileCase{6, u"Name", u"", true},
                      TFileCase{6, u"-Name, Count", u"Hungarian", true},
                      TFileCase{5, u"Name, -Count", u"Hungarian", false},
                      TFileCase{4, u"Count, Name", u"", false}, TFileCase{3, u"Name", u"", false}),
    [](const auto& info) {
      // The test name joins the level, the expected organisation and the case's position, for
      // example "Level6_BPlus_1" for the second case.
      return "Level" + std::to_string(info.param.Level) + (info.param.BPlus ? "_BPlus_" : "_BTree_") +
             std::to_string(info.index);
    });

// Reads the file's raw bytes through the directory, bypassing the storage and any cryptor.
std::string FileBytes(TTreeFile& file, const std::string& name) { return file.Dir().ReadFile(name); }

// For each level and organisation, checks the first bytes of page 0 and where the item count lies
// in it, then reopens to see how the version is read back.
TEST(IndexFileTest, PageZeroLayoutsByLevel) {
  struct TCase {
    int16_t Level;
    const char16_t* Spec;
    std::string Signature;  // first bytes; empty: none
    int32_t ItemCountOffset;
  } cases[] = {
      {6, u"Count", std::string("\xAF\x37\xE5\x00\x06\x00", 6), 30},
      {6, u"Name", std::string("\xC9\x78\x66\xA6\x06\x00", 6), 28},
      {5, u"Name", std::string("\xAF\x37\xE5\x00\x05\x00", 6), 30},
      {3, u"Count", "", 14 + 51},
  };
  for (const TCase& c : cases) {
    const TTable table(c.Level, u"");
    TTreeFile file;
    TIndex index(table, file, file.Create("i.tdbi"));
    ASSERT_EQ(index.Create(c.Spec), 0);
    auto [item, used] = index.Item(table.Record(u"x", 1), 9);
    ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
    // Closing with writing comes before the raw read, so that page 0 on disk holds the count of
    // one item.
    ASSERT_EQ(index.File().Close(true), 0);
    const std::string bytes = FileBytes(file, "i.tdbi");
    // The level 3 case has no signature to compare.
    if (!c.Signature.empty()) {
      EXPECT_EQ(bytes.substr(0, 6), c.Signature) << c.Level;
    }
    EXPECT_EQ(TdwMemory::ReadInt32(bytes.data(), static_cast<size_t>(c.ItemCountOffset)), 1) << c.Level;
    ASSERT_EQ(index.Open(file.Reopen()), 0);
    // A file without a signature opens as version 1, and every other file reports its own level as
    // its version.
    EXPECT_EQ(index.File().Version(), c.Level < 4 ? 1 : c.Level) << "no signature opens as version 1";
    EXPECT_EQ(index.File().GetItemCount(), 1);
    // The definition's size and the index's item size must agree after reading the definition from
    // page 0.
    EXPECT_EQ(index.File().IndexDef()->FSize, index.File().GetIndSize());
  }
}

// Writes a definition to its page 0 block and reads it back, both for a column index and for a
// calculated one. Then it damages the block to show that reading it throws instead of returning a
// result code.
TEST(IndexFileTest, DefinitionBlockRoundTrips) {
  const TTable table(6, u"");
  auto definition = CalcIndexDefinition(u"-Name, Count", true, table.Columns(), 6, false, nullptr);
  const std::vector<uint8_t> block = WriteDefinitionBlock(*definition, 6);
  auto back = ReadDefinitionBlock(block, 6);
  back->Bind(table.Columns(), u"x");
  back->IsVarSize = definition->IsVarSize;  // the B+ tree organisation says it
  // Equals sets reverse as an output, and the comparison here must succeed with no reversal asked
  // for.
  bool reverse = false;
  EXPECT_TRUE(back->Equals(*definition, false, reverse));

  // A calculated definition built by hand, with one string level of 21 bytes and a source
  // expression in parentheses.
  TTdbSortDef calculated;
  calculated.IsCalculated = true;
  calculated.LevelCount = 1;
  calculated.FSource = u"(Upper(Name))";
  calculated.Items.push_back(TTdbSortLevel{ctString, 0, 21, false, 0, 21, nullptr});
  calculated.FSize = 25;
  const std::vector<uint8_t> calculatedBlock = WriteDefinitionBlock(calculated, 6);
  // The stored length is 11, the length of "Upper(Name)". The outer parentheses of the
  // 13-character source are not counted, yet reading the block back restores them.
  EXPECT_EQ(TdwMemory::ReadInt16(calculatedBlock.data(), 12), 11) << "expression length";
  auto calculatedBack = ReadDefinitionBlock(calculatedBlock, 6);
  EXPECT_EQ(calculatedBack->FSource, u"(Upper(Name))");
  EXPECT_TRUE(calculatedBack->IsCalculated);
  EXPECT_EQ(calculatedBack->FSize, 25);

  std::vector<uint8_t> broken = block;
  TdwMemory::WriteInt16(broken.data(), 7, 300);  // level count beyond 256
  // Damage in the block throws ETdbTreeError from the reader itself, with no error code returned.
  EXPECT_THROW(ReadDefinitionBlock(broken, 6), ETdbTreeError);
  broken = block;
  broken.resize(12);  // the block runs past page 0
  EXPECT_THROW(ReadDefinitionBlock(broken, 6), ETdbTreeError);
}

// Runs the same steps on a B-tree (Count) and on a B+ tree (Name) index that hold nothing, then on
// one item, then after clearing.
TEST(IndexFileTest, ResultCodesOfAnEmptyIndex) {
  for (const bool bPlus : {false, true}) {
    const TTable table(6, u"");
    TTreeFile file;
    TIndex index(table, file, file.Create("e.tdbi"));
    ASSERT_EQ(index.Create(bPlus ? u"Name" : u"Count"), 0);
    auto [item, used] = index.Item(table.Record(u"a", 1), 3);
    // An empty search answers -1 on the B-tree and 1 on the B+ tree.
    EXPECT_EQ(index.File().Suche_Index(item.data()), bPlus ? 1 : -1);
    EXPECT_EQ(index.File().Erster_Index(item.data()), 1);
    // Stepping on an empty index answers -1 in both organisations, while asking for the first item
    // answers 1.
    EXPECT_EQ(index.File().Naechster_Index(item.data()), -1);
    ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
    EXPECT_EQ(index.File().Naechster_Index(item.data()), 1) << "at the end";
    // Clearing removes every item, and asking for the first item answers 1 again, as it did before
    // the add.
    ASSERT_EQ(index.File().Clear_Index(), 0);
    EXPECT_EQ(index.File().GetItemCount(), 0);
    EXPECT_EQ(index.File().Erster_Index(item.data()), 1);
    EXPECT_TRUE(index.Errors.empty());
  }
}

TEST(IndexFileTest, OpeningErrors) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("x.tdbi"));
  // The storage is closed and the file removed, so the following Open cannot find it and answers
  // -37.
  file.Storage().Close();
  std::remove(file.Dir().File("x.tdbi").c_str());
  EXPECT_EQ(index.Open(file.Storage()), -37);
  // A failed open marks the index lost and raises exactly one error naming the file.
  EXPECT_TRUE(index.File().IsLost);
  ASSERT_EQ(index.Errors.size(), 1u);
  EXPECT_EQ(index.Errors[0], "File not found or access denied: \"x.tdbi\"");

  struct TDamage {
    const char* What;
    std::string Bytes;
  } damages[] = {
      {"empty file", ""},
      {"unknown version", std::string("\xAF\x37\xE5\x00\x09\x00", 6) + std::string(4090, '\0')},
      {"zero header", std::string("\xAF\x37\xE5\x00\x06\x00", 6) + std::string(4090, '\0')},
      {"B+ tree of no pages", std::string("\xC9\x78\x66\xA6\x06\x00", 6) + std::string(4090, '\0')},
  };
  // Each damaged file is opened on a fresh storage. All four damages answer -28 with the same
  // single message naming the index.
  for (const TDamage& damage : damages) {
    file.Dir().WriteFile("bad.tdbi", damage.Bytes);
    TTdbClientStorage storage(file.PageManager(), file.FileSystem(), 1);
    storage.SetName("bad.tdbi");
    // The list is cleared per damage, so the check for exactly one error applies to this open
    // alone.
    index.Errors.clear();
    EXPECT_EQ(index.Open(storage), -28) << damage.What;
    EXPECT_TRUE(index.File().IsLost);
    ASSERT_EQ(index.Errors.size(), 1u);
    EXPECT_EQ(index.Errors[0], "Inconsistent definition for index \"Idx\"");
  }
}

// A level 3 index refuses a definition of 11 LongInt levels in SetIndexDefinition itself, before
// any storage exists.
TEST(IndexFileTest, TooManyLevelsForTheVersion) {
  TTreeFile file;
  TTdbIndexFile index(3, file.Create());
  auto definition = std::make_unique<TTdbSortDef>();
  definition->LevelCount = 11;
  definition->Items.resize(11, TTdbSortLevel{ctLongInt, 1, 4, false, 0, 4, nullptr});
  // 48 is the 11 levels of 4 bytes plus the 4-byte record number.
  definition->FSize = 48;
  int errors = 0;
  // Counts only errors whose code is 61. The return value carries the same code negated.
  index.SetOnError([&](const ETdbEngine& e) { errors += e.Code() == 61; });
  EXPECT_EQ(index.SetIndexDefinition(std::move(definition)), -61);
  EXPECT_EQ(errors, 1);
}

// Pages written through a storage with a cryptor must not show key text in the raw file, and a
// storage given the same cryptor must read them back whole.
TEST(IndexFileTest, LevelSixPagesAreEncryptedByTheStorage) {
  const TTable table(6, u"");
  TTreeFile file;
  TdwCryptor cryptor;
  cryptor.SetEncryptionMethod(TdwEncryptionMethod::emBlowfish);
  cryptor.SetKey(u"titok");
  ASSERT_TRUE(cryptor.Initialize());
  TTdbClientStorage storage(file.PageManager(), file.FileSystem(), 1, &cryptor);
  storage.SetName("enc.tdbi");
  TIndex index(table, file, storage);
  ASSERT_EQ(index.Create(u"Name"), 0);
  // Two hundred items with a recognisable key text, enough to fill more than one page.
  for (int32_t i = 1; i <= 200; ++i) {
    auto [item, used] = index.Item(table.Record(u"Secretword" + IntToText(i), i), i);
    ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
  }
  ASSERT_EQ(index.File().Close(true), 0);
  // The raw bytes are searched for the key text. FileBytes reads the file around the storage, so
  // no decryption takes place.
  EXPECT_EQ(FileBytes(file, "enc.tdbi").find("Secretword"), std::string::npos);
  // Reopening needs a storage that holds the same cryptor.
  TTdbClientStorage reopened(file.PageManager(), file.FileSystem(), 1, &cryptor);
  reopened.SetName("enc.tdbi");
  ASSERT_EQ(index.Open(reopened), 0);
  EXPECT_EQ(index.File().GetItemCount(), 200);
  int64_t count = 0, wrong = 0;
  ASSERT_EQ(index.File().Check(count, wrong), 0);
  EXPECT_EQ(count, 200);
  // Closed without writing, since nothing changed after the reopen.
  index.File().Close(false);
}

// The index counts `count` items and holds them, whole and in order.
void ExpectWholeIndex(TIndex& index, int64_t count) {
  EXPECT_EQ(index.File().GetItemCount(), count);
  int64_t walked = 0, wrong = 0;
  ASSERT_EQ(index.File().Check(walked, wrong), 0);
  EXPECT_EQ(walked, count);
  EXPECT_EQ(wrong, 0);
}

// Builds the index in batches, limited here to 5000 key bytes. The item callback fills an item and
// returns its key length, and the progress callback reports items done against the total.
TEST(IndexFileTest, BulkInsertSortsBatchesAndReportsProgress) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("b.tdbi"));
  ASSERT_EQ(index.Create(u"Count"), 0);  // keys of 5 bytes (indicator + LongInt)
  constexpr int64_t kCount = 2500;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::vector<int32_t> countWhenAsked;
  const int16_t rc = index.File().BulkInsert(
      kCount,
      [&](int64_t i, uint8_t* item) {
        // Records how many items the tree held when each item was asked for, which shows where
        // each batch was inserted.
        countWhenAsked.push_back(index.File().GetItemCount());
        // Counts repeat across 0..999 in a scattered order, for example i = 1 gives 919 and i = 2
        // gives 838. The record number is i + 1.
        auto [bytes, used] = index.Item(table.Record(u"", static_cast<int32_t>((i * 7919) % 1000)), static_cast<int32_t>(i + 1));
        std::copy(bytes.begin(), bytes.end(), item);
        // The callback returns the key length alone, without the 4 bytes of the record number.
        return used - 4;
      },
      [&](int64_t done, int64_t total) { progress.emplace_back(done, total); }, 5 * 1000);
  ASSERT_EQ(rc, 0);
  // Batches of 1000 items (5000 key bytes, the item reaching the limit ends its batch).
  EXPECT_EQ(countWhenAsked[999], 0);
  // With 5-byte keys, 1000 items reach the 5000-byte limit, so items 1000 and 2000 are asked for
  // only after the batch before them is in the tree.
  EXPECT_EQ(countWhenAsked[1000], 1000) << "the second batch starts after the first is inserted";
  EXPECT_EQ(countWhenAsked[2000], 2000);
  // Progress is reported at the start and after each of the three batches of 1000, 1000 and 500
  // items.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{0, kCount}, {1000, kCount}, {2000, kCount}, {kCount, kCount}};
  EXPECT_EQ(progress, expected);
  ExpectWholeIndex(index, kCount);
}

// Items of different lengths lie one after another in a batch and are compared where they
// lie; the built index must hold every item once, whole, in order.
TEST(IndexFileTest, ABuildOfVariableLengthKeysHoldsEveryItemInOrder) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("v.tdbi"));
  ASSERT_EQ(index.Create(u"Name"), 0);
  // The B+ tree organisation keeps variable-size items for a Name index.
  ASSERT_TRUE(index.File().IndexDef()->IsVarSize);
  constexpr int32_t kCount = 3000;
  auto record = [&](int32_t i) {
    // Every 11th record has a NULL Name.
    if (i % 11 == 0) return table.Record(std::nullopt, i);
    // A run of i % 17 letters, one of 'a' to 'e', is put before a name from the list. For example
    // i = 20 gives "aaa" + "Szilva" = "aaaSzilva".
    return table.Record(std::u16string(static_cast<size_t>(i % 17), u'a' + static_cast<char16_t>(i % 5)) +
                            kNames[static_cast<size_t>(i) % std::size(kNames)],
                        i);
  };
  const int16_t rc = index.File().BulkInsert(
      kCount,
      [&](int64_t i, uint8_t* item) {
        auto [bytes, used] = index.Item(record(static_cast<int32_t>(i)), static_cast<int32_t>(i + 1));
        std::copy(bytes.begin(), bytes.end(), item);
        return used - 4;
      },
      nullptr, 4000);  // several batches
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(index.File().GetItemCount(), kCount);
  const TVglFun less = index.Less();
  std::set<int32_t> recordNos;
  TItem item(static_cast<size_t>(index.File().GetIndSize()));
  TItem previous;
  for (int16_t step = index.File().Erster_Index(item.data()); step == 0; step = index.File().Naechster_Index(item.data())) {
    if (!previous.empty()) {
      // Each walked item must be strictly greater than the one before it, so no item appears
      // twice.
      EXPECT_TRUE(less(previous.data(), item.data())) << "item " << recordNos.size();
    }
    const int32_t recordNo = TdwMemory::ReadInt32(item.data(), 0);
    ASSERT_TRUE(recordNo >= 1 && recordNo <= kCount);
    // The walk must return the whole item, key and record number, exactly as it is built from its
    // record.
    EXPECT_EQ(item, index.Item(record(recordNo - 1), recordNo).first) << "record " << recordNo;
    recordNos.insert(recordNo);
    previous = item;
  }
  // 3000 distinct record numbers, all within 1..3000, mean every record is present exactly once.
  EXPECT_EQ(recordNos.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(*recordNos.begin(), 1);
  EXPECT_EQ(*recordNos.rbegin(), kCount);
}

// An item handed twice (same record, same key) is stored and counted once; items of equal
// keys from different records all stay.
TEST(IndexFileTest, ABuildStoresAnItemHandedTwiceOnce) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("d.tdbi"));
  ASSERT_EQ(index.Create(u"Name"), 0);
  constexpr int64_t kCount = 600;
  const int16_t rc = index.File().BulkInsert(
      kCount,
      [&](int64_t i, uint8_t* item) {
        // i runs from 0 to 599, so records 1..200 are handed at i = 0..199 and again at i =
        // 400..599. Records 201..400 come once, which gives 400 distinct items.
        const auto recordNo = static_cast<int32_t>(i % 400 + 1);  // records 1..200 come twice
        // Names repeat every 7 records, so many items share a key and differ only in the record
        // number.
        auto [bytes, used] = index.Item(table.Record(u"Név" + IntToText(recordNo % 7), recordNo), recordNo);
        std::copy(bytes.begin(), bytes.end(), item);
        return used - 4;
      },
      nullptr);
  ASSERT_EQ(rc, 0);
  ExpectWholeIndex(index, 400);
}

// A progress callback that throws stops the build. The result code reports it, and the items
// already inserted stay whole and counted.
TEST(IndexFileTest, ABuildStoppedHalfWayCountsTheItemsItInserted) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("s.tdbi"));
  ASSERT_EQ(index.Create(u"Count"), 0);
  constexpr int64_t kCount = 2500;
  // One batch; the build stops when 1000 of its items are in the tree.
  const int16_t rc = index.File().BulkInsert(
      kCount,
      [&](int64_t i, uint8_t* item) {
        auto [bytes, used] = index.Item(table.Record(u"", static_cast<int32_t>((i * 7919) % 1000)), static_cast<int32_t>(i + 1));
        std::copy(bytes.begin(), bytes.end(), item);
        return used - 4;
      },
      [](int64_t done, int64_t) {
        // The exception does not reach the test. BulkInsert answers -90 instead.
        if (done == 1000) throw std::runtime_error("stopped");
      });
  EXPECT_EQ(rc, -90);
  ExpectWholeIndex(index, 1000);
}

// Each write failure maps to its own code and message: -90 for a flush, -10 for a close and -4 for
// creating in a directory that does not exist.
TEST(IndexFileTest, WriteFailuresGiveErrors4And90And10) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("w.tdbi"));
  ASSERT_EQ(index.Create(u"Name"), 0);
  auto [item, used] = index.Item(table.Record(u"a", 1), 1);
  ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
  // The file system is set to fail a write, so the flush of the added item cannot complete.
  file.FileSystem().FailWrite(1);
  EXPECT_EQ(index.File().Flush(), -90);
  ASSERT_EQ(index.Errors.size(), 1u);
  EXPECT_EQ(index.Errors[0], "Error while writing to index");
  file.FileSystem().FailWrite(1);
  EXPECT_EQ(index.File().Close(true), -10);
  // The close adds a second message naming the file, and the earlier one stays in the list.
  ASSERT_EQ(index.Errors.size(), 2u);
  EXPECT_EQ(index.Errors[1], "Error while closing file \"w.tdbi\"");

  TTdbClientStorage nowhere(file.PageManager(), file.FileSystem(), 1);
  nowhere.SetName("missing/dir/x.tdbi");
  // A separate wrapper whose storage names a path inside directories that do not exist.
  TIndex lost(table, file, nowhere);
  EXPECT_EQ(lost.Create(u"Count"), -4);
  ASSERT_EQ(lost.Errors.size(), 1u);
  EXPECT_EQ(lost.Errors[0], "Cannot insert into index \"Idx\"");
}

// Levels 1 to 3 number pages in 16 bits: a tree of 32766 pages takes no more.
TEST(IndexFileTest, AFullOldIndexReportsItsCapacity) {
  const TTable table(3, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("full.ind"));
  auto definition = CalcIndexDefinition(u"Name", false, table.Columns(), 3, false, nullptr);
  index.File().SetCompareFunction(TTdbIndexFile::PlainIndexLess());
  index.File().SetIndexDefinition(std::move(definition));
  ASSERT_EQ(index.File().NewStorage(3, 256), 0);  // small pages of few items
  int16_t rc = 0;
  int32_t i = 0;
  while (rc == 0 && i < 200000) {
    ++i;
    // Every name has 7 digits, from 1000001 upward, so text order equals insertion order.
    std::u16string name = IntToText(1000000 + i);
    auto [item, used] = index.Item(table.Record(name, 0), i);
    rc = index.File().Add_Index(item.data(), used);
  }
  // The refusal answers -171 and raises the capacity message for the index.
  EXPECT_EQ(rc, -171);
  ASSERT_FALSE(index.Errors.empty());
  EXPECT_EQ(index.Errors.back(), "The maximimum capacity for \"Idx\" is reached");
  // i is the refused item's record number, so i - 1 items were stored.
  EXPECT_EQ(index.File().GetItemCount(), i - 1) << "the refused item is not counted";
  int64_t count = 0, wrong = 0;
  ASSERT_EQ(index.File().Check(count, wrong), 0);
  EXPECT_EQ(count, i - 1) << "the tree is whole after the refusal";
}

// All items of an index in key order, by walking it.
std::vector<TItem> Walk(TTdbIndexFile& index) {
  std::vector<TItem> items;
  TItem item(static_cast<size_t>(index.GetIndSize()));
  for (int16_t rc = index.Erster_Index(item.data()); rc == 0; rc = index.Naechster_Index(item.data()))
    items.push_back(item);
  return items;
}

// An item of a record under a bound definition, with the bytes it uses.
std::pair<TItem, int32_t> ItemOf(const TTdbSortDef& definition, const std::vector<uint8_t>& record,
                                 int32_t recordNo) {
  TTdbLongIndexInfo item(definition);
  const int32_t keyLength = CalcIndexInfo(record.data(), const_cast<TTdbSortDef&>(definition), recordNo, item);
  return {item.Bytes(), keyLength + 4};
}

TEST(IndexFileTest, CalculatedIndexKeepsItsExpressionAndItsItems) {
  // A calculation that reports itself procedural, so the index must keep its expression and
  // compile it again on opening.
  class TProcedural : public TTestCalculation {
   public:
    using TTestCalculation::TTestCalculation;
    bool IsProcedural() const override { return true; }
  };
  class TProceduralFactory : public ITdbCalculationFactory {
   public:
    explicit TProceduralFactory(const TTdbDataType* type) : FType(type) {}
    // Compiles any expression into a procedural calculation with a string result of 30 characters
    // at the given level.
    std::unique_ptr<TTdbCalculation> Compile(std::u16string_view expression, int16_t) override {
      return std::make_unique<TProcedural>(std::u16string(expression), FType);
    }

   private:
    const TTdbDataType* FType;
  };
  // The key is the decimal text of 2 x Count: a string, so "-6" < "0" < "10" < "42" < "8".
  const std::vector<int32_t> counts = {5, -3, 21, 0, 4};
  for (int16_t level : {6, 5, 3}) {
    SCOPED_TRACE(level);
    const TIndexTestTable table({{u"Count", ctLongInt, 0, true}}, level);
    TProceduralFactory factory(TTdbDataType::GetStringType(ctString, true, 30, u"", level));
    TTreeFile file;
    TTdbIndexFile index(level, file.Create("c.tdbi"));
    index.SetName(u"Calc");
    index.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    // The key comes from the expression, compiled through the factory.
    index.SetIndexDefinition(CalcIndexDefinition(u"(Count * 2)", false, table.Columns(), level, false, &factory));
    ASSERT_EQ(index.NewStorage(level, index.CalcPageSizeForCapacity(1000)), 0);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t count : counts) {
      records.push_back(table.NewRecord());
      table.Set(records.back(), 1, IntToText(count));
      auto [item, used] = ItemOf(*index.IndexDef(), records.back(), static_cast<int32_t>(records.size()));
      ASSERT_EQ(index.Add_Index(item.data(), used), 0);
    }
    const std::vector<TItem> written = Walk(index);
    ASSERT_EQ(written.size(), counts.size());
    ASSERT_EQ(index.Close(true), 0);
    // Levels 5 and 6 store the expression as UTF-16 text in which the column name carries a "@" in
    // front.
    if (level >= 5) {
      EXPECT_NE(file.Dir().ReadFile("c.tdbi").find(std::string("@\0C\0o\0u\0n\0t\0", 12)), std::string::npos)
          << "the expression is stored in UTF-16 with \"@\" in front";
    }

    TTdbIndexFile reopened(level, file.Reopen());
    reopened.SetName(u"Calc");
    // The factory is set before Open, so that the stored expression can be compiled while opening
    // and FCalculation is present.
    reopened.SetCalculationFactory(&factory);
    reopened.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    ASSERT_EQ(reopened.Open(false, false), 0);
    EXPECT_TRUE(reopened.GetCalculated());
    ASSERT_NE(reopened.IndexDef()->FCalculation, nullptr);
    if (level >= 5) {
      // The reopened source carries the column with its "@", as it was stored.
      EXPECT_EQ(reopened.IndexDef()->FSource, u"(@Count * 2)");
    }
    // Only level 6 keeps a calculated index in a B+ tree.
    EXPECT_EQ(dynamic_cast<TTdbBPlusTree*>(reopened.BTree()) != nullptr, level == 6);
    reopened.IndexDef()->Bind(table.Columns(), u"Calc");
    // The walk after reopening matches the one taken before closing, item for item.
    EXPECT_EQ(Walk(reopened), written);
    // The reopened definition builds the stored items again, finds them and adds in order.
    for (size_t i = 0; i < records.size(); ++i) {
      auto [item, used] = ItemOf(*reopened.IndexDef(), records[i], static_cast<int32_t>(i + 1));
      TItem found = item;
      ASSERT_EQ(reopened.Suche_Index(found.data()), 0);
      EXPECT_EQ(found, item) << i;
    }
    std::vector<uint8_t> record = table.NewRecord();
    table.Set(record, 1, u"3");  // "6": between "42" and "8"
    auto [item, used] = ItemOf(*reopened.IndexDef(), record, 9);
    ASSERT_EQ(reopened.Add_Index(item.data(), used), 0);
    const std::vector<TItem> after = Walk(reopened);
    ASSERT_EQ(after.size(), counts.size() + 1);
    // Keys "-6", "0", "10" and "42" precede "6", so the new item is fifth in the walk, at position
    // 4.
    EXPECT_EQ(after[4], item);
    reopened.Close(false);
  }
}

// Two damaged bytes make a level 1 to 3 definition look calculated (column number -1): binding
// it is error 13, with or without a factory, before any key is built with it.
TEST(IndexFileTest, ADefinitionThatCannotBeBoundIsError13) {
  const TIndexTestTable table({{u"Count", ctLongInt, 0, true}}, 3);
  TTestCalculationFactory factory(TTdbDataType::GetDataType(ctLongInt, true, int16_t{3}));
  for (bool withFactory : {false, true}) {
    SCOPED_TRACE(withFactory);
    TTreeFile file;
    TTdbIndexFile index(3, file.Create("d.ind"));
    index.SetName(u"Idx");
    index.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    index.SetIndexDefinition(CalcIndexDefinition(u"Count", false, table.Columns(), 3, false, nullptr));
    ASSERT_EQ(index.NewStorage(3, 1024), 0);
    ASSERT_EQ(index.Close(true), 0);
    // The storage is closed before the raw file is rewritten, and the index is then opened on a
    // fresh storage.
    file.Storage().Close();
    std::string bytes = file.Dir().ReadFile("d.ind");
    bytes[14] = '\xFF';  // the sort vector's first column number
    bytes[15] = '\xFF';
    file.Dir().WriteFile("d.ind", bytes);
    TTdbIndexFile damaged(3, file.Reopen());
    damaged.SetName(u"Idx");
    if (withFactory) damaged.SetCalculationFactory(&factory);
    damaged.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    // Opening succeeds, and the damage only makes the definition read as calculated.
    ASSERT_EQ(damaged.Open(false, false), 0);
    ASSERT_TRUE(damaged.GetCalculated());
    // Binding fails with error 13 whether or not a factory could compile an expression.
    EXPECT_EQ(ErrorOf([&] { damaged.IndexDef()->Bind(table.Columns(), u"Idx"); }), 13);
    damaged.Close(false);
  }
}

// The copy compares by its own definition: here a descending one, while the original's stays
// ascending and is gone once the original closes.
TEST(IndexFileTest, ACopyComparesByItsOwnDefinition) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex original(table, file, file.Create("o.tdbi"));
  ASSERT_EQ(original.Create(u"Count"), 0);
  TTreeFile copyFile;
  // The copy takes the original's definition onto a new storage. Its first level is made
  // descending before NewStorage creates the file.
  auto copy = TTdbIndexFile::CreateCopy(original.File(), copyFile.Create("copy.tdbi"));
  copy->IndexDef()->Items[0].Descending = true;
  ASSERT_EQ(copy->NewStorage(6, 4096), 0);
  auto add = [&](int32_t count, int32_t recordNo) {
    auto [item, used] = ItemOf(*copy->IndexDef(), table.Record(u"x", count), recordNo);
    ASSERT_EQ(copy->Add_Index(item.data(), used), 0);
  };
  // The record number equals the count, so reading record numbers from the walk shows the key
  // order.
  for (int32_t count : {3, 9, 1}) add(count, count);
  // The original is closed between the two rounds of adds, and the copy keeps comparing by its own
  // definition.
  ASSERT_EQ(original.File().Close(false), 0);
  for (int32_t count : {7, 2}) add(count, count);
  std::vector<int32_t> order;
  for (const TItem& item : Walk(*copy)) order.push_back(TdwMemory::ReadInt32(item.data(), 0));
  // Descending by Count gives 9, 7, 3, 2, 1.
  EXPECT_EQ(order, (std::vector<int32_t>{9, 7, 3, 2, 1}));
  copy->Close(false);
}

// A level-6 string index keeps its items in a B+ tree, whose pages take items of up to 1000
// bytes: a nullable String of 993 characters (1 + 2 + 993 key bytes + 4) still fits whole.
TEST(IndexFileTest, AStringIndexLongerThanItsTreeTakesIsRefusedAtCreation) {
  // 993 characters give an item of exactly 1000 bytes. 994 would need 1001, and 5000 far more, so
  // both are refused.
  for (int32_t length : {993, 994, 5000}) {
    SCOPED_TRACE(length);
    const TIndexTestTable table({{u"Name", ctString, length, true}}, 6);
    TTreeFile file;
    TTdbIndexFile index(6, file.Create("s.tdbi"));
    index.SetName(u"Long");
    std::vector<std::string> errors;
    index.SetOnError([&](const ETdbEngine& e) { errors.push_back(e.what()); });
    index.SetCompareFunction(TTdbIndexFile::PlainIndexLess());
    index.SetIndexDefinition(CalcIndexDefinition(u"Name", false, table.Columns(), 6, false, nullptr));
    const int16_t created = index.NewStorage(6, index.CalcPageSizeForCapacity(1000));
    if (length > 993) {
      // The refusal comes from NewStorage with -11 and one message naming the index.
      EXPECT_EQ(created, -11);
      EXPECT_EQ(errors, std::vector<std::string>{"Index data too large: Long"});
      continue;
    }
    ASSERT_EQ(created, 0);
    std::vector<uint8_t> record = table.NewRecord();
    table.Set(record, 1, std::u16string(static_cast<size_t>(length), u'x'));
    auto [item, used] = ItemOf(*index.IndexDef(), record, 1);
    // 1 + 2 + 993 key bytes plus the 4-byte record number make 1000.
    EXPECT_EQ(used, 1000);
    EXPECT_EQ(index.Add_Index(item.data(), used), 0) << "the longest value goes in";
    index.Close(true);
  }
}

TEST(IndexFileTest, NamesAndFlags) {
  const TTable table(6, u"");
  TTreeFile file;
  TIndex index(table, file, file.Create("n.tdbi"));
  ASSERT_EQ(index.Create(u"Count"), 0);
  // Name comparison ignores case and the extension, so both "idx.TDBI" and "Idx.ind" match "Idx".
  EXPECT_TRUE(index.File().IsSameName(u"idx.TDBI"));
  EXPECT_TRUE(index.File().IsSameName(u"Idx.ind"));
  EXPECT_FALSE(index.File().IsSameName(u"Idx2"));
  EXPECT_FALSE(index.File().GetMustBeUnique());
  // Making the index primary makes it unique and requires uniqueness.
  index.File().SetPrimary();
  EXPECT_TRUE(index.File().GetUnique());
  EXPECT_TRUE(index.File().GetMustBeUnique());
  EXPECT_FALSE(index.File().GetIsAutomatic());
  // The name "sys_Inr" is what marks the index as automatic here.
  index.File().SetName(u"sys_Inr");
  EXPECT_TRUE(index.File().GetIsAutomatic());
  uint8_t* work = index.File().GetWorkInfo(4);
  // Asking twice with the same size returns the same buffer.
  EXPECT_EQ(work, index.File().GetWorkInfo(4));
  // A new long index info has the index's full item size.
  EXPECT_EQ(index.File().CreateLongIndexInfo().size(), static_cast<size_t>(index.File().GetIndSize()));
}

// A damaged page: every operation answers a result code, and the damage shows as error 91 (or
// 90 for changes) naming the index, or 28 when opening; never a crash or an endless walk.
TEST(IndexFileTest, DamagedPagesGiveErrors) {
  struct TDamage {
    const char* What;
    bool BPlus;
    // Page -1 selects the B+ tree's root page, whose number is read from page 0.
    int32_t Page;    // -1: the root page of the B+ tree
    int32_t Offset;  // in the page
    int Width;
    // A value of -1 is likewise replaced by the root page number, which makes a child point back
    // to the root.
    int32_t Value;
    // The code Open must answer. -28 ends the case after opening.
    int16_t OpenResult;
  } damages[] = {
      {"item count beyond the capacity", false, 1, 4, 2, 400, 0},
      {"child pointer outside the file", false, 1, 0, 4, 5000, 0},
      {"child pointer to the root", false, 1, 0, 4, 1, 0},
      {"page count beyond the file", false, 0, 16, 4, 100000, -28},
      {"negative height", false, 0, 14, 2, -1, 0},
      {"entry count beyond the page", true, -1, 4094, 2, 5000, 0},
      {"end offset beyond the page", true, -1, 4092, 2, 60000, 0},
      {"child pointer outside the file", true, -1, 0, 4, 99999, 0},
      {"child pointer to the root", true, -1, 0, 4, -1, 0},
      {"root outside the file", true, 0, 12, 4, 0, -28},
  };
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.What);
    const TTable table(6, u"");
    TTreeFile file;
    TIndex index(table, file, file.Create("d.tdbi"));
    ASSERT_EQ(index.Create(damage.BPlus ? u"Name" : u"Count"), 0);
    for (int32_t i = 1; i <= 2000; ++i) {
      // Names and counts repeat in a scattered order, for example i = 3 gives "n21" with Count 9.
      auto [item, used] = index.Item(table.Record(u"n" + IntToText(i * 7 % 2000), i * 3 % 1000), i);
      ASSERT_EQ(index.File().Add_Index(item.data(), used), 0);
    }
    // The tests rely on height 2, so a root over leaf pages exists to be damaged.
    ASSERT_EQ(index.File().BTree()->GetHeight(), 2);
    ASSERT_EQ(index.File().Close(true), 0);
    std::string bytes = file.Dir().ReadFile("d.tdbi");
    // The root page number lies as a 32-bit value at byte 12 of page 0.
    const int32_t root = TdwMemory::ReadInt32(bytes.data(), 12);
    const int32_t page = damage.Page < 0 ? root : damage.Page;
    const int32_t value = damage.Value < 0 ? root : damage.Value;
    // The position assumes pages of 4096 bytes. For example page 1 at offset 4 is byte 4100.
    const size_t at = static_cast<size_t>(page) * 4096 + static_cast<size_t>(damage.Offset);
    if (damage.Width == 2)
      TdwMemory::WriteInt16(bytes.data(), at, static_cast<int16_t>(value));
    else
      TdwMemory::WriteInt32(bytes.data(), at, value);
    file.Dir().WriteFile("d.tdbi", bytes);
    index.Errors.clear();
    ASSERT_EQ(index.Open(file.Reopen()), damage.OpenResult);
    if (damage.OpenResult != 0) continue;
    std::vector<int16_t> results;
    std::vector<uint8_t> item(static_cast<size_t>(index.File().GetIndSize()));
    int16_t rc = index.File().Erster_Index(item.data());
    // Walks are capped at 5000 steps each, so a damaged link that loops ends the walk.
    for (int steps = 0; rc == 0 && steps < 5000; ++steps) rc = index.File().Naechster_Index(item.data());
    results.push_back(rc);
    rc = index.File().Letzter_Index(item.data());
    for (int steps = 0; rc == 0 && steps < 5000; ++steps) rc = index.File().Vorheriger_Index(item.data());
    results.push_back(rc);
    // A probe for an existing key, which may need to cross a damaged page.
    auto [probe, used] = index.Item(table.Record(u"n999", 0), 1);
    results.push_back(index.File().Suche_Index(probe.data()));
    int64_t count = 0, wrong = 0;
    results.push_back(index.File().Check(count, wrong));
    auto [extra, extraUsed] = index.Item(table.Record(u"n5", 5), 99999);
    const int16_t added = index.File().Add_Index(extra.data(), extraUsed);
    // An add can succeed or fail with -90, depending on whether it touches the damage.
    EXPECT_TRUE(added == 0 || added == -90) << added;
    EXPECT_TRUE(std::count(results.begin(), results.end(), -91) > 0);
    // Reads answer only 0, 1 or -91, and at least one of them reports the damage.
    for (int16_t result : results) EXPECT_TRUE(result == 0 || result == 1 || result == -91) << result;
    ASSERT_FALSE(index.Errors.empty());
    // Only the read message naming the index and the write message are allowed.
    for (const std::string& error : index.Errors)
      EXPECT_TRUE(error == "Error while reading from index \"Idx\"" || error == "Error while writing to index")
          << error;
    index.File().Close(false);
  }
}

}  // namespace
}  // namespace tdb::test

// Key building, item order (checked against a model of the order), null rules by table level,
// and search items from partial keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "IndexTestTable.h"
#include "TdbBTree.h"
#include "TdbCollation.h"
#include "TdbIndexKey.h"
#include "TdbIndexSpecification.h"
#include "TdbSortVector.h"
#include "TestCalculation.h"
#include "TreeModel.h"

namespace tdb {
namespace {

using test::TIndexTestTable;

// Builds a non-unique sort definition (the second argument is the unique flag, as the `unique`
// call in TdbIndexSpecificationTest shows) from the spec text over the table's columns and level,
// without a calculation factory.
std::unique_ptr<TTdbSortDef> Define(std::u16string_view spec, const TIndexTestTable& table) {
  return CalcIndexDefinition(spec, false, table.Columns(), table.Level(), false, nullptr);
}

// The key length that CalcIndexInfo returns is dropped here. Tests that check it call
// CalcIndexInfo directly.
TTdbLongIndexInfo Item(TTdbSortDef& def, const std::vector<uint8_t>& record, int32_t recordNo) {
  TTdbLongIndexInfo item;
  CalcIndexInfo(record.data(), def, recordNo, item);
  return item;
}

// IndexLess clears `unique` when two keys tie (see EqualKeysOrderByRecordNumber). This wrapper
// throws that flag away and keeps only the order.
bool Less(const TTdbLongIndexInfo& a, const TTdbLongIndexInfo& b, const TTdbSortDef& def) {
  bool unique = true;
  return IndexLess(a.Data(), b.Data(), def, 0, unique);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes a double into column `number` (from 1) of a record.
void SetDouble(const TIndexTestTable& table, std::vector<uint8_t>& record, int number, double value) {
  // SetReference points the cell at the column's bytes inside the record, so SetDouble writes
  // straight into the buffer. Unlike Set, which goes through text, this can store infinities and
  // NaNs.
  const TTdbKeyColumn& column = table.Columns()[static_cast<size_t>(number - 1)];
  TTdbDataValue cell;
  column.DataType->SetReference(cell, record.data() + column.Position);
  column.DataType->SetDouble(cell, value);
}

// A one-level Float index of a table level in a real B-tree ordered by IndexLess.
class TFloatIndexTree {
 public:
  // The members are declared FTable, FDef, FFile, FTree. That order lets FDef be built from FTable
  // in the initialiser list and FFile exist before the body creates FTree on it. FTree is
  // destroyed before the file it uses.
  TFloatIndexTree(int16_t level, bool nullable)
      : FTable({{u"F", ctFloat, 0, nullable}}, level), FDef(Define(u"F", FTable)) {
    // The comparator captures `this`, so every comparison inside the tree goes through this
    // object's FDef.
    FTree = std::make_unique<TTdbBTree>(FFile.Create(), static_cast<uint16_t>(level), level >= 4 ? 6 : 0,
                                        [this](const uint8_t* x, const uint8_t* y) { return Less(x, y); });
    // The item size is set before New, which is the order this fixture relies on.
    FTree->SetItemSize(FDef->FSize);
    FTree->New(4096);
  }

  // Each call starts from a fresh zeroed record. Insert and Delete with the same value and record
  // number therefore build byte-identical items, which lets Delete find the exact entry.
  TTdbLongIndexInfo ItemOf(double value, int32_t recordNo) {
    auto record = FTable.NewRecord();
    SetDouble(FTable, record, 1, value);
    return Item(*FDef, record, recordNo);
  }
  void Insert(double value, int32_t recordNo) { FTree->Insert(ItemOf(value, recordNo).Data(), FDef->FSize); }
  bool Delete(double value, int32_t recordNo) { return FTree->Delete(ItemOf(value, recordNo).Data()); }

  // Record numbers in key order, walked forwards (and checked against the backward walk).
  std::vector<int32_t> Walk(size_t limit) {
    // Scratch buffer of one full item. Its first four bytes hold the record number, which is read
    // back with ReadInt32 at offset 0.
    std::vector<uint8_t> item(static_cast<size_t>(FDef->FSize));
    std::vector<int32_t> forward, backward;
    // FindNext gets a copy of the current item as its starting point and writes the next item into
    // `item`. The `<= limit` test lets one extra entry through, so a walk longer than expected
    // shows as a size mismatch instead of being cut off.
    for (int rc = FTree->FindFirst(item.data(), FDef->FSize); rc == 0 && forward.size() <= limit;
         rc = FTree->FindNext(std::vector<uint8_t>(item).data(), item.data(), FDef->FSize))
      forward.push_back(TdwMemory::ReadInt32(item.data(), 0));
    // The backward walk inserts at the front, so both vectors end up in ascending key order and
    // can be compared directly.
    for (int rc = FTree->FindLast(item.data(), FDef->FSize); rc == 0 && backward.size() <= limit;
         rc = FTree->FindPrev(std::vector<uint8_t>(item).data(), item.data(), FDef->FSize))
      backward.insert(backward.begin(), TdwMemory::ReadInt32(item.data(), 0));
    EXPECT_EQ(forward, backward);
    return forward;
  }
  int64_t CheckedCount() {
    int64_t count = 0, wrong = 0;
    // Check reports the number of items and the number found out of place. Any misplaced item
    // fails the test, and the count is returned for callers to compare.
    FTree->Check(count, wrong);
    EXPECT_EQ(wrong, 0);
    return count;
  }

 private:
  bool Less(const uint8_t* x, const uint8_t* y) const {
    bool unique = true;
    return IndexLess(x, y, *FDef, 0, unique);
  }

  TIndexTestTable FTable;
  std::unique_ptr<TTdbSortDef> FDef;
  test::TTreeFile FFile;
  std::unique_ptr<TTdbBTree> FTree;
};

struct TFloatTreeCase {
  int16_t Level;
  bool Nullable;
};
// Levels 4 and 6, each with a nullable and a non-nullable Float column.
constexpr TFloatTreeCase kFloatTreeCases[] = {{4, true}, {4, false}, {6, true}, {6, false}};

TEST(TdbIndexKey, InfiniteKeysKeepTheirItems) {
  for (const TFloatTreeCase c : kFloatTreeCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.Level << (c.Nullable ? " nullable" : ""));
    TFloatIndexTree tree(c.Level, c.Nullable);
    // Records 1 to 6 hold +inf, +inf, 5, +inf, -inf, 1. The expected walk is 5 (-inf), 6 (1), 3
    // (5), then the three infinities 1, 2, 4 ordered by record number.
    const double values[] = {kInf, kInf, 5, kInf, -kInf, 1};
    for (int32_t r = 1; r <= 6; ++r) tree.Insert(values[r - 1], r);
    EXPECT_EQ(tree.Walk(6), (std::vector<int32_t>{5, 6, 3, 1, 2, 4}));
    EXPECT_TRUE(tree.Delete(kInf, 4));
    // The second delete of the same item must fail, so deleting one infinity removes exactly one
    // entry.
    EXPECT_FALSE(tree.Delete(kInf, 4));
    EXPECT_EQ(tree.Walk(6), (std::vector<int32_t>{5, 6, 3, 1, 2}));
  }
}

TEST(TdbIndexKey, ANaNKeyHasOnePlaceAfterEveryNumber) {
  for (const TFloatTreeCase c : kFloatTreeCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.Level << (c.Nullable ? " nullable" : ""));
    TFloatIndexTree tree(c.Level, c.Nullable);
    // 7919 shares no factor with 2000, so r * 7919 % 2000 visits each of 0..1999 once, giving
    // values -1000..999 in a scattered order. For r = 1000 that expression is 1000 (value 0), and
    // NaN takes its place instead.
    for (int32_t r = 1; r <= 2000; ++r) tree.Insert(r == 1000 ? kNaN : (r * 7919 % 2000) - 1000.0, r);
    tree.Insert(kInf, 2001);
    tree.Insert(-kNaN, 2002);
    EXPECT_EQ(tree.CheckedCount(), 2002);
    const std::vector<int32_t> order = tree.Walk(2002);
    ASSERT_EQ(order.size(), 2002u);
    // The last three entries are +inf (2001), then the two NaNs. Since NaN and -NaN are one key,
    // they fall back to record-number order: 1000, then 2002.
    EXPECT_EQ(std::vector<int32_t>(order.end() - 3, order.end()), (std::vector<int32_t>{2001, 1000, 2002}));
    EXPECT_TRUE(tree.Delete(kNaN, 1000));
    // Record 2002 was stored as -NaN but is found with a +NaN key, which shows the sign of a NaN
    // does not change its item.
    EXPECT_TRUE(tree.Delete(kNaN, 2002));
    EXPECT_EQ(tree.CheckedCount(), 2000);
  }
}

// Irreflexive, transitive, and incomparability transitive, over every triple of items.
void ExpectStrictWeakOrder(const std::vector<TTdbLongIndexInfo>& items, const TTdbSortDef& def) {
  // Checks every ordered triple, so cost grows as n cubed. Here n is 18 or 19.
  const size_t n = items.size();
  auto less = [&](size_t i, size_t j) { return Less(items[i], items[j], def); };
  auto same = [&](size_t i, size_t j) { return !less(i, j) && !less(j, i); };
  for (size_t i = 0; i < n; ++i) {
    EXPECT_FALSE(less(i, i)) << i;
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < n; ++k) {
        EXPECT_TRUE(!(less(i, j) && less(j, k)) || less(i, k)) << i << " < " << j << " < " << k;
        EXPECT_TRUE(!(same(i, j) && same(j, k)) || same(i, k)) << i << " ~ " << j << " ~ " << k;
      }
  }
}

TEST(TdbIndexKey, FloatKeysAreAStrictWeakOrder) {
  // Indices used below: 0 and 1 are the NaNs, 5 and 6 are -0.0 and 0.0, and 10 and 11 are 1.0 and
  // 1 + 1e-15. The values step through both infinities, extremes, tiny and close neighbours.
  const double values[] = {kNaN,  -kNaN, -kInf, -1e300, -1.0,       -0.0,       0.0,  1e-300, 1e-20,
                           2e-20, 1.0,   1 + 1e-15, 1 + 2e-15, 1 + 3e-15, 1e16, 1e20, 1e300,  kInf};
  for (const int16_t level : {int16_t{3}, int16_t{4}, int16_t{6}}) {
    for (const bool nullable : {false, true}) {
      // Both ascending and descending keys must keep the strict weak order.
      for (const char16_t* spec : {u"F", u"-F"}) {
        SCOPED_TRACE(testing::Message() << "level " << level << (nullable ? " nullable " : " ") << "spec "
                                        << (spec[0] == u'-' ? "-F" : "F"));
        const TIndexTestTable table({{u"F", ctFloat, 0, nullable}}, level);
        auto def = Define(spec, table);
        std::vector<TTdbLongIndexInfo> items;
        for (const double value : values) {
          auto record = table.NewRecord();
          SetDouble(table, record, 1, value);
          // Every item gets record number 7. The record-number tiebreak therefore never separates
          // them, and any order comes from the key bytes alone.
          items.push_back(Item(*def, record, 7));
        }
        // A nullable column also adds a NULL item at index 18, so NULL is checked against every
        // number and NaN.
        if (nullable) {
          auto record = table.NewRecord();
          table.Set(record, 1, nullptr);
          items.push_back(Item(*def, record, 7));
        }
        ExpectStrictWeakOrder(items, *def);
        // Exact: neighbours one unit in the 15th digit differ; -0.0 equals 0.0; NaNs are one value.
        EXPECT_NE(Less(items[10], items[11], *def), Less(items[11], items[10], *def));
        EXPECT_FALSE(Less(items[5], items[6], *def) || Less(items[6], items[5], *def));
        EXPECT_FALSE(Less(items[0], items[1], *def) || Less(items[1], items[0], *def));
      }
    }
  }
}

TEST(TdbIndexKey, CloseFloatKeysAreDistinctItems) {
  // 1 + m * 1e-15 for m = 0 .. 1999, inserted in a scattered order: record k + 1 holds m(k).
  auto m = [](int32_t k) { return k * 7919 % 2000; };
  TFloatIndexTree tree(6, false);
  std::vector<int32_t> expected(2000);
  for (int32_t k = 0; k < 2000; ++k) {
    tree.Insert(1 + m(k) * 1e-15, k + 1);
    // `expected` is indexed by m, which rises with the value, so it lists record numbers in key
    // order. For example, k = 1 gives m = 1919, so record 2 sits at position 1919.
    expected[static_cast<size_t>(m(k))] = k + 1;
  }
  EXPECT_EQ(tree.Walk(2000), expected);
  int deleted = 0;
  // Every one of the 2000 close values must be found again as its own item, leaving an empty tree.
  for (int32_t k = 0; k < 2000; ++k) deleted += tree.Delete(1 + m(k) * 1e-15, k + 1) ? 1 : 0;
  EXPECT_EQ(deleted, 2000);
  EXPECT_EQ(tree.CheckedCount(), 0);
}

// Filled levels bracket every key of the given first level, however large or odd its Float.
TEST(TdbIndexKey, RangeFillingValuesBracketEveryFloat) {
  for (const int16_t level : {int16_t{3}, int16_t{6}}) {
    for (const bool nullable : {false, true}) {
      for (const char16_t* spec : {u"Name, F", u"Name, -F"}) {
        // spec[6] is the character after "Name, ", which is '-' only in the descending spec.
        SCOPED_TRACE(testing::Message() << "level " << level << (nullable ? " nullable " : " ")
                                        << (spec[6] == u'-' ? "descending" : "ascending"));
        const TIndexTestTable table({{u"Name", ctString, 10, false}, {u"F", ctFloat, 0, nullable}}, level);
        auto def = Define(spec, table);
        TTdbLongIndexInfo lower, upper;
        // Only the first level is given. The lower item uses record number 1 and the upper uses
        // kLastRecordNo, and the remaining levels are filled to the bottom and top of their range.
        StringToIndex(*def, u"a", 1, u';', lower);
        StringToIndex(*def, u"a", kLastRecordNo, u';', upper);
        for (const double value : {-kInf, -1e300, -1e20, -1e16, 0.0, 1e16, 1e20, 1e300, kInf, kNaN}) {
          auto record = table.NewRecord();
          table.Set(record, 1, u"a");
          SetDouble(table, record, 2, value);
          // Record numbers near both ends check that the brackets hold whatever the record number.
          for (const int32_t recordNo : {2, 2147483646}) {
            const auto item = Item(*def, record, recordNo);
            EXPECT_TRUE(Less(lower, item, *def)) << value;
            EXPECT_TRUE(Less(item, upper, *def)) << value;
          }
          TTdbLongIndexInfo opened = Item(*def, record, 5);
          CompleteIndexInfo(opened, *def, 1, true);
          EXPECT_FALSE(Less(opened, Item(*def, record, 4), *def)) << value;
          CompleteIndexInfo(opened, *def, 1, false);
          EXPECT_FALSE(Less(Item(*def, record, 6), opened, *def)) << value;
        }
      }
    }
  }
}

TEST(TdbIndexKey, VariableLengthPartsFollowEachOther) {
  for (const bool nullable : {false, true}) {
    const TIndexTestTable table({{u"Name", ctString, 100, nullable}, {u"Count", ctLongInt, 0, false}}, 6);
    auto def = Define(u"Name, Count", table);
    auto record = table.NewRecord();
    table.Set(record, 1, u"ab");
    table.Set(record, 2, u"258");
    TTdbLongIndexInfo item;
    // The returned length counts key bytes only, without the four record-number bytes. Nullable: 1
    // + 3 + 4 = 8. Non-nullable: 7.
    const int32_t length = CalcIndexInfo(record.data(), *def, 77, item);
    // The record number 77 comes first as four little-endian bytes.
    std::vector<uint8_t> expected = {77, 0, 0, 0};
    if (nullable) expected.push_back(1);
    // The string takes only its length byte plus its 2 characters, not its declared 100. Count's
    // 258 follows at once as 2, 1, 0, 0.
    for (const uint8_t b : std::initializer_list<uint8_t>{2, 'a', 'b', 2, 1, 0, 0}) expected.push_back(b);
    EXPECT_EQ(length, static_cast<int32_t>(expected.size()) - 4);
    // Bytes past the key up to FSize stay zero.
    expected.resize(static_cast<size_t>(def->FSize), 0);
    EXPECT_EQ(item.Bytes(), expected) << nullable;
  }
}

TEST(TdbIndexKey, NullStringSortsBeforeEmptyAtLevelSix) {
  const TIndexTestTable table({{u"Name", ctString, 10, true}}, 6);
  auto def = Define(u"Name", table);
  auto a = table.NewRecord();
  auto b = table.NewRecord();
  table.Set(a, 1, nullptr);
  table.Set(b, 1, u"");
  const auto nullItem = Item(*def, a, 5);
  const auto emptyItem = Item(*def, b, 1);
  EXPECT_TRUE(Less(nullItem, emptyItem, *def));
  EXPECT_FALSE(Less(emptyItem, nullItem, *def));
  TTdbLongIndexInfo item;
  EXPECT_EQ(CalcIndexInfo(a.data(), *def, 5, item), 1);  // only the indicator
}

TEST(TdbIndexKey, EqualKeysOrderByRecordNumber) {
  const TIndexTestTable table({{u"Name", ctString, 10, false}}, 6);
  auto def = Define(u"Name", table);
  auto record = table.NewRecord();
  table.Set(record, 1, u"Smith");
  const auto first = Item(*def, record, 3);
  const auto second = Item(*def, record, 9);
  bool unique = true;
  // Equal names: record 3 sorts before 9, and IndexLess clears `unique` in both directions of the
  // comparison.
  EXPECT_TRUE(IndexLess(first.Data(), second.Data(), *def, 0, unique));
  EXPECT_FALSE(unique);
  unique = true;
  EXPECT_FALSE(IndexLess(second.Data(), first.Data(), *def, 0, unique));
  EXPECT_FALSE(unique);
  table.Set(record, 1, u"SMITH");  // the default collation ignores case
  // "SMITH" with record 5 ties with "Smith" on the key and then loses to record 3 on the record
  // number.
  EXPECT_FALSE(Less(Item(*def, record, 5), first, *def));
}

TEST(TdbIndexKey, NullRulesByTableLevel) {
  for (const int16_t level : {int16_t{3}, int16_t{4}, int16_t{5}, int16_t{6}}) {
    const TIndexTestTable table({{u"N", ctLongInt, 0, true}}, level);
    auto def = Define(u"N", table);
    auto nullRecord = table.NewRecord();
    auto zero = table.NewRecord();
    auto minus = table.NewRecord();
    table.Set(nullRecord, 1, nullptr);
    table.Set(zero, 1, u"0");
    table.Set(minus, 1, u"-5");
    const auto n = Item(*def, nullRecord, 1);
    const auto z = Item(*def, zero, 2);
    const auto m = Item(*def, minus, 3);
    // At level 3 a NULL keeps the zeroed value written by NewRecord.
    if (level >= 4) {
      // NULL before every value.
      EXPECT_TRUE(Less(n, m, *def)) << level;
      EXPECT_TRUE(Less(n, z, *def)) << level;
    } else {
      // The stored value (0) decides first; equal values leave it to the indicator.
      EXPECT_TRUE(Less(m, n, *def)) << level;
      EXPECT_TRUE(Less(n, z, *def)) << level;
    }
    // At every level -5 sorts before 0.
    EXPECT_TRUE(Less(m, z, *def)) << level;
  }
}

TEST(TdbIndexKey, DescendingLevelsAndModelOrder) {
  const TIndexTestTable table({{u"Name", ctString, 6, true}, {u"Count", ctInt16, 0, true}}, 6);
  auto def = Define(u"Name, -Count", table);
  // The fixed seed makes the 300 rows the same on every run.
  std::mt19937 random(42);
  struct Row {
    std::string Name;
    bool NameNull;
    int Count;
    bool CountNull;
    int32_t RecordNo;
    TTdbLongIndexInfo Item;
  };
  std::vector<Row> rows;
  for (int32_t i = 1; i <= 300; ++i) {
    Row row;
    row.NameNull = random() % 10 == 0;
    // Names of 0 to 3 characters from six letters, and counts from -2 to 2, so many keys tie and
    // the record number often decides.
    const int length = static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) row.Name += "aAbB\xE9^"[random() % 6];
    row.CountNull = random() % 10 == 0;
    row.Count = static_cast<int>(random() % 5) - 2;
    row.RecordNo = i;
    auto record = table.NewRecord();
    const std::u16string name = Widen1252(row.Name);
    const std::u16string count = IntToText(row.Count);
    table.Set(record, 1, row.NameNull ? nullptr : &name);
    table.Set(record, 2, row.CountNull ? nullptr : &count);
    row.Item = Item(*def, record, i);
    rows.push_back(std::move(row));
  }
  // The model: NULL first, names by the built-in collation, counts descending (NULL last when
  // descending), then record numbers.
  auto modelLess = [](const Row& a, const Row& b) {
    // A NULL name sorts before any name, including the empty one.
    if (a.NameNull != b.NameNull) return a.NameNull;
    if (!a.NameNull) {
      const int r = Compare8(a.Name, b.Name, kBuiltinOptions, kBuiltinLocaleId);
      if (r != 0) return r < 0;
    }
    // Returning b.CountNull puts a non-NULL count first, which means NULL comes last under the
    // descending Count level.
    if (a.CountNull != b.CountNull) return b.CountNull;
    if (!a.CountNull && a.Count != b.Count) return a.Count > b.Count;
    // The record number makes the model a total order. Both sorts then have one correct result,
    // even though std::sort is not stable.
    return a.RecordNo < b.RecordNo;
  };
  std::vector<Row*> byIndex, byModel;
  // Pointers are taken only after `rows` is complete, so no further push_back can move the rows
  // they point at.
  for (auto& r : rows) {
    byIndex.push_back(&r);
    byModel.push_back(&r);
  }
  std::sort(byIndex.begin(), byIndex.end(), [&](const Row* a, const Row* b) { return Less(a->Item, b->Item, *def); });
  std::sort(byModel.begin(), byModel.end(), [&](const Row* a, const Row* b) { return modelLess(*a, *b); });
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(byIndex[i]->RecordNo, byModel[i]->RecordNo) << i;
}

TEST(TdbIndexKey, SearchItemsBracketWholeValues) {
  const TIndexTestTable table({{u"Name", ctString, 20, false}, {u"Count", ctLongInt, 0, true}}, 6);
  auto def = Define(u"Name, Count", table);
  TTdbLongIndexInfo lower, upper, exact;
  // The lower and upper items give only the first level. The ';' in "Sm;7" separates levels, so
  // `exact` gives both, with record number 0.
  StringToIndex(*def, u"Sm", 1, u';', lower);
  StringToIndex(*def, u"Sm", kLastRecordNo, u';', upper);
  StringToIndex(*def, u"Sm;7", 0, u';', exact);
  auto record = table.NewRecord();
  table.Set(record, 1, u"Sm");
  // The smallest LongInt, used to show that a NULL count still sorts below every count value.
  table.Set(record, 2, u"-2147483648");
  const auto smallest = Item(*def, record, 4);
  table.Set(record, 2, u"7");
  const auto seven = Item(*def, record, 4);
  table.Set(record, 2, nullptr);
  const auto nullCount = Item(*def, record, 4);
  table.Set(record, 1, u"Smith");
  const auto smith = Item(*def, record, 2);
  table.Set(record, 1, u"Sl");
  const auto before = Item(*def, record, 2);
  // The expected chain is "Sl" < lower < NULL count < smallest count, then 7 < upper < "Smith".
  // Lower and upper thus bracket every "Sm" item whatever its count.
  EXPECT_TRUE(Less(before, lower, *def));
  EXPECT_TRUE(Less(lower, nullCount, *def));
  EXPECT_TRUE(Less(nullCount, smallest, *def));
  EXPECT_TRUE(Less(seven, upper, *def));
  EXPECT_TRUE(Less(upper, smith, *def));
  EXPECT_EQ(exact.RecordNo(), 0);
  EXPECT_TRUE(Less(exact, seven, *def));
  bool unique = true;
  EXPECT_FALSE(IndexLess(seven.Data(), exact.Data(), *def, 0, unique));
  EXPECT_FALSE(unique);
  // CompleteIndexInfo keeps the first level and opens the second one.
  TTdbLongIndexInfo completed = seven;
  CompleteIndexInfo(completed, *def, 1, true);
  EXPECT_TRUE(Less(seven, completed, *def));
  // Filling the second level keeps the item's record number.
  EXPECT_EQ(completed.RecordNo(), 4);
  CompleteIndexInfo(completed, *def, 1, false);  // the minimum of a nullable column is NULL
  EXPECT_FALSE(Less(completed, nullCount, *def));
  EXPECT_FALSE(Less(nullCount, completed, *def));
  EXPECT_TRUE(Less(completed, smallest, *def));
}

TEST(TdbIndexKey, ShortenedPartsFromOldFiles) {
  // A level-5 index file may keep only the first bytes of a string column.
  const TIndexTestTable table({{u"Name", ctString, 20, true}}, 5);
  // The sort vector is filled by hand rather than from spec text. Bind then attaches the
  // definition to the table's column by name.
  TTdbSortVector v{};
  v[0] = 1;
  v[2] = 7;  // part size 7 of a 22-byte column: length byte, 5 characters, indicator
  v[4] = ctString;
  auto def = SortVectorToDef(v, 5);
  def->Bind(table.Columns(), u"Name");
  auto record = table.NewRecord();
  table.Set(record, 1, u"abcdefgh");
  TTdbLongIndexInfo item;
  // Only the 7-byte part is written: the length byte says 5, five characters follow, then the
  // indicator.
  EXPECT_EQ(CalcIndexInfo(record.data(), *def, 1, item), 7);
  EXPECT_EQ(std::vector<uint8_t>(item.Bytes().begin() + 4, item.Bytes().end()),
            (std::vector<uint8_t>{5, 'a', 'b', 'c', 'd', 'e', 1}));
  table.Set(record, 1, u"abcdeXYZ");
  // "abcdeXYZ" shares the first five characters, so its item ties on the key. The record numbers 2
  // and 0 then place it after and before record 1.
  EXPECT_FALSE(Less(Item(*def, record, 2), item, *def));
  EXPECT_FALSE(Less(item, Item(*def, record, 0), *def));
}

TEST(TdbIndexKey, CalculatedKeys) {
  const TIndexTestTable table({{u"Age", ctLongInt, 0, true}}, 5);
  // At level 5 a LongInt result gives an Int64 key of size 256 (see
  // CalculatedDefinitionsForceTheirKeyType), which is the size CalcIndexInfo returns here.
  test::TTestCalculationFactory factory(TTdbDataType::GetDataType(ctLongInt, true, int16_t{5}));
  auto def = CalcIndexDefinition(u"(Age * 2)", false, table.Columns(), 5, false, &factory);
  auto record = table.NewRecord();
  table.Set(record, 1, u"21");
  TTdbLongIndexInfo item;
  EXPECT_EQ(CalcIndexInfo(record.data(), *def, 3, item), 256);
  TTdbLongIndexInfo search;
  // "42" is the expected calculated value for an Age of 21. The search item uses record number 0.
  StringToIndex(*def, u"42", 0, u';', search);
  // Equal keys: the search item's record number 0 puts it first.
  bool unique = true;
  EXPECT_TRUE(IndexLess(search.Data(), item.Data(), *def, 0, unique));
  EXPECT_FALSE(unique);
  // `unique` is already false here and is not reset before the reverse comparison.
  EXPECT_FALSE(IndexLess(item.Data(), search.Data(), *def, 0, unique));
  table.Set(record, 1, u"-1");
  // Age -1 gives a smaller key, so record 9 still sorts before the record-3 item.
  EXPECT_TRUE(Less(Item(*def, record, 9), item, *def));
}

}  // namespace
}  // namespace tdb

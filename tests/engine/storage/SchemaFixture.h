// Test schemas: one column of every kind, and comparison of two schemas field by field.
#pragma once

#include <gtest/gtest.h>

#include "TdbDefinitions.h"

namespace tdb::test {

// Builds a column of the given type with TTdbColumnDef::New, sets name, size and options, and
// moves it into defs, returning a reference to the column defs now holds; callers cast it to the
// class of the kind they asked for.
inline TTdbColumnDef& AddColumn(TTdbColumnDefs& defs, uint16_t type, const std::u16string& name, int size,
                                uint32_t options = 0) {
  auto column = TTdbColumnDef::New(type);
  column->SetName(name);
  column->SetSize(size);
  column->SetOptions(options);
  return defs.Add(std::move(column));
}

// The classification table: KOD, MEGNEV, MEGYS (148-byte records at level 6).
inline TTdbTableSchema ClassificationSchema() {
  TTdbTableSchema schema;
  // The three sizes give 21 + 102 + 25 = 148 bytes, the record size the layout tests expect.
  AddColumn(schema.Columns, ctString, u"KOD", 21, colopt::kNullable | colopt::kNullIndicator);
  AddColumn(schema.Columns, ctString, u"MEGNEV", 102, colopt::kNullable | colopt::kNullIndicator);
  AddColumn(schema.Columns, ctString, u"MEGYS", 25, colopt::kNullable | colopt::kNullIndicator);
  return schema;
}

// Columns of every kind that the given level can store, with constraints at levels 4 and up.
inline TTdbTableSchema RichSchema(int level) {
  TTdbTableSchema schema;
  if (level >= 4) schema.Capacity = 5000;
  // Level 5 and up use the long collation name, levels 3 and 4 the short one, and lower levels
  // none.
  schema.CollationName = level >= 5 ? u"Hungarian" : level >= 3 ? u"HUN" : u"";
  auto& id = static_cast<TTdbRecordIdColumnDef&>(
      AddColumn(schema.Columns, ctRecordId, u"ID", 4, level >= 4 ? colopt::kUniqueIdInfo : 0));
  id.SetIndexSpec(u"ID");
  auto& name = static_cast<TTdbTextColumnDef&>(AddColumn(schema.Columns, ctString, u"Név", 31));
  if (level >= 5) name.SetCollationName(u"German");
  auto& price = static_cast<TTdbNumberColumnDef&>(
      AddColumn(schema.Columns, ctFloat, u"Price", 9, colopt::kNullable | colopt::kNullIndicator | colopt::kRange));
  price.SetScale(2);
  auto& unit = static_cast<TTdbEnumColumnDef&>(AddColumn(schema.Columns, ctEnum, u"Unit", 1, colopt::kNullable));
  unit.SetValueNames({u"db", u"kg", u"liter"});
  // From level 4 the time column is 4 bytes with precision 3; below it is 2 bytes with precision
  // 2.
  auto& at = static_cast<TTdbTimeColumnDef&>(AddColumn(schema.Columns, ctTime, u"At", level >= 4 ? 4 : 2));
  at.SetPrecision(level >= 4 ? 3 : 2);
  auto& parent = static_cast<TTdbAdlColumnDef&>(AddColumn(schema.Columns, ctLink, u"Parent", 4, colopt::kNullable));
  parent.SetLinkedTable(u"Groups");
  auto& total = AddColumn(schema.Columns, ctInt16, u"Total", 2, colopt::kComputed);
  // The spacing of the calculation text differs by level, so each level round trips its own form.
  total.SetCalculation(level >= 5 ? u"Price * 2" : u"Price*2");
  if (level >= 5) AddColumn(schema.Columns, ctWideMemo, u"Notes", 4, colopt::kNullable);
  if (level >= 4) {
    // Keys, checks and foreign keys are only added from level 4, and the named types only at level
    // 6.
    schema.KeyDefs = {{true, u"PK", u"ID"}, {false, u"ByName", u"Név,Unit"}};
    schema.CheckDefs = {{u"Positive", u"Price > 0"}};
    schema.ForeignKeyDefs = {{u"ToGroups", u"Parent", u"Groups", u"ID", TTdbReferentialAction::traCascade,
                              TTdbReferentialAction::traSetNull}};
  }
  if (level >= 6) schema.Types = {{u"Money", 3, 3}};
  return schema;
}

// Compares two schemas field by field with gtest checks, first the fields every column has and
// then those of its kind.
inline void ExpectSameSchema(const TTdbTableSchema& a, const TTdbTableSchema& b) {
  EXPECT_EQ(a.CollationName, b.CollationName);
  EXPECT_EQ(a.Capacity, b.Capacity);
  // ASSERT_EQ returns from the function on a count mismatch, so the loop never indexes past the
  // shorter list.
  ASSERT_EQ(a.Columns.Count(), b.Columns.Count());
  for (int i = 0; i < a.Columns.Count(); ++i) {
    const TTdbColumnDef& x = a.Columns[i];
    const TTdbColumnDef& y = b.Columns[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(x.ColumnType(), y.ColumnType());
    EXPECT_EQ(x.Name(), y.Name());
    EXPECT_EQ(x.Size(), y.Size());
    EXPECT_EQ(x.Position(), y.Position());
    EXPECT_EQ(x.Options(), y.Options());
    EXPECT_EQ(x.Calculation(), y.Calculation());
    // Skipping on a type mismatch keeps the reference casts below from running on a column of
    // another kind.
    if (x.ColumnType() != y.ColumnType()) continue;  // the kinds below differ as well
    if (auto* t = dynamic_cast<const TTdbTextColumnDef*>(&x)) {
      EXPECT_EQ(t->CollationName(), dynamic_cast<const TTdbTextColumnDef&>(y).CollationName());
    }
    if (auto* n = dynamic_cast<const TTdbNumberColumnDef*>(&x)) {
      EXPECT_EQ(n->Scale(), dynamic_cast<const TTdbNumberColumnDef&>(y).Scale());
    }
    if (auto* t = dynamic_cast<const TTdbTimeColumnDef*>(&x)) {
      EXPECT_EQ(t->Precision(), dynamic_cast<const TTdbTimeColumnDef&>(y).Precision());
    }
    if (auto* e = dynamic_cast<const TTdbEnumColumnDef*>(&x)) {
      EXPECT_EQ(e->ValueNames(), dynamic_cast<const TTdbEnumColumnDef&>(y).ValueNames());
    }
    if (auto* l = dynamic_cast<const TTdbAdlColumnDef*>(&x)) {
      EXPECT_EQ(l->LinkedTable(), dynamic_cast<const TTdbAdlColumnDef&>(y).LinkedTable());
    }
    if (auto* r = dynamic_cast<const TTdbRecordIdColumnDef*>(&x)) {
      EXPECT_EQ(r->IndexSpec(), dynamic_cast<const TTdbRecordIdColumnDef&>(y).IndexSpec());
    }
  }
  // The key, check, foreign key and type lists are compared whole, in order.
  EXPECT_EQ(a.KeyDefs, b.KeyDefs);
  EXPECT_EQ(a.CheckDefs, b.CheckDefs);
  EXPECT_EQ(a.ForeignKeyDefs, b.ForeignKeyDefs);
  EXPECT_EQ(a.Types, b.Types);
}

}  // namespace tdb::test

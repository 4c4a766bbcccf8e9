/*
 * Checks column definitions apart from any file. It covers which types may be nullable or need a
 * null indicator at each level, and how option bits convert between the old and new form. It also
 * covers positions and record size from sizes and gaps, deep copies that keep each definition's
 * kind, renaming of repeated and empty names, and the longest text a string column holds. Column
 * builds one definition through the New factory, and TTdbColumnDefs collects them.
 */
#include <gtest/gtest.h>

#include "TdbDefinitions.h"

namespace tdb {
namespace {

// New picks the definition class from the type, so a Link column can later be cast to
// TTdbAdlColumnDef.
std::unique_ptr<TTdbColumnDef> Column(uint16_t type, const std::u16string& name, int size, uint32_t options = 0) {
  auto column = TTdbColumnDef::New(type);
  column->SetName(name);
  column->SetSize(size);
  column->SetOptions(options);
  return column;
}

TEST(Nullability, ByTypeAndLevel) {
  // At levels 1 to 3 the character, string, record id and wide string types may not be nullable,
  // while numbers, dates, links and memos may.
  for (int level : {1, 2, 3}) {
    for (uint16_t type : {ctChar, ctString, ctRecordId, ctWideString}) EXPECT_FALSE(MayBeNullable(type, level)) << type;
    for (uint16_t type : {ctInt16, ctDate, ctLink, ctFloat, ctMemo}) EXPECT_TRUE(MayBeNullable(type, level)) << type;
  }
  // At levels 4 to 6 strings, characters and guids may be nullable, but a record id still may not.
  for (int level : {4, 5, 6}) {
    EXPECT_FALSE(MayBeNullable(ctRecordId, level));
    for (uint16_t type : {ctChar, ctString, ctWideString, ctGuid}) EXPECT_TRUE(MayBeNullable(type, level)) << type;
  }
  // NeedsNullIndicator takes no level, so its answer holds the same at every level.
  for (uint16_t type : {ctDate, ctMemo, ctEnum, ctLink, ctBlob, ctRelation, ctDateTime, ctWideMemo})
    EXPECT_FALSE(NeedsNullIndicator(type)) << type;
  for (uint16_t type : {ctChar, ctString, ctInt16, ctFloat, ctTime, ctLongInt, ctWideString, ctInt64})
    EXPECT_TRUE(NeedsNullIndicator(type)) << type;
}

TEST(ColumnOptions, OldToNewAndBack) {
  const struct {
    uint32_t old;
    uint16_t type;
    int level;
    uint32_t converted;
  } cases[] = {
      {0x8, ctLongInt, 4, 0x28},  // null indicator: nullable
      {0x0, ctString, 4, 0x00},   // needs an indicator it has not got
      {0x0, ctString, 3, 0x00},
      {0x0, ctDate, 3, 0x20},     // nullable without a null byte
      {0x7, ctInt16, 2, 0x07},
      {0x0, ctLink, 2, 0x20},
      {0x8, ctLink, 2, 0x60},     // the old 0x08 is the unique-id-info flag
      {0x8, ctRecordId, 4, 0x40}, // and never makes a record id nullable
      {0xF0, ctInt16, 3, 0x00},   // only four bits count
  };
  for (const auto& c : cases) EXPECT_EQ(OldToNewOptions(c.old, c.type, c.level), c.converted) << c.old << " " << c.type;
  // The reverse, as these three cases show, passes the low four bits through, returns 0x40 as 0x8,
  // and drops 0x20 and 0x80.
  EXPECT_EQ(NewToOldOptions(0x60), 0x8u);
  EXPECT_EQ(NewToOldOptions(0x2D), 0xDu);
  EXPECT_EQ(NewToOldOptions(0x40 | 0x80 | 0x01), 0x9u);
}

TEST(ColumnDefs, PositionsFollowSizesAndGaps) {
  TTdbColumnDefs defs;
  defs.Add(Column(ctLongInt, u"A", 4));
  defs.Add(Column(ctString, u"B", 10));
  defs.Add(Column(ctInt16, u"C", 2));
  // C starts after 4 + 10 bytes, and the record ends at 16.
  EXPECT_EQ(defs[2].Position(), 14);
  EXPECT_EQ(defs.RecordSize(), 16);
  defs[0].SetSize(5);
  defs[2].SetLeadingGap(3);
  defs.SetTrailingGap(2);
  // After UpdatePositions, B is at 5 and C at 5 + 10 + 3 = 18. The record is 18 + 2 + 2 = 22.
  defs.UpdatePositions();
  EXPECT_EQ(defs[1].Position(), 5);
  EXPECT_EQ(defs[2].Position(), 18);
  EXPECT_EQ(defs.RecordSize(), 22);
  // Delete renumbers at once: B moves to 0 and C to 10 + 3 = 13, keeping its leading gap.
  defs.Delete(0);
  EXPECT_EQ(defs[0].Position(), 0);
  EXPECT_EQ(defs[1].Position(), 13);
  // RemoveGaps drops both the leading and the trailing gap, so the record is 10 + 2 = 12.
  defs.RemoveGaps();
  EXPECT_EQ(defs.RecordSize(), 12);
}

TEST(ColumnDefs, CopyIsDeepAndKeepsKinds) {
  TTdbColumnDefs defs;
  auto& link = static_cast<TTdbAdlColumnDef&>(defs.Add(Column(ctLink, u"L", 4)));
  link.SetLinkedTable(u"Parent");
  // Copying clones each definition. Renaming the original's linked table afterwards leaves the
  // copy at Parent, and the copy is still a link definition.
  TTdbColumnDefs copy = defs;
  link.SetLinkedTable(u"Other");
  auto* copied = dynamic_cast<const TTdbAdlColumnDef*>(&copy[0]);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->LinkedTable(), u"Parent");
  // Name lookup ignores case, and a missing name answers -1.
  EXPECT_EQ(copy.IndexOf(u"l"), 0);
  EXPECT_EQ(copy.IndexOf(u"M"), -1);
}

TEST(ColumnDefs, RepeatedAndMissingNamesBecomeUnique) {
  const std::u16string long40(40, u'x');
  // Names equal but for case take the smallest free suffix from _2: with NÉV_2 taken, NÉV becomes
  // NÉV_3. Empty names become Column_ with a number. A 40-character name is cut to 38 so that the
  // suffix keeps it at 40.
  const struct {
    std::vector<std::u16string> names;
    std::vector<std::u16string> unique;
  } cases[] = {
      {{u"Name", u"NAME"}, {u"Name", u"NAME_2"}},
      {{u"", u"A", u""}, {u"Column_2", u"A", u"Column_3"}},
      {{u"Név", u"NÉV", u"NÉV_2"}, {u"Név", u"NÉV_3", u"NÉV_2"}},
      {{long40, long40}, {long40, std::u16string(38, u'x') + u"_2"}},
  };
  for (const auto& c : cases) {
    TTdbColumnDefs defs;
    for (const auto& name : c.names) defs.Add(Column(ctInt16, name, 2));
    defs.MakeNamesUnique();
    for (size_t i = 0; i < c.unique.size(); ++i) EXPECT_EQ(defs[int(i)].Name(), c.unique[i]) << i;
  }
}

TEST(ColumnDefs, StringMaxLengthFromSize) {
  const struct {
    uint16_t type;
    int size;
    bool nullable;
    int length;
  } cases[] = {{ctString, 256, false, 255}, {ctString, 257, false, 255},
               {ctString, 257, true, 255},  {ctString, 258, true, 255},
               {ctWideString, 22, false, 10}, {ctWideString, 23, true, 10}};
  for (const auto& c : cases) {
    auto column = Column(c.type, u"S", c.size, c.nullable ? colopt::kNullable : 0);
    EXPECT_EQ(static_cast<TTdbTextColumnDef&>(*column).MaxLength(), c.length) << c.size;
  }
}

}  // namespace
}  // namespace tdb

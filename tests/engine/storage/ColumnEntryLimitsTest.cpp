/*
 * Creates a two-column table for every listed column kind at every level from 2 to 6. Creation
 * must throw error 117 exactly at the levels that refuse the kind, naming the column and leaving
 * no file. At every other level the file must open again with the same schema. Each TKind carries
 * the column's type, size and options, plus an optional tail that sets the part specific to its
 * kind. The helpers below build such tails by casting to the definition class that the type gets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DataFileFixture.h"
#include "ErrorOf.h"
#include "SchemaFixture.h"
#include "TdbError.h"
#include "TdbText.h"

namespace tdb {
namespace {

// kNull asks only for nullability, and kNullByte also asks for an indicator byte.
constexpr uint32_t kNull = colopt::kNullable;
constexpr uint32_t kNullByte = colopt::kNullable | colopt::kNullIndicator;

// A case expects refusal at a level exactly when that level is in refusedAt.
struct TKind {
  const char* name;
  uint16_t type;
  int size;
  uint32_t options;
  std::function<void(TTdbColumnDef&)> tail;  // scale, values, precision, linked table, calculation
  std::vector<int> refusedAt;                // the levels whose entries cannot hold the column
};

// Each tail casts to one definition class, so a kind pairs it only with a type of that class.
std::function<void(TTdbColumnDef&)> Scale(int scale) {
  return [scale](TTdbColumnDef& c) { static_cast<TTdbNumberColumnDef&>(c).SetScale(scale); };
}
std::function<void(TTdbColumnDef&)> Values(std::vector<std::u16string> names) {
  return [names](TTdbColumnDef& c) { static_cast<TTdbEnumColumnDef&>(c).SetValueNames(names); };
}
// Numbered(n) gives n distinct two-letter names, v followed by b, c and so on: Numbered(3) is vb,
// vc, vd, and Numbered(20) ends at vu.
std::vector<std::u16string> Numbered(int count) {
  std::vector<std::u16string> names;
  for (int i = 1; i <= count; ++i)
    names.push_back(u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  return names;
}
std::function<void(TTdbColumnDef&)> Precision(int precision) {
  return
      [precision](TTdbColumnDef& c) { static_cast<TTdbTimeColumnDef&>(c).SetPrecision(precision); };
}
std::function<void(TTdbColumnDef&)> Linked(std::u16string table) {
  return [table](TTdbColumnDef& c) { static_cast<TTdbAdlColumnDef&>(c).SetLinkedTable(table); };
}
std::function<void(TTdbColumnDef&)> Calculated(std::u16string text) {
  return [text](TTdbColumnDef& c) { c.SetCalculation(text); };
}

// Every column kind at every level: creation refuses it with 117 exactly where the level's
// entries cannot hold it, and otherwise the reopened definition is the created one.
TEST(ColumnEntryLimits, CreationRefusesWhatALevelWouldReadBackAsAnotherColumn) {
  const std::vector<TKind> kinds = {
      {"Char", ctChar, 1, 0, nullptr, {}},
      {"nullable Char", ctChar, 2, kNullByte, nullptr, {}},
      {"String 20", ctString, 21, 0, nullptr, {}},
      {"String of 300 bytes", ctString, 300, 0, nullptr, {2}},
      {"nullable String", ctString, 22, kNullByte, nullptr, {}},
      {"Int16", ctInt16, 2, 0, nullptr, {}},
      {"nullable Int16 without its indicator option", ctInt16, 3, kNull, nullptr, {2, 3}},
      {"Float", ctFloat, 8, 0, Scale(2), {}},
      {"nullable Float of scale 15", ctFloat, 9, kNullByte, Scale(15), {}},
      {"Float of scale 20", ctFloat, 8, 0, Scale(20), {2, 3, 4}},
      {"Float of scale 300", ctFloat, 8, 0, Scale(300), {2, 3, 4, 5, 6}},
      {"Byte", ctByte, 1, 0, nullptr, {}},
      {"Boolean", ctBoolean, 1, 0, nullptr, {}},
      {"Date", ctDate, 4, 0, nullptr, {2, 3}},  // old entries make every Date nullable
      {"nullable Date", ctDate, 4, kNull, nullptr, {}},
      {"Memo", ctMemo, 4, kNull, nullptr, {}},
      {"Enum of 3", ctEnum, 1, kNull, Values(Numbered(3)), {}},
      {"Enum of 15", ctEnum, 1, kNull, Values(Numbered(15)), {}},
      {"Enum of 16", ctEnum, 1, kNull, Values(Numbered(16)), {2, 3, 4}},
      {"Enum of 20", ctEnum, 1, kNull, Values(Numbered(20)), {2, 3, 4}},
      {"Enum with a long value name",
       ctEnum,
       1,
       kNull,
       Values({u"a value name of 25 chars."}),
       {2, 3, 4}},
      {"Enum of one empty value name", ctEnum, 1, kNull, Values({u""}), {5, 6}},
      {"Enum with a line feed in a value", ctEnum, 1, kNull, Values({u"a\nb"}), {5, 6}},
      {"RecordId with its index specification",
       ctRecordId,
       4,
       0,
       [](TTdbColumnDef& c) { static_cast<TTdbRecordIdColumnDef&>(c).SetIndexSpec(u"V"); },
       {}},
      {"Link", ctLink, 4, kNull, Linked(u"Groups"), {}},
      {"Link to a long table name",
       ctLink,
       4,
       kNull,
       Linked(u"A_table_name_of_34_characters_long"),
       {2}},
      {"Blob", ctBlob, 4, kNull, nullptr, {}},
      {"Relation", ctRelation, 0, kNull, Linked(u"Rel"), {}},
      {"Time of 4 bytes", ctTime, 4, 0, Precision(3), {}},
      {"Time in minutes", ctTime, 2, 0, Precision(2), {}},
      {"Time in hours", ctTime, 2, 0, Precision(1), {2, 3}},
      {"LongInt", ctLongInt, 4, 0, nullptr, {2}},
      {"DateTime", ctDateTime, 8, kNull, nullptr, {2}},
      {"WideString", ctWideString, 42, 0, nullptr, {2}},
      {"WideMemo", ctWideMemo, 4, kNull, nullptr, {2}},
      {"Int64", ctInt64, 8, 0, nullptr, {2}},
      {"Guid", ctGuid, 16, 0, nullptr, {2}},
      {"computed Int16", ctInt16, 2, colopt::kComputed, Calculated(u"K*2"), {}},
      {"Int16 with a default value", ctInt16, 2, 0, Calculated(u"7"), {2, 3}},
      {"name outside the 8-bit code page",
       ctInt16,
       2,
       0,
       [](TTdbColumnDef& c) { c.SetName(u"Erdő"); },
       {2, 3, 4}},
  };
  test::TDataFileFixture files;
  int n = 0;
  for (int level = 2; level <= 6; ++level) {
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", " << kind.name);
      TTdbTableSchema schema;
      // Every table starts with the Int16 K, so V is always the second column.
      test::AddColumn(schema.Columns, ctInt16, u"K", 2);
      TTdbColumnDef& column =
          test::AddColumn(schema.Columns, kind.type, u"V", kind.size, kind.options);
      if (kind.tail) kind.tail(column);
      // The copy is taken before NewFile, so the reopened schema is compared with the definition
      // as given, not as NewFile leaves it.
      const TTdbTableSchema created = schema;
      // Every case gets a new file name, since the fixture is shared and a refused case must leave
      // its name unused.
      const std::string name = "L" + std::to_string(n++) + ".dat";
      const bool refused = std::ranges::find(kind.refusedAt, level) != kind.refusedAt.end();
      try {
        files.Make(name)->NewFile(level, TdwCryptor(), schema);
        EXPECT_FALSE(refused) << "created";
      } catch (const ETdbEngine& e) {
        EXPECT_TRUE(refused) << e.what();
        EXPECT_EQ(e.Code(), 117);
        // column.Name() is read after the tail ran, so the Erdő case expects its own name in the
        // message.
        EXPECT_NE(std::string(e.what()).find("column \"" + Utf16ToUtf8(column.Name()) + "\""),
                  std::string::npos)
            << e.what();
        EXPECT_FALSE(files.Exists(name));
        continue;
      }
      TTdbTableSchema read;
      // The file must open with 0, and only then is the read schema compared with the created one.
      const int openError = ErrorOf([&] { files.Make(name)->Open(true, false, u"", read); });
      EXPECT_EQ(openError, 0) << "the file it wrote does not open";
      if (openError == 0) test::ExpectSameSchema(read, created);
    }
  }
}

}  // namespace
}  // namespace tdb

// Type registry, record layout and NULL rules, limits and errors of the type objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TdbEnumType.h"
#include "ErrorOf.h"
#include "TdbError.h"
#include "TdbIntegerType.h"
#include "TdbStringType.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

// Runs f and answers the text of the ETdbEngine it throws, or an empty string when nothing is
// thrown; other exceptions pass through.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETdbEngine& e) {
    return e.what();
  }
  return {};
}

// Copies the DataSize bytes of a cell, indicator included, so cells can be compared byte by byte.
std::vector<uint8_t> BytesOf(const TTdbDataType& type, const TTdbDataValue& cell) {
  return std::vector<uint8_t>(cell.Data(), cell.Data() + type.DataSize());
}

// The registry hands out one shared object per code, nullable flag and level, so types compare by
// pointer; GetNullableType and GetLevelType land on the same registered objects.
TEST(TdbTypes, RegistrySharesOneObjectPerParameterSet) {
  const auto* a = TTdbDataType::GetDataType(ctLongInt, true, int16_t{6});
  EXPECT_EQ(a, TTdbDataType::GetDataType(ctLongInt, true, int16_t{6}));
  EXPECT_NE(a, TTdbDataType::GetDataType(ctLongInt, false, int16_t{6}));
  EXPECT_NE(a, TTdbDataType::GetDataType(ctLongInt, true, int16_t{5}));
  EXPECT_EQ(a->GetNullableType(false), TTdbDataType::GetDataType(ctLongInt, false, int16_t{6}));
  EXPECT_EQ(a->GetLevelType(4), TTdbDataType::GetDataType(ctLongInt, true, int16_t{4}));
  // String types are also keyed on their maximum length and collation name.
  const auto* s = TTdbDataType::GetStringType(ctString, true, 20, u"", 6);
  EXPECT_EQ(s, TTdbDataType::GetStringType(ctString, true, 20, u"", 6));
  EXPECT_NE(s, TTdbDataType::GetStringType(ctString, true, 21, u"", 6));
  EXPECT_NE(s, TTdbDataType::GetStringType(ctString, true, 20, u"ZorudIV_CS", 6));
  // Memo types ignore the maximum length.
  EXPECT_EQ(TTdbDataType::GetStringType(ctMemo, false, 5, u"", 6), TTdbDataType::GetStringType(ctMemo, false, 9, u"", 6));
  // Codes that need more parameters answer nil.
  EXPECT_EQ(TTdbDataType::GetDataType(ctString, false, int16_t{6}), nullptr);
  EXPECT_EQ(TTdbDataType::GetDataType(ctEnum, false, int16_t{6}), nullptr);
  EXPECT_EQ(TTdbDataType::GetDataType(14, false, int16_t{6}), nullptr);
}

// At level 6 the indicator leads the value and at level 4 it trails; a link has no indicator, and
// its NULL is four zero bytes.
TEST(TdbTypes, NullIndicatorPositionFollowsTheLevel) {
  const auto* l6 = TTdbDataType::GetDataType(ctLongInt, true, int16_t{6});
  const auto* l4 = TTdbDataType::GetDataType(ctLongInt, true, int16_t{4});
  const auto* link = TTdbDataType::GetDataType(ctLink, true, int16_t{6});
  TTdbDataValue cell;
  l6->SetNull(cell);
  // DataSize counts the indicator: 4 value bytes plus 1.
  EXPECT_EQ(l6->DataSize(), 5);
  EXPECT_EQ(cell.Data()[0], 0);
  l6->SetInteger(cell, 0x01020304);
  EXPECT_EQ(BytesOf(*l6, cell), (std::vector<uint8_t>{1, 4, 3, 2, 1}));
  TTdbDataValue cell4;
  l4->SetInteger(cell4, 0x01020304);
  // At level 4 the same value comes first and the indicator 1 follows it.
  EXPECT_EQ(BytesOf(*l4, cell4), (std::vector<uint8_t>{4, 3, 2, 1, 1}));
  l4->SetNull(cell4);
  EXPECT_TRUE(l4->IsNull(cell4));
  EXPECT_EQ(cell4.Data()[4], 0);
  TTdbDataValue linkCell;
  link->SetInteger(linkCell, 7);
  EXPECT_EQ(link->DataSize(), 4);
  EXPECT_FALSE(link->HasNullByte());
  link->SetNull(linkCell);
  EXPECT_EQ(BytesOf(*link, linkCell), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(link->IsNull(linkCell));
}

// Each size is the value bytes plus one when an indicator exists, e.g. Int16 2+1 and Guid 16+1. A
// nullable date, date-time, memo or blob gets no indicator, but GetDateTimeType can ask for one,
// turning the 4-byte date into 5. A 40-character string adds a 1-byte length; 300 characters take
// 1+2+300 = 303; a wide string of 10 takes 1+2+2·10 = 23.
TEST(TdbTypes, DataSizesAndIndicatorsByType) {
  struct Case {
    const TTdbDataType* Type;
    int32_t Size;
    bool HasNullByte;
  };
  const Case cases[] = {
      {TTdbDataType::GetDataType(ctInt16, true, int16_t{6}), 3, true},
      {TTdbDataType::GetDataType(ctByte, false, int16_t{6}), 1, false},
      {TTdbDataType::GetDataType(ctInt64, true, int16_t{5}), 9, true},
      {TTdbDataType::GetDataType(ctRecordId, false, int16_t{6}), 4, false},
      {TTdbDataType::GetDataType(ctFloat, true, int16_t{6}), 9, true},
      {TTdbDataType::GetDataType(ctDate, true, int16_t{6}), 4, false},
      {TTdbDataType::GetDateTimeType(ctDate, true, 4, true, 6), 5, true},
      {TTdbDataType::GetDataType(ctTime, true, int16_t{6}), 5, true},
      {TTdbDataType::GetDateTimeType(ctTime, false, 2, 6), 2, false},
      {TTdbDataType::GetDataType(ctDateTime, true, int16_t{6}), 8, false},
      {TTdbDataType::GetDataType(ctGuid, true, int16_t{6}), 17, true},
      {TTdbDataType::GetDataType(ctChar, false, int16_t{1}), 1, false},
      {TTdbDataType::GetStringType(ctString, false, 40, u"", 6), 41, false},
      {TTdbDataType::GetStringType(ctString, true, 300, u"", 6), 303, true},
      {TTdbDataType::GetStringType(ctWideString, true, 10, u"", 6), 23, true},
      {TTdbDataType::GetDataType(ctMemo, true, int16_t{6}), 4, false},
      {TTdbDataType::GetDataType(ctBlob, true, int16_t{6}), 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Type->DataSize(), c.Size) << c.Type->SqlName();
    EXPECT_EQ(c.Type->HasNullByte(), c.HasNullByte) << c.Type->SqlName();
  }
}

TEST(TdbTypes, StringTypeFromColumnSizeKeepsTheSize) {
  // The record size decides the prefix width of a column read from a file.
  for (const int32_t size : {2, 100, 256, 257, 258, 1000}) {
    for (const bool nullable : {false, true}) {
      const auto* t = TTdbDataType::GetDataType(ctString, nullable, size + (nullable ? 1 : 0), int16_t{6});
      // Sizes 256 to 258 lie where the length prefix widens, so the type has to keep the given
      // size rather than rebuild it from a derived length.
      EXPECT_EQ(t->DataSize(), size + (nullable ? 1 : 0)) << size;
    }
  }
  const auto* w = TTdbDataType::GetDataType(ctWideString, true, 23, int16_t{6});
  // 23 bytes less the indicator and the 2-byte prefix leave 20 bytes, which is ten UTF-16 units.
  EXPECT_EQ(static_cast<const TTdbStringType*>(w)->MaxLength(), 10);
}

// Setting NULL on a non-nullable type raises: the integer type with a message naming it, the enum
// with code 47.
TEST(TdbTypes, NonNullableTypesRejectNull) {
  const auto* t = TTdbDataType::GetDataType(ctInt16, false, int16_t{6});
  TTdbDataValue cell;
  EXPECT_EQ(MessageOf([&] { t->SetNull(cell); }), "\"SmallInt\" does not accept NULL values");
  const auto* e = TTdbDataType::GetEnumType(false, false, u"rot,grün", u',', u'"', 6);
  EXPECT_EQ(ErrorOf([&] { e->SetNull(cell); }), 47);
}

// Each value outside its code's range raises error 81, and each fitting value reads back
// unchanged. A byte spans 0 to 255, a boolean rejects 2, a record id rejects -1, and Int64 accepts
// its own minimum.
TEST(TdbTypes, IntegerRangesRaise81) {
  struct Case {
    int16_t Code;
    int64_t Value;
    bool Fits;
  };
  const Case cases[] = {{ctInt16, 32767, true},   {ctInt16, -32768, true},  {ctInt16, 70000, false},
                        {ctByte, 255, true},      {ctByte, -1, false},      {ctBoolean, 2, false},
                        {ctLongInt, -2147483648LL, true}, {ctLongInt, 2147483648LL, false},
                        {ctRecordId, -1, false},  {ctInt64, INT64_MIN, true}};
  for (const auto& c : cases) {
    const auto* t = TTdbDataType::GetDataType(c.Code, true, int16_t{6});
    TTdbDataValue cell;
    EXPECT_EQ(ErrorOf([&] { t->SetInteger(cell, c.Value); }), c.Fits ? 0 : 81) << c.Code << " " << c.Value;
    if (c.Fits) {
      EXPECT_EQ(t->GetInteger(cell), c.Value);
    }
  }
  TTdbDataValue cell;
  // The message names the value, the SQL name and both bounds.
  EXPECT_EQ(MessageOf([&] { TTdbDataType::GetDataType(ctInt16, true, int16_t{6})->SetInteger(cell, 70000); }),
            "Value 70000 of type SmallInt exceeds the allowed range from -32768 to 32767");
}

// ANSI strings allow 1 to 32764 characters. A wide string already fails at 16383 and a length of 0
// fails, both with 189; an unknown collation is refused by name.
TEST(TdbTypes, StringLengthLimitsAndCollations) {
  EXPECT_EQ(ErrorOf([] { TTdbDataType::GetStringType(ctString, false, 32764, u"", 6); }), 0);
  EXPECT_EQ(MessageOf([] { TTdbDataType::GetStringType(ctString, false, 32765, u"", 6); }),
            "String type has a length of 32765, which is outside the allowed range of 1 to 32764");
  EXPECT_EQ(ErrorOf([] { TTdbDataType::GetStringType(ctWideString, false, 16383, u"", 6); }), 189);
  EXPECT_EQ(ErrorOf([] { TTdbDataType::GetStringType(ctString, false, 0, u"", 6); }), 189);
  EXPECT_EQ(MessageOf([] { TTdbDataType::GetStringType(ctString, false, 10, u"Klingon", 6); }),
            "Collation \"Klingon\" does not exist");
}

// Setting cuts the text to the maximum length 5, and a trailing blank still counts in the length.
TEST(TdbTypes, StringsAreCutAndKeepTrailingBlanks) {
  const auto* t = static_cast<const TTdbStringType*>(TTdbDataType::GetStringType(ctString, true, 5, u"", 6));
  TTdbDataValue cell;
  t->SetAnsiString(cell, "abcdefgh");
  EXPECT_EQ(t->GetAnsiString(cell), "abcde");
  t->SetAnsiString(cell, "ab ");
  EXPECT_EQ(t->GetLength(cell), 3);
  // The size is the indicator, the 1-byte length and the 3 characters.
  EXPECT_EQ(t->GetSize(cell), 1 + 1 + 3);
  t->GetMaximumFill(cell);
  EXPECT_EQ(t->GetAnsiString(cell), std::string("ab \0", 4));
  // A damaged length prefix is read as the maximum length.
  cell.Data()[1] = 200;
  EXPECT_EQ(t->GetLength(cell), 5);
}

TEST(TdbTypes, UnboundedStringsGrow) {
  // GetVariableType turns a memo into an unbounded string type whose column type is ctString.
  const auto* t = TTdbDataType::GetVariableType(*TTdbDataType::GetDataType(ctMemo, true, int16_t{6}));
  EXPECT_EQ(t->ColumnType(), ctString);
  TTdbDataValue cell;
  const std::string text(100000, 'x');
  t->SetAnsiString(cell, text);
  // The cell grows to hold 100000 characters and shrinks again for the short text.
  EXPECT_EQ(t->GetAnsiString(cell), text);
  t->SetAnsiString(cell, "short");
  EXPECT_EQ(t->GetAnsiString(cell), "short");
  // An unbounded text cannot be written into referred bytes of fixed size.
  uint8_t record[8] = {};
  TTdbDataValue reference;
  t->SetReference(reference, record);
  EXPECT_EQ(ErrorOf([&] { t->SetAnsiString(reference, text); }), 44);
}

// A reference cell points into a record, so setters write there directly and CopyTo shares the
// address instead of copying the bytes.
TEST(TdbTypes, ReferenceCellsWriteInPlace) {
  const auto* t = TTdbDataType::GetDataType(ctLongInt, true, int16_t{6});
  uint8_t record[8] = {};
  TTdbDataValue cell;
  t->SetReference(cell, record + 2);
  EXPECT_TRUE(cell.IsReference());
  // 258 lands at record[2] as the indicator 1, then 0x02 and 0x01 in little-endian order.
  t->SetInteger(cell, 258);
  EXPECT_EQ(record[2], 1);
  EXPECT_EQ(record[3], 2);
  EXPECT_EQ(record[4], 1);
  TTdbDataValue copy;
  t->CopyTo(cell, copy);
  EXPECT_EQ(copy.Data(), record + 2);
}

// Default, maximum and minimum fill a cell with the type's ends; the date minimum is NULL itself,
// and an Int16 at level 3 still reaches -32768.
TEST(TdbTypes, DefaultsMaximaAndMinima) {
  TTdbDataValue cell;
  const auto* date = TTdbDataType::GetDataType(ctDate, true, int16_t{6});
  date->GetDefault(cell);
  EXPECT_EQ(date->GetDate(cell), 545);
  date->GetMaximum(cell);
  EXPECT_EQ(date->GetDate(cell), 5119903);
  date->GetMinimum(cell);
  EXPECT_TRUE(date->IsNull(cell));
  const auto* time = TTdbDataType::GetDataType(ctTime, false, int16_t{6});
  time->GetMaximum(cell);
  EXPECT_EQ(time->GetTime(cell), 863999990000);  // milliseconds storage keeps whole milliseconds
  const auto* i16 = TTdbDataType::GetDataType(ctInt16, true, int16_t{3});
  i16->GetMinimum(cell);
  EXPECT_EQ(i16->GetInteger(cell), -32768);
  // Float: the ends of the key order, so that filled key levels bracket every value.
  const auto* f = TTdbDataType::GetDataType(ctFloat, false, int16_t{6});
  f->GetMaximum(cell);
  EXPECT_TRUE(std::isnan(f->GetDouble(cell)));
  f->GetMinimum(cell);
  EXPECT_EQ(f->GetDouble(cell), -std::numeric_limits<double>::infinity());
  const auto* e = TTdbDataType::GetEnumType(true, false, u"a,b,c", u',', 0, 6);
  e->GetDefault(cell);
  // The enum default is the first listed value, numbered 1 and named a.
  EXPECT_EQ(e->GetInteger(cell), 1);
  EXPECT_EQ(e->GetWideString(cell), u"a");
  const auto* s = TTdbDataType::GetStringType(ctString, false, 10, u"", 6);
  s->GetMaximum(cell);
  EXPECT_EQ(s->GetAnsiString(cell), std::string(1, '\0'));
}

// A setter the type lacks, or an Assign or Convert from an unrelated type, raises 44; Convert's
// message names both types.
TEST(TdbTypes, AccessorsTheClassLacksRaiseTypeMismatch) {
  TTdbDataValue cell;
  const auto* guid = TTdbDataType::GetDataType(ctGuid, false, int16_t{6});
  EXPECT_EQ(ErrorOf([&] { guid->SetInteger(cell, 1); }), 44);
  const auto* date = TTdbDataType::GetDataType(ctDate, false, int16_t{6});
  EXPECT_EQ(ErrorOf([&] { date->SetAnsiString(cell, "x"); }), 44);
  const auto* i = TTdbDataType::GetDataType(ctLongInt, false, int16_t{6});
  const auto* s = TTdbDataType::GetStringType(ctString, false, 10, u"", 6);
  EXPECT_EQ(ErrorOf([&] { i->Assign(cell, cell, *guid); }), 44);
  EXPECT_EQ(MessageOf([&] { TTdbDataType::Convert(cell, cell, *guid, *i, true); }), "Type mismatch: Guid->Integer");
  s->SetAnsiString(cell, "12");
  TTdbDataValue out;
  // Assign converts from a string cell, parsing "12" into 12.
  i->Assign(out, cell, *s);
  EXPECT_EQ(i->GetInteger(out), 12);
}

}  // namespace
}  // namespace tdb

// Comparison codes across types: NULL, float tolerance, dates against time stamps, GUID order,
// strings through the collation of the first operand.
#include <gtest/gtest.h>

#include <limits>

#include "TdbDate.h"
#include "TdbError.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

// Every test fetches its type descriptors through this helper with the same two fixed extra
// arguments, so the cases vary only by type code.
const TTdbDataType* Type(int16_t code) { return TTdbDataType::GetDataType(code, true, int16_t{6}); }

TEST(TdbCompare, FloatsAgreeToFifteenDigits) {
  struct Case {
    double A, B;
    int Code;
  };
  // Values that agree to fifteen significant digits count as equal. So do tiny values near zero,
  // such as 1e-20 and 2e-20, although one is twice the other. A difference in the tenth digit, as
  // in 1.0 and 1.0000000001, already decides the order.
  const Case cases[] = {{1.0, 1.0 + 1e-16, ccEqual}, {1e-20, 2e-20, ccEqual},  {1.0, 1.0000000001, ccLess},
                        {2.0, 1.0, ccGreater},      {-1.0, 1.0, ccLess},      {0.0, 0.0, ccEqual}};
  for (const auto& c : cases) {
    TTdbDataValue a, b;
    Type(ctFloat)->SetDouble(a, c.A);
    Type(ctFloat)->SetDouble(b, c.B);
    // Both sides use the float type and the options argument is 0; the streamed operands name the
    // failing case.
    EXPECT_EQ(TTdbDataType::Compare(a, b, *Type(ctFloat), *Type(ctFloat), 0), c.Code) << c.A << " " << c.B;
  }
}

TEST(TdbCompare, InfinityAndNaNHaveFixedPlaces) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double A, B;
    int Code;
  };
  // The infinities sit at the two ends of the finite range. NaN sorts above everything, including
  // +infinity. NaNs of either sign are equal to each other.
  const Case cases[] = {{inf, inf, ccEqual},          {-inf, -inf, ccEqual},     {-inf, inf, ccLess},
                        {1e308, inf, ccLess},         {inf, -1e308, ccGreater},  {nan, nan, ccEqual},
                        {-nan, nan, ccEqual},         {nan, inf, ccGreater},     {inf, nan, ccLess},
                        {-inf, nan, ccLess},          {0.0, nan, ccLess},        {1.7e308, 1e308, ccGreater},
                        {-1.7e308, 1.7e308, ccLess},  {1.7e308, 1.7e308 * (1 + 1e-16), ccEqual}};
  for (const auto& c : cases) {
    TTdbDataValue a, b;
    Type(ctFloat)->SetDouble(a, c.A);
    Type(ctFloat)->SetDouble(b, c.B);
    EXPECT_EQ(TTdbDataType::Compare(a, b, *Type(ctFloat), *Type(ctFloat), 0), c.Code) << c.A << " " << c.B;
  }
}

TEST(TdbCompare, MixedNumbersAndNull) {
  TTdbDataValue i, f, n;
  Type(ctLongInt)->SetInteger(i, 3);
  Type(ctFloat)->SetDouble(f, 2.5);
  // n holds no value, only the NULL mark of the integer type.
  Type(ctLongInt)->SetNull(n);
  // The float type compares against integers, mirrored when the integer is first.
  EXPECT_EQ(TTdbDataType::Compare(i, f, *Type(ctLongInt), *Type(ctFloat), 0), ccGreater);
  EXPECT_EQ(TTdbDataType::Compare(f, i, *Type(ctFloat), *Type(ctLongInt), 0), ccLess);
  // A NULL operand gives ccNull rather than any order, so a caller must test for it before reading
  // the result as less, equal or greater.
  EXPECT_EQ(TTdbDataType::Compare(i, n, *Type(ctLongInt), *Type(ctLongInt), 0), ccNull);
  TTdbDataValue b;
  Type(ctByte)->SetInteger(b, 3);
  // Integer types of different widths compare by value: a byte 3 equals a long 3.
  EXPECT_EQ(TTdbDataType::Compare(i, b, *Type(ctLongInt), *Type(ctByte), 0), ccEqual);
  // An incompatible pair of types throws ETdbEngine instead of returning a code. CanCompare
  // answers the same question without any value, and time against date is one refused pair.
  EXPECT_THROW(TTdbDataType::Compare(i, i, *Type(ctLongInt), *Type(ctGuid), 0), ETdbEngine);
  EXPECT_FALSE(TTdbDataType::CanCompare(*Type(ctTime), *Type(ctDate)));
}

TEST(TdbCompare, DateAgainstTimeStampDependsOnTheFirstOperand) {
  TTdbDataValue date, stamp;
  Type(ctDate)->SetDate(date, PackDate(2014, 6, 5));
  // 13 * 3600000 milliseconds is 13:00 on the same day as date.
  Type(ctDateTime)->SetTimeStamp(stamp, {PackDate(2014, 6, 5), 13 * 3600000});
  // With the date first only the day part takes part, so the stamp's 13:00 is ignored and the two
  // are equal. Swapped, the time of day counts and makes the stamp greater.
  EXPECT_EQ(TTdbDataType::Compare(date, stamp, *Type(ctDate), *Type(ctDateTime), 0), ccEqual);
  EXPECT_EQ(TTdbDataType::Compare(stamp, date, *Type(ctDateTime), *Type(ctDate), 0), ccGreater);
  TTdbDataValue earlier;
  Type(ctDate)->SetDate(earlier, PackDate(2013, 12, 31));
  EXPECT_EQ(TTdbDataType::Compare(earlier, date, *Type(ctDate), *Type(ctDate), 0), ccLess);
  // A damaged milliseconds part is an engine error, not a wrong answer.
  TTdbDataValue bad;
  // 90000000 milliseconds is 25 hours, more than one day holds.
  Type(ctDateTime)->SetTimeStamp(bad, {PackDate(2014, 6, 5), 90000000});
  EXPECT_THROW(TTdbDataType::Compare(bad, stamp, *Type(ctDateTime), *Type(ctDateTime), 0), ETdbEngine);
}

TEST(TdbCompare, GuidOrder) {
  // Builds a GUID cell from its four fields; an empty d4 means eight zero bytes.
  auto make = [](uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4) {
    TTdbDataValue cell;
    Type(ctGuid)->SetGuid(cell, TTdbGuid{d1, d2, d3, d4});
    return cell;
  };
  // Each row is less than the next.
  const TTdbDataValue ordered[] = {
      make(1, 0, 0, {}),
      make(0x80000000, 0, 0, {}),            // D1 unsigned
      make(0x80000000, 1, 0, {}),
      make(0x80000000, 1, 1, {}),
      make(0x80000000, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}),    // byte 8 low part of bytes 8..9
      make(0x80000000, 1, 1, {0, 1, 0, 0, 0, 0, 0, 0}),    // byte 9 high part
      make(0x80000000, 1, 1, {0, 1, 0, 0, 0, 0, 0, 9}),    // then byte 15 before byte 10
      make(0x80000000, 1, 1, {0, 1, 9, 0, 0, 0, 0, 9}),
  };
  // Each adjacent pair is checked in both directions, so the order must agree whichever operand
  // comes first.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_EQ(TTdbDataType::Compare(ordered[i], ordered[i + 1], *Type(ctGuid), *Type(ctGuid), 0), ccLess) << i;
    EXPECT_EQ(TTdbDataType::Compare(ordered[i + 1], ordered[i], *Type(ctGuid), *Type(ctGuid), 0), ccGreater) << i;
  }
}

TEST(TdbCompare, StringsUseTheFirstTypesCollation) {
  // An empty collation name gives the default order, which ignores case. The collation named
  // ZorudIV_CS compares with case, as the third comparison below shows.
  const auto* ci = TTdbDataType::GetStringType(ctString, true, 20, u"", 6);
  const auto* cs = TTdbDataType::GetStringType(ctString, true, 20, u"ZorudIV_CS", 6);
  const auto* wide = TTdbDataType::GetStringType(ctWideString, true, 20, u"", 6);
  TTdbDataValue a, b, w;
  ci->SetAnsiString(a, "abc");
  ci->SetAnsiString(b, "ABC");
  wide->SetWideString(w, u"ABD");
  // In the default order "abc" equals "ABC"; with scoCaseSensitive the lowercase string sorts
  // after the uppercase one.
  EXPECT_EQ(TTdbDataType::Compare(a, b, *ci, *ci, 0), ccEqual);
  EXPECT_EQ(TTdbDataType::Compare(a, b, *ci, *ci, scoCaseSensitive), ccGreater);
  // Only the first operand's type supplies the collation: cs first makes the pair differ, although
  // b's type ignores case.
  EXPECT_EQ(TTdbDataType::Compare(a, b, *cs, *ci, 0), ccGreater);
  // ANSI and wide strings compare with each other in either operand order: "abc" comes before
  // "ABD" because c precedes D when case is ignored.
  EXPECT_EQ(TTdbDataType::Compare(a, w, *ci, *wide, 0), ccLess);
  EXPECT_EQ(TTdbDataType::Compare(w, a, *wide, *ci, 0), ccGreater);
  ci->SetAnsiString(b, "abc ");
  // Trailing spaces count: "abc " is greater than "abc".
  EXPECT_EQ(TTdbDataType::Compare(b, a, *ci, *ci, 0), ccGreater);
  // A locale collation orders by its language: Hungarian "cs" follows every other "c".
  const auto* hu = TTdbDataType::GetStringType(ctWideString, true, 20, u"Hungarian", 6);
  const auto* hu8 = TTdbDataType::GetStringType(ctString, true, 20, u"Hungarian", 6);
  TTdbDataValue x, y;
  hu->SetWideString(x, u"csak");
  hu->SetWideString(y, u"cukor");
  // The same pair gets two orders. Under Hungarian "csak" is greater, while the default wide type
  // makes it less because s precedes u.
  EXPECT_EQ(TTdbDataType::Compare(x, y, *hu, *hu, 0), ccGreater);
  EXPECT_EQ(TTdbDataType::Compare(x, y, *wide, *wide, 0), ccLess);  // the built-in order
  hu8->SetWideString(y, u"\u0150r");
  EXPECT_EQ(hu8->GetAnsiString(y), "\xD5r");  // stored in code page 1250
  // A mixed pair of ANSI and wide Hungarian operands still compares, and the converted value sorts
  // after "csak".
  EXPECT_EQ(TTdbDataType::Compare(y, x, *hu8, *hu, 0), ccGreater);
}

}  // namespace
}  // namespace tdb

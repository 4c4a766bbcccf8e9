// Text forms of every type both ways, and conversions between types.
#include <gtest/gtest.h>

#include "TdbDate.h"
#include "TdbEnumType.h"
#include "TdbError.h"
#include "TdbGuidType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

// The same type lookup as the comparison tests, with the same fixed extra arguments.
const TTdbDataType* Type(int16_t code) { return TTdbDataType::GetDataType(code, true, int16_t{6}); }

// Parses `text` into a cell and prints it back; "#<n>" when error n was raised.
std::u16string RoundTrip(const TTdbDataType& type, std::u16string_view text) {
  TTdbDataValue cell;
  try {
    // Only ETdbEngine is caught, and its numeric code becomes the expected text, so cases can
    // check which error a bad input raises. Any other exception escapes and fails the test.
    type.ConvertFromString(cell, text);
  } catch (const ETdbEngine& e) {
    return u"#" + IntToText(e.Code());
  }
  // The printed form is the type's canonical text, so a case's Out may differ from its In.
  return type.ConvertToString(cell);
}

// Dates read day first with dots, month first with slashes and year first with dashes, and always
// print dd.mm.yyyy. A two-digit year of 29 becomes 2029, while 30 becomes 1930. Leap days follow
// the Gregorian rule: 2000 has one, 1900 does not. Impossible days, trailing junk and empty text
// all raise 137.
TEST(TdbConversion, TextFormsParseAndPrint) {
  struct Case {
    const TTdbDataType* Type;
    std::u16string In;
    std::u16string Out;
  };
  // The third argument limits the printed fields, as the cases show: 2 keeps hours and minutes, 3
  // adds seconds, and the plain time type prints milliseconds.
  const auto* time2 = TTdbDataType::GetDateTimeType(ctTime, true, 2, 6);
  const auto* time3 = TTdbDataType::GetDateTimeType(ctTime, true, 3, 6);
  // Integers allow surrounding spaces but no trailing junk. One past the Int64 maximum raises the
  // same error 46 as malformed text. Floats print at most 15 significant digits and switch to
  // exponent form from 1e16 up and below 0.00001. A decimal comma is refused.
  const Case cases[] = {
      {Type(ctLongInt), u"-42", u"-42"},
      {Type(ctLongInt), u" 17 ", u"17"},
      {Type(ctLongInt), u"4x", u"#46"},
      {Type(ctInt64), u"9223372036854775807", u"9223372036854775807"},
      {Type(ctInt64), u"9223372036854775808", u"#46"},
      {Type(ctBoolean), u"TRUE", u"True"},
      {Type(ctBoolean), u"false", u"False"},
      {Type(ctBoolean), u"yes", u"#81"},
      {Type(ctFloat), u"1.5", u"1.5"},
      {Type(ctFloat), u"0.1", u"0.1"},
      {Type(ctFloat), u"-123456.789", u"-123456.789"},
      {Type(ctFloat), u"1e16", u"1E16"},
      {Type(ctFloat), u"0.00001", u"0.00001"},
      {Type(ctFloat), u"0.000001", u"1E-6"},
      {Type(ctFloat), u"0.333333333333333333", u"0.333333333333333"},
      {Type(ctFloat), u"1,5", u"#46"},
      {Type(ctDate), u"05.06.2014", u"05.06.2014"},
      {Type(ctDate), u"05/06/2014", u"06.05.2014"},
      {Type(ctDate), u"2014-06-05", u"05.06.2014"},
      {Type(ctDate), u"1.1.29", u"01.01.2029"},
      {Type(ctDate), u"1.1.30", u"01.01.1930"},
      {Type(ctDate), u"29.02.2012", u"29.02.2012"},
      {Type(ctDate), u"29.02.2000", u"29.02.2000"},
      {Type(ctDate), u"29.02.1900", u"#137"},
      {Type(ctDate), u"29.02.2013", u"#137"},
      {Type(ctDate), u"31.04.2014", u"#137"},
      {Type(ctDate), u"1.1.2014x", u"#137"},
      {Type(ctDate), u"", u"#137"},
      {Type(ctTime), u"13:45", u"13:45:00.000"},
      {Type(ctTime), u"7:05:09.5", u"07:05:09.005"},
      {Type(ctTime), u"7:05:09.005", u"07:05:09.005"},
      {Type(ctTime), u"24:00:00.0", u"24:00:00.000"},
      {Type(ctTime), u"24:01", u"#140"},
      {Type(ctTime), u"12:60", u"#140"},
      {Type(ctTime), u"12 AM", u"00:00:00.000"},
      {Type(ctTime), u"12:30 pm", u"12:30:00.000"},
      {Type(ctTime), u"1:15 PM", u"13:15:00.000"},
      {Type(ctTime), u"13:00 PM", u"#140"},
      {time2, u"13:45:10", u"13:45"},
      {time3, u"13:45:10.250", u"13:45:10"},
      {Type(ctDateTime), u"24.12.2014_13:45", u"24.12.2014_13:45:00.000"},
      {Type(ctDateTime), u"24.12.2014 13:45", u"24.12.2014_13:45:00.000"},
      {Type(ctDateTime), u"24.12.2014", u"24.12.2014_00:00:00.000"},
      {Type(ctDateTime), u"13:45", u"01.01.0001_13:45:00.000"},
      {Type(ctDateTime), u"_13:45", u"#158"},
      {Type(ctDateTime), u"31.12.2014_24:00", u"01.01.2015_00:00:00.000"},
      {Type(ctGuid), u"{01234567-89ab-CDEF-0123-456789ABCDEF}", u"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {Type(ctGuid), u"01234567-89ab-CDEF-0123-456789ABCDEF", u"#44"},
      {TTdbDataType::GetStringType(ctString, true, 3, u"", 6), u"abcdef", u"abc"},
      {TTdbDataType::GetStringType(ctString, true, 10, u"", 6), u"\u0150r\u20ac", u"?r\u20ac"},
      {TTdbDataType::GetStringType(ctWideString, true, 10, u"", 6), u"\u0150r\u20ac", u"\u0150r\u20ac"},
  };
  // Times read fraction digits as a millisecond count, so ".5" is 5 ms. They allow 24:00 but
  // nothing past it, and accept AM/PM with 12 AM as midnight. Date-times accept '_' or a space
  // between the parts. A missing time becomes midnight, a missing date becomes 01.01.0001, and
  // 24:00 rolls into the next day. GUIDs need braces and print in upper case. ANSI strings
  // truncate to their length and print '?' for a character they cannot hold.
  for (const auto& c : cases) {
    // The SQL type name and the UTF-8 input only label a failing case.
    EXPECT_EQ(RoundTrip(*c.Type, c.In), c.Out) << c.Type->SqlName() << " " << Utf16ToUtf8(c.In);
  }
}

TEST(TdbConversion, NullAndNilText) {
  // A null pointer, unlike empty text (which a date rejects above), yields a NULL cell, and a NULL
  // cell prints as empty text.
  for (const int16_t code : {ctLongInt, ctFloat, ctDate, ctTime, ctDateTime, ctGuid}) {
    TTdbDataValue cell;
    Type(code)->ConvertFromString(cell, nullptr);
    EXPECT_TRUE(Type(code)->IsNull(cell));
    EXPECT_EQ(Type(code)->ConvertToString(cell), u"");
  }
}

TEST(TdbConversion, ErrorMessagesQuoteTheText) {
  TTdbDataValue cell;
  try {
    // Each type words its message differently, and each message quotes the offending text.
    Type(ctDate)->ConvertFromString(cell, u"31.04.2014");
    FAIL();
  } catch (const ETdbEngine& e) {
    EXPECT_STREQ(e.what(), "\"31.04.2014\" is not a valid date");
  }
  try {
    Type(ctFloat)->ConvertFromString(cell, u"x1");
    FAIL();
  } catch (const ETdbEngine& e) {
    EXPECT_STREQ(e.what(), "Invalid double: \"x1\"");
  }
  try {
    // Boolean text that is neither true nor false is reported as outside the 0 to 1 range, with
    // the value unquoted.
    Type(ctBoolean)->ConvertFromString(cell, u"yes");
    FAIL();
  } catch (const ETdbEngine& e) {
    EXPECT_STREQ(e.what(), "Value yes of type Boolean exceeds the allowed range from 0 to 1");
  }
  // The values come as one list, "rot,blau", split at ','. The error message names the type only
  // as <enumeration>.
  const auto* e = TTdbDataType::GetEnumType(true, false, u"rot,blau", u',', 0, 6);
  try {
    e->ConvertFromString(cell, u"gelb");
    FAIL();
  } catch (const ETdbEngine& x) {
    EXPECT_STREQ(x.what(), "\"gelb\" is not a valid enumeration value for <enumeration>.");
  }
  e->ConvertFromString(cell, u"blau");
  // The second listed value maps to 2, so enumeration values are numbered from 1.
  EXPECT_EQ(e->GetInteger(cell), 2);
}

TEST(TdbConversion, ImplicitAndExplicitRules) {
  struct Case {
    int16_t From;
    int16_t To;
    bool Implicit;
    bool Explicit;
  };
  // Widening is implicit, while narrowing needs an explicit cast. Date and date-time convert both
  // ways implicitly. Float to date-time is implicit, but float to date is only explicit. Date with
  // time, date to Int16, and GUID with integers never convert.
  const Case cases[] = {
      {ctByte, ctInt16, true, true},      {ctInt16, ctByte, false, true},    {ctBoolean, ctBoolean, true, true},
      {ctInt16, ctBoolean, false, true},  {ctLongInt, ctInt64, true, true},  {ctInt64, ctLongInt, false, true},
      {ctLink, ctLongInt, true, true},    {ctLongInt, ctFloat, true, true},  {ctFloat, ctLongInt, false, true},
      {ctDate, ctDateTime, true, true},   {ctDateTime, ctDate, true, true},  {ctTime, ctDateTime, true, true},
      {ctFloat, ctDateTime, true, true},  {ctFloat, ctDate, false, true},    {ctDate, ctTime, false, false},
      {ctTime, ctLongInt, false, true},   {ctDate, ctInt16, false, false},   {ctGuid, ctLongInt, false, false},
      {ctLongInt, ctGuid, false, false},  {ctDate, ctFloat, false, true},
  };
  for (const auto& c : cases) {
    // The third argument selects the explicit rule, so each pair is checked under both rules.
    EXPECT_EQ(TTdbDataType::CanConvert(*Type(c.From), *Type(c.To), false), c.Implicit) << c.From << "->" << c.To;
    EXPECT_EQ(TTdbDataType::CanConvert(*Type(c.From), *Type(c.To), true), c.Explicit) << c.From << "->" << c.To;
  }
  const auto* s = TTdbDataType::GetStringType(ctString, true, 20, u"", 6);
  const auto* s2 = TTdbDataType::GetStringType(ctString, true, 20, u"ZorudIV_CS", 6);
  const auto* w = TTdbDataType::GetStringType(ctWideString, true, 20, u"", 6);
  // An ANSI string converts to a wide one implicitly, while an integer becomes a string only
  // explicitly.
  EXPECT_TRUE(TTdbDataType::CanConvert(*s, *w, false));
  EXPECT_FALSE(TTdbDataType::CanConvert(*Type(ctLongInt), *w, false));
  EXPECT_TRUE(TTdbDataType::CanConvert(*Type(ctLongInt), *w, true));
  EXPECT_TRUE(s2->CanConvertFrom(*s, false));  // same locale id, other options
  // The null type converts implicitly to the long type made with true as its second argument, but
  // not to the one made with false.
  EXPECT_TRUE(Type(ctLongInt)->CanConvertFrom(*TTdbDataType::GetNullType(6), false));
  EXPECT_FALSE(TTdbDataType::GetDataType(ctLongInt, false, int16_t{6})->CanConvertFrom(*TTdbDataType::GetNullType(6), false));
}

TEST(TdbConversion, ValuesConvertBetweenTypes) {
  TTdbDataValue from, to;
  Type(ctFloat)->SetDouble(from, 2.5);
  // 2.5 becomes 02.01.0001 at 12:00. The whole part 2 picks the second day counted from
  // 01.01.0001, and the half day is 43200000 of the 86400000 milliseconds.
  TTdbDataType::Convert(from, to, *Type(ctFloat), *Type(ctDateTime), false);
  EXPECT_EQ(Type(ctDateTime)->GetTimeStamp(to), (TTdbTimeStamp{PackDate(1, 1, 2), 43200000}));
  Type(ctLongInt)->SetInteger(from, 70000);
  // 70000 exceeds the Int16 range, so even an explicit conversion throws.
  EXPECT_THROW(TTdbDataType::Convert(from, to, *Type(ctLongInt), *Type(ctInt16), true), ETdbEngine);
  Type(ctDateTime)->SetTimeStamp(from, {PackDate(2014, 6, 5), 3600000});
  // A stamp converted to a time keeps its time of day; time values count in ticks, hence the
  // kTicksPerMillisecond factor.
  TTdbDataType::Convert(from, to, *Type(ctDateTime), *Type(ctTime), false);
  EXPECT_EQ(Type(ctTime)->GetTime(to), 3600000 * kTicksPerMillisecond);
  // Converted to a date, the stamp loses its time of day.
  TTdbDataType::Convert(from, to, *Type(ctDateTime), *Type(ctDate), false);
  EXPECT_EQ(Type(ctDate)->GetDate(to), PackDate(2014, 6, 5));
  const auto* w = TTdbDataType::GetStringType(ctWideString, true, 30, u"", 6);
  // The text has the same form as the date-time cases of the parse-and-print test.
  TTdbDataType::Convert(from, to, *Type(ctDateTime), *w, true);
  EXPECT_EQ(w->GetWideString(to), u"05.06.2014_01:00:00.000");
  const auto* s = TTdbDataType::GetStringType(ctString, true, 30, u"", 6);
  s->SetAnsiString(from, "123");
  // Text holding a number converts explicitly to Int16 by parsing.
  TTdbDataType::Convert(from, to, *s, *Type(ctInt16), true);
  EXPECT_EQ(Type(ctInt16)->GetInteger(to), 123);
  Type(ctLongInt)->SetNull(from);
  // A NULL source gives a NULL target, not a zero.
  TTdbDataType::Convert(from, to, *Type(ctLongInt), *Type(ctFloat), false);
  EXPECT_TRUE(Type(ctFloat)->IsNull(to));
}

}  // namespace
}  // namespace tdb

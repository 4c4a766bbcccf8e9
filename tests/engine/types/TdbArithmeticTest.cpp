// Result types of the operators and date and time arithmetic.
#include <gtest/gtest.h>

#include "TdbDate.h"
#include "TdbError.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

using Op = TTdbDataBinaryOperator;

// Level 6 types, not nullable unless asked.
const TTdbDataType* Type(int16_t code, bool nullable = false) {
  return TTdbDataType::GetDataType(code, nullable, int16_t{6});
}

TEST(TdbArithmetic, IntegerResultTypes) {
  struct Case {
    Op Operator;
    int16_t A, B;
    int16_t Result;  // ctNone: no result type
  };
  // The rows are not symmetric rules: Int16 plus Int16 widens to LongInt, Byte plus Byte to Int16,
  // and Divide yields Float even for two integers, while Div on a Float or any arithmetic on a
  // Guid has no result type.
  const Case cases[] = {
      {Op::dboPlus, ctInt16, ctInt16, ctLongInt},     {Op::dboPlus, ctByte, ctByte, ctInt16},
      {Op::dboMinus, ctLongInt, ctByte, ctInt64},     {Op::dboPlus, ctBoolean, ctBoolean, ctNone},
      {Op::dboMultiply, ctByte, ctInt16, ctLongInt},  {Op::dboMultiply, ctLink, ctInt16, ctInt64},
      {Op::dboDivide, ctInt16, ctInt16, ctFloat},     {Op::dboDiv, ctRecordId, ctByte, ctLongInt},
      {Op::dboMod, ctInt16, ctByte, ctInt16},         {Op::dboAnd, ctBoolean, ctBoolean, ctBoolean},
      {Op::dboOr, ctInt64, ctLongInt, ctInt64},       {Op::dboPlus, ctLongInt, ctFloat, ctFloat},
      {Op::dboDiv, ctFloat, ctLongInt, ctNone},       {Op::dboPlus, ctGuid, ctLongInt, ctNone},
  };
  for (const auto& c : cases) {
    const TTdbDataType* r = TTdbDataType::GetResultDataType(c.Operator, *Type(c.A), *Type(c.B));
    if (c.Result == ctNone) {
      EXPECT_EQ(r, nullptr) << c.A << " " << c.B;
    } else {
      ASSERT_NE(r, nullptr) << c.A << " " << c.B;
      EXPECT_EQ(r->ColumnType(), c.Result) << c.A << " " << c.B;
    }
  }
  // A nullable left operand makes the result type nullable.
  EXPECT_TRUE(TTdbDataType::GetResultDataType(Op::dboPlus, *Type(ctInt16, true), *Type(ctInt16))->Nullable());
}

TEST(TdbArithmetic, IntegerCalculation) {
  TTdbDataValue a, b, r;
  Type(ctInt16)->SetInteger(a, 32767);
  Type(ctInt16)->SetInteger(b, 2);
  const auto* sum = TTdbDataType::GetResultDataType(Op::dboPlus, *Type(ctInt16), *Type(ctInt16));
  TTdbDataType::Calculate(Op::dboPlus, a, b, r, *Type(ctInt16), *Type(ctInt16), *sum);
  // The LongInt result type holds 32767 + 2 = 32769, which is above the Int16 maximum of 32767.
  EXPECT_EQ(sum->GetInteger(r), 32769);
  const auto* quotient = TTdbDataType::GetResultDataType(Op::dboDivide, *Type(ctInt16), *Type(ctInt16));
  TTdbDataType::Calculate(Op::dboDivide, a, b, r, *Type(ctInt16), *Type(ctInt16), *quotient);
  // Divide gives Float, so 32767 / 2 is 16383.5.
  EXPECT_EQ(quotient->GetDouble(r), 16383.5);
  Type(ctInt16)->SetInteger(b, 0);
  const auto* div = TTdbDataType::GetResultDataType(Op::dboDiv, *Type(ctInt16), *Type(ctInt16));
  try {
    // Div by zero throws ETdbEngine with code 178 instead of answering a value.
    TTdbDataType::Calculate(Op::dboDiv, a, b, r, *Type(ctInt16), *Type(ctInt16), *div);
    FAIL();
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 178);
  }
  TTdbDataValue n;
  Type(ctInt16, true)->SetNull(n);
  const auto* nullableSum = TTdbDataType::GetResultDataType(Op::dboPlus, *Type(ctInt16, true), *Type(ctInt16));
  // A null operand gives a null result.
  TTdbDataType::Calculate(Op::dboPlus, n, a, r, *Type(ctInt16, true), *Type(ctInt16), *nullableSum);
  EXPECT_TRUE(nullableSum->IsNull(r));
}

// Operands and the expected result are written as text: they are parsed with ConvertFromString of
// the type for each code, and the result is compared to ConvertToString.
struct DateCase {
  const char* Name;
  int16_t LeftCode;
  std::u16string Left;
  Op Operator;
  int16_t RightCode;
  std::u16string Right;
  int16_t ResultCode;
  std::u16string Result;
};

TEST(TdbArithmetic, DateAndTimeArithmetic) {
  // A second time type, built with the extra argument 2, used only by the multiplication check at
  // the end.
  const auto* time2 = TTdbDataType::GetDateTimeType(ctTime, false, 2, 6);
  // An integer added to a time counts minutes: 23:50 + 20 wraps to 00:10. A difference of two
  // dates counts days, a Float day count added to a date gives a DateTime (28.02.2014 + 0.5 is
  // 12:00 that day), and 2012 is a leap year, so 28.02 + 2 days is 01.03.
  const DateCase cases[] = {
      {"time wraps at midnight", ctTime, u"23:50", Op::dboPlus, ctLongInt, u"20", ctTime, u"00:10:00.000"},
      {"time minus wraps", ctTime, u"00:10", Op::dboMinus, ctLongInt, u"20", ctTime, u"23:50:00.000"},
      {"date difference", ctDate, u"01.03.2014", Op::dboMinus, ctDate, u"28.02.2014", ctLongInt, u"1"},
      {"date plus half a day", ctDate, u"28.02.2014", Op::dboPlus, ctFloat, u"0.5", ctDateTime,
       u"28.02.2014_12:00:00.000"},
      {"date plus days", ctDate, u"28.02.2012", Op::dboPlus, ctLongInt, u"2", ctDate, u"01.03.2012"},
      {"date minus days", ctDate, u"01.01.2015", Op::dboMinus, ctInt16, u"1", ctDate, u"31.12.2014"},
      {"stamp plus days", ctDateTime, u"31.12.2014_18:00", Op::dboPlus, ctFloat, u"0.25", ctDateTime,
       u"01.01.2015_00:00:00.000"},
      {"stamp difference", ctDateTime, u"02.01.2015_12:00", Op::dboMinus, ctDate, u"01.01.2015", ctFloat, u"1.5"},
      {"time difference", ctTime, u"10:30", Op::dboMinus, ctTime, u"10:00", ctFloat, u"30"},
  };
  for (const auto& c : cases) {
    // The operand types are non-nullable and level 6, so the result type decides what the result
    // looks like.
    const TTdbDataType* left = Type(c.LeftCode);
    const TTdbDataType* right = Type(c.RightCode);
    TTdbDataValue a, b, r;
    left->ConvertFromString(a, c.Left);
    right->ConvertFromString(b, c.Right);
    const TTdbDataType* result = TTdbDataType::GetResultDataType(c.Operator, *left, *right);
    ASSERT_NE(result, nullptr) << c.Name;
    EXPECT_EQ(result->ColumnType(), c.ResultCode) << c.Name;
    TTdbDataType::Calculate(c.Operator, a, b, r, *left, *right, *result);
    EXPECT_EQ(result->ConvertToString(r), c.Result) << c.Name;
  }
  // A number on the left of a date has no result type.
  EXPECT_EQ(TTdbDataType::GetResultDataType(Op::dboPlus, *Type(ctLongInt), *Type(ctDate)), nullptr);
  // Adding two dates has no result type, even though subtracting them does.
  EXPECT_EQ(TTdbDataType::GetResultDataType(Op::dboPlus, *Type(ctDate), *Type(ctDate)), nullptr);
  // A time cannot be multiplied by an integer.
  EXPECT_EQ(TTdbDataType::GetResultDataType(Op::dboMultiply, *time2, *Type(ctLongInt)), nullptr);
}

TEST(TdbArithmetic, StringCaseOperators) {
  const auto* s = TTdbDataType::GetStringType(ctString, true, 20, u"", 6);
  TTdbDataValue a, r;
  s->SetAnsiString(a, "\xE9t\xE9 \xFF");
  // Upper-casing turns 0xE9 into 0xC9 and 0xFF into 0x9F; the second call writes back into `a`,
  // and lower-casing restores the original bytes.
  s->CalculateWith(TTdbDataUnaryOperator::duoStringUpper, r, a, *s);
  EXPECT_EQ(s->GetAnsiString(r), "\xC9T\xC9 \x9F");
  s->CalculateWith(TTdbDataUnaryOperator::duoStringLower, a, r, *s);
  EXPECT_EQ(s->GetAnsiString(a), "\xE9t\xE9 \xFF");
}

}  // namespace
}  // namespace tdb

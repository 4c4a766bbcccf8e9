/*
 * Reads conditions and expressions by recursive descent over the scanner's tokens, one Read method
 * per grammar level, from OR chains down to single factors. FNesting, raised and lowered by
 * TNesting guards, caps the depth at kMaxNesting. FReadsLeft is a budget of token reads. FPrevEnd,
 * the end of the last consumed token, fixes each expression's FText, and FFailedExpressions
 * remembers where expression readings failed. Where the grammar is ambiguous, the parser saves the
 * scanner together with FPrevEnd, tries one reading, and restores both before trying another.
 */
#include "TdbSqlParser.h"

#include <algorithm>
#include <cmath>

#include "TdbBuiltinCollation.h"
#include "TdbDate.h"
#include "TdbSqlFunctions.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

using T = TSqlTokenType;
using Op = TTdbComparisonOperator;

constexpr int kSyntaxError = 25;
constexpr int kExpressionNotComplete = 41;
constexpr int kNotANumber = 46;
constexpr int kTooDeep = 60;
constexpr int kNotATimeStamp = 158;
constexpr int kNotSupported = 187;
constexpr int16_t kLiteralLevel = 6;

bool SameWord(std::u16string_view a, std::u16string_view b) { return BuiltinCompare16(a, b, 0) == 0; }

// Wraps one factor as a one-term expression, for arguments the parser supplies itself; its FText
// stays empty.
std::unique_ptr<TTdbExpression> Wrap(std::unique_ptr<TTdbSimpleFactor> factor) {
  auto term = std::make_unique<TTdbTerm>();
  term->FFactors.push_back(std::move(factor));
  auto expression = std::make_unique<TTdbExpression>();
  expression->FTerms.push_back(std::move(term));
  return expression;
}

// An Int64 literal, used for TRIM's mode.
std::unique_ptr<TTdbExpression> IntegerExpression(int64_t value) {
  auto factor = std::make_unique<TTdbSimpleFactor>();
  factor->FType = TTdbSimpleFactorType::sftLiteral;
  factor->FDataType = TTdbDataType::GetDataType(ctInt64, false, kLiteralLevel);
  factor->FDataType->SetInteger(factor->FLiteralValue, value);
  factor->FColumnNameOrLiteral = IntToText(value);
  return Wrap(std::move(factor));
}

// A text literal, used for TRIM's default character set, a single space.
std::unique_ptr<TTdbExpression> TextExpression(std::u16string_view text) {
  auto factor = std::make_unique<TTdbSimpleFactor>();
  MakeTextLiteral(*factor, text);
  return Wrap(std::move(factor));
}

}  // namespace

// Counts one level of nesting for as long as it lives.
class TSqlParser::TNesting {
 public:
  // The count is undone before throwing, because a constructor that throws never runs its
  // destructor.
  explicit TNesting(TSqlParser& parser) : FParser(parser) {
    if (++FParser.FNesting > kMaxNesting) {
      --FParser.FNesting;
      throw ETdbEngine(kTooDeep);
    }
  }
  ~TNesting() { --FParser.FNesting; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

 private:
  TSqlParser& FParser;
};

// Every token read costs one unit of a budget proportional to the text's length, which bounds how
// much backtracking can reread. The first Next loads the first token.
TSqlParser::TSqlParser(std::u16string_view text, char16_t decimalSeparator)
    : FScanner(text, decimalSeparator), FDecimalSeparator(decimalSeparator),
      FReadsLeft(kReadsPerCharacter * static_cast<int64_t>(text.size() + 1)) {
  FScanner.Next();
}

void TSqlParser::Advance() {
  // Running out of the read budget raises the depth error. The end of the token being left is kept
  // for ReadExpressionFrom, which cuts FText up to it.
  if (--FReadsLeft < 0) throw ETdbEngine(kTooDeep);
  FPrevEnd = FScanner.TokenEnd();
  FScanner.Next();
}

void TSqlParser::Require(TSqlTokenType type) {
  if (FScanner.Type() != type) FScanner.Expected(TokenTypeName(type));
  Advance();
}

// Raises error 187 naming the construct.
void TSqlParser::NotSupported(const char* construct) const {
  throw ETdbEngine(kNotSupported, {std::string(construct)});
}

// Text after a complete condition is refused: a mistyped connective ("ANDD", a missing AND)
// would otherwise drop the rest of the condition without a word.
std::unique_ptr<TTdbSearchCondition> TSqlParser::ParseCondition() {
  auto condition = ReadSearchCondition();
  ParseEnd();
  return condition;
}

// Unlike ParseCondition, this does not check that the text ends after the expression; ParseEnd
// makes that check separately.
std::unique_ptr<TTdbExpression> TSqlParser::ParseExpression() { return ReadExpression(); }

void TSqlParser::ParseEnd() {
  if (FScanner.Type() != T::sttEnd) FScanner.Expected(TokenTypeName(T::sttEnd));
}

// OR and AND chains are read in a loop and linked at their ends: a chain of any length is one
// level of nesting.
std::unique_ptr<TTdbSearchCondition> TSqlParser::ReadSearchCondition() {
  TNesting nesting(*this);
  auto condition = std::make_unique<TTdbSearchCondition>();
  condition->FBooleanTerm = ReadBooleanTerm();
  // `last` follows the tail, so each OR appends a link on the right without walking the chain.
  for (TTdbSearchCondition* last = condition.get(); FScanner.Type() == T::sttOr; last = last->FSearchCondition.get()) {
    Advance();
    last->FSearchCondition = std::make_unique<TTdbSearchCondition>();
    last->FSearchCondition->FBooleanTerm = ReadBooleanTerm();
  }
  return condition;
}

std::unique_ptr<TTdbBooleanTerm> TSqlParser::ReadBooleanTerm() {
  TNesting nesting(*this);
  auto term = std::make_unique<TTdbBooleanTerm>();
  term->FBooleanFactor = ReadBooleanFactor();
  for (TTdbBooleanTerm* last = term.get(); FScanner.Type() == T::sttAnd; last = last->FBooleanTerm.get()) {
    Advance();
    last->FBooleanTerm = std::make_unique<TTdbBooleanTerm>();
    last->FBooleanTerm->FBooleanFactor = ReadBooleanFactor();
  }
  return term;
}

// A leading NOT is consumed before the factor; CONTAINS and EXISTS stop the reading with error
// 187.
std::unique_ptr<TTdbBooleanFactor> TSqlParser::ReadBooleanFactor() {
  auto factor = std::make_unique<TTdbBooleanFactor>();
  if (FScanner.Type() == T::sttNot) {
    factor->FIsNot = true;
    Advance();
  }
  switch (FScanner.Type()) {
    case T::sttContains: NotSupported("CONTAINS");
    case T::sttExists: NotSupported("EXISTS");
    // A parenthesis may open a condition, "(a = 1 OR b = 2)", or an expression, "(a + b) > c". The
    // condition is tried first. When it fails, the scanner goes back and the whole factor is read
    // as a predicate. Depth and unsupported-construct errors are rethrown, since reading again
    // would fail the same way.
    case T::sttLeftParen: {
      const TState saved{FScanner, FPrevEnd};
      try {
        Advance();
        factor->FSearchCondition = ReadSearchCondition();
        Require(T::sttRightParen);
        return factor;
      } catch (const ETdbEngine& error) {
        if (error.Code() == kTooDeep || error.Code() == kNotSupported) throw;
        // The partly built condition is dropped, so the factor holds only the predicate.
        factor->FSearchCondition.reset();
        FScanner = saved.Scanner;
        FPrevEnd = saved.PrevEnd;
      }
      break;
    }
    default:
      break;
  }
  ReadPredicate(*factor);
  return factor;
}

void TSqlParser::ReadPredicate(TTdbBooleanFactor& factor) {
  factor.FExpressionLeft = ReadExpression();
  // A NOT after the left operand toggles the flag, so "NOT a NOT LIKE b" is negated twice and ends
  // up not negated.
  if (FScanner.Type() == T::sttNot) {
    factor.FIsNot = !factor.FIsNot;
    Advance();
  }
  // ALL, ANY or SOME after the operator start a quantified sub-query, which is refused.
  auto comparison = [&](Op op) {
    factor.FComparisonOperator = op;
    Advance();
    if (FScanner.Type() == T::sttAll || FScanner.Type() == T::sttAny || FScanner.Type() == T::sttSome)
      NotSupported("sub-query");
    factor.FExpressionRight = ReadExpression();
  };
  switch (FScanner.Type()) {
    case T::sttEqual: return comparison(Op::tcoEqual);
    case T::sttUnequal: return comparison(Op::tcoUnequal);
    case T::sttLess: return comparison(Op::tcoLess);
    case T::sttLessOrEqual: return comparison(Op::tcoLessOrEqual);
    case T::sttGreater: return comparison(Op::tcoGreater);
    case T::sttGreaterOrEqual: return comparison(Op::tcoGreaterOrEqual);
    case T::sttHas: return comparison(Op::tcoHas);
    case T::sttLike:
      comparison(Op::tcoLike);
      // The escape must be a string token of exactly one character.
      if (FScanner.Type() == T::sttEscape) {
        Advance();
        if (FScanner.Type() != T::sttString) FScanner.Expected(TokenTypeName(T::sttString));
        const std::u16string escape = FScanner.Current().Text;
        if (escape.size() != 1) FScanner.Fail(ETdbEngine(kSyntaxError, {Utf16ToUtf8(escape)}));
        factor.FLikeEscapeChar = escape[0];
        Advance();
      }
      return;
    // The lower bound goes into FExpressionRightEx and the upper bound into FExpressionRight. The
    // AND between them is consumed here by Require. The expression reader stops at AND, so
    // ReadBooleanTerm's AND loop never sees this one.
    case T::sttBetween:
      factor.FComparisonOperator = Op::tcoBetween;
      Advance();
      factor.FExpressionRightEx = ReadExpression();
      Require(T::sttAnd);
      factor.FExpressionRight = ReadExpression();
      return;
    // An IN list holds at least one expression, separated by commas; a SELECT right after the
    // parenthesis is a sub-query and is refused.
    case T::sttIn:
      factor.FComparisonOperator = Op::tcoIn;
      Advance();
      Require(T::sttLeftParen);
      if (FScanner.Type() == T::sttSelect) NotSupported("sub-query");
      for (;;) {
        factor.FValueSet.push_back(ReadExpression());
        if (FScanner.Type() != T::sttComma) break;
        Advance();
      }
      Require(T::sttRightParen);
      return;
    // IS [NOT] NULL takes no right operand.
    case T::sttIs:
      Advance();
      factor.FComparisonOperator = Op::tcoIsNull;
      if (FScanner.Type() == T::sttNot) {
        factor.FComparisonOperator = Op::tcoIsNotNull;
        Advance();
      }
      Require(T::sttNull);
      return;
    // Any other token is reported as if "=" had been expected.
    default:
      FScanner.Expected(TokenTypeName(T::sttEqual));
  }
}

// A failed reading is remembered by where it started: the retries of enclosing parenthesised
// conditions read the same expression again, and would each throw through its whole depth.
// Read again no deeper than before, it fails the same way; a failure for depth or for an
// unsupported construct ends the whole reading anyway and is not remembered.
std::unique_ptr<TTdbExpression> TSqlParser::ReadExpression() {
  // Failures are keyed by the start position of the expression's first token, and the stored
  // exception is raised again as it was.
  const size_t start = FScanner.Current().Pos;
  if (const auto known = FFailedExpressions.find(start);
      known != FFailedExpressions.end() && FNesting <= known->second.Nesting) {
    std::rethrow_exception(known->second.Error);
  }
  const int nestingAtStart = FNesting;
  try {
    return ReadExpressionFrom(start);
  } catch (const ETdbEngine& error) {
    if (error.Code() != kTooDeep && error.Code() != kNotSupported)
      FFailedExpressions[start] = {nestingAtStart, std::current_exception()};
    throw;
  }
}

std::unique_ptr<TTdbExpression> TSqlParser::ReadExpressionFrom(size_t start) {
  TNesting nesting(*this);
  auto expression = std::make_unique<TTdbExpression>();
  expression->FTerms.push_back(ReadTerm());
  while (FScanner.Type() == T::sttPlus || FScanner.Type() == T::sttMinus) {
    expression->FOperators.push_back(FScanner.Type() == T::sttPlus ? TTdbDataBinaryOperator::dboPlus
                                                                     : TTdbDataBinaryOperator::dboMinus);
    Advance();
    expression->FTerms.push_back(ReadTerm());
  }
  // FText runs from the first token's start to the end of the last consumed token; std::max keeps
  // the length from going negative.
  expression->FText = FScanner.Text().substr(start, std::max(FPrevEnd, start) - start);
  return expression;
}

// There is no TNesting here; the enclosing ReadExpressionFrom already counts this level.
std::unique_ptr<TTdbTerm> TSqlParser::ReadTerm() {
  auto term = std::make_unique<TTdbTerm>();
  term->FFactors.push_back(ReadFactor());
  for (;;) {
    TTdbDataBinaryOperator op;
    switch (FScanner.Type()) {
      case T::sttAsterisk: op = TTdbDataBinaryOperator::dboMultiply; break;
      case T::sttDivide: op = TTdbDataBinaryOperator::dboDivide; break;
      case T::sttDiv: op = TTdbDataBinaryOperator::dboDiv; break;
      case T::sttMod: op = TTdbDataBinaryOperator::dboMod; break;
      default: return term;
    }
    Advance();
    term->FOperators.push_back(op);
    term->FFactors.push_back(ReadFactor());
  }
}

// At most one sign is read, so "- -1" fails in ReadSimpleFactor, which accepts no sign token.
std::unique_ptr<TTdbSimpleFactor> TSqlParser::ReadFactor() {
  auto factor = std::make_unique<TTdbSimpleFactor>();
  if (FScanner.Type() == T::sttMinus || FScanner.Type() == T::sttPlus) {
    factor->FSign = FScanner.Type() == T::sttMinus ? TSqlFactorSign::sfsMinus : TSqlFactorSign::sfsPlus;
    Advance();
  }
  ReadSimpleFactor(*factor);
  return factor;
}

void TSqlParser::ReadSimpleFactor(TTdbSimpleFactor& factor) {
  const TSqlToken& token = FScanner.Current();
  auto literal = [&](const TTdbDataType* type) {
    factor.FType = TTdbSimpleFactorType::sftLiteral;
    factor.FDataType = type;
    factor.FColumnNameOrLiteral = token.Text;
  };
  switch (token.Type) {
    case T::sttLeftParen:
      Advance();
      if (FScanner.Type() == T::sttSelect) NotSupported("sub-query");
      factor.FType = TTdbSimpleFactorType::sftExpression;
      factor.FExpression = ReadExpression();
      Require(T::sttRightParen);
      return;
    // TRUE and FALSE become Boolean literals holding 1 and 0.
    case T::sttTrue: case T::sttFalse:
      literal(TTdbDataType::GetDataType(ctBoolean, false, kLiteralLevel));
      factor.FDataType->SetInteger(factor.FLiteralValue, token.Type == T::sttTrue ? 1 : 0);
      return Advance();
    case T::sttNull:
      literal(TTdbDataType::GetNullType(kLiteralLevel));
      return Advance();
    case T::sttCase:
      NotSupported("CASE");
    case T::sttNumber:
      return ReadNumber(factor);
    case T::sttParameter:
      factor.FType = TTdbSimpleFactorType::sftParameter;
      factor.FColumnNameOrLiteral = token.Text;
      return Advance();
    case T::sttString:
      MakeTextLiteral(factor, token.Text);
      return Advance();
    // DATE, TIME and TIMESTAMP start a typed literal only when a string follows. Otherwise the
    // scanner is restored, and the word is tried as a function name and then as a column.
    case T::sttIdentifier: {
      static constexpr struct { std::u16string_view Word; int16_t Code; } kTypedLiterals[] = {
          {u"DATE", ctDate}, {u"TIME", ctTime}, {u"TIMESTAMP", ctDateTime}};
      for (const auto& typed : kTypedLiterals) {
        if (!SameWord(token.Text, typed.Word)) continue;
        const TState saved{FScanner, FPrevEnd};
        Advance();
        if (FScanner.Type() == T::sttString) return ReadTypedLiteral(factor, typed.Code);
        FScanner = saved.Scanner;
        FPrevEnd = saved.PrevEnd;
      }
      // A function whose minimum is 0, such as TODAY, is called even without parentheses, so an
      // unquoted identifier with that name never reaches ReadColumn.
      const int16_t function = FindSqlFunction(token.Text);
      if (function >= 0) {
        const TState saved{FScanner, FPrevEnd};
        Advance();
        const bool hasList = FScanner.Type() == T::sttLeftParen;
        const TTdbSqlFunction& definition = SqlFunction(function);
        // A name of a function that needs arguments, written without a list, names a column.
        if (hasList || definition.MinArguments == 0) return ReadFunctionCall(factor, function);
        FScanner = saved.Scanner;
        FPrevEnd = saved.PrevEnd;
      }
      return ReadColumn(factor);
    }
    // A quoted name is always read as a column, never as a function or typed literal.
    case T::sttQuotedName:
      return ReadColumn(factor);
    default:
      FScanner.Expected(TokenTypeName(T::sttIdentifier));
  }
}

// A text the type cannot convert is reported through the scanner with the conversion's own error.
void TSqlParser::ReadTypedLiteral(TTdbSimpleFactor& factor, int16_t code) {
  const std::u16string text = FScanner.Current().Text;
  factor.FType = TTdbSimpleFactorType::sftLiteral;
  factor.FColumnNameOrLiteral = text;
  factor.FDataType = TTdbDataType::GetDataType(code, false, kLiteralLevel);
  try {
    factor.FDataType->ConvertFromString(factor.FLiteralValue, std::u16string_view(text));
  } catch (const ETdbEngine& error) {
    FScanner.Fail(error);
  }
  Advance();
}

// Only one dotted step is read: "t.c" gives table t and column c, and the column part may also be
// a string token.
void TSqlParser::ReadColumn(TTdbSimpleFactor& factor) {
  factor.FType = TTdbSimpleFactorType::sftColumn;
  factor.FColumnNameOrLiteral = FScanner.Current().Text;
  Advance();
  if (FScanner.Type() != T::sttDot) return;
  Advance();
  const T type = FScanner.Type();
  if (type != T::sttIdentifier && type != T::sttQuotedName && type != T::sttString)
    FScanner.Expected(TokenTypeName(T::sttIdentifier));
  // The table part: without its directory, and without a ".dat" ending.
  std::u16string table = factor.FColumnNameOrLiteral;
  // For example, a table part "C:\data\Orders.dat" is stored as "Orders"; the ending is matched
  // ignoring case.
  if (const size_t slash = table.find_last_of(u"/\\"); slash != std::u16string::npos) table.erase(0, slash + 1);
  if (table.size() >= 4 && SameWord(std::u16string_view(table).substr(table.size() - 4), u".dat"))
    table.resize(table.size() - 4);
  factor.FTableName = table;
  factor.FColumnNameOrLiteral = FScanner.Current().Text;
  Advance();
}

// Special forms are refused with their construct name before anything else is read. A call without
// a list is reached only for functions with a minimum of 0 and stores no arguments. Only a call
// with a list counts one level of nesting.
void TSqlParser::ReadFunctionCall(TTdbSimpleFactor& factor, int16_t function) {
  const TTdbSqlFunction& definition = SqlFunction(function);
  factor.FType = TTdbSimpleFactorType::sftFunction;
  factor.FColumnNameOrLiteral = std::u16string(definition.Name);
  factor.FSqlFunction = std::make_unique<TTdbFunctionCall>();
  factor.FSqlFunction->Function = function;
  auto& arguments = factor.FSqlFunction->Arguments;
  if (definition.Form == TSqlFunctionForm::sffSpecial) NotSupported(definition.Construct);
  if (FScanner.Type() != T::sttLeftParen) return;
  TNesting nesting(*this);
  Advance();
  auto close = [&] { Require(T::sttRightParen); };
  // The arguments go in the order Trim reads them: text, characters, mode. TRIM(LEADING 'x' FROM
  // s) gives s, 'x', 1, and TRIM(FROM s) gives s, a space and 0. TRIM(s) keeps s alone. A written
  // mode requires FROM.
  if (definition.Form == TSqlFunctionForm::sffTrim) {
    int64_t mode = kTrimBoth;
    const T type = FScanner.Type();
    const bool modeWritten = type == T::sttBoth || type == T::sttLeading || type == T::sttTrailing;
    if (modeWritten) {
      mode = type == T::sttLeading ? kTrimLeading : type == T::sttTrailing ? kTrimTrailing : kTrimBoth;
      Advance();
    }
    std::unique_ptr<TTdbExpression> first;
    if (FScanner.Type() != T::sttFrom) first = ReadExpression();
    if (FScanner.Type() == T::sttFrom || modeWritten) {
      Require(T::sttFrom);
      arguments.push_back(ReadExpression());
      arguments.push_back(first ? std::move(first) : TextExpression(u" "));
      arguments.push_back(IntegerExpression(mode));
    } else {
      arguments.push_back(std::move(first));
    }
    return close();
  }
  // COUNT(*) and an empty list for a function with a minimum of 0 both end with no arguments.
  if ((definition.Name == u"COUNT" && FScanner.Type() == T::sttAsterisk) ||
      (definition.MinArguments == 0 && FScanner.Type() == T::sttRightParen)) {
    if (FScanner.Type() == T::sttAsterisk) Advance();
    return close();
  }
  for (;;) {
    // The limit is checked before each argument: ABS(1, 2) reaches it after the comma and reports
    // ")" as expected.
    if (static_cast<int>(arguments.size()) == definition.MaxArguments) FScanner.Expected(")");
    arguments.push_back(ReadExpression());
    // In SUBSTRING, FROM after the first argument and FOR after the second act as commas, so
    // SUBSTRING(s FROM 2 FOR 3) reads the same as SUBSTRING(s, 2, 3).
    const bool substringWord = definition.Form == TSqlFunctionForm::sffSubstring &&
                               ((arguments.size() == 1 && FScanner.Type() == T::sttFrom) ||
                                (arguments.size() == 2 && FScanner.Type() == T::sttFor));
    if (FScanner.Type() != T::sttComma && !substringWord) break;
    Advance();
  }
  // Too few arguments are reported as a missing comma.
  if (static_cast<int>(arguments.size()) < definition.MinArguments) FScanner.Expected(",");
  close();
}

// The written text stays in FColumnNameOrLiteral. The local decimal separator, unless it is 0,
// becomes a dot only in the copy being read. The tests run in order: an underscore means a
// timestamp, exactly two dots a date and a colon a time. More than two dots is error 41. Next come
// an integer and then a finite float. Anything else, such as a float too large to be finite, is
// error 46.
void TSqlParser::ReadNumber(TTdbSimpleFactor& factor) {
  std::u16string text = FScanner.Current().Text;
  factor.FType = TTdbSimpleFactorType::sftLiteral;
  factor.FColumnNameOrLiteral = text;
  if (FDecimalSeparator != 0) std::replace(text.begin(), text.end(), FDecimalSeparator, u'.');
  const auto dots = std::count(text.begin(), text.end(), u'.');
  TTdbDataValue& value = factor.FLiteralValue;
  auto fail = [&](int code) { FScanner.Fail(ETdbEngine(code, {Utf16ToUtf8(FScanner.Current().Text)})); };
  if (text.find(u'_') != std::u16string::npos) {
    const auto stamp = TextToTimeStamp(text);
    if (!stamp) fail(kNotATimeStamp);
    factor.FDataType = TTdbDataType::GetDataType(ctDateTime, false, kLiteralLevel);
    factor.FDataType->SetTimeStamp(value, *stamp);
  } else if (dots == 2) {
    const auto date = TextToDate(text);
    if (!date) fail(kNotATimeStamp);
    factor.FDataType = TTdbDataType::GetDataType(ctDate, false, kLiteralLevel);
    factor.FDataType->SetDate(value, *date);
  } else if (text.find(u':') != std::u16string::npos) {
    const auto time = TextToTime(text);
    if (!time) fail(kNotATimeStamp);
    factor.FDataType = TTdbDataType::GetDataType(ctTime, false, kLiteralLevel);
    factor.FDataType->SetTime(value, *time);
  } else if (dots > 1) {
    FScanner.Fail(ETdbEngine(kExpressionNotComplete));
  } else if (const auto integer = TextToInt(text)) {
    factor.FDataType = TTdbDataType::GetDataType(ctInt64, false, kLiteralLevel);
    factor.FDataType->SetInteger(value, *integer);
  } else if (const auto real = TextToFloat(text); real && std::isfinite(*real)) {
    factor.FDataType = TTdbDataType::GetDataType(ctFloat, false, kLiteralLevel);
    factor.FDataType->SetDouble(value, *real);
  } else {
    fail(kNotANumber);
  }
  Advance();
}

}  // namespace tdb

// TSqlScanner: splits the text of a condition or expression into tokens. It reads UTF-16 text
// and always holds one current token; Next() replaces it. The scanner state is a small value,
// so the parser backtracks by copying it.
//
// Reading errors are ESqlParser exceptions carrying the engine error number and the row,
// column and line of the current token, so a caller can point at the place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TdbError.h"

namespace tdb {

enum class TSqlTokenType : uint8_t {
  sttEnd, sttIdentifier, sttNumber, sttString, sttQuotedName, sttParameter,
  sttLeftParen, sttRightParen, sttComma, sttDot, sttSemicolon, sttAsterisk, sttPlus, sttMinus, sttDivide,
  sttMod, sttEqual, sttLess, sttLessOrEqual, sttUnequal, sttGreater, sttGreaterOrEqual, sttExclamation,
  // Keywords (reserved; a column with such a name is written as a quoted name).
  sttAction, sttAdd, sttAll, sttAlter, sttAnd, sttAny, sttAs, sttAsc, sttAt, sttBetween, sttBoth, sttBy,
  sttCascade, sttCase, sttCheck, sttCollate, sttColumn, sttConstraint, sttContaining, sttContains,
  sttCorresponding, sttCreate, sttCross, sttDat, sttDefault, sttDelete, sttDesc, sttDictionary, sttDiv,
  sttDistinct, sttDrop, sttEncryption, sttElse, sttEnd_, sttEscape, sttExcept, sttExists, sttFalse, sttFor,
  sttForeign, sttFrom, sttFull, sttFullTextIndex, sttGroup, sttHas, sttHaving, sttIn, sttIndex, sttInner,
  sttInsert, sttIntersect, sttInto, sttIs, sttJoin, sttKey, sttLeading, sttLeft, sttLevel, sttLike,
  sttModify, sttNo, sttNot, sttNull, sttOn, sttOr, sttOrder, sttOuter, sttPassword, sttPrecision,
  sttPrimary, sttReferences, sttRename, sttRight, sttSelect, sttSet, sttSome, sttTable, sttThen, sttTo,
  sttTop, sttTrailing, sttTrue, sttUnion, sttUnique, sttUpdate, sttValues, sttWhen, sttWhere,
};

// A reading error: the engine error number, its message, and where the current token was.
class ESqlParser : public ETdbEngine {
 public:
  ESqlParser(const ETdbEngine& error, int32_t row, int32_t column, std::u16string line)
      : ETdbEngine(error), FRow(row), FColumn(column), FLine(std::move(line)) {}
  int32_t Row() const { return FRow; }
  int32_t Column() const { return FColumn; }
  const std::u16string& Line() const { return FLine; }

 private:
  int32_t FRow;
  int32_t FColumn;
  std::u16string FLine;
};

// The text by which messages name a token type that has no text of its own.
std::string TokenTypeName(TSqlTokenType type);

struct TSqlToken {
  TSqlTokenType Type = TSqlTokenType::sttEnd;
  std::u16string Text;  // identifier or name without quotes, literal with pairs undone
  size_t Pos = 0;       // 0-based start in the text
};

class TSqlScanner {
 public:
  // `decimalSeparator` is the local one when local formats are allowed, else 0.
  TSqlScanner(std::u16string_view text, char16_t decimalSeparator);

  const TSqlToken& Current() const { return FToken; }
  TSqlTokenType Type() const { return FToken.Type; }
  void Next();
  // End position of the current token (0-based, exclusive).
  size_t TokenEnd() const { return FPos; }
  std::u16string_view Text() const { return FText; }

  // Raises `error` at the current token.
  [[noreturn]] void Fail(const ETdbEngine& error) const;
  // Error 56: `expected` expected but the current token found.
  [[noreturn]] void Expected(const std::string& expected) const;

  static bool IsIdentifierStart(char16_t c);
  static bool IsIdentifierChar(char16_t c);

 private:
  void SkipBlanksAndComments();
  void ReadNumber();
  void ReadQuoted(char16_t close, bool doubling, TSqlTokenType type);
  void ReadName(size_t from, TSqlTokenType type);
  [[noreturn]] void FailAt(size_t pos, const ETdbEngine& error) const;

  std::u16string_view FText;
  char16_t FDecimalSeparator;
  size_t FPos = 0;
  TSqlToken FToken;
};

}  // namespace tdb

// TSqlParser: reads the condition language into the syntax tree of TdbSqlNodes.h.
//
// Grammar (OR binds weakest):
//   search condition := boolean term [ OR search condition ]
//   boolean term     := boolean factor [ AND boolean term ]
//   boolean factor   := [ NOT ] ( "(" search condition ")" | predicate )
//   predicate        := expression [ NOT ] ( comparison expression | BETWEEN e AND e | IN ( e, ... )
//                       | LIKE e [ ESCAPE 'c' ] | HAS e | IS [ NOT ] NULL )
//   expression       := term { ( "+" | "-" ) term }
//   term             := factor { ( "*" | "/" | DIV | MOD | "%" ) factor }
//   factor           := [ "+" | "-" ] simple factor
// A parenthesised condition is read with one level of backtracking: when that reading fails,
// the parser returns to the "(" and reads a predicate, so "(A + 1) > 2" is accepted. Every
// reading of a parenthesised condition nests no deeper than the text, so the retries of nested
// failing readings re-read the same tokens once per level. The token reads are therefore
// budgeted at kReadsPerCharacter per character of the text: a text that needs more (hundreds
// of nested parentheses whose condition readings all fail) answers error 60 instead of taking
// time quadratic in its length.
//
// Nesting (parentheses, function arguments; a chain of AND or OR links of any length counts
// once) is bounded: past kMaxNesting
// levels the parser answers error 60 instead of exhausting the stack; the tree it would build,
// its preparation and its evaluation are then bounded by the same depth.
//
// Reading errors are ESqlParser exceptions; constructs of the wider SQL dialect that conditions
// do not serve (CASE, CAST, EXTRACT, EXISTS, CONTAINS, sub-queries) answer error 187 naming the
// construct.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <string_view>

#include "TdbSqlNodes.h"
#include "TdbSqlScanner.h"

namespace tdb {

class TSqlParser {
 public:
  static constexpr int kMaxNesting = 1000;
  static constexpr int64_t kReadsPerCharacter = 32;

  // `decimalSeparator`: the local decimal separator when local formats are allowed, else 0.
  // The tree refers to `text` (expression texts for messages), which must outlive it.
  TSqlParser(std::u16string_view text, char16_t decimalSeparator);

  // Reads one search condition, which must end the text.
  std::unique_ptr<TTdbSearchCondition> ParseCondition();
  // Reads one expression.
  std::unique_ptr<TTdbExpression> ParseExpression();
  // Requires the end of the text.
  void ParseEnd();

 private:
  class TNesting;
  struct TState {
    TSqlScanner Scanner;
    size_t PrevEnd;
  };

  void Advance();
  void Require(TSqlTokenType type);
  std::unique_ptr<TTdbSearchCondition> ReadSearchCondition();
  std::unique_ptr<TTdbBooleanTerm> ReadBooleanTerm();
  std::unique_ptr<TTdbBooleanFactor> ReadBooleanFactor();
  void ReadPredicate(TTdbBooleanFactor& factor);
  std::unique_ptr<TTdbExpression> ReadExpression();
  std::unique_ptr<TTdbExpression> ReadExpressionFrom(size_t start);
  std::unique_ptr<TTdbTerm> ReadTerm();
  std::unique_ptr<TTdbSimpleFactor> ReadFactor();
  void ReadSimpleFactor(TTdbSimpleFactor& factor);
  void ReadFunctionCall(TTdbSimpleFactor& factor, int16_t function);
  void ReadColumn(TTdbSimpleFactor& factor);
  void ReadNumber(TTdbSimpleFactor& factor);
  void ReadTypedLiteral(TTdbSimpleFactor& factor, int16_t code);
  [[noreturn]] void NotSupported(const char* construct) const;

  TSqlScanner FScanner;
  char16_t FDecimalSeparator;
  size_t FPrevEnd = 0;  // end of the last token consumed
  int FNesting = 0;
  int64_t FReadsLeft;  // token reads the text may still take
  struct TFailure {
    int Nesting;  // nesting where the failed reading started
    std::exception_ptr Error;
  };
  std::unordered_map<size_t, TFailure> FFailedExpressions;  // by start in the text
};

}  // namespace tdb

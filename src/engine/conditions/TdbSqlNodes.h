// The syntax tree of conditions and expressions. Every node owns its children. The parser
// (TSqlParser) builds the tree, preparation (TTdbSqlPreparer) binds columns, types literals and
// fixes result types in place, and evaluation (TTdbSqlEvaluator) keeps its intermediate values
// in the nodes' own cells, so one prepared tree evaluates one record at a time.
//
// OR and AND chains are right-nested as they are read (their depth is bounded by the parser).
// Additive and multiplicative chains are kept flat, operand after operand, and are evaluated
// left to right in the order written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TdbDataValue.h"
#include "TdbKeyColumn.h"
#include "TdbSortedValueSet.h"
#include "TdbStringType.h"
#include "TdbTypeCodes.h"

namespace tdb {

class TTdbDataType;
struct TTdbExpression;
struct TTdbSearchCondition;

enum class TTdbComparisonOperator : uint8_t {
  tcoNone, tcoIsNull, tcoIsNotNull, tcoEqual, tcoEqualNull, tcoUnequal, tcoLess, tcoLessOrEqual, tcoGreater,
  tcoGreaterOrEqual, tcoIn, tcoBetween, tcoLike, tcoHas, tcoContains, tcoFullTextRank, tcoExists,
};

enum class TSqlFactorSign : uint8_t { sfsNone, sfsMinus, sfsPlus };

enum class TTdbSimpleFactorType : uint8_t {
  sftUnknown, sftFunction, sftExpression, sftLiteral, sftColumn, sftParameter, sftOuterReference,
};

// Prepare options (a bit set).
using TTdbPrepareOptions = uint8_t;
constexpr TTdbPrepareOptions tpoLocalFormats = 1;
constexpr TTdbPrepareOptions tpoCaseInsensitive = 2;
constexpr TTdbPrepareOptions tpoUseJokers = 4;
constexpr TTdbPrepareOptions tpoNativeJokers = 8;

// A column reference after binding: the relation it belongs to (0 is the primary one) and the
// column there.
struct TTdbColumnBinding {
  int16_t RelationIndex = 0;
  int16_t FieldNo = 0;  // from 1
  TTdbKeyColumn Column;
};

struct TTdbFunctionCall {
  int16_t Function = -1;  // index into the function table (TdbSqlFunctions.h)
  std::vector<std::unique_ptr<TTdbExpression>> Arguments;
};

// A factor with its sign. CASE is not part of this language, so every factor is simple.
struct TTdbSimpleFactor {
  TSqlFactorSign FSign = TSqlFactorSign::sfsNone;
  TTdbSimpleFactorType FType = TTdbSimpleFactorType::sftUnknown;
  std::u16string FTableName;            // a column written as table.column
  std::u16string FColumnNameOrLiteral;  // column name, literal text, parameter or function name
  bool FIsTextLiteral = false;          // a string literal: typed by its reference operand
  std::unique_ptr<TTdbExpression> FExpression;
  std::unique_ptr<TTdbFunctionCall> FSqlFunction;
  // After preparation.
  TTdbColumnBinding FBinding;
  const TTdbDataType* FUnsignedType = nullptr;  // the type before the sign is applied
  const TTdbDataType* FDataType = nullptr;      // the type of the factor's value
  TTdbDataValue FLiteralValue;  // literals: the value; others: the unsigned value
  TTdbDataValue FValue;         // the signed value when there is a sign
};

// A multiplicative chain: FFactors[0] op[0] FFactors[1] op[1] ...
struct TTdbTerm {
  std::vector<std::unique_ptr<TTdbSimpleFactor>> FFactors;
  std::vector<TTdbDataBinaryOperator> FOperators;
  std::vector<const TTdbDataType*> FResultTypes;  // type after each operator
  std::vector<TTdbDataValue> FValues;             // value after each operator
  const TTdbDataType* FDataType = nullptr;
};

// An additive chain of terms.
struct TTdbExpression {
  std::vector<std::unique_ptr<TTdbTerm>> FTerms;
  std::vector<TTdbDataBinaryOperator> FOperators;
  std::vector<const TTdbDataType*> FResultTypes;
  std::vector<TTdbDataValue> FValues;
  std::u16string_view FText;  // the expression's part of the source text (which outlives the tree)
  const TTdbDataType* FDataType = nullptr;

  // The single factor when the expression is nothing but one unsigned factor.
  TTdbSimpleFactor* SoleFactor() const;
  bool IsColumn() const;
  bool IsTextLiteral() const;
  // True when the value depends on no record (literals and functions of literals only).
  bool IsConstant() const;
};

struct TTdbBooleanFactor {
  bool FIsNot = false;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;  // a parenthesised condition
  std::unique_ptr<TTdbExpression> FExpressionLeft;
  TTdbComparisonOperator FComparisonOperator = TTdbComparisonOperator::tcoEqual;
  std::unique_ptr<TTdbExpression> FExpressionRight;
  std::unique_ptr<TTdbExpression> FExpressionRightEx;  // the first bound of BETWEEN
  std::vector<std::unique_ptr<TTdbExpression>> FValueSet;
  char16_t FLikeEscapeChar = 0;
  // A LIKE with a literal pattern on a string operand: the pattern compiled once when prepared.
  std::unique_ptr<TTdbStringMatcher> FLikeMatcher;
  // An IN list of literals: sorted once when prepared.
  std::optional<TTdbSortedValueSet> FSortedValueSet;
};

// AND and OR chains are freed link by link: a chain as long as the text allows never takes a
// recursion as deep as itself.
struct TTdbBooleanTerm {
  TTdbBooleanTerm() = default;
  TTdbBooleanTerm(const TTdbBooleanTerm&) = delete;
  TTdbBooleanTerm& operator=(const TTdbBooleanTerm&) = delete;
  ~TTdbBooleanTerm();

  std::unique_ptr<TTdbBooleanFactor> FBooleanFactor;
  std::unique_ptr<TTdbBooleanTerm> FBooleanTerm;  // after AND
};

struct TTdbSearchCondition {
  TTdbSearchCondition() = default;
  TTdbSearchCondition(const TTdbSearchCondition&) = delete;
  TTdbSearchCondition& operator=(const TTdbSearchCondition&) = delete;
  ~TTdbSearchCondition();

  std::unique_ptr<TTdbBooleanTerm> FBooleanTerm;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;  // after OR
};

// Makes `factor` a text literal: an 8-bit "String" when every character is below 256, else a
// "WideString", typed by its length (rounded up) with the default collation.
void MakeTextLiteral(TTdbSimpleFactor& factor, std::u16string_view text);

// Syntactic equality: the same shape, operators and signs; names and literal texts equal under
// the built-in collation without sensitivity.
bool SameExpression(const TTdbExpression& a, const TTdbExpression& b);

}  // namespace tdb

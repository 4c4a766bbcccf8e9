/*
 * Readies a parsed condition tree for evaluation. Optimize reshapes the tree: it folds a
 * parenthesised condition holding a single factor into that factor and turns "a = b OR (a IS NULL
 * AND b IS NULL)" into one null-safe comparison. Prepare walks every OR link and AND link,
 * resolves columns through FContext and gives each factor, term and expression its data type,
 * bottom-up. Each predicate then converts text literals to the type of the column they meet,
 * checks that its operands can be compared, and builds its IN value set or LIKE matcher from the
 * types it has just bound.
 */
#include "TdbSqlPreparer.h"

#include <algorithm>
#include <vector>

#include "TdbBuiltinCollation.h"
#include "TdbDate.h"
#include "TdbError.h"
#include "TdbSqlFunctions.h"
#include "TdbStringType.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

using Op = TTdbComparisonOperator;

// Error codes raised through ETdbEngine; each carries the offending text or type names as its
// argument.
constexpr int kTypeMismatch = 44;
constexpr int kNotANumber = 46;
constexpr int kUnknownIdentifier = 50;
constexpr int kNotADate = 137;
constexpr int kNotATime = 140;
constexpr int kNotATimeStamp = 158;
constexpr int kNotSupported = 187;

// A NULL literal has no column type, so the binary operator types and the LIKE/HAS check let it
// pass against any operand.
bool IsNullLiteral(const TTdbDataType& type) { return type.ColumnType() == ctNone; }

// The predicate of a lone factor: "a = b", or "NOT a <> b".
bool IsEquality(const TTdbBooleanFactor& f) {
  if (f.FSearchCondition) return false;
  // "NOT a <> b" counts as an equality, so the rewrite must also clear FIsNot.
  return (f.FComparisonOperator == Op::tcoEqual && !f.FIsNot) || (f.FComparisonOperator == Op::tcoUnequal && f.FIsNot);
}

bool IsNullTest(const TTdbBooleanFactor& f, const TTdbExpression& operand) {
  // Only a plain "x IS NULL" on the same operand qualifies; "NOT x IS NULL" and "x IS NOT NULL" do
  // not.
  return !f.FSearchCondition && !f.FIsNot && f.FComparisonOperator == Op::tcoIsNull &&
         SameExpression(*f.FExpressionLeft, operand);
}

// The two factors of "a IS NULL AND b IS NULL", written with or without parentheses.
const TTdbBooleanTerm* PairOfNullTests(const TTdbBooleanTerm& term) {
  const TTdbBooleanTerm* pair = &term;
  const TTdbBooleanFactor& first = *term.FBooleanFactor;
  // A lone, non-negated parenthesised condition without OR is stepped into, so "(a IS NULL AND b
  // IS NULL)" and the bare AND chain lead to the same term.
  if (!term.FBooleanTerm && first.FSearchCondition && !first.FIsNot && !first.FSearchCondition->FSearchCondition)
    pair = first.FSearchCondition->FBooleanTerm.get();
  // Exactly two AND-linked factors are required; one factor or three or more give nullptr.
  if (!pair->FBooleanTerm || pair->FBooleanTerm->FBooleanTerm) return nullptr;
  return pair;
}

// "a = b OR (a IS NULL AND b IS NULL)" at the head of an OR chain becomes "a tcoEqualNull b".
void MakeNullSafeEquality(TTdbSearchCondition& node) {
  // The equality must be the only factor of this OR link, and another OR link must follow it.
  if (!node.FSearchCondition || node.FBooleanTerm->FBooleanTerm) return;
  TTdbBooleanFactor& equality = *node.FBooleanTerm->FBooleanFactor;
  if (!IsEquality(equality)) return;
  const TTdbBooleanTerm* pair = PairOfNullTests(*node.FSearchCondition->FBooleanTerm);
  if (!pair) return;
  const TTdbBooleanFactor& x = *pair->FBooleanFactor;
  const TTdbBooleanFactor& y = *pair->FBooleanTerm->FBooleanFactor;
  const TTdbExpression& a = *equality.FExpressionLeft;
  const TTdbExpression& b = *equality.FExpressionRight;
  // The two null tests may name the operands in either order: "b IS NULL AND a IS NULL" matches as
  // well.
  if (!((IsNullTest(x, a) && IsNullTest(y, b)) || (IsNullTest(x, b) && IsNullTest(y, a)))) return;
  equality.FComparisonOperator = Op::tcoEqualNull;
  equality.FIsNot = false;
  // The remainder is taken out first so that it survives the destruction of the null-test link
  // that owns it; the chain loses exactly that one link.
  auto rest = std::move(node.FSearchCondition->FSearchCondition);
  node.FSearchCondition = std::move(rest);
}

std::string OperandName(const TTdbExpression& e) { return Utf16ToUtf8(e.FText); }

}  // namespace

const TTdbDataType* BinaryResultType(TTdbDataBinaryOperator op, const TTdbDataType& a, const TTdbDataType& b) {
  // If either side is a NULL literal, the result is the other side's type made nullable; when both
  // are NULL literals, it is b's type.
  if (IsNullLiteral(a)) return b.GetNullableType(true);
  if (IsNullLiteral(b)) return a.GetNullableType(true);
  // Two string operands with "+" give an unbounded string that is wide if either side is wide and
  // uses the left operand's collation; e.g. String + WideString gives an unbounded WideString.
  if (op == TTdbDataBinaryOperator::dboPlus && IsStringCode(a.ColumnType()) && IsStringCode(b.ColumnType())) {
    const bool wide = IsWideStringCode(a.ColumnType()) || IsWideStringCode(b.ColumnType());
    return TTdbDataType::GetStringType(wide ? ctWideString : ctString, true, kUnboundedLength,
                                       static_cast<const TTdbStringType&>(a).CollationName(), 6);
  }
  const TTdbDataType* result = TTdbDataType::GetResultDataType(op, a, b);
  // nullptr means the operator is not defined for these types, and the callers turn it into error
  // 44; any result is made nullable.
  return result ? result->GetNullableType(true) : nullptr;
}

void TTdbSqlPreparer::Optimize(std::unique_ptr<TTdbSearchCondition>& condition) {
  for (TTdbSearchCondition* node = condition.get(); node; node = node->FSearchCondition.get()) {
    for (TTdbBooleanTerm* term = node->FBooleanTerm.get(); term; term = term->FBooleanTerm.get()) {
      std::unique_ptr<TTdbBooleanFactor>& factor = term->FBooleanFactor;
      if (!factor->FSearchCondition) continue;
      // Inner conditions are reduced first, so nested parentheses collapse one level per call,
      // from the inside out.
      Optimize(factor->FSearchCondition);
      const TTdbSearchCondition& inner = *factor->FSearchCondition;
      // Only a nested condition with a single factor and no AND or OR is folded; anything wider
      // keeps its parentheses.
      if (inner.FSearchCondition || inner.FBooleanTerm->FBooleanTerm) continue;
      auto owner = std::move(factor->FSearchCondition);
      // The outer NOT is read before the assignment below destroys the wrapping factor; the two
      // NOT flags combine by exclusive or, so "NOT (a = 1)" gives a negated "a = 1" and "NOT (NOT
      // a = 1)" gives a plain one.
      const bool isNot = factor->FIsNot;
      factor = std::move(owner->FBooleanTerm->FBooleanFactor);
      factor->FIsNot = factor->FIsNot != isNot;
    }
    // Runs on every OR link in turn; after a rewrite the loop continues on the spliced remainder.
    MakeNullSafeEquality(*node);
  }
  // Strips parentheses around the whole condition while it is one non-negated parenthesised
  // factor; a negated one is kept, since its NOT lives in the factor.
  for (;;) {
    TTdbBooleanFactor& only = *condition->FBooleanTerm->FBooleanFactor;
    if (condition->FSearchCondition || condition->FBooleanTerm->FBooleanTerm || !only.FSearchCondition || only.FIsNot)
      return;
    auto inner = std::move(only.FSearchCondition);
    condition = std::move(inner);
  }
}

// Recurses into parenthesised factors, so its depth follows the nesting of the tree.
void TTdbSqlPreparer::Prepare(TTdbSearchCondition& condition) {
  for (TTdbSearchCondition* node = &condition; node; node = node->FSearchCondition.get()) {
    for (TTdbBooleanTerm* term = node->FBooleanTerm.get(); term; term = term->FBooleanTerm.get()) {
      TTdbBooleanFactor& factor = *term->FBooleanFactor;
      if (factor.FSearchCondition) {
        Prepare(*factor.FSearchCondition);
      } else {
        PreparePredicate(factor);
      }
    }
  }
}

void TTdbSqlPreparer::PreparePredicate(TTdbBooleanFactor& f) {
  // Operands are prepared before any rewriting or binding, because each later step reads their
  // data types; absent operands are null and are skipped.
  std::vector<TTdbExpression*> operands{f.FExpressionLeft.get(), f.FExpressionRight.get(), f.FExpressionRightEx.get()};
  for (auto& element : f.FValueSet) operands.push_back(element.get());
  for (TTdbExpression* operand : operands)
    if (operand) Prepare(*operand);

  TTdbExpression& left = *f.FExpressionLeft;
  // With jokers allowed, "col = 'Ab*'" on a string column becomes "col LIKE 'Ab%'"; only a
  // trailing '*' is converted, and an empty text or a '*' elsewhere leaves the equality as it is.
  if ((FOptions & tpoUseJokers) != 0 && f.FComparisonOperator == Op::tcoEqual && f.FExpressionRight->IsTextLiteral() &&
      IsStringCode(left.FDataType->ColumnType())) {
    TTdbSimpleFactor& literal = *f.FExpressionRight->SoleFactor();
    std::u16string text = literal.FColumnNameOrLiteral;
    if (!text.empty() && text.back() == u'*') {
      text.back() = u'%';
      MakeTextLiteral(literal, text);
      f.FExpressionRight->FDataType = literal.FDataType;
      f.FComparisonOperator = Op::tcoLike;
    }
  }
  const bool pattern = f.FComparisonOperator == Op::tcoLike || f.FComparisonOperator == Op::tcoHas;
  if (f.FExpressionRight) {
    // A text literal on the left takes the type of a column on the right, as in "'5' = col"; the
    // right operand, the BETWEEN bound and each IN element then bind against the left. BindLiteral
    // does nothing unless the reference is a column.
    if (left.IsTextLiteral()) BindLiteral(left, *f.FExpressionRight, false);
    BindLiteral(*f.FExpressionRight, left, pattern);
  }
  if (f.FExpressionRightEx) BindLiteral(*f.FExpressionRightEx, left, false);
  for (auto& element : f.FValueSet) BindLiteral(*element, left, false);
  // Checking follows binding, so converted literals are compared with their new column types.
  CheckPredicate(f);
  // The sorted set is built on the left operand's type, after the elements have been converted to
  // it.
  if (f.FComparisonOperator == Op::tcoIn) f.FSortedValueSet = TTdbSortedValueSet::Of(*left.FDataType, f.FValueSet);
  // A matcher is precompiled only for a text-literal pattern on a string column, with '%' matching
  // any run, '_' one character and the predicate's escape character.
  if (f.FComparisonOperator == Op::tcoLike && f.FExpressionRight->IsTextLiteral() &&
      IsStringCode(left.FDataType->ColumnType())) {
    f.FLikeMatcher = std::make_unique<TTdbStringMatcher>(static_cast<const TTdbStringType&>(*left.FDataType),
                                                         f.FExpressionRight->SoleFactor()->FLiteralValue,
                                                         *f.FExpressionRight->FDataType, u'%', u'_',
                                                         f.FLikeEscapeChar);
  }
}

// Only a text literal compared with a column is bound; every other pair keeps its prepared types.
void TTdbSqlPreparer::BindLiteral(TTdbExpression& literal, const TTdbExpression& reference, bool pattern) {
  if (!literal.IsTextLiteral() || !reference.IsColumn()) return;
  TTdbSimpleFactor& factor = *literal.SoleFactor();
  const TTdbDataType& type = *reference.FDataType;
  // A pattern keeps its own text: cut to the column's length, its jokers could be lost.
  if (!pattern) ConvertLiteral(factor, type);
  literal.FDataType = factor.FDataType;
}

// Converts the literal's text into its value cell according to the column's type, and raises the
// error for that type when the text does not parse.
void TTdbSqlPreparer::ConvertLiteral(TTdbSimpleFactor& factor, const TTdbDataType& type) {
  const std::u16string& text = factor.FColumnNameOrLiteral;
  const bool local = (FOptions & tpoLocalFormats) != 0;
  const TTdbLocalFormats& formats = FContext.LocalFormats();
  TTdbDataValue& cell = factor.FLiteralValue;
  // The cell is reset first, so no earlier value remains when a branch stores nothing or throws.
  cell.InitValue();
  auto fail = [&](int code) { throw ETdbEngine(code, {Utf16ToUtf8(text)}); };
  const int16_t code = type.ColumnType();
  if (IsStringCode(code)) {
    type.SetWideString(cell, text);
  } else if (code == ctFloat) {
    auto value = TextToFloat(text);
    // Local formats are tried only after the standard float form fails, and only when they are
    // allowed; dates and times use one form or the other, never both.
    if (!value && local) value = formats.ParseFloat(text);
    if (!value) fail(kNotANumber);
    type.SetDouble(cell, *value);
  } else if (code == ctBoolean) {
    auto is = [&](std::u16string_view word) { return BuiltinCompare16(text, word, 0) == 0; };
    if (is(u"True") || is(u"Ja")) {
      type.SetInteger(cell, 1);
    } else if (is(u"False") || is(u"Nein")) {
      type.SetInteger(cell, 0);
    } else {
      throw ETdbEngine(kTypeMismatch, {"\"" + Utf16ToUtf8(text) + "\"->" + type.SqlName()});
    }
  } else if (IsIntegerCode(code)) {
    const auto value = TextToInt(text);
    if (!value) fail(kNotANumber);
    type.SetInteger(cell, *value);
  } else if (code == ctDate) {
    const auto value = local ? formats.ParseDate(text) : TextToDate(text);
    if (!value) fail(kNotADate);
    type.SetDate(cell, *value);
  } else if (code == ctTime) {
    const auto value = local ? formats.ParseTime(text) : TextToTime(text);
    if (!value) fail(kNotATime);
    type.SetTime(cell, *value);
  } else if (code == ctDateTime) {
    const auto value = local ? formats.ParseTimeStamp(text) : TextToTimeStamp(text);
    if (!value) fail(kNotATimeStamp);
    type.SetTimeStamp(cell, *value);
  } else if (code == ctBlob || code == ctBinary) {
    // Each UTF-16 unit is stored low byte first after two zero bytes; e.g. "AB" gives 0, 0, 0x41,
    // 0, 0x42, 0.
    std::vector<uint8_t> bytes(2 + 2 * text.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) {
      bytes[2 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      bytes[3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
    }
    type.SetBytes(cell, bytes);
  } else if (code == ctRelation) {
    type.SetNull(cell);
  } else {
    // Enumerations by item name or number, GUIDs in the registry form, single characters.
    try {
      type.ConvertFromString(cell, std::u16string_view(text));
    } catch (const ETdbEngine&) {
      // A failed conversion gives error 50 for an enumeration, 46 for a GUID and 44 for any other
      // type, each naming the literal's text.
      fail(code == ctEnum ? kUnknownIdentifier : code == ctGuid ? kNotANumber : kTypeMismatch);
    }
  }
  // The literal takes the column's type exactly, both as its data type and as its unsigned type.
  factor.FDataType = &type;
  factor.FUnsignedType = &type;
}

void TTdbSqlPreparer::CheckPredicate(const TTdbBooleanFactor& f) const {
  const TTdbExpression& left = *f.FExpressionLeft;
  // The mismatch message names the right operand's type, then the left's.
  auto comparable = [&](const TTdbExpression& right) {
    if (!TTdbDataType::CanCompare(*left.FDataType, *right.FDataType))
      throw ETdbEngine(kTypeMismatch, {right.FDataType->SqlName() + "->" + left.FDataType->SqlName()});
  };
  switch (f.FComparisonOperator) {
    case Op::tcoIsNull: case Op::tcoIsNotNull:
      return;
    case Op::tcoLike: case Op::tcoHas:
      for (const TTdbExpression* operand : {&left, static_cast<const TTdbExpression*>(f.FExpressionRight.get())}) {
        const TTdbDataType& type = *operand->FDataType;
        // LIKE and HAS demand strings on both sides; a NULL literal is also accepted.
        if (!IsStringCode(type.ColumnType()) && !IsNullLiteral(type))
          throw ETdbEngine(kTypeMismatch, {type.SqlName() + "->String"});
      }
      return;
    case Op::tcoIn:
      for (const auto& element : f.FValueSet) comparable(*element);
      return;
    case Op::tcoBetween:
      // Both BETWEEN bounds must be comparable with the left operand; the upper bound is checked
      // first.
      comparable(*f.FExpressionRightEx);
      comparable(*f.FExpressionRight);
      return;
    default:
      comparable(*f.FExpressionRight);
  }
}

void TTdbSqlPreparer::Prepare(TTdbExpression& expression) {
  // Types fold left to right: for "a + b - c", FResultTypes holds the type of a + b, then that of
  // (a + b) - c. There must be one term more than operators, and an expression with one term takes
  // that term's type unchanged.
  for (auto& term : expression.FTerms) PrepareTerm(*term, expression);
  const TTdbDataType* type = expression.FTerms[0]->FDataType;
  expression.FResultTypes.clear();
  for (size_t i = 0; i < expression.FOperators.size(); ++i) {
    const TTdbDataType& next = *expression.FTerms[i + 1]->FDataType;
    type = BinaryResultType(expression.FOperators[i], *type, next);
    if (!type) throw ETdbEngine(kTypeMismatch, {OperandName(expression)});
    expression.FResultTypes.push_back(type);
  }
  // One value slot per operator, matching FResultTypes.
  expression.FValues.resize(expression.FOperators.size());
  expression.FDataType = type;
}

void TTdbSqlPreparer::PrepareTerm(TTdbTerm& term, const TTdbExpression& owner) {
  for (auto& factor : term.FFactors) PrepareFactor(*factor);
  const TTdbDataType* type = term.FFactors[0]->FDataType;
  term.FResultTypes.clear();
  for (size_t i = 0; i < term.FOperators.size(); ++i) {
    type = BinaryResultType(term.FOperators[i], *type, *term.FFactors[i + 1]->FDataType);
    // A term has no text of its own, so its errors name the owning expression.
    if (!type) throw ETdbEngine(kTypeMismatch, {OperandName(owner)});
    term.FResultTypes.push_back(type);
  }
  term.FValues.resize(term.FOperators.size());
  term.FDataType = type;
}

void TTdbSqlPreparer::PrepareFactor(TTdbSimpleFactor& f) {
  switch (f.FType) {
    case TTdbSimpleFactorType::sftColumn: {
      const auto binding = FContext.FindColumn(f.FTableName, f.FColumnNameOrLiteral);
      // Messages name the column as "table.column" when the factor carries a table name.
      const std::u16string name = f.FTableName.empty() ? f.FColumnNameOrLiteral
                                                       : Concat({f.FTableName, u".", f.FColumnNameOrLiteral});
      if (!binding || !binding->Column.DataType) throw ETdbEngine(kUnknownIdentifier, {Utf16ToUtf8(name)});
      const int16_t code = binding->Column.ColumnType;
      // Memo and blob values live in their own files, out of reach of a record buffer.
      if (code == ctMemo || code == ctWideMemo || code == ctBlob)
        throw ETdbEngine(kNotSupported, {"memo or blob column \"" + Utf16ToUtf8(name) + "\" in an expression"});
      f.FBinding = *binding;
      f.FUnsignedType = binding->Column.DataType;
      break;
    }
    case TTdbSimpleFactorType::sftLiteral:
      f.FUnsignedType = f.FDataType;
      break;
    case TTdbSimpleFactorType::sftParameter:
      // Parameters have no binding in a condition, so each one is reported as an unknown
      // identifier.
      throw ETdbEngine(kUnknownIdentifier, {Utf16ToUtf8(f.FColumnNameOrLiteral)});
    case TTdbSimpleFactorType::sftExpression:
      Prepare(*f.FExpression);
      f.FUnsignedType = f.FExpression->FDataType;
      break;
    case TTdbSimpleFactorType::sftFunction: {
      // A function without a ResultType is a construct conditions do not serve, and it is reported
      // under its construct name.
      const TTdbSqlFunction& function = SqlFunction(f.FSqlFunction->Function);
      if (!function.ResultType) throw ETdbEngine(kNotSupported, {std::string(function.Construct)});
      std::vector<const TTdbDataType*> types;
      std::string signature = Utf16ToUtf8(function.Name) + "(";
      for (auto& argument : f.FSqlFunction->Arguments) {
        Prepare(*argument);
        // The signature, e.g. "NAME(type, type)", serves only the mismatch message below.
        signature += (types.empty() ? "" : ", ") + argument->FDataType->SqlName();
        types.push_back(argument->FDataType);
      }
      const bool anyNull = std::any_of(types.begin(), types.end(), [](auto* t) { return IsNullLiteral(*t); });
      // Any NULL-literal argument makes the call's result the NULL type without consulting the
      // function.
      f.FUnsignedType = anyNull ? TTdbDataType::GetNullType(6) : function.ResultType(types);
      if (!f.FUnsignedType) throw ETdbEngine(kTypeMismatch, {signature + ")"});
      break;
    }
    default:
      throw ETdbEngine(kUnknownIdentifier, {Utf16ToUtf8(f.FColumnNameOrLiteral)});
  }
  f.FDataType = f.FUnsignedType;
  // A minus sign replaces the type with the negated, nullable type; a plus sign or a NULL literal
  // keeps the unsigned type.
  if (f.FSign != TSqlFactorSign::sfsMinus || IsNullLiteral(*f.FUnsignedType)) return;
  const TTdbDataType* negated = f.FUnsignedType->GetResultDataType(TTdbDataUnaryOperator::duoMinus);
  if (!negated) throw ETdbEngine(kTypeMismatch, {"-" + f.FUnsignedType->SqlName()});
  f.FDataType = negated->GetNullableType(true);
}

}  // namespace tdb

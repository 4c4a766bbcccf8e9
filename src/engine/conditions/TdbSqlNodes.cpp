/*
 * Implements the helpers of the syntax tree. Syntactic comparison recurses from SameExpression
 * through SameTerm and SameFactor into sub-expressions and function arguments. The remaining
 * helpers test for a lone unsigned factor and for constancy, make text literals, and free OR and
 * AND chains in a loop rather than by recursion.
 */
#include "TdbSqlNodes.h"

#include <algorithm>

#include "TdbBuiltinCollation.h"
#include "TdbTypes.h"

namespace tdb {

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) { return BuiltinCompare16(a, b, 0) == 0; }

// Literals are compared by their written text, not by value, so 1.0 and 1 differ; prepared types,
// bindings and values take no part.
bool SameFactor(const TTdbSimpleFactor& a, const TTdbSimpleFactor& b) {
  if (a.FSign != b.FSign || a.FType != b.FType || a.FIsTextLiteral != b.FIsTextLiteral) return false;
  if (!SameName(a.FTableName, b.FTableName) || !SameName(a.FColumnNameOrLiteral, b.FColumnNameOrLiteral))
    return false;
  if ((a.FExpression != nullptr) != (b.FExpression != nullptr)) return false;
  if (a.FExpression && !SameExpression(*a.FExpression, *b.FExpression)) return false;
  if ((a.FSqlFunction != nullptr) != (b.FSqlFunction != nullptr)) return false;
  if (!a.FSqlFunction) return true;
  const auto& x = a.FSqlFunction->Arguments;
  const auto& y = b.FSqlFunction->Arguments;
  if (a.FSqlFunction->Function != b.FSqlFunction->Function || x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!SameExpression(*x[i], *y[i])) return false;
  return true;
}

bool SameTerm(const TTdbTerm& a, const TTdbTerm& b) {
  if (a.FOperators != b.FOperators || a.FFactors.size() != b.FFactors.size()) return false;
  for (size_t i = 0; i < a.FFactors.size(); ++i)
    if (!SameFactor(*a.FFactors[i], *b.FFactors[i])) return false;
  return true;
}

// Columns, parameters, outer references and unknown factors are never constant. A function counts
// as constant when all its arguments are, so a call with no arguments, such as CURRENT_DATE, is
// constant too.
bool FactorIsConstant(const TTdbSimpleFactor& factor) {
  switch (factor.FType) {
    case TTdbSimpleFactorType::sftLiteral:
      return true;
    case TTdbSimpleFactorType::sftExpression:
      return factor.FExpression->IsConstant();
    case TTdbSimpleFactorType::sftFunction:
      for (const auto& argument : factor.FSqlFunction->Arguments)
        if (!argument->IsConstant()) return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each step detaches the next link's successor before the previous link is released. Every term is
// therefore destroyed with an empty FBooleanTerm, and no destructor recurses more than one level.
TTdbBooleanTerm::~TTdbBooleanTerm() {
  for (auto next = std::move(FBooleanTerm); next;) next = std::move(next->FBooleanTerm);
}

// The same loop, for the OR chain.
TTdbSearchCondition::~TTdbSearchCondition() {
  for (auto next = std::move(FSearchCondition); next;) next = std::move(next->FSearchCondition);
}

// A signed factor does not count, so "-x" is neither a column nor a text literal.
TTdbSimpleFactor* TTdbExpression::SoleFactor() const {
  if (FTerms.size() != 1 || FTerms[0]->FFactors.size() != 1) return nullptr;
  TTdbSimpleFactor* factor = FTerms[0]->FFactors[0].get();
  return factor->FSign == TSqlFactorSign::sfsNone ? factor : nullptr;
}

bool TTdbExpression::IsColumn() const {
  const TTdbSimpleFactor* factor = SoleFactor();
  return factor && factor->FType == TTdbSimpleFactorType::sftColumn;
}

bool TTdbExpression::IsTextLiteral() const {
  const TTdbSimpleFactor* factor = SoleFactor();
  return factor && factor->FType == TTdbSimpleFactorType::sftLiteral && factor->FIsTextLiteral;
}

bool TTdbExpression::IsConstant() const {
  for (const auto& term : FTerms)
    for (const auto& factor : term->FFactors)
      if (!FactorIsConstant(*factor)) return false;
  return true;
}

// A literal carries no sign, so its unsigned and signed types are the same; the length given to
// the type is the text's length in UTF-16 units.
void MakeTextLiteral(TTdbSimpleFactor& factor, std::u16string_view text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; });
  factor.FType = TTdbSimpleFactorType::sftLiteral;
  factor.FIsTextLiteral = true;
  factor.FColumnNameOrLiteral = std::u16string(text);
  factor.FDataType = TTdbDataType::GetApproxStringType(wide ? ctWideString : ctString, false,
                                                       static_cast<int32_t>(text.size()), {}, 6);
  factor.FUnsignedType = factor.FDataType;
  factor.FDataType->SetWideString(factor.FLiteralValue, text);
}

bool SameExpression(const TTdbExpression& a, const TTdbExpression& b) {
  if (a.FOperators != b.FOperators || a.FTerms.size() != b.FTerms.size()) return false;
  for (size_t i = 0; i < a.FTerms.size(); ++i)
    if (!SameTerm(*a.FTerms[i], *b.FTerms[i])) return false;
  return true;
}

}  // namespace tdb

/*
 * Picks the syntax of an expression's text from the table level and a leading "@", and makes a
 * procedural object or a condition-language object. The procedural objects only keep their text
 * and raise error 187 with that text when used.
 */
#include "TdbConditionFactories.h"

#include "TdbError.h"
#include "TdbSqlCondition.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kNotSupported = 187;
constexpr int16_t kFirstSqlLevel = 5;

bool IsProceduralText(std::u16string_view text, int16_t tableLevel) {
  // Below level 5 every text is procedural. From level 5 on only a text starting with "@" is, so
  // an empty text goes to the condition language.
  return tableLevel < kFirstSqlLevel || (!text.empty() && text[0] == u'@');
}

std::u16string_view ProceduralBody(std::u16string_view text, int16_t tableLevel) {
  // Only at levels 5 and up is the "@" dropped. Below that, the whole text is kept even if it
  // begins with "@".
  return tableLevel >= kFirstSqlLevel ? text.substr(1) : text;
}

[[noreturn]] void RaiseProcedural(const std::u16string& text) {
  // The message carries the procedural body converted to UTF-8.
  throw ETdbEngine(kNotSupported, {"procedural expression \"" + Utf16ToUtf8(text) + "\""});
}

}  // namespace

// Evaluate never returns a truth value: it always throws.
TTdbTruth TTdbTplCondition::Evaluate(const uint8_t*) { RaiseProcedural(FSource); }

void TTdbTplCalculation::Prepare(const TTdbKeyColumns&) { RaiseProcedural(FSource); }

void TTdbTplCalculation::Compute(const uint8_t*, TTdbDataValue&) { RaiseProcedural(FSource); }

std::unique_ptr<TTdbCondition> TTdbConditionFactory::Compile(std::u16string_view text, int16_t tableLevel) {
  if (IsProceduralText(text, tableLevel))
    return std::make_unique<TTdbTplCondition>(ProceduralBody(text, tableLevel));
  return std::make_unique<TTdbSqlCondition>(text);
}

std::unique_ptr<TTdbCalculation> TTdbCalculationFactory::Compile(std::u16string_view expression,
                                                                 int16_t tableLevel) {
  if (IsProceduralText(expression, tableLevel))
    return std::make_unique<TTdbTplCalculation>(ProceduralBody(expression, tableLevel));
  return std::make_unique<TTdbSqlCalculation>(expression);
}

}  // namespace tdb

// The functions of conditions and expressions: the standard functions of the SQL dialect and
// the data functions of the procedural language, one table entry each with its name (matched
// ignoring case), its argument counts, how its result type follows from the argument types and
// how it computes. Entries without a computation are known names whose meaning has no place in
// a record filter (aggregates) or is not built (the rest); they answer error 187.
//
// Every computation yields NULL when an argument is NULL. Results never carry NaN or infinity:
// a result outside the numbers raises error 43, and a call outside a function's domain (SQRT of
// a negative number, LOG of zero) yields NULL.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "TdbDataValue.h"
#include "TdbTypeCodes.h"

namespace tdb {

class ITdbConditionContext;
class TTdbDataType;

struct TTdbFunctionArgument {
  const TTdbDataType* Type;
  const TTdbDataValue* Value;
};

enum class TSqlFunctionForm : uint8_t {
  sffList,        // "(" expression { "," expression } ")"
  sffNoList,      // no argument list (CURRENT_DATE)
  sffSubstring,   // SUBSTRING(s FROM a [FOR b]) or SUBSTRING(s, a [, b])
  sffTrim,        // TRIM([BOTH | LEADING | TRAILING] [chars] FROM s) or TRIM(s)
  sffSpecial,     // a special form of the SQL dialect that is not read here
};

struct TTdbSqlFunction {
  std::u16string_view Name;
  int8_t MinArguments;
  int8_t MaxArguments;
  TSqlFunctionForm Form;
  // The result type for the argument types (nullptr: error 44); nullptr when not supported.
  const TTdbDataType* (*ResultType)(std::span<const TTdbDataType* const> arguments);
  void (*Compute)(std::span<const TTdbFunctionArgument> arguments, const TTdbDataType& resultType,
                  const ITdbConditionContext& context, TTdbDataValue& result);
  const char* Construct;  // what error 187 names when not supported
};

// Index of the function with that name, or -1.
int16_t FindSqlFunction(std::u16string_view name);
const TTdbSqlFunction& SqlFunction(int16_t index);

// TRIM's modes, passed as a leading Int64 argument by the parser for the FROM form.
constexpr int64_t kTrimBoth = 0;
constexpr int64_t kTrimLeading = 1;
constexpr int64_t kTrimTrailing = 2;

}  // namespace tdb

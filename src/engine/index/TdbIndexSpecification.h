// Index specification texts both ways.
//
// A specification is either "(" expression ")" (a calculated index) or a comma-separated list of
// levels; commas inside parentheses, brackets, braces or quotes do not separate. A level is a
// column name or number, optionally preceded by "-" (descending) and followed by ":" and a length
// (ignored: every part takes the full column); "${name}" and a leading "$" are accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TdbCalculation.h"
#include "TdbKeyColumn.h"
#include "TdbSortDef.h"

namespace tdb {

// Makes a bound definition. Errors: 98 (empty text, ")" missing, unknown column, expression not
// usable as a key, or a calculated index without a calculation factory), 61 (too many levels),
// 11 (item too large).
std::unique_ptr<TTdbSortDef> CalcIndexDefinition(std::u16string_view specification, bool unique,
                                                 const TTdbKeyColumns& columns, int16_t tableLevel,
                                                 bool caseSensitive, ITdbCalculationFactory* factory);

// The text of a definition. Readable: column names; otherwise "${name}", or with FieldNumbers
// the column number ("$" in front unless Readable). WithSize 2 always, 1 only when the part is
// shorter than the column, appends ":" and the length in characters. A level whose direction
// differs from Reverse gets "-".
std::u16string CalcIndexSpecification(const TTdbSortDef& definition, const TTdbKeyColumns& columns,
                                      bool readable, bool fieldNumbers, int withSize, bool reverse);

}  // namespace tdb

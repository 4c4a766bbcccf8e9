// TTdbCalculation: an expression evaluated on a record, as a calculated index needs it. The
// condition layer implements it and installs a factory (ITdbCalculationFactory); index
// definitions only compile, prepare and compute through this interface.
//
// Lifecycle: compiled from text at a table level, prepared once against the table's columns,
// optionally given a forced result type (the computed value is then converted to that type),
// then computed on any number of record buffers. Not shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TdbKeyColumn.h"

namespace tdb {

class TTdbDataType;
class TTdbDataValue;

class TTdbCalculation {
 public:
  virtual ~TTdbCalculation() = default;

  // The expression text it was compiled from.
  virtual const std::u16string& Expression() const = 0;
  // Whether the text is in the engine's procedural language (written with "@" in front).
  virtual bool IsProcedural() const { return false; }
  // Resolves column references against the table; raises an engine error when it cannot.
  virtual void Prepare(const TTdbKeyColumns& columns) = 0;
  // The type of the computed value; valid after Prepare.
  virtual const TTdbDataType* ResultType() const = 0;
  // From now on every computed value is converted to `type`.
  virtual void ForceResultType(const TTdbDataType* type) = 0;
  virtual const TTdbDataType* ForcedResultType() const = 0;
  // Evaluates the expression on a record buffer into `result` (of the forced result type when
  // one is set).
  virtual void Compute(const uint8_t* record, TTdbDataValue& result) = 0;
};

class ITdbCalculationFactory {
 public:
  virtual ~ITdbCalculationFactory() = default;
  // Compiles an expression for a table of the given level; raises an engine error on bad text.
  virtual std::unique_ptr<TTdbCalculation> Compile(std::u16string_view expression, int16_t tableLevel) = 0;
};

}  // namespace tdb

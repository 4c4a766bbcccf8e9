// TTdbCondition: a condition evaluated on a record, as check constraints need it. The condition
// layer implements it and the session installs its factory (ITdbConditionFactory) in the
// relation services; the table only compiles, prepares and evaluates through this interface.
// Not shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TdbKeyColumn.h"

namespace tdb {

class TTdbSqlCondition;

// Truth codes of conditions.
enum class TTdbTruth : uint8_t { ttTrue = 0, ttFalse = 1, ttUnknown = 2 };

class TTdbCondition {
 public:
  virtual ~TTdbCondition() = default;
  virtual const std::u16string& Text() const = 0;
  // Resolves column references against the table; raises an engine error when it cannot.
  virtual void Prepare(const TTdbKeyColumns& columns) = 0;
  virtual TTdbTruth Evaluate(const uint8_t* record) = 0;
  // The prepared condition-language condition behind this one, for the index-assisted bounds;
  // null for any other kind of condition or before preparation.
  virtual TTdbSqlCondition* PreparedSqlCondition() { return nullptr; }
};

class ITdbConditionFactory {
 public:
  virtual ~ITdbConditionFactory() = default;
  // Compiles a condition for a table of the given level; raises an engine error on bad text.
  virtual std::unique_ptr<TTdbCondition> Compile(std::u16string_view text, int16_t tableLevel) = 0;
};

}  // namespace tdb

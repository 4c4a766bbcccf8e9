// ITdbConditionContext: what a condition or calculation needs from where it is used, so that
// preparation and evaluation never depend on where a record comes from. Preparation asks it for
// columns by name and for the local formats; evaluation is handed the record of the evaluated
// relation (relation 0) and asks the context for the current record of any other relation and
// for the current date and time.
//
// TTdbTableContext is the context of one table's own expressions (calculated columns, defaults,
// check constraints, calculated index keys): the table's columns, no other relation. The
// session's catalogue supplies a context over its accessor set in the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TdbKeyColumn.h"
#include "TdbLocalFormats.h"
#include "TdbSqlNodes.h"

namespace tdb {

class ITdbConditionContext {
 public:
  virtual ~ITdbConditionContext() = default;
  // The column of that name (an empty table name searches every relation in relation order).
  // Names are matched by the built-in collation without sensitivity.
  virtual std::optional<TTdbColumnBinding> FindColumn(std::u16string_view table,
                                                      std::u16string_view column) const = 0;
  // The current record of another relation; nullptr when it has none.
  virtual const uint8_t* RecordOf(int16_t relationIndex) const = 0;
  virtual const TTdbLocalFormats& LocalFormats() const = 0;
  // Local date and time, for CURRENT_DATE and its kin.
  virtual TTdbTimeStamp Now() const = 0;
};

// The local date and time of the system clock.
TTdbTimeStamp SystemNow();
// Finds a column among `columns` by the built-in collation without sensitivity.
std::optional<TTdbColumnBinding> FindKeyColumn(const TTdbKeyColumns& columns, std::u16string_view name,
                                               int16_t relationIndex);

class TTdbTableContext : public ITdbConditionContext {
 public:
  explicit TTdbTableContext(const TTdbKeyColumns& columns) : FColumns(columns) {}
  std::optional<TTdbColumnBinding> FindColumn(std::u16string_view table, std::u16string_view column) const override;
  const uint8_t* RecordOf(int16_t) const override { return nullptr; }
  const TTdbLocalFormats& LocalFormats() const override { return FFormats; }
  TTdbTimeStamp Now() const override { return SystemNow(); }

 private:
  TTdbKeyColumns FColumns;
  TTdbLocalFormats FFormats;  // invariant: stored expressions are prepared without local formats
};

}  // namespace tdb

/*
 * Supplies the local system time and the lookup of a key column by name that condition contexts
 * use. The table context searches only its own columns, as relation 0.
 */
#include "TdbConditionContext.h"

#include <chrono>
#include <ctime>

#include "TdbBuiltinCollation.h"
#include "TdbDate.h"

namespace tdb {

TTdbTimeStamp SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Seconds are capped at 59 so the time of day stays below a full day. The value is milliseconds
  // since midnight: 13:05:07.250 gives ((13·60 + 5)·60 + 7)·1000 + 250 = 47107250.
  return TTdbTimeStamp{PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       static_cast<int32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) *
                                                1000 + milliseconds)};
}

std::optional<TTdbColumnBinding> FindKeyColumn(const TTdbKeyColumns& columns, std::u16string_view name,
                                               int16_t relationIndex) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (BuiltinCompare16(columns[i].Name, name, 0) != 0) continue;
    // The first column that matches wins, and its field number is its 1-based position.
    return TTdbColumnBinding{relationIndex, static_cast<int16_t>(i + 1), columns[i]};
  }
  return std::nullopt;
}

// The table name is ignored, since only the table's own columns can be named.
std::optional<TTdbColumnBinding> TTdbTableContext::FindColumn(std::u16string_view, std::u16string_view column) const {
  return FindKeyColumn(FColumns, column, 0);
}

}  // namespace tdb

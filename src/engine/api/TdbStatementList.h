// The process-wide statement list: SQL statements, statement handle h at slot h - 1 of 255.
// Statements belong to the SQL subsystem, which this engine does not carry, so nothing enters
// the list yet; the statement functions still classify their handles against it and route a
// valid one to its session.
#pragma once

#include <cstdint>

#include "TdbSlotTable.h"

namespace tdb {

class ITdbStatement {
 public:
  virtual ~ITdbStatement() = default;
  virtual int16_t SessionHdl() const = 0;
};

constexpr int kMaxStatements = 255;
using TTdbStatementList = TTdbSlotTable<ITdbStatement, kMaxStatements>;

}  // namespace tdb

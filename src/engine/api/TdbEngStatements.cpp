// Statement functions. SQL statements belong to a subsystem this engine does not carry: every
// statement function checks its handle (-104 when invalid) and a valid one answers -19 with
// engine error 187 as its session's last error. Since nothing creates statements, session
// handles asking for one get the same answer.
#include "TdbApiCall.h"
#include "TdbApiRegistries.h"
#include "tdbeng.h"

namespace {

using tdb::ETdbEngine;

constexpr int kFeatureNotSupported = 187;  // "This feature is not supported: %s"

int32_t Unsupported(tdb::TTdbSession& session) {
  return tdb::TdbSessionCall(
      session, []() -> int32_t { throw ETdbEngine(kFeatureNotSupported, {"SQL statements"}); },
      [](const ETdbEngine&) { return tdb::kTdbNotInThisContext; });
}

int32_t StatementCall(int16_t stmtHdl) {
  const tdb::TTdbStatementTarget target = tdb::ClassifyStatement(tdb::ApiRegistries(), stmtHdl);
  if (!target) return tdb::kTdbInvalidStmtHandle;
  return Unsupported(*target.Session);
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessCreateStatement(int16_t SessHdl) {
  tdb::TTdbSession* session = tdb::ApiRegistries().Sessions.Find(SessHdl);
  if (session == nullptr) return tdb::kTdbInvalidSessionHandle;
  return Unsupported(*session);
}

TDBENG_API int32_t TdbStmtSetSqlText(int16_t StmtHdl, const TTdbChar*) {
  return StatementCall(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetCompat(int16_t StmtHdl, TTdbBool) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtAddParam(int16_t StmtHdl, const TTdbChar*, int16_t) {
  return StatementCall(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetParam(int16_t StmtHdl, const TTdbChar*, const TTdbChar*) {
  return StatementCall(StmtHdl);
}
TDBENG_API int32_t TdbStmtClearParams(int16_t StmtHdl) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtPrepare(int16_t StmtHdl) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtIsPrepared(int16_t StmtHdl) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtUnprepare(int16_t StmtHdl) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtExecute(int16_t StmtHdl) { return StatementCall(StmtHdl); }
TDBENG_API int32_t TdbStmtGetErrorPos(int16_t StmtHdl, int32_t*, int32_t*) {
  return StatementCall(StmtHdl);
}
TDBENG_API int32_t TdbStmtCreateResultTableHdl(int16_t StmtHdl, const TTdbChar*) {
  return StatementCall(StmtHdl);
}
TDBENG_API int32_t TdbStmtDelete(int16_t StmtHdl) { return StatementCall(StmtHdl); }

}  // extern "C"

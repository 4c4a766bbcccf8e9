// How an exported function reaches its object: classify the handle (the kind's own result code
// when it is invalid, nothing else happening), then run the operation on the handle's target
// through TdbSessionCall, so its failures land in the right session's last error.
//
//   TdbSessionRoute(SessHdl, op)    op(TTdbSession&)              invalid: -105
//   TdbLocalRoute(SessHdl, op)      op(TTdbLocalSession&)         invalid: -105
//   TdbRelationRoute(RltnHdl, op)   op(const TTdbRelationTarget&) invalid: -17
//   TdbCursorRoute(TableHdl, op)    op(const TTdbCursorTarget&)   invalid: -101
//   TdbStatementRoute(StmtHdl, op)  op(const TTdbStatementTarget&) invalid: -104
//
// An optional last argument maps an engine error to the operation's own result code.
#pragma once

#include <cstdint>

#include "TdbApiCall.h"
#include "TdbApiRegistries.h"
#include "TdbLocSess.h"

namespace tdb {

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbSessionRoute(int sessHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  TTdbSession* session = ApiRegistries().Sessions.Find(sessHdl);
  if (session == nullptr) return kTdbInvalidSessionHandle;
  return TdbSessionCall(
      *session, [&] { return operation(*session); }, onEngineError);
}

// Every session this engine makes is local; any other kind of session is no session here.
template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbLocalRoute(int sessHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  auto* session = dynamic_cast<TTdbLocalSession*>(ApiRegistries().Sessions.Find(sessHdl));
  if (session == nullptr) return kTdbInvalidSessionHandle;
  return TdbSessionCall(
      *session, [&] { return operation(*session); }, onEngineError);
}

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbRelationRoute(int rltnHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  const TTdbRelationTarget target = ClassifyRelation(ApiRegistries(), rltnHdl);
  if (!target) return kTdbInvalidRltnHandle;
  return TdbSessionCall(
      *target.Session, [&] { return operation(target); }, onEngineError);
}

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbCursorRoute(int tableHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  const TTdbCursorTarget target = ClassifyCursor(ApiRegistries(), tableHdl);
  if (!target) return kTdbInvalidTableHandle;
  return TdbSessionCall(
      *target.Session, [&] { return operation(target); }, onEngineError);
}

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbStatementRoute(int stmtHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  const TTdbStatementTarget target = ClassifyStatement(ApiRegistries(), stmtHdl);
  if (!target) return kTdbInvalidStmtHandle;
  return TdbSessionCall(
      *target.Session, [&] { return operation(target); }, onEngineError);
}

}  // namespace tdb

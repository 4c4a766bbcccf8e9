// What a table handle holds: the cursor over a relation of a session's catalogue, with the
// session it belongs to; and the route of the table functions to it.
//
//   TdbTableRoute(TableHdl, op)      op(TTdbCursor&)      invalid: -101
//   TdbApiCursorRoute(TableHdl, op)  op(TTdbApiCursor&)   invalid: -101
#pragma once

#include <cstdint>
#include <string>

#include "TdbApiRoutes.h"
#include "TdbCursor.h"
#include "TdbTableHandle.h"

namespace tdb {

class TTdbApiCursor final : public ITdbTableHandle {
 public:
  TTdbApiCursor(int16_t sessHdl, int16_t tableHdl, TTdbCatalog& catalog, TTdbRltnIdx rltnIdx,
                const std::u16string& name)
      : FSessHdl(sessHdl), FCursor(tableHdl, catalog, rltnIdx, name) {}

  int16_t SessionHdl() const override { return FSessHdl; }
  void Close() override { FCursor.Close(); }
  TTdbCursor& Cursor() { return FCursor; }

  // Where the next chunk of a blob transfer into the record goes (TdbTableSetBlobChunk).
  int32_t BlobChunkStart = 0;

 private:
  const int16_t FSessHdl;
  TTdbCursor FCursor;
};

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbApiCursorRoute(int tableHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  const TTdbCursorTarget target = ClassifyCursor(ApiRegistries(), tableHdl);
  auto* cursor = dynamic_cast<TTdbApiCursor*>(target.Cursor);
  if (!target || cursor == nullptr) return kTdbInvalidTableHandle;
  return TdbSessionCall(
      *target.Session, [&]() -> int32_t { return operation(*cursor); }, onEngineError);
}

template <class Operation, class OnEngineError = TdbEngineErrorResult>
int32_t TdbTableRoute(int tableHdl, Operation&& operation, OnEngineError onEngineError = {}) {
  return TdbApiCursorRoute(
      tableHdl, [&](TTdbApiCursor& cursor) -> int32_t { return operation(cursor.Cursor()); }, onEngineError);
}

}  // namespace tdb

// Functions of subsystems this engine does not carry: SQL statements, full-text indexing,
// import and export (batch moves included). Each checks its handle like every function (the
// kind's code when invalid); a valid handle answers -19 "Function can not be called in this
// context" with engine error 187 "This feature is not supported: <feature>" as its session's
// last error. Nothing creates statements, so a session asking for one gets the same answer.
#include "TdbApiRoutes.h"
#include "tdbeng.h"

namespace {

using tdb::ETdbEngine;

constexpr int kFeatureNotSupported = 187;

struct TNotInThisContext {
  int32_t operator()(const ETdbEngine&) const { return tdb::kTdbNotInThisContext; }
};

// An operation that fails because `Feature` is missing.
template <const char* Feature>
struct TMissing {
  template <class Target>
  int32_t operator()(const Target&) const {
    throw ETdbEngine(kFeatureNotSupported, {Feature});
  }
};

constexpr char kSql[] = "SQL statements";
constexpr char kFullText[] = "full-text indexes";
constexpr char kImportExport[] = "import and export";

int32_t Statement(int16_t stmtHdl) {
  return tdb::TdbStatementRoute(stmtHdl, TMissing<kSql>{}, TNotInThisContext{});
}
int32_t FullTextRelation(int16_t rltnHdl) {
  return tdb::TdbRelationRoute(rltnHdl, TMissing<kFullText>{}, TNotInThisContext{});
}
int32_t FullTextCursor(int16_t tableHdl) {
  return tdb::TdbCursorRoute(tableHdl, TMissing<kFullText>{}, TNotInThisContext{});
}
int32_t ImportExport(int16_t tableHdl) {
  return tdb::TdbCursorRoute(tableHdl, TMissing<kImportExport>{}, TNotInThisContext{});
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessCreateStatement(int16_t SessHdl) {
  return tdb::TdbSessionRoute(SessHdl, TMissing<kSql>{}, TNotInThisContext{});
}

TDBENG_API int32_t TdbStmtSetSqlText(int16_t StmtHdl, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetCompat(int16_t StmtHdl, TTdbBool) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtAddParam(int16_t StmtHdl, const TTdbChar*, int16_t) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetParam(int16_t StmtHdl, const TTdbChar*, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtClearParams(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtPrepare(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtIsPrepared(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtUnprepare(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtExecute(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtGetErrorPos(int16_t StmtHdl, int32_t*, int32_t*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtCreateResultTableHdl(int16_t StmtHdl, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtDelete(int16_t StmtHdl) {
  return Statement(StmtHdl);
}

TDBENG_API int32_t TdbRltnGetFulltextIndexSpec(int16_t RltnHdl, int32_t, TTdbChar*, int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnFullTextIndexGetIndexNames(int16_t RltnHdl, TTdbChar*, int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnFullTextIndexGetRelationNames(int16_t RltnHdl, const TTdbChar*, TTdbChar*,
                                                        int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnCreateFullTextIndex(int16_t RltnHdl, const TTdbChar*, const TTdbChar*,
                                              const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnCreateFullTextIndex2(int16_t RltnHdl, const TTdbChar*, const TTdbChar*,
                                               const TTdbChar*, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnRefreshFullTextIndex(int16_t RltnHdl, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnDeleteFulltextIndex(int16_t RltnHdl, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbTableSetWordFilter(int16_t TableHdl, const TTdbChar*, const TTdbChar*,
                                         int16_t) {
  return FullTextCursor(TableHdl);
}
TDBENG_API int32_t TdbTableMarkFullText(int16_t TableHdl, const TTdbChar*, const TTdbChar*,
                                        const TTdbChar*) {
  return FullTextCursor(TableHdl);
}

TDBENG_API int32_t TdbTableBatchMove(int16_t TableHdl, int16_t, int16_t) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToTdb(int16_t TableHdl, const TTdbChar*, int16_t) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToText(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToDBase(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToXml(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromTdb(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromText(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromDBase(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}

}  // extern "C"
